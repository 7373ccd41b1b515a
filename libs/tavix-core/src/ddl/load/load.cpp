// Design loading and DDL execution on a console.

#include "tavix/ddl/load.hpp"

#include "tavix/catalog/load.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::ddl {

namespace {

// Shared by the runs on a console and the statements streamed on a lease. query_texts changes its
// own copy so that it goes on after an error.
RunOptions ddl_options() {
  RunOptions o;
  o.confirmed = true;
  o.stop_on_error = true;
  o.generated = true;
  return o;
}

// Woken by the run's end: a poll's sleep would outlast most catalog
// statements several times over.
asio::awaitable<std::shared_ptr<Execution>> run_until_done(Console& console, std::vector<std::string> statements) {
  std::shared_ptr<Execution> exec = console.run(std::move(statements), ddl_options());
  co_await exec->wait_done();
  co_return exec;
}

// Reads the metadata and, when a table is given, its design. What the callback managed to build
// during the run is used as it is; the rest is built from the returned rows, so the outcome
// doesn't depend on the callback having done its part.
asio::awaitable<Result<std::pair<ServerMeta, std::optional<TableDesign>>>> load_mysql(std::shared_ptr<Console> console,
                                                                                      std::string database,
                                                                                      std::optional<std::string> table,
                                                                                      ServerInfo server) {
  // The metadata and the design statements in one run: the server's lists
  // and the design are built while later statements run, only the schema's
  // three defaults after the run.
  using mysql::kLoadCharsets, mysql::kLoadCollations, mysql::kLoadDesign, mysql::kLoadEngines;
  std::vector<std::string> statements = mysql::load_statements(database, table, server);
  // The schema's defaults are read by the last statement. The design takes the four before it, so
  // a fifth one after kLoadDesign means that the statistics setting leads and the design starts
  // one later.
  const std::size_t schema = statements.size() - 1;
  // The statistics setting comes first when there is one; its failure is ignored.
  const std::size_t first = schema == kLoadDesign + 5 ? kLoadDesign + 1 : kLoadDesign;

  struct Early {
    std::optional<Result<ServerMeta>> meta;  // without the schema's defaults
    std::optional<TableDesign> design;
  };
  // Shared with the callback, which may still be held by the run after this function has ended.
  auto early = std::make_shared<Early>();
  auto on_read = [early, server, database, table, first, schema](std::size_t i, const ReadAnswers& read) {
    // The charsets and collations must have been answered by now, so their statements have to come
    // before this one. The schema's answer isn't there yet; an empty result stands in for it.
    if (i == kLoadEngines) {
      early->meta.emplace(mysql::server_meta(*read[kLoadCharsets], *read[kLoadCollations], *read[kLoadEngines],
                                             Result<driver::TextRows>(driver::TextRows{}), server));
      return;
    }
    // Acts only when the statement just before the schema's has ended, which is when the four
    // design answers are in. The metadata must have been built, as the design needs its
    // collations.
    if (!table || i + 1 != schema || !early->meta || !*early->meta) return;
    // A failed answer just leaves the design unset; the error is returned after the run.
    for (std::size_t k = first; k < schema; ++k)
      if (!*read[k]) return;
    const driver::TextRows& options = **read[first];
    if (options.rows.empty()) return;
    early->design.emplace(mysql::build_design(server, database, *table, options.rows.front(), **read[first + 1],
                                              **read[first + 2], **read[first + 3], (*early->meta)->collations));
  };
  auto rows = co_await query_texts(std::move(console), std::move(statements), std::move(on_read));
  // Only SHOW ENGINES may fail.
  for (const std::size_t i : {kLoadCharsets, kLoadCollations, schema})
    if (!rows[i]) co_return rows[i].error();
  // A placeholder that both branches below replace.
  Result<ServerMeta> meta = Error::message("");
  if (early->meta) {
    // The early metadata lacks the schema's defaults, so they are filled in now. If it holds an
    // error, that is returned just below.
    meta = std::move(*early->meta);
    if (meta) mysql::set_schema_defaults(*meta, *rows[schema]);
  } else {
    meta = mysql::server_meta(rows[kLoadCharsets], rows[kLoadCollations], rows[kLoadEngines], rows[schema], server);
  }
  if (!meta) co_return std::move(meta).error();
  // Thousands of small blocks: freed on the blocking pool, off the load's path.
  const auto free_aside = [&rows] { detail::submit_blocking([answers = std::move(rows)] {}); };
  if (!table) {
    free_aside();
    co_return std::pair(std::move(meta).value(), std::optional<TableDesign>());
  }

  // Goes in statement order, so the first failure is the one returned. The first statement must
  // also give a row; none means the table doesn't exist.
  for (std::size_t i = first; i < schema; ++i) {
    if (!rows[i]) co_return std::move(rows[i]).error();
    if (i == first && rows[i]->rows.empty())
      co_return Error::message(fmt::format("Table {}.{} not found", database, *table));
  }
  // Needed when the callback didn't get to build the design, for example because results stopped
  // matching their statements. It has to come before the rows are given away.
  if (!early->design)
    early->design.emplace(mysql::build_design(server, database, *table, rows[first]->rows.front(), *rows[first + 1],
                                              *rows[first + 2], *rows[first + 3], meta->collations));
  free_aside();
  co_return std::pair(std::move(meta).value(), std::move(early->design));
}

// Serves PostgreSQL and SQL Server, which read through the session and need no console. The first
// query gives the database's default collation; without a table, that and the server info are the
// whole answer.
asio::awaitable<Result<std::pair<ServerMeta, std::optional<TableDesign>>>> load_pooled(std::shared_ptr<Session> session,
                                                                                       std::string database,
                                                                                       std::optional<std::string> table,
                                                                                       ServerInfo server) {
  const bool pg = session->driver() == Driver::Postgres;
  auto rows = co_await session->query_text(
      database, pg ? "SELECT datcollate FROM pg_database WHERE datname = current_database()"
                   : "SELECT CAST(DATABASEPROPERTYEX(DB_NAME(), 'Collation') AS nvarchar(128))");
  if (!rows) co_return std::move(rows).error();
  ServerMeta meta;
  meta.default_collation = rows->s(0, 0);
  meta.server = server;
  if (!table) co_return std::pair(std::move(meta), std::optional<TableDesign>());
  // One co_await per statement: g++ 12 mishandles co_await inside ?:.
  Result<TableDesign> design = Error::message("");
  if (pg)
    design = co_await postgres::load_design(session, database, *table);
  else
    design = co_await mssql::load_design(session, database, *table);
  if (!design) co_return std::move(design).error();
  co_return std::pair(std::move(meta), std::optional<TableDesign>(std::move(design).value()));
}

}  // namespace

asio::awaitable<Result<Loaded>> load(std::shared_ptr<Session> session, std::string database,
                                     std::optional<std::string> table) {
  auto console = co_await session->console(database);
  if (!console) co_return std::move(console).error();
  ServerInfo server = ServerInfo::parse(session->version());
  server.quoting = session->value_quoting();
  // The console and the database name are passed as copies because both are needed again below.
  auto read = co_await load_on(session, *console, database, std::move(table), server);
  if (!read) co_return std::move(read).error();
  auto catalog = co_await catalog::load(session, database, false);
  Loaded out;
  out.meta = std::move(read->first);
  out.design = std::move(read->second);
  out.console = std::move(console).value();
  // A catalog that fails to load doesn't fail the whole load; the field is then left as it was
  // created.
  if (catalog) out.catalog = std::move(catalog).value();
  co_return out;
}

asio::awaitable<Result<std::pair<ServerMeta, std::optional<TableDesign>>>> load_on(std::shared_ptr<Session> session,
                                                                                   std::shared_ptr<Console> console,
                                                                                   std::string database,
                                                                                   std::optional<std::string> table,
                                                                                   ServerInfo server) {
  // MySQL reads on the given console. The other drivers go through the session and leave the
  // console unused.
  if (session->driver() == Driver::Mysql)
    co_return co_await load_mysql(std::move(console), std::move(database), std::move(table), server);
  co_return co_await load_pooled(std::move(session), std::move(database), std::move(table), server);
}

// Runs the elements in order and stops at the first failure. On an error the number returned is
// the index of the element that failed or didn't run, which is also how many went before it: an
// error in the third gives 2. Without an error it is the full count.
asio::awaitable<Executed> execute(std::shared_ptr<Console> console, std::vector<std::string> statements) {
  // One run per element: an element of several statements (a PostgreSQL
  // CREATE with its indexes, a SQL Server batch) gives several result sets
  // but counts once.
  for (std::size_t i = 0; i < statements.size(); ++i) {
    std::vector<std::string> one;
    one.push_back(std::move(statements[i]));
    const auto exec = co_await run_until_done(*console, std::move(one));
    const auto results = exec->results();
    // The errors of single results are looked at first, then the error of the run itself.
    for (const auto& r : results)
      if (auto error = r->error()) co_return Executed{i, std::move(error)};
    if (auto error = exec->error()) co_return Executed{i, std::move(error)};
    // No error and no result means that this element never ran, so it isn't counted.
    if (results.empty()) co_return Executed{i, std::string("Stopped before every statement ran")};
    // A stopped element ran, but the ones after it must not.
    if (exec->cancelled() && i + 1 < statements.size())
      co_return Executed{i + 1, std::string("Stopped before every statement ran")};
  }
  co_return Executed{statements.size(), std::nullopt};
}

// For MySQL the text of the statements depends on the connection's SQL mode, so the mode is read
// and the statements run on one leased connection. The other drivers build at once and run on the
// console.
asio::awaitable<Executed> execute_built(std::shared_ptr<Console> console, ServerInfo server, StatementBuilder build) {
  Session& session = *console->session();
  if (session.driver() != Driver::Mysql) co_return co_await execute(std::move(console), build(server));
  const std::string database = console->database();
  auto lease = co_await session.lease(database);
  if (!lease) co_return Executed{0, lease.error().text()};
  // Unqualified names (a foreign key's table in the same schema) resolve
  // in the console's database.
  if (!database.empty()) {
    // Must come before the build and the run; a failure here means that no statement was run,
    // hence 0.
    auto used = co_await (*lease)->exec("USE " + sql::quote_ident_for(Driver::Mysql, database));
    if (!used) co_return Executed{0, used.error().text()};
  }
  co_return co_await execute_built_on(**lease, server, build);
}

asio::awaitable<Executed> execute_built_on(Lease& lease, ServerInfo server, const StatementBuilder& build) {
  auto mode = co_await lease.rows("SELECT @@SESSION.sql_mode");
  if (!mode) co_return Executed{0, mode.error().text()};
  // Replaces the quoting the caller passed with that of this connection, so build may be called
  // only after this line. Text quoted for another mode could be read differently, as with
  // backslashes under NO_BACKSLASH_ESCAPES.
  server.quoting = sql::value_quoting_from_sql_mode(mode->s(0, 0));
  const std::vector<std::string> statements = build(server);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    // A fresh execution for each statement, so an error found below belongs to statement i and not
    // to an earlier one.
    auto exec = Execution::create();
    const Status ran = co_await lease.stream(statements[i], exec, ddl_options());
    exec->finish();
    // The error recorded by the execution takes precedence; the status covers failures that left
    // none there.
    if (auto error = exec->error()) co_return Executed{i, std::move(error)};
    if (!ran.ok()) co_return Executed{i, ran.error().text()};
  }
  co_return Executed{statements.size(), std::nullopt};
}

namespace {

// The rows of the last result set that has columns (else of the last one).
driver::TextRows text_rows(const std::vector<std::shared_ptr<ResultSet>>& results) {
  driver::TextRows out;
  if (results.empty()) return out;
  // Starts from the last result and walks backwards, so a statement that returns no columns at the
  // end doesn't hide the rows before it.
  std::shared_ptr<ResultSet> chosen = results.back();
  for (auto it = results.rbegin(); it != results.rend(); ++it)
    if (!(*it)->columns().empty()) {
      chosen = *it;
      break;
    }
  out.columns.reserve(chosen->columns().size());
  for (const auto& c : chosen->columns()) out.columns.push_back(c.name);
  // Kept in a variable of its own because rows refers into it until the scan is over.
  const auto reader = chosen->rows();
  const Rows& rows = *reader;
  const std::size_t width = out.columns.size();
  const std::uint64_t count = rows.count();
  // The rows get their full size before the scan, with empty cells. The scan fills in the cells
  // that aren't null, so an empty cell stands for NULL and stays distinct from empty text.
  out.rows.resize(count);
  for (auto& row : out.rows) row.resize(width);
  // Column by column: a scan walks a column's cells in order.
  for (std::size_t c = 0; c < width && c < rows.cols().size(); ++c)
    rows.cols()[c].scan(count, [&](std::uint64_t r, bool null, std::string_view bytes) {
      if (!null) out.rows[r][c].emplace(CellText(bytes).view());
    });
  return out;
}

// One statement's answer: its rows, or its error.
Result<driver::TextRows> answer_of(const std::shared_ptr<ResultSet>& result) {
  if (auto error = result->error()) return Error::message(std::move(*error));
  return text_rows({result});
}

}  // namespace

// For a single statement. If it gives several result sets, text_rows picks one, and an error of
// the run is returned in place of rows.
asio::awaitable<Result<driver::TextRows>> query_text(std::shared_ptr<Console> console, std::string statement) {
  std::vector<std::string> one;
  one.push_back(std::move(statement));
  const auto exec = co_await run_until_done(*console, std::move(one));
  if (auto error = exec->error()) co_return Error::message(std::move(*error));
  co_return text_rows(exec->results());
}

// Returns one answer per statement, in the order of the statements, so callers can index by
// statement. on_read may be empty; otherwise it is called during the run, with the index just
// answered and the answers so far.
asio::awaitable<std::vector<Result<driver::TextRows>>> query_texts(
    std::shared_ptr<Console> console, std::vector<std::string> statements,
    std::function<void(std::size_t, const ReadAnswers&)> on_read) {
  const std::size_t n = statements.size();
  RunOptions options = ddl_options();
  // A failing statement must not keep the later ones from running, as each gets an answer of its
  // own.
  options.stop_on_error = false;
  // Filled by the runner; shared, as the run may outlive this wait.
  struct Early {
    // A copy to compare results with; the caller's list is still needed for the run and the
    // fallback.
    std::vector<std::string> statements;
    ReadAnswers read;
    std::function<void(std::size_t, const ReadAnswers&)> on_read;
    bool aligned = true;  // every result set so far is its own statement's
  };
  auto early = std::make_shared<Early>(Early{statements, ReadAnswers(n), std::move(on_read)});
  auto on_ended = [early](std::size_t i, const std::shared_ptr<ResultSet>& result) {
    // Once false, this stays false. If statement 1 gives two results, the second arrives at index
    // 2 with text that differs from statement 2, and from then on nothing is stored or passed on.
    early->aligned = early->aligned && i < early->statements.size() && result->sql() == early->statements[i];
    if (!early->aligned) return;
    // Stored before the callback is called, so the callback finds the newest answer in its slot.
    early->read[i] = answer_of(result);
    if (early->on_read) early->on_read(i, early->read);
  };
  // The statements are passed as a copy, since the fallback below may have to run them again.
  const std::shared_ptr<Execution> exec = console->run(statements, options, std::move(on_ended));
  co_await exec->wait_done();
  const auto results = exec->results();
  std::vector<Result<driver::TextRows>> out;
  if (results.size() > n) {
    // A statement gave several result sets: which is whose is unknown.
    for (auto& statement : statements) out.push_back(co_await query_text(console, std::move(statement)));
    co_return out;
  }
  // A slot filled during the run is moved out. An index past the results means that the run ended
  // before that statement; otherwise the result is converted now.
  for (std::size_t i = 0; i < n; ++i) {
    if (early->read[i]) {
      out.push_back(std::move(*early->read[i]));
    } else if (i >= results.size()) {
      out.push_back(Error::message("Stopped before every statement ran"));
    } else {
      out.push_back(answer_of(results[i]));
    }
  }
  co_return out;
}

}  // namespace tavix_core::ddl
