#pragma once
// The SQL dump: one plain SQL script that recreates one table, or the
// tables and views of one database, on a server of the same engine. Rows
// are read in key order on a console of its own (page by page; MySQL in
// one streamed read, split where the pages would end) and written
// through the export writer's INSERT format. The file appears under its
// name only when the dump succeeded; until then it is "{path}.partial".

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/config/driver.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::dump {

struct DumpSettings {
  /// Rows per INSERT statement; 0 counts as 1.
  std::uint64_t batch = 500;
  /// Rows per page query of a table with a one-column primary key (MySQL:
  /// rows per part of its streamed read, where the INSERT batches restart).
  std::uint64_t page = 50000;
  /// DROP (with `drop`) and CREATE statements, and the views of a database.
  bool structure = true;
  bool data = true;
  bool drop = true;
};

/// Shared between the dump task and its dialog. Counters only grow.
struct DumpProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<std::uint64_t> rows{0};
  /// Bytes accepted by the file buffer.
  std::atomic<std::uint64_t> bytes{0};
  /// Set by the dialog; the dump stops with "Dump cancelled".
  std::atomic<bool> cancel{false};

  /// The object being written; empty before the first.
  std::string current() const;
  void set_current(std::string name);

 private:
  mutable std::mutex mutex_;
  std::string current_;
};

struct DumpSummary {
  std::filesystem::path path;
  std::uint64_t tables = 0;
  std::uint64_t views = 0;
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  /// PostgreSQL: foreign keys of the dumped tables to tables not in the dump,
  /// left out of the script.
  std::uint64_t foreign_keys_left_out = 0;
};

/// Dumps `tables` (exactly these names, as tables) or, when none, every
/// table of the database and, with `structure`, its views. String literals
/// are quoted with `quoting`, the session's value quoting.
asio::awaitable<Result<DumpSummary>> dump(std::shared_ptr<Session> session, std::string database,
                                          std::optional<std::vector<std::string>> tables, DumpSettings settings,
                                          std::filesystem::path path, std::shared_ptr<DumpProgress> progress,
                                          sql::ValueQuoting quoting);

/// The text for a "--" comment line: escaped as inside a JSON string
/// (backslash, quote, "\n", "\r", "\t", other control bytes as "\u00XX"),
/// so that no byte of a name can end the comment.
std::string comment_text(std::string_view text);

/// "-- Tavix SQL dump" with the database, contents and time (through
/// comment_text) and the kinds of objects the engine's dump leaves out,
/// then the engine's settings block.
std::string header(Driver dialect, std::string_view database, std::string_view contents);
/// "table {name}" for one table and no views, else "{n} table(s)[, {m} view(s)]".
std::string contents(const std::vector<std::string>& tables, std::size_t views);
std::string footer(Driver dialect);

enum class DropKind : std::uint8_t { Table, View, MaterializedView };
/// "DROP {TABLE|VIEW|MATERIALIZED VIEW} IF EXISTS {name}[ CASCADE];\n";
/// CASCADE only for PostgreSQL tables when `cascade`.
std::string drop_stmt(Driver dialect, std::string_view name, DropKind kind, bool cascade);

/// A CREATE text with its terminator: trailing blanks removed, then "\n"
/// when it ends in ";" or a line "GO", else ";\n".
std::string create_text(std::string_view ddl);

/// "Couldn't write the dump file: {reason}".
Error io(const std::error_code& ec);
/// "Dump cancelled".
Error cancelled();

/// One foreign key edge: `child` references `parent`.
struct Edge {
  std::string child;
  std::string parent;
};

/// The names with every parent before its children, otherwise in the given
/// order; in a cycle the earliest remaining name goes first. Self
/// references are ignored.
std::vector<std::string> parents_first(const std::vector<std::string>& names, const std::vector<Edge>& edges);

/// True when the `length` bytes at `at` in `text` stand as a whole word
/// (no letter, digit, "_" or "$" on either side).
bool mentions_at(std::string_view text, std::size_t at, std::size_t length);

/// Views that each view's definition names (by its bare name as a whole
/// word), as edges for parents_first.
std::vector<Edge> view_edges(const std::vector<std::string>& views, const std::vector<std::string>& definitions);

}  // namespace tavix_core::dump
