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
  co_return co_await with_timeout(limit, std::move(work));
}

// How long a connection that just went back to the pool is taken again
// without a ping, when its socket shows nothing.
constexpr auto kFreshIdle = std::chrono::milliseconds(500);

// The same for the server-wide reads (read_pooled), which find a dead link
// when they send: a server that killed a connection, timed it out or went
// away has closed its socket, which the socket check sees. A network that
// drops idle connections without a word does so after minutes; past this,
// the link is pinged as for any other taker.
constexpr auto kQuietIdle = std::chrono::seconds(30);

// An idle connection's socket has nothing to read: a server that killed
// it or timed it out has sent its error or closed the socket.
bool quiet_socket(Link& link) {
  pollfd p{};
  p.fd = static_cast<int>(mysql_get_socket(link.handle()));
  p.events = POLLIN;  // a closed socket reads as ready too (end of file)
  return p.fd >= 0 && ::poll(&p, 1, 0) == 0;
}

// What one blocking step made of a taken (or new) link.
struct Step {
  std::unique_ptr<Link> link;  // alive and in the database asked for
  std::optional<Error> error;  // for the taker (with `link` set when it is intact)
};

// A link in `want` (its name known when `named`), taken from the pool or
// opened. An idle one is taken without a ping when it went back less than
// `unpinged` ago and its socket shows nothing. Each blocking step is bounded
// by the connect limit, or by what is left of it before `deadline`.
asio::awaitable<Result<std::unique_ptr<Link>>> acquire(std::shared_ptr<PoolState> state, detail::Want want, bool named,
                                                       std::optional<Clock::time_point> deadline,
                                                       Duration unpinged = kFreshIdle) {
  for (;;) {
    auto waiter = std::make_shared<detail::Waiter>();
    PoolState::Take t = state->take(waiter, want, named);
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
    // Back in the pool a moment ago and the server has closed nothing since.
    const bool fresh = link && Clock::now() - link->idle_since < unpinged && quiet_socket(*link);
    if (fresh && detail::serves(*link, state->settings, want, named)) co_return std::move(link);
    const bool existing = static_cast<bool>(link);
    auto watch = std::make_shared<detail::SocketWatch>();
    auto step = [state, link = std::move(link), watch, want, named, fresh, existing]() mutable -> Step {
      Step out;
      if (!existing) {
        auto opened = detail::open_link(state->settings, state, detail::kPooledLimits, watch.get());
        if (!opened.ok()) {
          out.error = std::move(opened).error();
          return out;
        }
        link = std::move(*opened);
      }
      if (!watch->arm(mysql_get_socket(link->handle()))) return out;
      struct Disarm {
        detail::SocketWatch& watch;
        ~Disarm() { watch.disarm(); }
      } disarm{*watch};  // before a dropped link closes its socket
      // An idle connection may have been killed or timed out meanwhile: it
      // is closed (with the step) and replaced.
      if (existing && !fresh && mysql_ping(link->handle()) != 0) return out;
      bool intact = false;
      Status there = detail::arrive(*link, state->settings, want, named, intact);
      if (there.ok() || intact) out.link = std::move(link);
      // A link that cannot go back to the profile's database is replaced.
      if (!there.ok() && (want || !existing)) out.error = std::move(there).error();
      return out;
    };
    Duration limit = kConnectLimit;
    if (deadline) limit = std::min<Duration>(limit, *deadline - Clock::now());
    auto done = co_await within(watch, limit, run_blocking(std::move(step)));
    if (!done) {
      // A link that only had to answer is replaced; an open, or a step that
      // used up the caller's time, ends the taking.
      if (existing && !deadline) continue;
      co_return Error::friendly(std::string(kTimedOutText));
    }
    if (done->error) {
      if (done->link) state->give_back(std::move(done->link));
      co_return std::move(*done->error);
    }
    if (done->link) co_return std::move(done->link);
  }
}

}  // namespace

asio::awaitable<Result<std::shared_ptr<Connection>>> conn(std::shared_ptr<Pool> pool) {
  const std::shared_ptr<PoolState> state = pool->state_ptr();
  auto link = co_await acquire(state, std::nullopt, false, std::nullopt);
  if (!link.ok()) co_return std::move(link).error();
  co_return std::make_shared<Connection>(state, std::move(*link));
}

asio::awaitable<Status> read_pooled(std::shared_ptr<Pool> pool, std::string sql, TextRowSink sink,
                                    Duration answer_limit) {
  const std::shared_ptr<PoolState> state = pool->state_ptr();
  struct Ask {
    std::string sql;
    TextRowSink sink;
  };
  const auto ask = std::make_shared<const Ask>(Ask{std::move(sql), std::move(sink)});
  Status unsent;
  // A link that turns out dead when the statement goes out has taken none
  // of it: the statement goes once more, on a link taken as conn takes it.
  for (const Duration unpinged : {Duration(kQuietIdle), Duration(kFreshIdle)}) {
    auto link = co_await acquire(state, std::nullopt, false, std::nullopt, unpinged);
    if (!link.ok()) co_return std::move(link).error();
    auto conn = std::make_shared<Connection>(state, std::move(*link));
    detail::Read read;
    if (detail::nonblocking(conn->quiet_link())) {
      // On this thread: no hand-off to the blocking pool and back.
      read = co_await detail::read_async(conn, ask->sql, ask->sink, answer_limit);
    } else {
      auto step = [conn, ask, answer_limit]() mutable {
        // Let go here, so the caller's is the last and gives the link back.
        const std::shared_ptr<Connection> held = std::move(conn);
        return detail::read_on(*held, ask->sql, ask->sink, nullptr, answer_limit);
      };
      read = co_await run_blocking(std::move(step));
    }
    if (!read.unsent) co_return std::move(read.status);
    unsent = std::move(read.status);
  }
  co_return unsent;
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

asio::awaitable<Result<OpenedConn>> open_conn(std::shared_ptr<Pool> pool, std::string database) {
  const std::shared_ptr<PoolState> state = pool->state_ptr();
  detail::Want want;
  if (!database.empty()) want = std::move(database);
  // The switch belongs to the open: the connect limit covers both.
  auto link = co_await acquire(state, std::move(want), true, Clock::now() + kConnectLimit);
  if (!link.ok()) co_return std::move(link).error();
  std::string current = *(*link)->database;
  const std::uint32_t id = (*link)->id();
  OpenedConn opened{std::move(current), std::make_shared<Connection>(state, std::move(*link)), id};
  co_return opened;
}

}  // namespace tavix_core::driver::mysql
