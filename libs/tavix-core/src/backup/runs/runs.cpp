/*
 * Shared bookkeeping for runs: claims a folder for a new dump, supplies time stamps and the log
 * folder, and opens and closes history records. A record made by record_for is completed by
 * finish_record, which also ends the live mark the caller set in between.
 */
#include "tavix/backup/runs.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup {

namespace fs = std::filesystem;

// Returns the final name, but the folder it creates is the ".partial" one. If "shop" exists and
// "shop-2.partial" is taken, the result is "shop-3".
Result<fs::path> unique_dump_dir(const fs::path& destination, const std::string& base) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  for (unsigned n = 1;; ++n) {
    const fs::path candidate = destination / (n == 1 ? base : fmt::format("{}-{}", base, n));
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) continue;
    const std::string working = candidate.native() + ".partial";
    // mkdir both tests and claims the name in one step, so two runs starting together can't get
    // the same folder.
    if (::mkdir(working.c_str(), 0777) == 0) return candidate;
    // Only a taken name moves on to the next number; other errors would repeat forever. A
    // destination that couldn't be created also shows up here.
    if (errno != EEXIST) return Error::io(fmt::format("Couldn't create {}: {}", working, os_error_text(errno)));
  }
}

std::string stamp() { return timefmt::local_format("%Y-%m-%dT%H-%M-%S"); }

std::string today_stamp() { return timefmt::local_format("%Y%m%d"); }

fs::path logs_dir() {
  fs::path dir = config::data_dir() / "backup-logs";
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows when the log is opened
  return dir;
}

history::RunRecord record_for(const job::Job& job, job::JobKind kind, const config::ConnectionConfig& profile,
                              bool native) {
  history::RunRecord r;
  r.kind = kind;
  r.title = job.title();
  r.connection_id = profile.id;
  r.connection_name = profile.name;
  r.server = fmt::format("{}:{}", profile.host, profile.port);
  r.backend = native ? "native" : "mysqlsh";
  return r;
}

void finish_record(history::RunRecord& record, const job::Job& job, job::RunStatus status,
                   std::optional<std::string> message) {
  const job::JobState state = job.snapshot();
  record.status = status;
  record.finished_at = timefmt::rfc3339_local();
  // The job may not be finished yet, in which case the present moment stands in for its end.
  const auto end = state.finished.value_or(job::now());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - state.started).count();
  record.duration_ms = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  if (message) record.message = std::move(message);
  (void)history::upsert(record);
  history::mark_live(record.id, false);
}

}  // namespace tavix_core::backup
