// The headless runner behind "--backup-run-due" and its log.

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/backup/schedule/execute.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/process/child.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

namespace fs = std::filesystem;

namespace {

// The log starts again once it has grown past this.
constexpr std::uintmax_t kLogLimit = 1024 * 1024;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void log_line(std::string_view text) {
  const fs::path dir = config::data_dir() / "backup-logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / "scheduler.log";
  const auto size = fs::file_size(file, ec);
  if (!ec && size > kLogLimit) fs::remove(file, ec);
  int fd;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  const std::string line = ::fmt::format("{} {}\n", timefmt::local_format("%Y-%m-%d %H:%M:%S"), text);
  (void)process::write_all(fd, line);
  ::close(fd);
}

int run_due_cli() {
  auto store = config::ConnectionStore::open_at(config::data_dir() / "connections.json");
  const std::vector<std::string> ids = due_ids(timefmt::now_in(timefmt::Zone::local()));
  if (ids.empty()) {
    say("No scheduled backups are due.");
    return 0;
  }
  int status = 0;
  for (const std::string& id : ids) {
    auto claimed = claim(id, timefmt::now_in(timefmt::Zone::local()), RunBy::Background, false);
    if (!claimed) {
      // Not a refusal: the schedules or a lock could not be used.
      const std::string line = ::fmt::format("{}: {}", id, claimed.error().text());
      log_line(line);
      say(line);
      status = 1;
      continue;
    }
    if (!*claimed) {
      say(::fmt::format("{}: already running or no longer due", id));
      continue;
    }
    const std::string name = (*claimed)->schedule.name;
    log_line(::fmt::format("start \u201c{}\u201d ({})", name, id));
    say(::fmt::format("Running \u201c{}\u201d\u2026", name));
    auto done = spawn(execute(store, std::move(**claimed))).block_on();
    Outcome outcome;
    outcome.name = name;
    if (done)
      outcome = std::move(*done);
    else
      outcome.message = done.error().text();
    const std::string summary = outcome.summary();
    log_line(summary);
    say(summary);
    if (outcome.status != job::RunStatus::Succeeded) status = 1;
  }
  return status;
}

}  // namespace tavix_core::backup::schedule
