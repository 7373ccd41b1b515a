#pragma once
// Splitting scripts into statements (semicolons, DELIMITER lines, GO lines,
// statements on adjacent lines) and the statement under the cursor.
// Pure functions, any thread; every script splits. One forward pass.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/driver.hpp"
#include "tavix/sql/lex.hpp"

namespace tavix_core::sql {

/// Most times a SQL Server batch runs ("GO 10000").
inline constexpr std::uint32_t kMaxRepeat = 10'000;

/// One statement of a script: `text` is script[start, end), trimmed of
/// blanks, comments kept, its delimiter excluded. On PostgreSQL it is the
/// text psql sends: a psql command inside the range is left out and "\;"
/// stands as ";".
struct Statement {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  /// Times its batch runs: the count of the SQL Server GO line that ends the
  /// batch (1 when absent, at most kMaxRepeat); 1 elsewhere.
  std::uint32_t repeat = 1;
  /// The batch it belongs to: the number of GO lines before it (SQL Server).
  std::uint32_t batch = 0;

  /// The same text at the same place; how its batch runs is not compared
  /// (`statement_at` does not read ahead to the GO line).
  friend bool operator==(const Statement& a, const Statement& b) {
    return a.start == b.start && a.end == b.end && a.text == b.text;
  }
};

/// A line of the dialect's command-line client that is no SQL: psql's "\"
/// commands, mysql's "source" and "\" commands, sqlcmd's ":" commands. The
/// splitters keep these lines out of the statements, like DELIMITER and GO
/// lines. `text` is the line without its indent and line break.
struct ClientCommand {
  std::string text;
  std::size_t start = 0;
  /// What the command did to the run beyond being skipped.
  enum class Effect : std::uint8_t {
    None,
    /// psql's \r: the query text before it was dropped.
    DroppedText,
    /// psql's \q: the rest of the script was not run.
    EndedRun,
    /// Not a command: a COPY ... FROM STDIN with no "\." line after it,
    /// whose following lines split as SQL. `text` is the COPY.
    CopyWithoutEnd,
  } effect = Effect::None;
  /// The data lines after psql's \copy ... from stdin, skipped with it.
  std::size_t data_lines = 0;
  friend bool operator==(const ClientCommand&, const ClientCommand&) = default;
};

/// The client command lines the splitter of the dialect skips, in order.
std::vector<ClientCommand> client_commands_for(std::string_view script, Driver dialect);
/// The same with strings read as a session with `quoting` reads them.
std::vector<ClientCommand> client_commands_for(std::string_view script, Driver dialect, const ValueQuoting& quoting);

/// The Messages line for a skipped client command: "Skipped a psql command:
/// \c chinook", with a note that later statements run in the tab's database
/// where the command would have changed it.
std::string skipped_command_message(const ClientCommand& command, Driver dialect);

/// The Messages lines of a run's skipped commands, one per command: psql's
/// conditionals give one line for the whole run ("psql conditionals are not
/// evaluated; every branch runs") and an empty text after it.
std::vector<std::string> skipped_command_messages(const std::vector<ClientCommand>& commands, Driver dialect);

/// Statements of a script by MySQL rules, in script order; ranges never overlap.
std::vector<Statement> split(std::string_view script);

/// Statements of a script by the dialect's rules; `Driver::Mysql` gives `split`.
std::vector<Statement> split_for(std::string_view script, Driver dialect);

/// The same with strings read as a session with `quoting` reads them: MySQL
/// under NO_BACKSLASH_ESCAPES and PostgreSQL with standard_conforming_strings
/// off split where their servers read a string's end. The defaults give
/// `split_for`.
std::vector<Statement> split_for(std::string_view script, Driver dialect, const ValueQuoting& quoting);

/// The statements after `from`, the end of a statement of
/// `split_for(script, dialect, before)`, once the session reads strings by
/// `after` (an earlier statement changed the setting): split as a scan that
/// starts there reads them, with MySQL's delimiter in force at that point.
/// Ranges are offsets into `script`.
std::vector<Statement> split_rest_for(std::string_view script, std::size_t from, Driver dialect,
                                      const ValueQuoting& before, const ValueQuoting& after);

/// A PostgreSQL COPY ... FROM STDIN statement as the split gives it, with
/// its data block: the command before its ";", and the data lines after
/// the command's line up to the "\." line (each with its line feed).
struct CopyIn {
  std::string command;
  std::string data;
  /// Where the data lines begin in the statement text.
  std::size_t data_start = 0;
  friend bool operator==(const CopyIn&, const CopyIn&) = default;
};

/// The parts of a COPY ... FROM STDIN (or FROM STDOUT) text whose data block
/// ends with a "\." line; none for any other text.
std::optional<CopyIn> copy_in_parts(std::string_view statement, const ValueQuoting& quoting = {});

/// The statement for a cursor byte offset (MySQL rules), or none when the
/// script has no statement. A statement that starts at the cursor wins.
std::optional<Statement> statement_at(std::string_view script, std::size_t cursor);

/// The same with `split_for`; `Driver::Mysql` gives `statement_at`.
std::optional<Statement> statement_at_for(std::string_view script, std::size_t cursor, Driver dialect);
/// The same with strings read as a session with `quoting` reads them.
std::optional<Statement> statement_at_for(std::string_view script, std::size_t cursor, Driver dialect,
                                          const ValueQuoting& quoting);

/// True when a new, unindented line that begins with `rest` starts a new
/// statement after `so_far` (the statement text up to that line).
bool adjacent_break(std::string_view so_far, std::string_view rest, std::size_t indent, const LexConfig& cfg);

/// True when the text looks like a routine definition with a body
/// (create + procedure/function/trigger/event + begin, plain substrings).
bool inside_routine_header(std::string_view so_far);

/// True when the text is a SQL Server procedure, function, trigger or view
/// definition (CREATE, ALTER or CREATE OR ALTER).
bool is_mssql_module(std::string_view so_far);

}  // namespace tavix_core::sql
