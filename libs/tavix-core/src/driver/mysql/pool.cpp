// The session's pool: at most 12 links, idle ones swept, used ones reset
// before they are lent again (staying in their database).

#include <algorithm>
#include <exception>
#include <iterator>

#include "link.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql {

namespace detail {

// A `Take` with nothing set tells the caller that `waiter` was queued. The check and the queueing
// share one lock, so a link returned in between can't be missed.
PoolState::Take PoolState::take(const std::shared_ptr<Waiter>& waiter, const Want& want, bool named) {
  std::lock_guard lock(mutex_);
  Take t;
  if (closed_) {
    t.closed = true;
  } else if (!idle_.empty()) {
    // Searches from the back, where give_back puts the latest link. A reverse iterator's base() is
    // one past its element: with idle A, B, C and a match at B, base() is C and prev gives B;
    // without a match C is taken.
    auto at = std::find_if(idle_.rbegin(), idle_.rend(),
                           [&](const std::unique_ptr<Link>& l) { return serves(*l, settings, want, named); });
    // None there yet: switching one costs less than a login.
    auto it = at == idle_.rend() ? std::prev(idle_.end()) : std::prev(at.base());
    t.link = std::move(*it);
    idle_.erase(it);
  } else if (open_ < options.max_connections) {
    // The place is reserved before the login starts, so concurrent takers can't pass the cap: with
    // 11 of 12 open, the first gets the last place and the second queues.
    ++open_;
    t.open_new = true;
  } else {
    waiters_.push_back(waiter);
  }
  return t;
}

void PoolState::give_back(std::unique_ptr<Link> link) {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      if (!waiters_.empty()) {
        next = std::move(waiters_.front());
        waiters_.pop_front();
        // The link bypasses the idle list, so a newcomer can't take it first. The waiter's wanted
        // database is not compared here.
        next->link = std::move(link);
      } else {
        link->idle_since = Clock::now();
        idle_.push_back(std::move(link));
      }
    }
  }
  if (next) next->notify.notify_one();
  // A closed pool: `link` is destroyed here, outside the lock, and closes.
}

void PoolState::place_freed() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (open_ > 0) --open_;
    if (!closed_ && !waiters_.empty() && open_ < options.max_connections) {
      next = std::move(waiters_.front());
      waiters_.pop_front();
      // The freed place passes straight on, so at a cap of 12 the count goes 12, 11, 12 under one
      // lock.
      next->may_open = true;
      ++open_;
    }
  }
  if (next) next->notify.notify_one();
}

void PoolState::abandon(const std::shared_ptr<Waiter>& waiter) {
  std::unique_ptr<Link> link;
  bool may_open = false;
  {
    std::lock_guard lock(mutex_);
    // Erases nothing if the waiter was already popped; it may then hold a link or a place, which
    // is taken from it here and passed on after the unlock, since give_back and place_freed lock
    // the same mutex.
    std::erase(waiters_, waiter);
    link = std::move(waiter->link);
    may_open = std::exchange(waiter->may_open, false);
  }
  if (link) give_back(std::move(link));
  if (may_open) place_freed();
}

std::vector<std::unique_ptr<Link>> PoolState::take_stale(Clock::time_point before) {
  std::lock_guard lock(mutex_);
  std::vector<std::unique_ptr<Link>> stale;
  // Stable, so the kept links stay in order of return, which take relies on. A link idle since
  // exactly `before` is kept.
  auto keep = std::stable_partition(idle_.begin(), idle_.end(),
                                    [&](const std::unique_ptr<Link>& l) { return l->idle_since >= before; });
  std::move(keep, idle_.end(), std::back_inserter(stale));
  idle_.erase(keep, idle_.end());
  return stale;
}

std::vector<std::unique_ptr<Link>> PoolState::close() {
  std::deque<std::shared_ptr<Waiter>> waiters;
  std::vector<std::unique_ptr<Link>> idle;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiters.swap(waiters_);
    idle.swap(idle_);
  }
  // These waiters wake with neither a link nor `may_open`. Lent links are untouched and close when
  // they come back.
  for (auto& w : waiters) w->notify.notify_one();
  return idle;
}

bool PoolState::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t PoolState::open_count() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::size_t PoolState::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

namespace {

// Closes links on the blocking pool: mysql_close talks to the server.
void close_later(std::vector<std::unique_ptr<Link>> links) {
  if (links.empty()) return;
  auto shared = std::make_shared<std::vector<std::unique_ptr<Link>>>(std::move(links));
  // Clearing the vector destroys the links on the blocking thread, whoever drops the last
  // reference to it.
  auto drop = [shared]() mutable { shared->clear(); };
  spawn(run_blocking(std::move(drop)));
}

// Holds only a weak reference while asleep, so the sweep doesn't keep the pool state alive; it
// ends at the first wake-up after the pool is closed or gone.
asio::awaitable<void> sweep(std::weak_ptr<PoolState> weak, std::chrono::seconds every) {
  for (;;) {
    co_await sleep_for(every);
    auto state = weak.lock();
    if (!state || state->is_closed()) co_return;
    close_later(state->take_stale(Clock::now() - state->options.idle_timeout));
  }
}

}  // namespace

}  // namespace detail

using detail::Link;
using detail::PoolState;

Pool::Pool(std::shared_ptr<PoolState> state) : state_(std::move(state)) {}

Pool::~Pool() { close(); }

// Opens no connection: links are made only when takers ask.
std::shared_ptr<Pool> Pool::create(const config::ConnectionConfig& profile, std::string password, PoolOptions options) {
  detail::Settings s;
  s.host = profile.host;
  s.port = profile.port;
  s.user = profile.user;
  s.password = std::move(password);
  s.database = profile.database;
  s.tls = profile.tls;
  // Without TLS this stays false, whatever the profile's SSL mode says.
  s.verify = profile.tls && profile.ssl_mode == config::SslMode::VerifyFull;
  s.ca_file = options.ca_file;
  s.read_only = profile.read_only;
  auto state = std::make_shared<PoolState>(std::move(s), options);
  spawn(detail::sweep(state, options.sweep_interval));
  return std::shared_ptr<Pool>(new Pool(std::move(state)));
}

void Pool::close() { detail::close_later(state_->close()); }
bool Pool::closed() const { return state_->is_closed(); }
std::size_t Pool::open_count() const { return state_->open_count(); }
std::size_t Pool::idle_count() const { return state_->idle_count(); }

Connection::Connection(std::shared_ptr<PoolState> pool, std::unique_ptr<Link> link)
    : pool_(std::move(pool)), link_(std::move(link)) {}

// An unused link goes back at once on this thread. A used one still counts against the cap during
// its reset, but can't be lent until that succeeds.
Connection::~Connection() {
  if (!link_) return;
  if (!used_) {
    pool_->give_back(std::move(link_));
    return;
  }
  // Whatever the borrower left (transaction, SET, LOCK TABLES) is undone on
  // the server before anyone else gets this connection; a USE is kept and
  // noted, and the next taker's database decides whether it is switched.
  auto reset = [pool = pool_, link = std::move(link_)]() mutable {
    // A link that fails the reset is destroyed here, which closes it.
    if (!pool->is_closed() && detail::reset_link(*link, pool->settings)) pool->give_back(std::move(link));
  };
  spawn(run_blocking(std::move(reset)));
}

std::uint32_t Connection::id() const { return link_->id(); }

const std::string& Connection::password() const { return pool_->settings.password; }

detail::Link& Connection::link() {
  // Marks the connection for a reset on return; read_on and read_async call this just for the mark
  // after a failure or an open transaction.
  used_ = true;
  return *link_;
}

}  // namespace tavix_core::driver::mysql
