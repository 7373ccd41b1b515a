#pragma once
// Helpers for the core tests: temporary folders and the test servers.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavix_test {

/// A fresh folder under the system temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Points HOME and XDG_DATA_HOME at a temporary folder for the object's life.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::optional<std::string> old_home_, old_xdg_;
};

/// Sets (or, with none, unsets) one environment variable for the object's
/// life, then restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/// The file's bytes; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

/// $PATH, or "/usr/bin:/bin" when unset.
std::string env_path();

/// True when CI=true is set.
bool in_ci();

/// URL of a test server ("pg" or "mysql") from TAVIX_TEST_PG / TAVIX_TEST_MYSQL,
/// falling back to the env file that scripts/test-servers writes.
std::optional<std::string> server_url(const std::string& which);

/// Path of the test servers' CA certificate (TAVIX_TEST_CA), if known.
std::optional<std::string> server_ca();

/// A unique lower-case name with the prefix, for databases and tables.
std::string make_name(const std::string& prefix);

/// The repository's root folder (TAVIX_SOURCE_DIR, set by ctest).
std::filesystem::path source_dir();

/// Forks `n` children that start `body(i)` together and exit 0 when it
/// returns true; waits for them at most 60 s (stragglers are killed).
/// Returns how many children succeeded.
int race_children(int n, const std::function<bool(int)>& body);

/// Makes `path` a FIFO, a link to /dev/zero, a folder or a file of `size`
/// zero bytes (sparse) beyond what a reader takes: the special files that a
/// data-folder reader must refuse without blocking.
/// The id of a process that has ended: a forked child, waited for.
int gone_pid();

enum class Special { Fifo, DevZero, Folder, Huge };
void make_special(const std::filesystem::path& path, Special kind);
inline constexpr Special kSpecials[] = {Special::Fifo, Special::DevZero, Special::Folder, Special::Huge};
const char* special_name(Special kind);
/// For each Special kind, under a SCOPED_TRACE naming it: a fresh
/// temporary folder, `name` in it made that kind, then `check(path, kind)`.
void with_each_special(std::string_view name, const std::function<void(const std::filesystem::path&, Special)>& check);

/// Ends the test program (SIGALRM) when the object lives longer than
/// `seconds`: the bound of an in-process call that could block.
class Deadline {
 public:
  explicit Deadline(unsigned seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

/// Runs `read` in a child process: true when it returned true within the
/// bound of race_children, neither blocking nor dying.
bool reads_in_time(const std::function<bool()>& read);

}  // namespace tavix_test

/// Skips the test (or fails it under CI=true) when the server is not running;
/// otherwise declares `std::string url` with its URL.
#define TAVIX_REQUIRE_SERVER(which, url)                                                           \
  std::string url;                                                                                 \
  do {                                                                                             \
    auto tavix_url_ = ::tavix_test::server_url(which);                                             \
    if (!tavix_url_) {                                                                             \
      if (::tavix_test::in_ci()) FAIL() << "test server '" << which << "' is not running";         \
      GTEST_SKIP() << "test server '" << which << "' is not running (scripts/test-servers start)"; \
    }                                                                                              \
    url = *tavix_url_;                                                                             \
  } while (0)
