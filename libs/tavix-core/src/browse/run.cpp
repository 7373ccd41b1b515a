// Paged reads and filtered counts on pooled connections.

#include "tavix/browse/run.hpp"

#include "tavix/driver/mysql.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::browse {

namespace my = driver::mysql;
namespace pg = driver::postgres;

namespace {

std::string pg_database(const Session& s, std::string database) {
  if (!database.empty()) return database;
  return s.config().database.empty() ? std::string("postgres") : s.config().database;
}

bool guarded(const Session& s, const BrowseSpec& spec) { return s.config().read_only && spec.has_raw_sql(); }

RunOptions browse_options() {
  RunOptions o;
  o.confirmed = true;
  o.stop_on_error = true;
  return o;
}

void fail(Execution& exec, const std::string& sql, const Error& error) {
  exec.push(ResultSet::finished(sql, error.text()));
}

asio::awaitable<void> read(std::shared_ptr<Session> s, std::string database, std::string sql, bool guard,
                           std::shared_ptr<Execution> exec) {
  const ReadOnlyGuard g = read_only_guard(s->driver());
  switch (s->driver()) {
    case Driver::Mysql: {
      auto pool = std::get<0>(s->pool());
      auto conn = co_await my::conn(pool);
      if (!conn) {
        fail(*exec, sql, conn.error());
        break;
      }
      if (guard) {
        if (auto st = co_await my::exec(*conn, std::string(g.begin)); !st) {
          fail(*exec, sql, st.error());
          break;
        }
      }
      const std::uint32_t id = (*conn)->id();
      (void)co_await my::run_statement(*conn, sql, s->config(), s->history(), pool, exec, browse_options(), id);
      if (guard) (void)co_await my::exec(*conn, std::string(g.end));
      break;
    }
    case Driver::Postgres: {
      auto pooled = co_await std::get<2>(s->pool())->get(pg_database(*s, database));
      if (!pooled) {
        fail(*exec, sql, pooled.error());
        break;
      }
      pg::PgConn& conn = **pooled;
      if (guard) {
        if (auto st = co_await pg::simple_query(conn, std::string(g.begin)); !st) {
          fail(*exec, sql, st.error());
          break;
        }
      }
      (void)co_await pg::run_statement(s->config(), s->history(), conn, exec, browse_options(), sql);
      if (guard) (void)co_await pg::simple_query(conn, std::string(g.end));
      break;
    }
    case Driver::Mssql:
      fail(*exec, sql, Error::message(std::string(kMssqlUnavailable)));
      break;
  }
  exec->finish();
}

asio::awaitable<void> refused(std::shared_ptr<Execution> exec, std::string sql, Error error) {
  fail(*exec, sql, error);
  exec->finish();
  co_return;
}

}  // namespace

std::shared_ptr<Execution> browse(std::shared_ptr<Session> s, std::string database, std::string table,
                                  BrowseSpec spec) {
  const Driver d = s->driver();
  return browse(std::move(s), std::move(database), catalog::table_ref(d, table), std::move(spec));
}

std::shared_ptr<Execution> browse(std::shared_ptr<Session> s, std::string database, catalog::TableRef table,
                                  BrowseSpec spec) {
  std::string sql = spec.to_sql_for(s->driver(), database, table);
  auto exec = Execution::create();
  if (auto st = check_spec(spec, s->driver()); !st) {
    spawn(refused(exec, std::move(sql), st.error()));
    return exec;
  }
  const bool guard = guarded(*s, spec);
  spawn(read(std::move(s), std::move(database), std::move(sql), guard, exec));
  return exec;
}

asio::awaitable<Result<std::uint64_t>> count(std::shared_ptr<Session> s, std::string database,
                                             catalog::TableRef table, BrowseSpec spec) {
  if (auto st = check_spec(spec, s->driver()); !st) co_return st.error();
  const std::string sql = count_sql_for(s->driver(), database, table, spec);
  const bool guard = guarded(*s, spec);
  const ReadOnlyGuard g = read_only_guard(s->driver());
  driver::TextRows rows;
  switch (s->driver()) {
    case Driver::Mysql: {
      auto conn = co_await my::conn(std::get<0>(s->pool()));
      if (!conn) co_return std::move(conn).error();
      if (guard) {
        if (auto st = co_await my::exec(*conn, std::string(g.begin)); !st) co_return st.error();
      }
      auto answer = co_await my::query_text(*conn, sql);
      if (guard) (void)co_await my::exec(*conn, std::string(g.end));
      if (!answer) co_return std::move(answer).error();
      rows = std::move(answer).value();
      break;
    }
    case Driver::Postgres: {
      auto pooled = co_await std::get<2>(s->pool())->get(pg_database(*s, database));
      if (!pooled) co_return std::move(pooled).error();
      pg::PgConn& conn = **pooled;
      if (guard) {
        if (auto st = co_await pg::simple_query(conn, std::string(g.begin)); !st) co_return st.error();
      }
      auto answer = co_await pg::simple_query(conn, sql);
      if (guard) (void)co_await pg::simple_query(conn, std::string(g.end));
      if (!answer) co_return std::move(answer).error();
      rows = pg::to_rows(*answer);
      break;
    }
    case Driver::Mssql: {
      auto answer = co_await s->query_text(database, sql);
      if (!answer) co_return std::move(answer).error();
      rows = std::move(answer).value();
      break;
    }
  }
  co_return rows.n(0, 0);
}

}  // namespace tavix_core::browse
