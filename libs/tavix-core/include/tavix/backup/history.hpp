#pragma once
// The backup run history: one record per backup or restore run in
// "backup-history.json", shared by the application and the headless runner,
// and the set of runs alive in this process.
//
// Every read-modify-write of the file holds the process's lock and an
// exclusive flock on the sibling "backup-history.json.lock", so two processes
// never lose each other's changes. All functions are synchronous, short file
// operations; any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/backup/job.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/saved/salvage.hpp"

namespace tavix_core::backup::history {

/// The most records the file keeps after an upsert.
inline constexpr std::size_t kMaxRecords = 2000;

/// One run. Plain value. A default record is a new running backup with a
/// fresh id, started now (RFC 3339 in the local zone).
struct RunRecord {
  std::string id;
  job::JobKind kind = job::JobKind::Backup;
  job::RunStatus status = job::RunStatus::Running;
  std::string title;
  std::string connection_id;
  std::string connection_name;
  std::string server;  // "{host}:{port}"
  std::string path;    // the dump folder; emptied when it was deleted
  std::string scope;   // Scope::label of a backup
  std::vector<std::string> target_schemas;
  std::string started_at;  // RFC 3339 with the local offset
  std::optional<std::string> finished_at;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint64_t> rows;
  std::optional<std::string> message;
  std::optional<std::string> log_path;
  std::string backend;  // "mysqlsh" or "native"
  std::optional<std::string> schedule_id;

  RunRecord();
  /// A record with every field empty, not even an id or a start time.
  struct Blank {};
  explicit RunRecord(Blank) {}
  friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

/// The file's content: "runs" in file order.
struct HistoryFile {
  std::vector<RunRecord> runs;
  friend bool operator==(const HistoryFile&, const HistoryFile&) = default;
};

/// TAVIX_BACKUP_HISTORY when set (even empty), else "backup-history.json" in
/// the data folder.
std::filesystem::path path();

/// The file's text: {"runs": [...]} pretty-printed, all nineteen keys of
/// every record in field order (absent values as null), no final newline.
std::string history_text(const HistoryFile& file);
/// Reads the text; fails on anything but a valid history object ("runs"
/// required, strict types, no duplicate keys, nothing after it). Missing
/// record keys take the default record's values.
Result<HistoryFile> parse_history(std::string_view text);

/// The history text read record by record. Plain value.
struct SalvagedHistory {
  HistoryFile file;
  std::vector<saved::Dropped> dropped;  // the records left out, by place in "runs"
};
/// Reads as parse_history does, except that a record it would refuse is left
/// out (noted in `dropped`) and the others kept; fails only when the JSON,
/// its top-level object or "runs" as a whole is unreadable.
Result<SalvagedHistory> salvage_history(std::string_view text);

/// The file as stored, record by record; a missing file, or one that cannot
/// be read at all, reads as empty. When records were left out, the file is
/// kept aside and rewritten with the good ones at once under a Guard (each
/// left-out record said on standard error and in the backup log,
/// schedule::log_line).
HistoryFile read();
/// Replaces the file through a temporary sibling and a rename; creates no
/// folder. Fails with the error of the write or the rename. Callers that
/// read, change and write hold a Guard around the three.
Status write(const HistoryFile& file);

/// Holds the process's history lock and the cross-process flock (when the
/// lock file can be had; a missing folder fails the write that follows).
class Guard {
 public:
  Guard();

 private:
  std::unique_lock<std::mutex> lock_;
  std::optional<saved::FileLock> file_lock_;
};

/// Under a Guard: reads the file, keeps an existing file that cannot be read
/// or parsed aside (saved::keep_aside; one with records left out keeps the
/// others), lets `change` edit the records and writes them. Returns the write's error. Callers that relabel or mark
/// records use it.
Status update(const std::function<void(HistoryFile&)>& change);

/// The records newest first by the instant of `started_at` (equal instants
/// keep file order; a text that does not parse counts as the time of
/// reading). Running records whose id is not live here read as interrupted;
/// the file is not changed.
std::vector<RunRecord> load();

/// Replaces the first record with the record's id in place, or appends it;
/// beyond kMaxRecords keeps the newest by started_at. Returns the write's error.
Status upsert(const RunRecord& record);

/// Removes every record with the id and writes the file (also when none
/// matched). Returns the write's error.
Status remove(std::string_view id);

/// Marks a run as alive in this process (on) or no longer (off).
void mark_live(std::string_view id, bool live);

}  // namespace tavix_core::backup::history
