/*
 * Runs statements on one pooled connection, passing each call to the operations table of the
 * session's engine. All calls share that connection, which is what lets begin, the statements
 * after it, and commit or rollback act on the same server transaction.
 */
#include "tavix/session/lease.hpp"

#include <utility>

#include "engine.hpp"

namespace tavix_core {

using session_engine::ops_for;

Lease::Lease(std::shared_ptr<Session> session, driver::Pooled conn, std::string database)
    : session_(std::move(session)), conn_(std::move(conn)), database_(std::move(database)) {}

// Runs before the members are destroyed, so the engine still has the connection to inspect. SQL
// Server's release takes a dead client out here, before the pool could get it back.
Lease::~Lease() { ops_for(session_->driver()).release(conn_); }

// The coroutine refers to the lease and does not own it, so the lease must outlive the await.
asio::awaitable<Result<std::uint64_t>> Lease::exec(std::string sql) {
  co_return co_await ops_for(session_->driver()).lease_exec(*this, std::move(sql));
}

asio::awaitable<Result<driver::TextRows>> Lease::rows(std::string sql) {
  co_return co_await ops_for(session_->driver()).lease_rows(*this, std::move(sql));
}

asio::awaitable<Result<std::vector<driver::TextRows>>> Lease::sets(std::string sql) {
  co_return co_await ops_for(session_->driver()).lease_sets(*this, std::move(sql));
}

asio::awaitable<Result<driver::TextRows>> Lease::prepared(std::string sql,
                                                          std::vector<std::optional<std::string>> params) {
  co_return co_await ops_for(session_->driver()).lease_prepared(*this, std::move(sql), std::move(params));
}

asio::awaitable<Status> Lease::stream(std::string sql, std::shared_ptr<Execution> exec, RunOptions options) {
  co_return co_await ops_for(session_->driver()).lease_stream(*this, std::move(sql), std::move(exec), options);
}

namespace {

// Drops the row count and keeps only success or the error.
asio::awaitable<Status> run_text(Lease& lease, const char* sql) {
  auto done = co_await lease.exec(sql);
  if (!done.ok()) co_return std::move(done).error();
  co_return Status();
}

}  // namespace

asio::awaitable<Status> Lease::begin() { co_return co_await run_text(*this, ops_for(session_->driver()).begin_sql); }

asio::awaitable<Status> Lease::commit() { co_return co_await run_text(*this, ops_for(session_->driver()).commit_sql); }

// SQL Server's text tests @@TRANCOUNT first, so a rollback with no open transaction does nothing
// there.
asio::awaitable<Status> Lease::rollback() {
  co_return co_await run_text(*this, ops_for(session_->driver()).rollback_sql);
}

}  // namespace tavix_core
