// Taking connections from the pool, a session's first connection, and a
// console's dedicated one.

#include <poll.h>

#include <exception>

#include "link.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql {

using detail::Clock;
using detail::Link;
using detail::PoolState;

namespace {

// Awaits work on a link's socket (a blocking call on the pool) within
// `limit`; none when the limit passed first. The work's blocking call then
// goes on until the watch's shutdown of the socket ends it (a server that
// stalls after the login would hold it for ever); its outcome is dropped.
// Work that finishes disarms the watch itself.
template <class T>
asio::awaitable<std::optional<T>> within(std::shared_ptr<detail::SocketWatch> watch, Duration limit,
                                         asio::awaitable<T> work) {
  struct Expire {
    std::shared_ptr<detail::SocketWatch> watch;
    ~Expire() { watch->expire(); }
  } expire{watch};
  auto outcome = co_await race(std::move(work), sleep_for(limit));
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::move(std::get<0>(outcome));
}

// How long a connection that just went back to the pool is taken again
// without a ping, when its socket shows nothing.
constexpr auto kFreshIdle = std::chrono::milliseconds(500);

// An idle connection's socket has nothing to read: a server that killed
// it or timed it out has sent its error or closed the socket.
bool quiet_socket(Link& link) {
  pollfd p{};
  p.fd = static_cast<int>(mysql_get_socket(link.handle()));
  p.events = POLLIN;  // a closed socket reads as ready too (end of file)
  return p.fd >= 0 && ::poll(&p, 1, 0) == 0;
}

}  // namespace

asio::awaitable<Result<std::shared_ptr<Connection>>> conn(std::shared_ptr<Pool> pool) {
  const std::shared_ptr<PoolState> state = pool->state_ptr();
  for (;;) {
    auto waiter = std::make_shared<detail::Waiter>();
    PoolState::Take t = state->take(waiter);
    if (t.closed) co_return Error::message("The connection pool is closed");
    std::unique_ptr<Link> link = std::move(t.link);
    bool open_new = t.open_new;
    if (!link && !open_new) {
      std::exception_ptr aborted;
      try {
        co_await waiter->notify.wait();
      } catch (...) {
        aborted = std::current_exception();
      }
      if (aborted) {
        state->abandon(waiter);
        std::rethrow_exception(aborted);
      }
      // The pool wrote these under its lock before it woke us.
      link = std::move(waiter->link);
      open_new = std::exchange(waiter->may_open, false);
      if (!link && !open_new) continue;  // woken by close(): the next take says so
    }
    if (link && Clock::now() - link->idle_since < kFreshIdle && quiet_socket(*link)) {
      // Back in the pool a moment ago and the server has closed nothing since.
      co_return std::make_shared<Connection>(state, std::move(link));
    }
    if (link) {
      // An idle connection may have been killed or timed out meanwhile.
      auto watch = std::make_shared<detail::SocketWatch>();
      auto check = [link = std::move(link), watch]() mutable -> std::unique_ptr<Link> {
        if (!watch->arm(mysql_get_socket(link->handle()))) return nullptr;
        const bool ok = mysql_ping(link->handle()) == 0;
        watch->disarm();
        if (!ok) return nullptr;  // closes it and frees its place
        return std::move(link);
      };
      auto alive = co_await within(watch, kConnectLimit, run_blocking(std::move(check)));
      if (alive && *alive) co_return std::make_shared<Connection>(state, std::move(*alive));
      continue;
    }
    auto watch = std::make_shared<detail::SocketWatch>();
    auto open = [state, watch]() {
      return detail::open_link(state->settings, state, detail::kPooledLimits, watch.get());
    };
    auto opened = co_await within(watch, kConnectLimit, run_blocking(std::move(open)));
    if (!opened) co_return Error::friendly(std::string(kTimedOutText));
    if (!opened->ok()) co_return std::move(*opened).error();
    co_return std::make_shared<Connection>(state, std::move(**opened));
  }
}

namespace {

// The first connection, the version and the sql_mode read over it.
asio::awaitable<Result<Connected>> first_answer(std::shared_ptr<Pool> pool) {
  Result<std::shared_ptr<Connection>> first = co_await conn(pool);
  if (!first.ok()) co_return std::move(first).error();
  Result<TextRows> rows = co_await query_text(*first, "SELECT VERSION(), @@SESSION.sql_mode");
  first->reset();
  if (!rows.ok()) co_return std::move(rows).error();
  Connected connected{pool, rows->s(0, 0), sql::value_quoting_from_sql_mode(rows->s(0, 1))};
  co_return connected;
}

}  // namespace

asio::awaitable<Result<Connected>> connect(config::ConnectionConfig profile, std::string password,
                                           PoolOptions options) {
  std::shared_ptr<Pool> pool = Pool::create(profile, std::move(password), std::move(options));
  // The whole start is bounded: the setup and version queries too.
  Error timed_out = Error::friendly(std::string(kTimedOutText));
  Result<Connected> connected = co_await with_timeout(kConnectLimit, first_answer(pool), std::move(timed_out));
  if (!connected.ok()) pool->close();
  co_return connected;
}

asio::awaitable<Result<Connected>> connect(config::ConnectionConfig profile, std::string password) {
  return connect(std::move(profile), std::move(password), PoolOptions{});
}

namespace {

// The database a connection is in after the switch to `database`: both
// statements in one blocking call. Disarms the watch once done.
asio::awaitable<Result<TextRows>> switched(std::shared_ptr<Connection> c, std::string database,
                                           std::shared_ptr<detail::SocketWatch> watch) {
  auto call = [c = std::move(c), database = std::move(database), watch = std::move(watch)]() -> Result<TextRows> {
    struct Disarm {
      detail::SocketWatch& watch;
      ~Disarm() { watch.disarm(); }
    } disarm{*watch};
    MYSQL* m = c->link().handle();
    if (!database.empty()) TAVIX_TRY(detail::exec_raw(m, "USE " + quote_ident(database)));
    return detail::text_rows(m, "SELECT DATABASE()");
  };
  co_return co_await run_blocking(std::move(call));
}

}  // namespace

asio::awaitable<Result<OpenedConn>> open_conn(std::shared_ptr<Pool> pool, std::string database) {
  const auto start = std::chrono::steady_clock::now();
  Result<std::shared_ptr<Connection>> taken = co_await conn(pool);
  if (!taken.ok()) co_return std::move(taken).error();
  std::shared_ptr<Connection> c = std::move(*taken);
  // The switch belongs to the open: the connect limit covers both.
  const Duration left = kConnectLimit - (std::chrono::steady_clock::now() - start);
  auto watch = std::make_shared<detail::SocketWatch>();
  watch->arm(mysql_get_socket(c->quiet_link().handle()));
  auto current = co_await within(watch, left, switched(c, std::move(database), watch));
  if (!current) co_return Error::friendly(std::string(kTimedOutText));
  if (!current->ok()) co_return std::move(*current).error();
  const std::uint32_t id = c->id();
  OpenedConn opened{(*current)->s(0, 0), std::move(c), id};
  co_return opened;
}

}  // namespace tavix_core::driver::mysql
