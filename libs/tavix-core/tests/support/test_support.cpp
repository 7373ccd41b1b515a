/*
 * Gives tests temporary folders and homes, environment changes undone on scope exit, and child
 * processes for work that may race or hang. The scoped helpers change state of the whole process,
 * so nested ones must end in reverse order to restore the right values. Names from one shared
 * suffix generator keep parallel test processes apart.
 */
#include "test_support.hpp"

#include "test_env.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavix_test {
namespace fs = std::filesystem;

namespace {

// The pid separates live processes, the counter separates calls within one, and the random part
// guards against leftovers from an earlier process with the same pid.
std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  return fmt::format("{}_{:x}_{}", getpid(), rd() & 0xffffff, counter++);
}

std::optional<std::string> getenv_opt(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / ("tavix-test-" + random_suffix());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Without owner rights on the folder, one that a test made read-only could not be emptied.
  // Errors go to ec because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TempHome::TempHome() : old_home_(getenv_opt("HOME")), old_xdg_(getenv_opt("XDG_DATA_HOME")) {
  setenv("HOME", dir_.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (dir_.path() / ".local/share").c_str(), 1);
}

TempHome::~TempHome() {
  set_or_unset("HOME", old_home_);
  set_or_unset("XDG_DATA_HOME", old_xdg_);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // Reads getenv directly, so a variable that was set but empty comes back as empty, not unset.
  // Only the name pointer is kept; the name must outlive this object.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_, old_->c_str(), 1);
  else
    ::unsetenv(name_);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string env_path() {
  const char* p = std::getenv("PATH");
  return p ? p : "/usr/bin:/bin";
}

bool in_ci() { return getenv_opt("CI").value_or("") == "true"; }

std::optional<std::string> server_url(const std::string& which) {
  if (which == "pg") return test_server_env("TAVIX_TEST_PG");
  if (which == "mysql") return test_server_env("TAVIX_TEST_MYSQL");
  return std::nullopt;
}

std::optional<std::string> server_ca() { return test_server_env("TAVIX_TEST_CA"); }

std::string make_name(const std::string& prefix) { return prefix + "_" + random_suffix(); }

// Forks n children that wait on a pipe, then releases them together and counts those whose body
// returned true. Closing the last write end gives every blocked read end-of-file, which is why
// each child first closes its own copy. A failed fork just lowers the count.
int race_children(int n, const std::function<bool(int)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) return 0;
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      // _Exit skips the exit handlers and static destructors inherited from the test process.
      std::_Exit(body(i) ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every child starts now
  // One deadline covers all children together; any still running after it is killed, reaped and
  // not counted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int good = 0;
  for (pid_t pid : children) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      ::usleep(5'000);
    if (got == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      continue;
    }
    good += got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return good;
}

// The child is reaped before returning, so not even a zombie holds the pid, though the system may
// reuse it later.
int gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) std::_Exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

void make_special(const fs::path& path, Special kind) {
  std::error_code ec;
  switch (kind) {
    case Special::Fifo:
      ::mkfifo(path.c_str(), 0600);
      return;
    case Special::DevZero:
      fs::create_symlink("/dev/zero", path, ec);
      return;
    case Special::Folder:
      fs::create_directories(path, ec);
      return;
    case Special::Huge:
      std::ofstream(path, std::ios::binary).put('{');
      // Grows the one-byte file to 268,435,457 bytes, one over 256 MiB, without writing the rest,
      // which reads as zeros.
      fs::resize_file(path, (std::uintmax_t{256} << 20) + 1, ec);
      return;
  }
}

const char* special_name(Special kind) {
  switch (kind) {
    case Special::Fifo:
      return "FIFO";
    case Special::DevZero:
      return "link to /dev/zero";
    case Special::Folder:
      return "folder";
    case Special::Huge:
      return "file over 256 MiB";
  }
  return "?";
}

void with_each_special(std::string_view name, const std::function<void(const fs::path&, Special)>& check) {
  for (auto kind : kSpecials) {
    SCOPED_TRACE(special_name(kind));
    TempDir tmp;
    const fs::path path = tmp.path() / name;
    make_special(path, kind);
    check(path, kind);
  }
}

// A process has a single alarm, so a second Deadline replaces the first, and ending either cancels
// it. When it fires, SIGALRM by default ends the process.
Deadline::Deadline(unsigned seconds) { ::alarm(seconds); }
Deadline::~Deadline() { ::alarm(0); }

// Runs the read in a child, so a hang ends with that child killed after 60 seconds. Changes the
// read makes in memory don't reach the caller.
bool reads_in_time(const std::function<bool()>& read) {
  return race_children(1, [&](int) { return read(); }) == 1;
}

fs::path source_dir() {
  if (auto v = getenv_opt("TAVIX_SOURCE_DIR")) return *v;
  return TAVIX_SOURCE_DIR_DEFAULT;
}

}  // namespace tavix_test
