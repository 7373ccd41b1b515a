#pragma once
// Internal: one Connector/C handle and the pool state that counts it.
// Only this module's .cpp files include it (it pulls in <mysql.h>).

#include "mariadb_calls.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/driver/mysql.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/runtime/notify.hpp"

namespace tavix_core::driver::mysql::detail {

using Clock = std::chrono::steady_clock;

/// What every connection of a pool is opened with.
struct Settings {
  std::string host;
  std::uint16_t port = 3306;
  std::string user;
  std::string password;
  std::string database;
  bool tls = false;
  bool verify = false;
  std::string ca_file;
  bool read_only = false;
};

/// Time limits of one link, in seconds (0: the library's default).
struct Limits {
  unsigned connect = 0;
  unsigned read = 0;
  unsigned write = 0;
};

/// The database a taker asks for: a name, or (none) the profile's own.
using Want = std::optional<std::string>;

/// Limits of a pooled link: only the connect is bounded (statements may run long).
inline constexpr Limits kPooledLimits{12, 0, 0};
/// Limits of the short-lived link that carries a KILL.
inline constexpr Limits kKillLimits{5, 5, 5};

class PoolState;

/// One Connector/C handle. While alive it counts against its pool's cap (when
/// it has one); destroying it closes the handle and frees that place.
class Link {
 public:
  explicit Link(std::weak_ptr<PoolState> pool) : pool_(std::move(pool)) {}
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  MYSQL* handle() const { return m_; }
  std::uint32_t id() const { return id_; }

  MYSQL* m_ = nullptr;
  std::uint32_t id_ = 0;
  Clock::time_point idle_since{};
  /// The database the link is in, as the server last named it ("" for
  /// none); none: the one its login selected (the profile's), not read.
  std::optional<std::string> database;
  /// Connector/C's non-blocking calls are set up on the handle.
  bool nonblocking = false;

 private:
  std::weak_ptr<PoolState> pool_;
};

/// Connector/C's error on `m`, converted.
Error error_of(MYSQL* m);
/// Connector/C's own message on `m`.
std::string raw_error(MYSQL* m);

/// What a server showed on a connection of the probe's own that never logs
/// in: a greeting without TLS, or the certificate of its TLS handshake.
struct TlsProbe {
  bool refused = false;
  /// SHA-1 of the server's certificate in hex, as Connector/C pins it.
  std::optional<std::string> fingerprint;
};

/// Reads the greeting and, when it offers TLS, runs a handshake (the
/// certificate unchecked) within `seconds` (0: 12). Neither set when no
/// greeting or handshake came (the login then says why). Blocking; any thread.
TlsProbe probe_tls(const std::string& host, std::uint16_t port, unsigned seconds);

/// The socket of a link whose blocking call another thread may have to cut
/// short: once the time is up the socket is shut down, so a read blocked on
/// it fails at once. Any thread.
class SocketWatch {
 public:
  /// Watches `fd` from now on (the blocking thread). False when the time is
  /// up already.
  bool arm(int fd);
  /// Stops watching, before the socket can close (the blocking thread).
  void disarm();
  /// The time is up: shuts the watched socket down, and any armed later.
  void expire();

 private:
  std::mutex mutex_;
  int fd_ = -1;
  bool expired_ = false;
};

/// Opens a link with the settings and runs the setup statements. The link
/// counts against `pool` from the start, so a failure frees its place.
/// With a `watch`, the socket is watched from the login to the end of the
/// setup.
Result<std::unique_ptr<Link>> open_link(const Settings& s, std::weak_ptr<PoolState> pool, Limits limits,
                                        SocketWatch* watch = nullptr);

/// The session statements every new (and every reset) connection runs.
Status run_setup(MYSQL* m, const Settings& s);

/// Runs `sql` and reads and drops every result.
Status exec_raw(MYSQL* m, std::string_view sql);

/// Runs `sql`: the rows of every result, under the names of the first
/// result with columns. Blocking.
Result<TextRows> text_rows(MYSQL* m, std::string_view sql);

/// Reads the answer to the statement just run on `m`: each row of every
/// result to `row` (the server's bytes, valid during the call), and the
/// names of the first result with columns to `names` when given. Blocking.
Status each_row(MYSQL* m, const TextRowSink& row, std::vector<std::string>* names);

/// How a read on a connection went. `unsent`: the statement could not be
/// sent, so none of it reached the server (the link is dead).
struct Read {
  Status status;
  bool unsent = false;
};

/// Sends `sql`, a statement that leaves nothing on the session, and reads
/// its answer as each_row does. With an `answer_limit`, an answer that has
/// not begun by then fails the read (kTimedOutText) and the link is shut
/// down. The connection stays unused (no reset when it goes back) unless
/// the read failed or left a transaction open. Blocking.
Read read_on(Connection& conn, std::string_view sql, const TextRowSink& row, std::vector<std::string>* names,
             Clock::duration answer_limit = Clock::duration::zero());

/// Sets up Connector/C's non-blocking calls on `link` (once); false when
/// they cannot be (no memory for their stack).
bool nonblocking(Link& link);

/// read_on without blocking a thread: the link's non-blocking calls, each
/// wait on the socket a wait of the caller's executor. The answer limit is
/// kept as read_on keeps it. Cancelling the read shuts the link's socket
/// down, so the link is closed when it goes back. Needs `nonblocking`.
asio::awaitable<Read> read_async(std::shared_ptr<Connection> conn, std::string_view sql, const TextRowSink& row,
                                 Clock::duration answer_limit);

/// Reads and drops whatever results of the last query are still pending.
void drain(MYSQL* m);

/// Puts a used connection back in shape for the next borrower: server-side
/// reset (transaction, variables, temporary tables, locks), the setup
/// statements, and its database read into `database` (a USE stays). False:
/// close it. Blocking.
bool reset_link(Link& link, const Settings& s);

/// Whether `link` is in the database `want` names without a switch (and,
/// when `named`, knows that database's name).
bool serves(const Link& link, const Settings& s, const Want& want, bool named);

/// Brings `link` into `want`: "USE `name`" and its name read back, or the
/// profile's database again (mysql_select_db, or a change of user to the
/// same user without one where the profile names none, and the setup
/// statements); `named` reads the name when still unknown. On a failure
/// `intact` tells whether the link is as it was (the server refused the
/// USE) or must be closed. Blocking.
Status arrive(Link& link, const Settings& s, const Want& want, bool named, bool& intact);

/// Sends "KILL QUERY {}" (or "KILL {}") on a link of its own, outside any
/// pool's cap, with the short time limits. Blocking.
Status kill_now(const Settings& s, std::uint64_t connection_id, bool whole_connection);

/// A waiter for a connection: woken with a link, or with leave to open one.
struct Waiter {
  Notify notify;
  std::unique_ptr<Link> link;
  bool may_open = false;
};

/// The pool proper. Links are counted in `open`: idle, lent, or being opened.
class PoolState : public std::enable_shared_from_this<PoolState> {
 public:
  PoolState(Settings s, PoolOptions o) : settings(std::move(s)), options(std::move(o)) {}

  /// Takes an idle link (most recently returned first; one that `serves`
  /// `want` before any other), or reserves a place to open one, or queues
  /// `waiter`. Exactly one of the three is set.
  struct Take {
    std::unique_ptr<Link> link;
    bool open_new = false;
    bool closed = false;
  };
  Take take(const std::shared_ptr<Waiter>& waiter, const Want& want, bool named);

  /// A usable link comes back: to the oldest waiter, else to the idle list.
  void give_back(std::unique_ptr<Link> link);
  /// A counted link was closed, or a reserved place went unused.
  void place_freed();
  /// A waiter gave up: leaves the queue; whatever it was handed goes on.
  void abandon(const std::shared_ptr<Waiter>& waiter);
  /// Idle links unused since `before`, taken out of the list.
  std::vector<std::unique_ptr<Link>> take_stale(Clock::time_point before);
  /// Marks the pool closed, wakes the waiters, returns the idle links.
  std::vector<std::unique_ptr<Link>> close();

  bool is_closed() const;
  std::size_t open_count() const;
  std::size_t idle_count() const;

  const Settings settings;
  const PoolOptions options;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Link>> idle_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  std::size_t open_ = 0;
  bool closed_ = false;
};

}  // namespace tavix_core::driver::mysql::detail
