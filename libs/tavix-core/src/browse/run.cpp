// Paged reads and filtered counts on pooled connections.

#include "tavix/browse/run.hpp"

#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::browse {

namespace {

bool guarded(const Session& s, const BrowseSpec& spec) { return s.config().read_only && spec.has_raw_sql(); }

RunOptions browse_options() {
  RunOptions o;
  o.confirmed = true;
  o.stop_on_error = true;
  o.single_statement = true;
  return o;
}

void fail(Execution& exec, const std::string& sql, const Error& error) {
  exec.push(ResultSet::finished(sql, error.text()));
}

asio::awaitable<void> read(std::shared_ptr<Session> s, std::string database, std::string sql, bool guard,
                           std::shared_ptr<Execution> exec) {
  const ReadOnlyGuard g = read_only_guard(s->driver());
  auto lease = co_await s->lease(std::move(database));
  std::optional<Error> failure;
  if (!lease) failure = lease.error();
  if (!failure && guard) {
    auto begun = co_await (*lease)->exec(std::string(g.begin));
    if (!begun) failure = begun.error();
  }
  if (failure) {
    fail(*exec, sql, *failure);
  } else {
    (void)co_await (*lease)->stream(sql, exec, browse_options());
    if (guard) (void)co_await (*lease)->exec(std::string(g.end));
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

asio::awaitable<Result<std::uint64_t>> count(std::shared_ptr<Session> s, std::string database, catalog::TableRef table,
                                             BrowseSpec spec) {
  if (auto st = check_spec(spec, s->driver()); !st) co_return st.error();
  const std::string sql = count_sql_for(s->driver(), database, table, spec);
  const bool guard = guarded(*s, spec);
  const ReadOnlyGuard g = read_only_guard(s->driver());
  auto lease = co_await s->lease(std::move(database));
  if (!lease) co_return std::move(lease).error();
  if (guard) {
    if (auto st = co_await (*lease)->exec(std::string(g.begin)); !st) co_return std::move(st).error();
  }
  auto rows = co_await (*lease)->rows(sql);
  if (guard) (void)co_await (*lease)->exec(std::string(g.end));
  if (!rows) co_return std::move(rows).error();
  co_return rows->n(0, 0);
}

}  // namespace tavix_core::browse
