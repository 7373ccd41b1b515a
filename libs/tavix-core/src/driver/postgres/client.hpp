#pragma once
// One libpq connection driven non-blocking on the runtime. A detached task
// owns the socket while the connection is idle (it notices a server that
// hung up and discards notifications); a request takes a Lease, during which
// the lessee drives the socket itself. A lease taken while the task only
// waits on the socket is lent at once (the task leaves the connection alone
// until it comes back); otherwise the task parks itself first. When the
// lease ends the task first reads the rest of any unfinished answer, so the
// next request always starts on a quiet connection.

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include "tavix/driver/postgres.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/lib/library.hpp"
#include "tavix/runtime/async_mutex.hpp"
#include "tavix/runtime/notify.hpp"

namespace tavix_core::driver::postgres {

/// libpq, loaded on the first connect: its Kerberos and LDAP dependencies
/// stay out of the start-up. The calls below in this namespace reach it.
// clang-format off
TAVIX_LAZY_LIBRARY(Libpq, "pq", "5");
TAVIX_LAZY_FUNCTION(Libpq, PQconnectStartParams)
TAVIX_LAZY_FUNCTION(Libpq, PQconnectPoll)
TAVIX_LAZY_FUNCTION(Libpq, PQstatus)
TAVIX_LAZY_FUNCTION(Libpq, PQsocket)
TAVIX_LAZY_FUNCTION(Libpq, PQfinish)
TAVIX_LAZY_FUNCTION(Libpq, PQsetnonblocking)
TAVIX_LAZY_FUNCTION(Libpq, PQsetNoticeProcessor)
TAVIX_LAZY_FUNCTION(Libpq, PQsetErrorVerbosity)
TAVIX_LAZY_FUNCTION(Libpq, PQtransactionStatus)
TAVIX_LAZY_FUNCTION(Libpq, PQparameterStatus)
TAVIX_LAZY_FUNCTION(Libpq, PQerrorMessage)
TAVIX_LAZY_FUNCTION(Libpq, PQsslInUse)
TAVIX_LAZY_FUNCTION(Libpq, PQsslStruct)
TAVIX_LAZY_FUNCTION(Libpq, PQsendQuery)
TAVIX_LAZY_FUNCTION(Libpq, PQsendQueryParams)
TAVIX_LAZY_FUNCTION(Libpq, PQsendPrepare)
TAVIX_LAZY_FUNCTION(Libpq, PQsendDescribePrepared)
TAVIX_LAZY_FUNCTION(Libpq, PQsetSingleRowMode)
TAVIX_LAZY_FUNCTION(Libpq, PQflush)
TAVIX_LAZY_FUNCTION(Libpq, PQconsumeInput)
TAVIX_LAZY_FUNCTION(Libpq, PQisBusy)
TAVIX_LAZY_FUNCTION(Libpq, PQgetResult)
TAVIX_LAZY_FUNCTION(Libpq, PQnotifies)
TAVIX_LAZY_FUNCTION(Libpq, PQfreemem)
TAVIX_LAZY_FUNCTION(Libpq, PQputCopyData)
TAVIX_LAZY_FUNCTION(Libpq, PQputCopyEnd)
TAVIX_LAZY_FUNCTION(Libpq, PQgetCopyData)
TAVIX_LAZY_FUNCTION(Libpq, PQgetCancel)
TAVIX_LAZY_FUNCTION(Libpq, PQcancel)
TAVIX_LAZY_FUNCTION(Libpq, PQfreeCancel)
TAVIX_LAZY_FUNCTION(Libpq, PQresultStatus)
TAVIX_LAZY_FUNCTION(Libpq, PQresultErrorMessage)
TAVIX_LAZY_FUNCTION(Libpq, PQresultErrorField)
TAVIX_LAZY_FUNCTION(Libpq, PQcmdTuples)
TAVIX_LAZY_FUNCTION(Libpq, PQntuples)
TAVIX_LAZY_FUNCTION(Libpq, PQnfields)
TAVIX_LAZY_FUNCTION(Libpq, PQfname)
TAVIX_LAZY_FUNCTION(Libpq, PQftype)
TAVIX_LAZY_FUNCTION(Libpq, PQgetvalue)
TAVIX_LAZY_FUNCTION(Libpq, PQgetisnull)
TAVIX_LAZY_FUNCTION(Libpq, PQgetlength)
TAVIX_LAZY_FUNCTION(Libpq, PQclear)
// clang-format on

}  // namespace tavix_core::driver::postgres

namespace tavix_core::driver::postgres::detail {

/// The longest a read wait with a low-water mark waits for fewer bytes.
inline constexpr std::chrono::milliseconds kLowWaterWait{2};

struct ResultDeleter {
  void operator()(PGresult* r) const noexcept { PQclear(r); }
};
/// An owned PGresult.
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

struct CancelDeleter {
  void operator()(PGcancel* c) const noexcept { PQfreeCancel(c); }
};

/// The Error of a failure without a result: PQerrorMessage of the connection.
Error connection_error(PGconn* conn);
/// The Error of a failed result: the server's report when it has one.
Error result_error(const PGresult* r, PGconn* conn);

/// The raw connect: PQconnectStartParams and PQconnectPoll with socket waits,
/// bounded by `limit`. Takes parallel null-terminated keyword/value lists.
/// Cancellable (the half-open connection is closed).
asio::awaitable<Result<PGconn*>> connect_raw(const char* const* keywords, const char* const* values,
                                             std::chrono::steady_clock::duration limit);

class Core;

/// Exclusive use of a connection for one request. Move-only; dropping it
/// hands the connection back to its task. Any thread, one at a time.
class Lease {
 public:
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = default;
  ~Lease();

  PGconn* conn() const;

  /// PQsendQuery of the text, then all of it written out. Single-row mode
  /// on request (every statement of the text then streams row by row).
  asio::awaitable<Status> send_query(const std::string& text, bool single_row);
  /// PQsendQueryParams of the text without parameters (the extended
  /// protocol: a text holding two commands is refused), in single-row
  /// mode on request, written out.
  asio::awaitable<Status> send_extended(const std::string& text, bool single_row);
  /// The text sent with the protocol's call (send_query or send_extended).
  asio::awaitable<Status> send(const std::string& text, Protocol protocol, bool single_row);
  /// PQsendPrepare of the unnamed statement, written out.
  asio::awaitable<Status> send_prepare(const std::string& text);
  /// PQsendDescribePrepared of the unnamed statement, written out.
  asio::awaitable<Status> send_describe();

  /// Waits until the next result can be taken without blocking. An Error
  /// when the connection fails.
  asio::awaitable<Status> wait_ready();
  /// True while libpq holds no complete next result.
  bool busy() const { return PQisBusy(conn()) != 0; }
  /// Waits for the socket unless something is there to read already, and
  /// reads it. Cancelling it aborts the pending wait (it throws
  /// operation_aborted), so a stop needs no wake-up of its own per wait.
  /// With `low_water` > 1 a wait ends once that many bytes are there or
  /// kLowWaterWait has passed, whichever comes first (for long answers:
  /// fewer, fuller wake-ups); every other wait then wakes for one byte.
  asio::awaitable<Status> read_more(int low_water = 1);
  /// The next result (PQgetResult) after wait_ready; null at the end of the answer.
  PgResult take();
  /// After a COPY result: refuses an upload, reads and drops a download.
  asio::awaitable<Status> skip_copy(ExecStatusType status);
  /// After a COPY FROM STDIN result: sends `data` and ends the upload.
  asio::awaitable<Status> put_copy(std::string_view data);

  /// Runs a text to its end without single-row mode and gives every result
  /// (the first failed one ends it with its Error).
  asio::awaitable<Result<std::vector<PgResult>>> exec(const std::string& text, Protocol protocol = Protocol::Simple);

 private:
  friend class Core;
  /// How the lessee got the connection, and so who hears of its return.
  enum class Hold {
    Direct,  // the task has ended
    Parked,  // the task parked itself and waits for this lease to end
    Lent,    // lent while the task waited on the socket
  };
  Lease(std::shared_ptr<Core> core, AsyncMutex::Guard users, Hold hold);
  asio::awaitable<Status> flush();

  std::shared_ptr<Core> core_;
  AsyncMutex::Guard users_;
  Hold hold_ = Hold::Direct;
};

/// State shared by the connection's handle, its leases and its task.
class Core : public std::enable_shared_from_this<Core> {
 public:
  /// Takes over a connected PGconn: non-blocking mode, notices dropped,
  /// cancel data read, and the connection task started and detached.
  static std::shared_ptr<Core> adopt(PGconn* conn);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  /// True once the connection has ended (server gone, socket failed, shut down).
  bool closed() const { return closed_.load(std::memory_order_acquire); }
  /// Asks the task to close the connection when it is next idle.
  void shutdown();
  /// Counts the connection as ended (its link failed, or the server said
  /// it ends the session): closed() holds from now on.
  void mark_closed() { closed_.store(true, std::memory_order_release); }

  /// Waits for exclusive use of the connection, in arrival order. A
  /// connection that has ended still gives a lease (its calls then fail).
  /// Cancellable.
  asio::awaitable<Lease> lease();

  /// The cancel data of the connection (server address, backend key).
  std::shared_ptr<PGcancel> cancel_data() const { return cancel_; }

  /// The transaction status when the last lease ended (or, after an
  /// unfinished answer, once the task had read it to its end).
  PGTransactionStatusType transaction_status() const {
    return static_cast<PGTransactionStatusType>(xact_.load(std::memory_order_acquire));
  }

  /// Types looked up on this connection's server, by oid. Lessee only.
  std::unordered_map<std::uint32_t, PgType> types;

 private:
  friend class Lease;
  friend asio::awaitable<void> connection_task(std::shared_ptr<Core> core);
  explicit Core(PGconn* conn);

  // What a cancelled descriptor wait does: the lessee's waits throw
  // operation_aborted (a stop needs no wake-up of its own); the waits that
  // race another arm give it as their error code, at no exception's cost.
  enum class OnAbort { Throw, Return };
  // A read wait sets the socket's receive low-water mark to `low_water`.
  asio::awaitable<std::error_code> wait_socket(bool write, int low_water = 1);
  asio::awaitable<std::error_code> wait_descriptor(bool write, OnAbort on_abort = OnAbort::Throw);
  // Sets SO_RCVLOWAT (at most half the receive buffer) unless already asked.
  void set_low_water(int low_water);
  bool ssl_pending() const;
  /// True when a read would find something (bytes, the end, a failure).
  bool readable();
  asio::awaitable<Status> read_more(int low_water = 1);
  asio::awaitable<void> settle();
  asio::awaitable<Status> skip_copy(ExecStatusType status);
  void released();
  // A lease lent past the task comes back.
  void lent_back();
  void note_status() { xact_.store(PQtransactionStatus(conn_), std::memory_order_release); }

  PGconn* conn_;
  asio::posix::stream_descriptor socket_;  // holds fd_ while a wait is pending
  int fd_ = -1;                            // the duplicate of libpq's socket, owned
  std::mutex watch_mutex_;                 // waiters_ and socket_'s (de)registration
  int waiters_ = 0;                        // waits pending on socket_
  std::shared_ptr<PGcancel> cancel_;
  std::atomic<bool> closed_{false};
  std::atomic<int> xact_{PQTRANS_IDLE};
  int low_water_ = 1;       // the SO_RCVLOWAT last asked for; lessee or task only
  bool kick_task_ = false;  // a lent lessee wakes the task at its first wait

  AsyncMutex users_;  // lessees, one at a time, first come first served
  std::mutex state_mutex_;
  bool lease_wanted_ = false;  // a lessee waits to be granted
  bool closing_ = false;       // the handle is gone
  bool task_done_ = false;     // the task no longer touches the connection
  // The task waits on the socket and reads this state before it touches
  // the connection again: a lessee may take it without a hand-over.
  bool watching_ = false;
  bool lent_ = false;           // a lessee holds it past the task
  bool awaits_return_ = false;  // the task waits on released_ for that lessee
  bool settle_wanted_ = false;  // it came back with an unfinished answer
  Notify wake_;                 // lease wanted, closing, a lent lessee's first wait, or settle_wanted_
  Notify granted_;
  Notify released_;
};

/// The owning handle of a connection: dropping it asks the task to close
/// the connection (the last reference to Core then finishes it).
class Client {
 public:
  explicit Client(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~Client() { core_->shutdown(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Core& core() const { return *core_; }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tavix_core::driver::postgres::detail
