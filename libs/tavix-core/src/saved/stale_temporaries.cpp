/*
 * Sweeps up the temporary files that runs which ended midway left beside a saved file. A
 * temporary's name ends in the process id of its writer, so the sweep scans the target's folder
 * for the matching prefix, reads the id back and deletes the file only when no such process
 * exists. Folder errors end the sweep quietly.
 */
#include "tavix/saved/stale_temporaries.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

// The process id after `prefix`, or none when the rest is not a number.
std::optional<pid_t> pid_after(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Trailing text such as "12x" is refused. Ids below 1 are too, because kill() takes them as
  // process groups.
  if (ec != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Signal 0 only probes; EPERM still means the process exists.
bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// "connections.tmp-" from "connections.tmp-{this pid}".
std::string temporary_prefix(const fs::path& path) {
  std::string prefix = temporary_sibling(path).filename().native();
  prefix.erase(prefix.rfind('-') + 1);
  return prefix;
}

}  // namespace

bool is_temporary_of(const fs::path& path, std::string_view name) {
  return pid_after(name, temporary_prefix(path)).has_value();
}

void remove_stale_temporaries_once(const fs::path& path) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard lock(mutex);
    // Marked before the sweep, so a second caller returns at once, even while the first still
    // sweeps.
    if (!swept.insert(path.native()).second) return;
  }
  remove_stale_temporaries(path);
}

void remove_stale_temporaries(const fs::path& path) {
  const std::string prefix = temporary_prefix(path);
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto pid = pid_after(it->path().filename().native(), prefix);
    // This process's own temporary may be in use by another thread.
    if (!pid || *pid == ::getpid() || running(*pid)) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

}  // namespace tavix_core::saved
