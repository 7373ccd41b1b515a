#pragma once
// Naming and bookkeeping shared by the backup and restore runs: free dump
// folder names, time stamps, the run log folder, and the run's history record.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tavix/backup/history.hpp"
#include "tavix/backup/job.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup {

/// Reserves a dump folder name in `destination` (created when missing): the
/// first of "{base}", "{base}-2", "{base}-3", ... that does not exist whose
/// working folder "{name}.partial" this call creates itself with an
/// exclusive mkdir (0777 before the umask). Two runs in the same second thus
/// never share a working folder. Returns the final path (without
/// ".partial"); fails with the system's text when the folder cannot be made.
Result<std::filesystem::path> unique_dump_dir(const std::filesystem::path& destination, const std::string& base);

/// The local time as "%Y-%m-%dT%H-%M-%S", and the local date as "%Y%m%d".
std::string stamp();
std::string today_stamp();

/// "backup-logs" in the data folder, created when missing (0777 before the
/// umask); the path also when it cannot be created.
std::filesystem::path logs_dir();

/// A new record of the run: fresh id, running, started now, with the kind,
/// the job's title, the profile's id, name and "{host}:{port}", and the
/// backend ("native" or "mysqlsh"). Not stored.
history::RunRecord record_for(const job::Job& job, job::JobKind kind, const config::ConnectionConfig& profile,
                              bool native);

/// Completes the record (status, finished_at now, duration_ms from the job's
/// start to its finish or, unfinished, to now; the message when given), then
/// stores it and marks the run no longer live. Outcomes are not reported.
void finish_record(history::RunRecord& record, const job::Job& job, job::RunStatus status,
                   std::optional<std::string> message);

}  // namespace tavix_core::backup
