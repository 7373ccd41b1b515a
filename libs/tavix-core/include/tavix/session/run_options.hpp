#pragma once
// The choices that steer one run of statements.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavix/sql/params.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {

/// Statements [first, first + count) of a run that run, in order, `times`
/// times over (SQL Server's "GO 4").
struct RepeatedBatch {
  std::size_t first = 0;
  std::size_t count = 0;
  std::uint32_t times = 1;

  friend bool operator==(const RepeatedBatch&, const RepeatedBatch&) = default;
};

/// The script a run's statements were split from. The console splits it
/// again on the run's connection, under the string setting the server has
/// there (NO_BACKSLASH_ESCAPES, standard_conforming_strings): at the start
/// when that differs from `quoting`, and after a statement that changed it.
struct RunSource {
  std::string text;
  /// The setting the run's statements were split under.
  sql::ValueQuoting quoting;
  /// Run Statement: only the statement at this byte offset runs.
  std::optional<std::size_t> cursor;
  /// Parameters bound into each statement split again.
  sql::ParamValues params;

  friend bool operator==(const RunSource&, const RunSource&) = default;
};

/// The data lines of a PostgreSQL COPY ... FROM STDIN, sent when the server
/// asks for them; `sent` tells afterwards whether it did (a COPY the server
/// refused never asks).
struct CopyInData {
  std::string data;
  bool sent = false;
};

/// Options of one Console::run, passed by value and handed on to the
/// statement runner. Plain value; any thread.
struct RunOptions {
  /// Row limit; when present and not 0 every statement goes through
  /// with_auto_limit_for before it runs.
  std::optional<std::uint64_t> auto_limit;
  /// Rows a statement may keep; the runner stops fetching there and marks the
  /// result set truncated. Only the statement runner reads it.
  std::optional<std::uint64_t> max_rows;
  /// Confirmation questions count as answered: statements run as confirmed.
  bool confirmed = false;
  /// The run ends after the first statement that failed or was blocked.
  bool stop_on_error = false;
  /// Plan check: the run holds exactly one statement, which only asks the
  /// server for a plan. MySQL and PostgreSQL run it inside a read-only
  /// transaction that is always rolled back (PostgreSQL sends it with the
  /// extended protocol, which refuses a second command); SQL Server sends it
  /// only after "SET SHOWPLAN_TEXT ON" succeeded and always ends with
  /// "SET SHOWPLAN_TEXT OFF". A connection that cannot be brought back is
  /// closed.
  bool plan_check = false;
  /// Each statement reaches the server in a form it refuses to run as
  /// several statements, whatever our own scanner made of it: PostgreSQL
  /// sends it with the extended protocol; MySQL connections never allow
  /// several statements anyway. Consoles set it on every profile with a
  /// guard (read-only, safe mode, Production) unless `generated`; browsing
  /// always.
  bool single_statement = false;
  /// The statements are texts this program built, where one may hold
  /// several statements by design (a designer's CREATE TABLE with its
  /// indexes and comments): they keep the simple protocol. Never set for
  /// text the user typed.
  bool generated = false;
  /// Batches that run more than once, in statement order, not overlapping.
  std::vector<RepeatedBatch> repeats;
  /// Where the statements came from; none: they run as given.
  std::optional<RunSource> source;
  /// Set by the console for one statement only: a COPY's data lines.
  std::shared_ptr<CopyInData> copy_in;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

}  // namespace tavix_core
