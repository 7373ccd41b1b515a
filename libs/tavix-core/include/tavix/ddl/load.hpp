#pragma once
// Reading a table's design with the server's metadata, and running DDL on a
// console. Coroutines on the process-wide runtime; none touches the UI.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/ddl/design.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/ddl/server_meta.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Session;
class Console;
class Lease;
struct Catalog;
}  // namespace tavix_core

namespace tavix_core::ddl {

/// What a table designer starts from.
struct Loaded {
  /// The table as on the server; none for a table still to create.
  std::optional<TableDesign> design;
  ServerMeta meta;
  /// A console of its own on the table's database; DDL runs on it later.
  std::shared_ptr<Console> console;
  /// The database's catalog; null when it could not be loaded.
  std::shared_ptr<const Catalog> catalog;
};

/// How a run of DDL statements ended.
struct Executed {
  /// List elements that ran (an element of several statements counts once);
  /// with an error, the index of the element that failed.
  std::size_t count = 0;
  /// The failing statement's error text, or "Stopped before every statement
  /// ran" when the run ended early without one.
  std::optional<std::string> error;

  bool ok() const { return !error; }
  friend bool operator==(const Executed&, const Executed&) = default;
};

/// Opens a console on `database`, reads the server's metadata and, when a
/// table is named, its design on that console, then the catalog (whose
/// failure only leaves it null). The metadata's server carries the
/// session's value quoting, which every literal sent and generated uses.
asio::awaitable<Result<Loaded>> load(std::shared_ptr<Session> session, std::string database,
                                     std::optional<std::string> table);

/// The metadata and the optional design read on a console the caller holds.
/// MySQL runs every statement on the console; PostgreSQL and SQL Server read
/// the database collation and the design on pooled connections.
asio::awaitable<Result<std::pair<ServerMeta, std::optional<TableDesign>>>> load_on(std::shared_ptr<Session> session,
                                                                                   std::shared_ptr<Console> console,
                                                                                   std::string database,
                                                                                   std::optional<std::string> table,
                                                                                   ServerInfo server);

/// Runs the list elements in order on the console, one run each, confirmed,
/// stopping at the first error; an element is sent whole, never split. Never
/// fails as a whole: see Executed.
asio::awaitable<Executed> execute(std::shared_ptr<Console> console, std::vector<std::string> statements);

/// Statements built for a server, its string rules included (a designer's
/// CREATE or ALTER).
using StatementBuilder = std::function<std::vector<std::string>(const ServerInfo&)>;

/// Builds the statements for the connection that runs them and runs them as
/// `execute` does. MySQL: on a pooled connection of the console's session,
/// in the console's database, whose @@SESSION.sql_mode is read just before
/// building (comments and ENUM members take no hex literal, and the mode may
/// differ from the one read at connect); `server` gives the version. Other
/// engines: built with `server`, run on the console. Never fails as a whole.
asio::awaitable<Executed> execute_built(std::shared_ptr<Console> console, ServerInfo server, StatementBuilder build);

/// MySQL's part of execute_built on a connection the caller holds (in the
/// database the statements mean): reads its @@SESSION.sql_mode, builds, runs.
asio::awaitable<Executed> execute_built_on(Lease& lease, ServerInfo server, const StatementBuilder& build);

/// One statement on the console: the rows of its last result set that has
/// columns (else of its last one), or its error.
asio::awaitable<Result<driver::TextRows>> query_text(std::shared_ptr<Console> console, std::string statement);

/// Statements that give one result set each, in one run on the console:
/// each one's rows or its error, in order ("Stopped before every statement
/// ran" for those a stop left out). A failure does not stop the ones after
/// it. Costs one console run instead of one per statement.
///
/// Where the engine's runner has time to spare (MySQL), it reads each answer
/// while a later statement is on the server and then calls `on_read` with the
/// answer's index and every answer read so far, on its own thread; answers
/// are read in order, each once, and only while the run's result sets stay
/// one per statement. The rest are read once the run has ended.
using ReadAnswers = std::vector<std::optional<Result<driver::TextRows>>>;
asio::awaitable<std::vector<Result<driver::TextRows>>> query_texts(
    std::shared_ptr<Console> console, std::vector<std::string> statements,
    std::function<void(std::size_t, const ReadAnswers&)> on_read = {});

}  // namespace tavix_core::ddl
