// The headless runner behind "--backup-run-due".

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
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& p) { return chars::utf8_lossy(p.native(), chars::Lossy::EachByte); }

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Output to a pipe or file is normally buffered in blocks. Flushing makes each line visible at
  // once, even during a long backup.
  std::fflush(stdout);
}

}  // namespace

// Returns 1 when the schedules could not be read in full, a claim failed with an error or a backup
// did not succeed, otherwise 0. One bad schedule does not stop the ones after it.
int run_due_cli() {
  auto store = config::ConnectionStore::open_at(config::data_dir() / "connections.json");
  int status = 0;
  // Schedules that cannot be read would otherwise never run, silently.
  const StoreRead read = read_store_file();
  for (const auto& d : read.dropped) say(saved::dropped_sentence(store_path(), "schedule", d));
  if (read.problem) {
    const std::string line = ::fmt::format("Couldn't read {}: {}", shown(store_path()), *read.problem);
    log_line(line);
    say(line);
    return 1;
  }
  if (!read.whole()) status = 1;
  const std::vector<std::string> ids = due_ids(timefmt::now_in(timefmt::Zone::local()));
  if (ids.empty()) {
    say("No scheduled backups are due.");
    return status;
  }
  for (const std::string& id : ids) {
    // The time is read again for each id because earlier backups may have run for long. The claim
    // can therefore find that a listed schedule is no longer due, which is not counted as a
    // failure.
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
    // Copied because the claim is moved into execute below, and the name is still needed
    // afterwards.
    const std::string name = (*claimed)->schedule.name;
    log_line(::fmt::format("start \u201c{}\u201d ({})", name, id));
    say(::fmt::format("Running \u201c{}\u201d\u2026", name));
    // Blocks until this backup ends, so due schedules run one after another. If the task itself
    // fails, its error text becomes the message of an otherwise default outcome.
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
