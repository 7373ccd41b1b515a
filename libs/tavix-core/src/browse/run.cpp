// Paged reads and filtered counts on pooled connections.

#include "tavix/browse/run.hpp"

#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"
#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/classify.hpp"

namespace tavix_core::browse {

namespace {

// The read-only transaction is wanted when the profile is read-only and the spec carries typed
// text. Any other spec runs without the extra begin and end round trips.
bool guarded(const Session& s, const BrowseSpec& spec) { return s.config().read_only && spec.has_raw_sql(); }

RunOptions browse_options() {
  RunOptions o;
  o.confirmed = true;
  o.stop_on_error = true;
  o.single_statement = true;
  return o;
}

// Pushes the error as a finished result set under the query's own text, so a caller finds it where
// the rows would have come. Ending the execution is left to `read`.
void fail(Execution& exec, const std::string& sql, const Error& error) {
  exec.push(ResultSet::finished(sql, error.text()));
}

// How the server reads string literals on this connection now: a SET since
// connect may have changed it.
asio::awaitable<Result<sql::ValueQuoting>> quoting_on(Lease& lease) {
  const Driver d = lease.session().driver();
  // SQL Server gets the default quoting without a round trip; the statements below are for the
  // other two engines.
  if (d == Driver::Mssql) co_return sql::ValueQuoting{};
  auto rows = co_await lease.rows(d == Driver::Postgres ? "SELECT current_setting('standard_conforming_strings')"
                                                        : "SELECT @@SESSION.sql_mode");
  if (!rows) co_return std::move(rows).error();
  co_return d == Driver::Postgres ? sql::value_quoting_from_standard_strings(rows->s(0, 0))
                                  : sql::value_quoting_from_sql_mode(rows->s(0, 0));
}

// check_spec of the typed text under the string setting of the connection
// that runs it; on a guarded profile the query `sql` must also stay a read
// for the classifier (no call that writes through a read, which the
// read-only transaction would not stop).
asio::awaitable<Status> check_on(Lease& lease, const BrowseSpec& spec, std::string_view sql) {
  if (!spec.has_raw_sql()) co_return Status{};
  // The quoting decides where a literal ends: with standard_conforming_strings on, 'a\' is
  // complete; with it off, the backslash escapes the quote and the literal runs on. The check and
  // the classifier therefore share one value, asked on the lease that will run the query.
  auto quoting = co_await quoting_on(lease);
  if (!quoting) co_return std::move(quoting).error();
  const Driver d = lease.session().driver();
  if (auto checked = check_spec(spec, d, *quoting); !checked) co_return checked;
  if (guards_statements(lease.session().config()) && sql::classify_for(sql, d, *quoting).kind != sql::Kind::Read)
    co_return Error::message(std::string(kFilterWrites));
  co_return Status{};
}

// `browse` spawns this and returns at once, so the parameters come by value: the coroutine frame
// has to own them. The first failure is kept in `failure`, and the steps after it are skipped.
asio::awaitable<void> read(std::shared_ptr<Session> s, std::string database, std::string sql, BrowseSpec spec,
                           bool guard, std::shared_ptr<Execution> exec) {
  const ReadOnlyGuard g = read_only_guard(s->driver());
  auto lease = co_await s->lease(std::move(database));
  std::optional<Error> failure;
  if (!lease) failure = lease.error();
  if (!failure) {
    if (auto checked = co_await check_on(**lease, spec, sql); !checked) failure = checked.error();
  }
  if (!failure && guard) {
    auto begun = co_await (*lease)->exec(std::string(g.begin));
    if (!begun) failure = begun.error();
  }
  if (failure) {
    fail(*exec, sql, *failure);
  } else {
    (void)co_await (*lease)->stream(sql, exec, browse_options());
    // Sent whatever came of the stream: the connection is pooled, and an open transaction would
    // stay on it for the next user.
    if (guard) (void)co_await (*lease)->exec(std::string(g.end));
  }
  // Both branches meet here, so a failed check or lease ends the execution just as a completed
  // read does.
  exec->finish();
}

}  // namespace

std::shared_ptr<Execution> browse(std::shared_ptr<Session> s, std::string database, std::string table,
                                  BrowseSpec spec) {
  const Driver d = s->driver();
  return browse(std::move(s), std::move(database), catalog::table_ref(d, table), std::move(spec));
}

std::shared_ptr<Execution> browse(std::shared_ptr<Session> s, std::string database, catalog::TableRef table,
                                  BrowseSpec spec) {
  // The text and the guard are worked out before the spawn below moves the session, the database
  // and the spec away.
  std::string sql = spec.to_sql_for(s->driver(), database, table);
  auto exec = Execution::create();
  const bool guard = guarded(*s, spec);
  spawn(read(std::move(s), std::move(database), std::move(sql), std::move(spec), guard, exec));
  return exec;
}

asio::awaitable<Result<std::uint64_t>> count(std::shared_ptr<Session> s, std::string database, catalog::TableRef table,
                                             BrowseSpec spec) {
  const std::string sql = count_sql_for(s->driver(), database, table, spec);
  const bool guard = guarded(*s, spec);
  const ReadOnlyGuard g = read_only_guard(s->driver());
  auto lease = co_await s->lease(std::move(database));
  if (!lease) co_return std::move(lease).error();
  if (auto checked = co_await check_on(**lease, spec, sql); !checked) co_return std::move(checked).error();
  if (guard) {
    if (auto st = co_await (*lease)->exec(std::string(g.begin)); !st) co_return std::move(st).error();
  }
  auto rows = co_await (*lease)->rows(sql);
  // Ends the transaction before the answer is looked at, so a failed count doesn't leave it open
  // either.
  if (guard) (void)co_await (*lease)->exec(std::string(g.end));
  if (!rows) co_return std::move(rows).error();
  co_return rows->n(0, 0);
}

}  // namespace tavix_core::browse
