#include "client.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "openssl_calls.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::driver::postgres::detail {

namespace {

struct ConnFinisher {
  void operator()(PGconn* c) const noexcept { PQfinish(c); }
};

std::optional<std::string> field(const PGresult* r, int code) {
  const char* v = PQresultErrorField(r, code);
  if (!v) return std::nullopt;
  return chars::utf8_lossy(v);
}

Error socket_error(const std::error_code& ec) { return Error::io(ec.message()); }

// libpq's own words for a passed connect_timeout.
Error timeout_error() {
  PgErrorShape shape;
  shape.library_text = "timeout expired";
  return from_pg_error(std::move(shape));
}

}  // namespace

Error connection_error(PGconn* conn) {
  PgErrorShape shape;
  // The server's part of a connect error is in its own encoding.
  shape.library_text = conn ? chars::utf8_lossy(PQerrorMessage(conn)) : "out of memory";
  return from_pg_error(std::move(shape));
}

Error result_error(const PGresult* r, PGconn* conn) {
  if (!r) return connection_error(conn);
  PgErrorShape shape;
  if (auto code = field(r, PG_DIAG_SQLSTATE)) {
    PgServerReport report;
    report.severity = field(r, PG_DIAG_SEVERITY_NONLOCALIZED).value_or(field(r, PG_DIAG_SEVERITY).value_or("ERROR"));
    report.code = std::move(*code);
    report.message = field(r, PG_DIAG_MESSAGE_PRIMARY).value_or("");
    report.detail = field(r, PG_DIAG_MESSAGE_DETAIL);
    report.hint = field(r, PG_DIAG_MESSAGE_HINT);
    shape.report = std::move(report);
  } else {
    const char* text = PQresultErrorMessage(r);
    shape.library_text = chars::utf8_lossy(text && *text ? text : PQerrorMessage(conn));
  }
  return from_pg_error(std::move(shape));
}

asio::awaitable<Result<PGconn*>> connect_raw(const char* const* keywords, const char* const* values,
                                             std::chrono::steady_clock::duration limit) {
  if (!library_of<Libpq>()) co_return Error::friendly("libpq could not be loaded");
  std::unique_ptr<PGconn, ConnFinisher> conn(PQconnectStartParams(keywords, values, 0));
  if (!conn) co_return Error::io("out of memory");
  // libpq keeps no error fields for a failed connect: the verbose text
  // carries the SQLSTATE that the conversion reads back.
  PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
  if (PQstatus(conn.get()) == CONNECTION_BAD) co_return connection_error(conn.get());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  for (;;) {
    if (status == PGRES_POLLING_OK) break;
    if (status == PGRES_POLLING_FAILED) co_return connection_error(conn.get());
    const int fd = PQsocket(conn.get());
    if (fd < 0) co_return connection_error(conn.get());
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Duration::zero()) co_return timeout_error();
    auto waited = co_await with_timeout(left, wait_fd(fd, status == PGRES_POLLING_WRITING));
    if (!waited) co_return timeout_error();
    if (*waited) co_return socket_error(*waited);
    status = PQconnectPoll(conn.get());
  }
  co_return conn.release();
}

// ---- Core --------------------------------------------------------------

// The waits use a duplicate of libpq's socket: libpq closes its own
// descriptor when the connection fails, and its number may then be reused
// by another connection that the reactor must keep watching.
Core::Core(PGconn* conn) : conn_(conn), socket_(runtime().get_executor()) {
  fd_ = ::fcntl(PQsocket(conn), F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) mark_closed();
}

Core::~Core() {
  PQfinish(conn_);
  if (socket_.is_open()) (void)socket_.release();
  if (fd_ >= 0) ::close(fd_);
}

asio::awaitable<void> connection_task(std::shared_ptr<Core> core);

std::shared_ptr<Core> Core::adopt(PGconn* conn) {
  std::shared_ptr<Core> core(new Core(conn));
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  PQsetnonblocking(conn, 1);
  core->cancel_ = std::shared_ptr<PGcancel>(PQgetCancel(conn), CancelDeleter{});
  auto task = spawn(connection_task(core));  // detached: the handle is dropped
  return core;
}

void Core::shutdown() {
  {
    std::lock_guard lock(state_mutex_);
    closing_ = true;
  }
  wake_.notify_one();
}

void Core::set_low_water(int low_water) {
  if (low_water == low_water_ || fd_ < 0) return;
  const int fd = fd_;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &low_water, sizeof low_water) != 0) return;
  low_water_ = low_water;
  // A mark past half the receive buffer is never reached: Linux grows the
  // buffer to fit, other systems may not.
  int buffer = 0;
  socklen_t size = sizeof buffer;
  if (low_water > 1 && ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, &size) == 0 && buffer / 2 < low_water) {
    const int mark = std::max(1, buffer / 2);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark);
  }
}

asio::awaitable<std::error_code> Core::wait_socket(bool write, int low_water) {
  if (std::exchange(kick_task_, false)) wake_.notify_one();
  if (write) co_return co_await wait_descriptor(true);
  set_low_water(low_water);
  if (low_water_ <= 1) co_return co_await wait_descriptor(false);
  // The system wakes no one for the last bytes of an answer below the mark.
  auto woke = co_await with_timeout(kLowWaterWait, wait_descriptor(false, OnAbort::Return));
  if (!woke) co_return std::error_code{};
  if (*woke == asio::error::operation_aborted) throw std::system_error(*woke);
  co_return *woke;
}

asio::awaitable<std::error_code> Core::wait_descriptor(bool write, OnAbort on_abort) {
  std::error_code ec;
  if (fd_ < 0) co_return asio::error::bad_descriptor;
  // The reactor watches the socket only while a wait is pending: it watches
  // a descriptor edge-triggered, so every packet that arrives while rows are
  // being read would wake a runtime thread that finds no one waiting.
  // A lent lessee may start its wait on another thread while the task's
  // wait still ends: the count and the (de)registration go together.
  {
    std::lock_guard lock(watch_mutex_);
    if (waiters_++ == 0) socket_.assign(fd_, ec);
  }
  struct Done {
    Core* core;
    ~Done() {
      std::lock_guard lock(core->watch_mutex_);
      if (--core->waiters_ == 0 && core->socket_.is_open()) (void)core->socket_.release();
    }
  } done{this};
  if (ec) co_return ec;
  co_await socket_.async_wait(
      write ? asio::posix::descriptor_base::wait_write : asio::posix::descriptor_base::wait_read,
      asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted && on_abort == OnAbort::Throw) throw std::system_error(ec);
  co_return ec;
}

bool Core::ssl_pending() const {
  if (!PQsslInUse(conn_)) return false;
  auto* ssl = static_cast<SSL*>(PQsslStruct(conn_, "OpenSSL"));
  return ssl && SSL_pending(ssl) > 0;
}

bool Core::readable() {
  // Bytes OpenSSL already decrypted never show on the socket.
  if (ssl_pending()) return true;
  if (fd_ < 0) return false;  // the wait reports it
  char byte = 0;
  const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // An end or a failure is for libpq to read and report.
  return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

asio::awaitable<Status> Core::read_more(int low_water) {
  // While a result is awaited, a read comes first: the socket mostly holds
  // bytes already, and a peek before every read doubled the calls.
  if (PQisBusy(conn_) && fd_ >= 0) {
    if (!PQconsumeInput(conn_)) {
      if (PQstatus(conn_) == CONNECTION_BAD) mark_closed();
      co_return connection_error(conn_);
    }
    if (!PQisBusy(conn_)) co_return Status{};
  }
  // A socket that already holds bytes needs no round through the reactor.
  if (!readable()) {
    if (auto ec = co_await wait_socket(false, low_water)) {
      mark_closed();
      co_return socket_error(ec);
    }
  }
  if (!PQconsumeInput(conn_)) {
    if (PQstatus(conn_) == CONNECTION_BAD) mark_closed();
    co_return connection_error(conn_);
  }
  co_return Status{};
}

asio::awaitable<Lease> Core::lease() {
  auto self = shared_from_this();
  auto users = co_await users_.lock();
  Lease::Hold hold = Lease::Hold::Parked;
  {
    std::lock_guard lock(state_mutex_);
    if (task_done_) {
      hold = Lease::Hold::Direct;
    } else if (watching_ && !settle_wanted_) {
      // The task touches nothing before it has read lent_: no hand-over.
      lent_ = true;
      hold = Lease::Hold::Lent;
    } else {
      lease_wanted_ = true;
    }
  }
  // The task of a lent connection is woken once the request is out (the
  // lessee's first socket wait), never waited for: its own socket wait
  // goes, so the answer wakes the lessee alone.
  if (hold == Lease::Hold::Lent) kick_task_ = true;
  if (hold != Lease::Hold::Parked) co_return Lease(self, std::move(users), hold);
  wake_.notify_one();
  try {
    co_await granted_.wait();
  } catch (...) {
    bool was_granted;
    {
      std::lock_guard lock(state_mutex_);
      was_granted = !lease_wanted_;
      lease_wanted_ = false;
      if (was_granted) granted_.try_wait();
    }
    if (was_granted) released_.notify_one();
    throw;
  }
  {
    std::lock_guard lock(state_mutex_);
    if (task_done_) hold = Lease::Hold::Direct;
  }
  co_return Lease(self, std::move(users), hold);
}

void Core::released() { released_.notify_one(); }

void Core::lent_back() {
  kick_task_ = false;
  set_low_water(1);  // the task's wait may be registered already
  bool task_waits = false;
  bool wake = false;
  {
    std::lock_guard lock(state_mutex_);
    lent_ = false;
    task_waits = std::exchange(awaits_return_, false);
    // Still waiting on the socket: it is told to read the rest first.
    if (!task_waits && transaction_status() == PQTRANS_ACTIVE) settle_wanted_ = wake = true;
  }
  if (task_waits) released_.notify_one();
  if (wake) wake_.notify_one();
}

// Reads and drops what is left of an answer that a lessee left unfinished;
// a handle that is dropped meanwhile ends it (a stalled server would never
// finish the answer).
asio::awaitable<void> Core::settle() {
  for (;;) {
    if (PQstatus(conn_) == CONNECTION_BAD) {
      mark_closed();
      co_return;
    }
    {
      std::lock_guard lock(state_mutex_);
      if (closing_) co_return;
    }
    const int flushed = PQflush(conn_);
    if (flushed < 0) co_return;
    if (flushed == 1) {
      if (co_await wait_socket(true)) co_return;
      continue;
    }
    if (PQisBusy(conn_)) {
      // A wake-up is a lease wanted or the handle gone: the loop above and
      // the task's own loop read which from the state.
      auto woke = co_await race(read_more(), wake_.wait());
      if (woke.index() == 0 && !std::get<0>(woke).ok()) co_return;
      continue;
    }
    PgResult r(PQgetResult(conn_));
    if (!r) co_return;
    if (!(co_await skip_copy(PQresultStatus(r.get()))).ok()) co_return;
  }
}

asio::awaitable<Status> Core::skip_copy(ExecStatusType status) {
  if (status == PGRES_COPY_IN) {
    for (;;) {
      const int r = PQputCopyEnd(conn_, "COPY FROM STDIN is not supported here");
      if (r < 0) co_return connection_error(conn_);
      if (r == 1) co_return Status{};
      if (auto ec = co_await wait_socket(true)) co_return socket_error(ec);
    }
  }
  if (status != PGRES_COPY_OUT && status != PGRES_COPY_BOTH) co_return Status{};
  for (;;) {
    char* buf = nullptr;
    const int n = PQgetCopyData(conn_, &buf, 1);
    if (n > 0) {
      PQfreemem(buf);
    } else if (n == 0) {
      auto s = co_await read_more();
      if (!s.ok()) co_return s;
    } else {
      co_return Status{};
    }
  }
}

asio::awaitable<void> connection_task(std::shared_ptr<Core> core) {
  PGconn* conn = core->conn_;
  for (;;) {
    bool grant = false;
    bool settle = false;
    bool stop = false;
    {
      std::lock_guard lock(core->state_mutex_);
      if (core->closing_) {
        stop = true;
      } else if (core->lent_) {
        core->awaits_return_ = true;
        grant = true;  // lent while the task watched: wait for it the same way
      } else if (core->settle_wanted_) {
        core->settle_wanted_ = false;
        settle = true;
      } else if (core->lease_wanted_) {
        core->lease_wanted_ = false;
        core->granted_.notify_one();
        grant = true;
      }
    }
    if (stop) break;
    if (grant) {
      co_await core->released_.wait();
      settle = core->transaction_status() == PQTRANS_ACTIVE;
    }
    if (settle) {
      co_await core->settle();
      core->note_status();
    }
    if (grant || settle) continue;
    if (core->closed()) break;
    core->set_low_water(1);
    {
      std::lock_guard lock(core->state_mutex_);
      core->watching_ = !core->closing_ && !core->lease_wanted_;
      if (!core->watching_) continue;
    }
    // A wake-up (a lease, closing) is the usual end of this wait: the
    // socket's wait then ends quietly.
    auto woke = co_await race(core->wait_descriptor(false, Core::OnAbort::Return), core->wake_.wait());
    bool lent;
    {
      std::lock_guard lock(core->state_mutex_);
      core->watching_ = false;
      lent = core->lent_;
    }
    if (lent || woke.index() == 1) continue;
    // Only a cancelled task ends its wait so.
    if (std::get<0>(woke) == asio::error::operation_aborted) break;
    if (std::get<0>(woke) || !PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD) {
      core->mark_closed();
      break;
    }
    while (PGnotify* n = PQnotifies(conn)) PQfreemem(n);
  }
  {
    std::lock_guard lock(core->state_mutex_);
    core->task_done_ = true;
    if (core->lease_wanted_) {
      core->lease_wanted_ = false;
      core->granted_.notify_one();
    }
  }
}

// ---- Lease -------------------------------------------------------------

Lease::Lease(std::shared_ptr<Core> core, AsyncMutex::Guard users, Hold hold)
    : core_(std::move(core)), users_(std::move(users)), hold_(hold) {}

Lease::~Lease() {
  if (core_) {
    core_->note_status();
    if (hold_ == Hold::Parked) core_->released();
    if (hold_ == Hold::Lent) core_->lent_back();
  }
  users_.unlock();
}

PGconn* Lease::conn() const { return core_->conn_; }

asio::awaitable<Status> Lease::flush() {
  for (;;) {
    const int r = PQflush(conn());
    if (r == 0) co_return Status{};
    if (r < 0) co_return connection_error(conn());
    if (auto ec = co_await core_->wait_socket(true)) co_return socket_error(ec);
  }
}

asio::awaitable<Status> Lease::send_query(const std::string& text, bool single_row) {
  if (!PQsendQuery(conn(), text.c_str())) co_return connection_error(conn());
  if (single_row) PQsetSingleRowMode(conn());
  co_return co_await flush();
}

asio::awaitable<Status> Lease::send_extended(const std::string& text, bool single_row) {
  if (!PQsendQueryParams(conn(), text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
    co_return connection_error(conn());
  if (single_row) PQsetSingleRowMode(conn());
  co_return co_await flush();
}

asio::awaitable<Status> Lease::send(const std::string& text, Protocol protocol, bool single_row) {
  if (protocol == Protocol::Extended) co_return co_await send_extended(text, single_row);
  co_return co_await send_query(text, single_row);
}

asio::awaitable<Status> Lease::send_prepare(const std::string& text) {
  if (!PQsendPrepare(conn(), "", text.c_str(), 0, nullptr)) co_return connection_error(conn());
  co_return co_await flush();
}

asio::awaitable<Status> Lease::send_describe() {
  if (!PQsendDescribePrepared(conn(), "")) co_return connection_error(conn());
  co_return co_await flush();
}

asio::awaitable<Status> Lease::wait_ready() {
  while (PQisBusy(conn())) {
    auto s = co_await core_->read_more();
    if (!s.ok()) co_return s;
  }
  co_return Status{};
}

asio::awaitable<Status> Lease::read_more(int low_water) { return core_->read_more(low_water); }

PgResult Lease::take() { return PgResult(PQgetResult(conn())); }

asio::awaitable<Status> Lease::skip_copy(ExecStatusType status) { return core_->skip_copy(status); }

asio::awaitable<Status> Lease::put_copy(std::string_view data) {
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t n = std::min(kChunk, data.size() - at);
    const int r = PQputCopyData(conn(), data.data() + at, static_cast<int>(n));
    if (r < 0) co_return connection_error(conn());
    if (r == 1) {
      at += n;
      continue;
    }
    if (auto ec = co_await core_->wait_socket(true)) co_return socket_error(ec);
  }
  for (;;) {
    const int r = PQputCopyEnd(conn(), nullptr);
    if (r < 0) co_return connection_error(conn());
    if (r == 1) break;
    if (auto ec = co_await core_->wait_socket(true)) co_return socket_error(ec);
  }
  co_return co_await flush();
}

asio::awaitable<Result<std::vector<PgResult>>> Lease::exec(const std::string& text, Protocol protocol) {
  if (auto sent = co_await send(text, protocol, false); !sent.ok()) co_return std::move(sent).error();
  std::vector<PgResult> results;
  std::optional<Error> error;
  for (;;) {
    if (auto s = co_await flush(); !s.ok()) co_return std::move(s).error();
    if (auto s = co_await wait_ready(); !s.ok()) co_return std::move(s).error();
    PgResult r = take();
    if (!r) break;
    switch (PQresultStatus(r.get())) {
      case PGRES_TUPLES_OK:
      case PGRES_COMMAND_OK:
      case PGRES_EMPTY_QUERY:
        results.push_back(std::move(r));
        break;
      case PGRES_COPY_IN:
      case PGRES_COPY_OUT:
      case PGRES_COPY_BOTH:
        if (auto s = co_await skip_copy(PQresultStatus(r.get())); !s.ok()) co_return std::move(s).error();
        break;
      default:
        if (!error) error = result_error(r.get(), conn());
        break;
    }
  }
  if (error) co_return std::move(*error);
  co_return results;
}

}  // namespace tavix_core::driver::postgres::detail
