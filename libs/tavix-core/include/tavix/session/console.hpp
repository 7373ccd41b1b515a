#pragma once
// A console: one dedicated server connection that runs lists of statements,
// one list at a time and one statement after another, as observable
// executions under the read-only, confirmation and auto-limit rules.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/driver/conn.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/runtime/async_mutex.hpp"
#include "tavix/runtime/cancel_token.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/run_options.hpp"

namespace tavix_core {

class Session;
struct DedicatedConn;

/// One dedicated connection and the runs on it. Always shared
/// (std::shared_ptr); a run task holds a reference while it works. Opened
/// by Session::console; the connection closes when the console is dropped.
///
/// Threads: run, cancel, database and the execution's accessors may be
/// called from any thread and never wait on the network. Runs queue in the
/// order run() is called and each holds the connection slot (a fair async
/// mutex) for its whole length, so runs never overlap; the short locks
/// (current, cancel, database) are taken after it and never across an await.
class Console : public std::enable_shared_from_this<Console> {
 public:
  /// The locked connection slot: whoever holds it owns the connection.
  /// Move-only; unlocks when dropped.
  class Slot {
   public:
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&&) noexcept = default;
    /// The connection, or none after a run found it dead.
    std::optional<driver::Conn>& conn() { return console_->conn_; }

   private:
    friend class Console;
    Slot(std::shared_ptr<Console> console, AsyncMutex::Guard guard)
        : console_(std::move(console)), guard_(std::move(guard)) {}
    std::shared_ptr<Console> console_;
    AsyncMutex::Guard guard_;
  };

  /// A console over a connection that Session::open_conn opened.
  static std::shared_ptr<Console> create(std::shared_ptr<Session> session, DedicatedConn conn);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  /// Starts a run of the statements and returns its execution at once; the
  /// run becomes `current`, replacing the previous one even while that still
  /// runs or waits. The run task waits for the connection behind earlier
  /// runs, reopens a lost connection, then per statement (on a guarded
  /// profile or in a plan check, after one round trip that makes a
  /// read-only profile's server state read-only again and reads the
  /// session's current string setting, by which the statement is judged;
  /// a failure of it ends the run with its error) applies the
  /// read-only rule ("Blocked: {verb} isn't allowed on a read-only
  /// connection"), the confirmation rule (the run stops with
  /// "{question}\n\n{statement}" unless `options.confirmed`) and the auto
  /// limit, runs it with the engine's statement runner, stops at a dead
  /// connection, follows USE, and ends the execution. Never fails: failures
  /// end up inside the execution. `on_ended` becomes the execution's work
  /// for ended result sets (Execution::set_on_ended).
  std::shared_ptr<Execution> run(std::vector<std::string> statements, RunOptions options,
                                 Execution::EndedFn on_ended = {});

  /// Stops the current run if it has not ended: marks it cancelled, wakes
  /// its statement runner and, when its statement is on the connection,
  /// sends the engine's cancel (PostgreSQL cancel request; MySQL
  /// "KILL QUERY {id}" on another connection, repeated until the statement
  /// has let go; SQL Server's runner sends the attention itself). The run
  /// waits for that cancel before the next run gets the connection. Errors
  /// of the cancel are ignored. Any thread; no I/O on the caller's thread.
  void cancel();

  /// A copy of the console's current database name.
  std::string database() const;

  /// Makes `name` the current database: PostgreSQL reconnects to it (the
  /// name is kept even when that fails, so the next run tries again); MySQL
  /// runs "USE `name`" and SQL Server use_db, keeping the old name on failure.
  asio::awaitable<Status> use_database(std::string name);

  /// Waits for the connection slot, behind every earlier holder.
  asio::awaitable<Slot> lock();

  /// The usable connection of a locked slot, reopened first (in the
  /// console's current database) when the slot is empty. The reported
  /// database of a reopened connection is not stored.
  asio::awaitable<Result<driver::Conn*>> ensure(Slot& slot);

  /// The session the console belongs to.
  const std::shared_ptr<Session>& session() const { return session_; }
  /// The server's id of the connection in the slot.
  std::uint32_t server_id() const { return server_id_.load(std::memory_order_acquire); }
  /// The current execution: the one started last, or null.
  std::shared_ptr<Execution> current() const;

 private:
  Console(std::shared_ptr<Session> session, DedicatedConn conn);
  struct PendingRun {
    std::shared_ptr<Execution> exec;
    std::vector<std::string> statements;
    RunOptions options;
  };
  static asio::awaitable<void> drain(std::shared_ptr<Console> self);
  static asio::awaitable<void> run_task(std::shared_ptr<Console> self, PendingRun run);
  asio::awaitable<void> run_locked(Slot& slot, const std::shared_ptr<Execution>& exec,
                                   const std::vector<std::string>& statements, const RunOptions& options);
  asio::awaitable<void> release(const std::shared_ptr<Execution>& exec);
  void set_database(std::string name);

  const std::shared_ptr<Session> session_;
  AsyncMutex conn_mutex_;
  std::optional<driver::Conn> conn_;  // guarded by conn_mutex_

  mutable std::shared_mutex database_mutex_;
  std::string database_;

  mutable std::mutex current_mutex_;
  std::shared_ptr<Execution> current_;
  // Under current_mutex_: runs not yet started, in call order, and whether
  // a drain task is taking them one by one (each waits for the slot, so
  // runs reach the connection in the order run() was called).
  std::deque<PendingRun> pending_;
  bool draining_ = false;

  mutable std::mutex cancel_mutex_;
  std::optional<driver::CancelHandle> cancel_;
  // Under cancel_mutex_: the execution whose statements run on the
  // connection now, and the engine cancel sent for it. A run waits for that
  // cancel before it lets the next run at the connection, so a late
  // "KILL QUERY" never hits the next run's statement.
  std::shared_ptr<Execution> active_;
  std::optional<JoinHandle<void>> pending_cancel_;
  CancelToken cancel_ended_;  // cancelled when the run lets go of its statement

  std::atomic<std::uint32_t> server_id_{0};
};

}  // namespace tavix_core
