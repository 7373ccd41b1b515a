#pragma once
// The query history: every statement the system ran, appended as one JSON
// line to "history.jsonl" in the data folder and kept in memory (the newest
// 5000) for listing and searching.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/driver.hpp"

namespace tavix_core::config {
struct ConnectionConfig;
}

namespace tavix_core::history {

/// Entries kept in memory, and lines of the file read at start.
inline constexpr std::size_t kMemoryLimit = 5000;

/// One executed statement. Plain value; fields in the key order of its line.
struct HistoryEntry {
  std::string at;             ///< local time "%Y-%m-%d %H:%M:%S" when the entry was made
  std::string connection_id;  ///< the profile's id
  std::string connection;     ///< the profile's name at the time of the run
  std::string database;       ///< current database; empty when none
  std::string sql;            ///< the statement as it was run
  double ms = 0;              ///< duration in milliseconds, with fractions
  std::optional<std::uint64_t> rows;
  std::optional<std::uint64_t> affected;
  std::optional<std::string> error;
  std::string origin;  ///< "editor" (statement runners, consoles) or "grid" (row changes)

  /// A new entry stamped with the current local time: the profile's id and
  /// name copied, `ms` = seconds × 1000 + nanoseconds ÷ 1,000,000 of
  /// `duration` (a negative duration counts as 0). Cannot fail; any thread.
  static HistoryEntry create(const config::ConnectionConfig& profile, std::string database, std::string sql,
                             std::chrono::nanoseconds duration, std::optional<std::uint64_t> rows,
                             std::optional<std::uint64_t> affected, std::optional<std::string> error,
                             std::string origin);

  /// The file line without its line feed: compact JSON with all ten keys in
  /// field order, absent values as null, `ms` in shortest form ("12.0").
  std::string to_line() const;
  /// Appends to_line() to `out`, reserving once for the whole line.
  void append_line(std::string& out) const;

  /// One line of the file, or none when it is not exactly one JSON object
  /// with the seven required keys (texts, `ms` a number), `rows`/`affected`
  /// missing, null or whole numbers from 0, `error` missing, null or a text,
  /// and no key twice. Other keys are ignored.
  static std::optional<HistoryEntry> from_line(std::string_view line);

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

/// Whether the statement is an account statement that carries a password
/// literal: CREATE [OR REPLACE] / ALTER of a USER, ROLE or LOGIN with
/// IDENTIFIED or PASSWORD followed by a quoted text, SET PASSWORD, or GRANT
/// ... IDENTIFIED followed by a quoted text. Judged on the text with the
/// dialect's literals and comments masked, so words inside strings and
/// comments count for nothing. `SELECT password FROM users` is not one. Pure.
bool carries_password(std::string_view sql, Driver dialect);

/// The history store. Always used through a shared handle (`SHARED`, or
/// `History::open` in tests). Any thread may record and search.
class History {
 public:
  /// Reads the last 5000 lines of `path` (a file that is missing or
  /// unreadable gives an empty history; lines that do not parse, invalid
  /// UTF-8 included, are skipped and still count against the 5000), then
  /// opens it for appending, created private (0600; an existing file is
  /// narrowed to 0600 since it holds statements verbatim). When the file does
  /// not end in a line feed (a torn last line), the first append starts with
  /// one. When it cannot be opened the history lives in memory only. Never
  /// fails; blocks on the disk.
  static std::shared_ptr<History> open(const std::filesystem::path& path);

  History(const History&) = delete;
  History& operator=(const History&) = delete;
  ~History();

  /// Appends the entry's line and a line feed to the file (when open; a
  /// failed write is ignored), then adds it to memory (dropping the oldest
  /// beyond 5000) and advances the revision. A statement that
  /// `carries_password` in the statement's dialect reaches memory only.
  /// Reports nothing. Any thread; one write call per entry.
  void record(HistoryEntry entry, Driver dialect);

  /// Copies of at most `limit` entries, newest first, whose connection id
  /// equals `connection_id` (when given, case-sensitive) and whose sql
  /// contains `text` (when not empty), both sides lower-cased with full
  /// Unicode mapping. Holds the entries lock while it walks.
  std::vector<HistoryEntry> search(const std::optional<std::string>& connection_id, std::string_view text,
                                   std::size_t limit) const;

  /// 0 at open, +1 per recorded entry (acquire load; no lock).
  std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

  /// Entries held in memory.
  std::size_t size() const;

  /// Whether the file is open for appending.
  bool has_file() const;

 private:
  friend class HistoryBatch;
  History() = default;

  /// Appends the entry's line and a line feed to `lines` unless the file is
  /// closed or the statement carries a password.
  void add_line(std::string& lines, const HistoryEntry& entry, Driver dialect) const;
  /// Writes `lines` (whole lines, after one spare byte at the front that
  /// holds the line feed a torn file needs) in one write call.
  void write_lines(std::string& lines);
  /// Adds the entry to memory and advances the revision.
  void remember(HistoryEntry entry);

  /// Appends the entry's folded text; under entries_mutex_ (or before any
  /// other thread has the history).
  void fold(std::string_view sql);
  /// Entry i's folded text, without its NUL.
  std::string_view folded_text(std::size_t i) const;

  mutable std::mutex entries_mutex_;
  std::deque<HistoryEntry> entries_;
  // Each entry's sql lower-cased as search compares it, one after the other
  // with a NUL after each, and where each starts; under entries_mutex_.
  std::string folded_;
  std::deque<std::size_t> starts_;
  std::atomic<std::uint64_t> revision_{0};

  mutable std::mutex file_mutex_;
  int fd_ = -1;
  bool torn_ = false;  // the file does not end in a line feed
};

/// Entries of one run recorded together: each reaches memory (and the
/// revision) as it is recorded, as with History::record, while their lines
/// wait and reach the file in one write call, in order, at write() or when
/// the batch is destroyed. An entry given to `record_later` is recorded at
/// the next `settle` or write(), in order with the others. For statements
/// that finish inside one blocking call. One thread at a time.
class HistoryBatch {
 public:
  explicit HistoryBatch(std::shared_ptr<History> history);
  HistoryBatch(const HistoryBatch&) = delete;
  HistoryBatch& operator=(const HistoryBatch&) = delete;
  /// Writes what waits.
  ~HistoryBatch();

  /// As History::record, the line kept for the next write.
  void record(HistoryEntry entry, Driver dialect);
  /// Keeps the entry to be recorded at the next settle() or write(): for a
  /// runner that has time to spare later (while its next statement is on
  /// the server).
  void record_later(HistoryEntry entry, Driver dialect);
  /// Records the entries kept by record_later, in order.
  void settle();
  /// Settles, then writes the waiting lines (when there are any) with one
  /// write call.
  void write();

 private:
  std::shared_ptr<History> history_;
  std::string lines_;
  std::vector<std::pair<HistoryEntry, Driver>> later_;
};

/// The process-wide history, built from "history.jsonl" in the data folder
/// (config::data_dir) by its first use and shared until the process ends.
class SharedHistory {
 public:
  /// The shared handle; the first call builds it (reads the file). Any thread.
  std::shared_ptr<History> get() const;
  History* operator->() const { return get().get(); }
};

/// `SHARED->record(entry, dialect)`, `SHARED.get()` for a handle to keep.
inline constexpr SharedHistory SHARED{};

}  // namespace tavix_core::history
