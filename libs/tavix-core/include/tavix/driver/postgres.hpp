#pragma once
// The PostgreSQL driver: connections with the profile's TLS mode, one
// detached task per connection on the runtime, per-database idle pools,
// the statement runner, text queries and cancel requests. libpq stays behind
// the .cpp files.
//
// Every awaitable here runs on the runtime (tavix_core::runtime()); a
// connection may be used from any thread, by one caller at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/session/run_options.hpp"
#include "tavix/sql/quote.hpp"

struct pg_cancel;  // libpq's PGcancel

namespace tavix_core {
class Execution;
}
namespace tavix_core::history {
class History;
}

namespace tavix_core::driver::postgres {

namespace detail {
class Client;
}

/// Idle connections kept per database.
inline constexpr std::size_t kIdlePerDatabase = 6;

/// The TLS part of a connection's settings, as libpq is given it. Shared
/// and immutable once built by `tls_for`.
struct TlsConfig {
  /// verify-full: the certificate chain and the host name are checked.
  bool verify = false;
  /// Trust anchors for `verify`: the system trust store (SSL_CERT_FILE when
  /// set, else OpenSSL's default bundle). Unused otherwise.
  std::string root_cert_file;
};

/// The settings every connection of a profile shares. No database: each
/// connection names its own.
struct Settings {
  std::string host;  ///< a host name, an IP address, or a socket folder ("/...")
  std::uint16_t port = 5432;
  std::string user;
  std::optional<std::string> password;  ///< none when the password was empty
  std::string application_name = "Tavix";
  std::chrono::seconds connect_timeout{12};
  bool keepalives = true;
};

/// The settings of a profile: host, port, user, application name "Tavix",
/// 12 s connect timeout, keep-alive on, and the password unless it is empty.
Settings settings_for(const config::ConnectionConfig& profile, std::string_view password);

/// The TLS configuration of a mode: none for disable; certificates accepted
/// unchecked for prefer and require (never the ~/.postgresql files); chain
/// and host checked against the system trust store for verify-full. Fails
/// only with "TLS setup failed: {}" when the TLS library refuses TLS 1.2-1.3.
Result<std::shared_ptr<const TlsConfig>> tls_for(config::SslMode mode);

/// One open connection. Movable, not copyable; in exactly one place at a
/// time (an idle list, a Pooled guard or a console). Dropping it closes the
/// connection and ends its task.
class PgConn {
 public:
  std::string database;  ///< the key under which it returns to the pool
  std::unique_ptr<detail::Client> client;
  std::shared_ptr<const TlsConfig> tls;  ///< the pools' configuration, for cancel requests
  std::uint32_t backend_pid = 0;         ///< server process id; 0 when unreadable

  PgConn();
  PgConn(PgConn&&) noexcept;
  PgConn& operator=(PgConn&&) noexcept;
  ~PgConn();

  /// True once the connection has ended (server gone, socket failed). Reads
  /// a flag: no round trip.
  bool is_closed() const;
  /// True when the last answer left the connection inside a transaction
  /// block (open or failed). Reads a flag: no round trip.
  bool in_transaction() const;
};

class Pools;

/// A connection lent by `Pools::get`; dropping it returns the connection to
/// its pool (or closes it). Use it as the PgConn. Movable; any thread.
class Pooled {
 public:
  Pooled(PgConn conn, std::weak_ptr<Pools> pools);
  Pooled(Pooled&& other) noexcept;
  Pooled& operator=(Pooled&&) noexcept;
  ~Pooled();

  PgConn& operator*() { return *conn_; }
  PgConn* operator->() { return &*conn_; }
  const PgConn& operator*() const { return *conn_; }
  const PgConn* operator->() const { return &*conn_; }

 private:
  void give_back();
  std::optional<PgConn> conn_;
  std::weak_ptr<Pools> pools_;
};

/// The connections of one session: settings, TLS choice and the idle lists
/// per database (exact names). Shared by the session's tasks; any thread.
class Pools : public std::enable_shared_from_this<Pools> {
 public:
  static std::shared_ptr<Pools> create(Settings settings, std::shared_ptr<const TlsConfig> tls, bool read_only,
                                       config::SslMode ssl_mode);
  Pools(const Pools&) = delete;
  Pools& operator=(const Pools&) = delete;
  ~Pools();

  /// Opens a new connection to `database`: TLS per mode, the connection task
  /// started, "SET default_transaction_read_only = on" for a read-only
  /// profile (a failure fails the open), and the backend pid read, all
  /// within the connect timeout. Fails with the converted libpq error, or
  /// "Timed out after 12 s" (Friendly) when the limit passes (also while a
  /// server that took the login stalls).
  asio::awaitable<Result<PgConn>> open(std::string database);

  /// The most recently returned idle connection of `database` that is still
  /// open (ended ones are dropped on the way), or a new one.
  asio::awaitable<Result<Pooled>> get(std::string database);

  /// Marks the pools closed and closes every idle connection. `get` still
  /// opens new connections; nothing returns to the idle lists any more.
  void close();
  bool closed() const { return closed_.load(std::memory_order_acquire); }

  /// Idle connections held for `database` (for tests and the activity view).
  std::size_t idle_count(const std::string& database) const;

  const Settings& settings() const { return settings_; }
  const std::shared_ptr<const TlsConfig>& tls() const { return tls_; }
  bool read_only() const { return read_only_; }
  config::SslMode ssl_mode() const { return ssl_mode_; }

 private:
  friend class Pooled;
  Pools(Settings settings, std::shared_ptr<const TlsConfig> tls, bool read_only, config::SslMode ssl_mode);
  asio::awaitable<Result<PgConn>> open_unbounded(std::string database);
  void give_back(PgConn conn);

  const Settings settings_;
  const std::shared_ptr<const TlsConfig> tls_;
  const bool read_only_;
  const config::SslMode ssl_mode_;
  mutable std::mutex idle_mutex_;
  std::map<std::string, std::vector<PgConn>, std::less<>> idle_;
  std::atomic<bool> closed_{false};
};

/// What `connect` gives: the session's pools, "PostgreSQL {version}" and
/// the server's standard_conforming_strings at connect.
struct Connected {
  std::shared_ptr<Pools> pools;
  std::string version;
  sql::ValueQuoting quoting;
};

/// Builds the pools of a profile, opens its first connection (to the
/// profile's database, or "postgres") and reads the server version and
/// standard_conforming_strings over it, within 14 s in all. Fails with
/// "Timed out after 12 s" (Friendly) when the limit passes or libpq's
/// connect time-out does, else with the converted libpq error.
asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig& profile, std::string password);

/// One message of a simple query's answer.
struct SimpleMessage {
  enum class Kind : std::uint8_t { RowDescription, DataRow, CommandComplete };
  Kind kind = Kind::CommandComplete;
  std::vector<std::string> columns;                ///< RowDescription: the names
  std::vector<std::optional<std::string>> values;  ///< DataRow: the cells, none for NULL
  std::optional<std::uint64_t> rows;               ///< CommandComplete: the count, when reported
};

/// How a text reaches the server. Simple: the simple query protocol, which
/// runs every statement of the text. Extended: the extended protocol
/// without parameters, where the server itself refuses a text of several
/// statements ("cannot insert multiple commands into a prepared
/// statement"); every statement a guard has judged goes this way.
enum class Protocol : std::uint8_t { Simple, Extended };

/// Runs a text with the simple query protocol (or the extended one) and
/// collects every message of the answer; the first failure is returned as
/// the converted error.
asio::awaitable<Result<std::vector<SimpleMessage>>> simple_query(PgConn& conn, std::string text,
                                                                 Protocol protocol = Protocol::Simple);

/// The first non-NULL value of the first column, scanning the data rows in
/// order; none when there is none.
std::optional<std::string> first_cell(const std::vector<SimpleMessage>& messages);

/// Readies a console's connection for a statement a guard judges: with
/// `read_only`, "SET SESSION default_transaction_read_only = on" and, inside
/// an open transaction, "SET transaction_read_only = on" (one round trip)
/// make the server's read-only state hold again whatever an earlier
/// statement did; inside a failed transaction (where only its end can run)
/// nothing is sent. Gives standard_conforming_strings as the server last
/// reported it (no round trip). Fails with the converted error.
asio::awaitable<Result<std::optional<std::string>>> guard(PgConn& conn, bool read_only);

/// The database a connection opens in: the first non-empty of `given` and
/// `profile`, else "postgres".
std::string database_or_default(std::string given, std::string_view profile = {});

/// "SELECT 1" on a pooled connection of `database` ("postgres" when empty).
asio::awaitable<Status> ping(Pools& pools, std::string database);

// ---- Statements, text queries and cancel ---------------------------------

/// What stops a connection's statement from outside: libpq's cancel data
/// (server address, backend pid and secret key) and the TLS choice the
/// connection was opened with. Immutable; shared by a console and its runs.
struct PgCancel {
  std::shared_ptr<pg_cancel> token;  ///< none when libpq could not give one
  std::shared_ptr<const TlsConfig> tls;
  std::uint32_t backend_pid = 0;
};

/// The cancel data of a connection. Cheap: read once at open.
std::shared_ptr<const PgCancel> cancel_data(const PgConn& conn);

/// Sends the protocol cancel request for the connection's running
/// statement and waits for the server to take it (at most 12 s). Never
/// fails: an unreachable server or a connection without cancel data is
/// ignored. libpq 15 sends the request without TLS whatever the mode (it
/// carries only the backend pid and key). Runs the blocking call on the
/// blocking pool.
asio::awaitable<void> cancel(std::shared_ptr<const PgCancel> data);

/// Runs one statement text (simple query protocol, every statement of it
/// streamed row by row; the extended protocol, which refuses a second
/// statement, when `options.single_statement`) and publishes its result sets into `execution`
/// under the statement-run contract, then records one history entry
/// ("editor") unless it was stopped before it ran. Column types come from a
/// hidden prepare of the text, skipped inside a transaction block (a failed
/// prepare would abort it) and for a text of several statements; their
/// columns are then TEXT. A stop (the execution's notify) ends the wait at
/// once and returns the Server error "Stopped"; reaching `options.max_rows`
/// stops reading and sends a cancel request. The connection is not closed;
/// what is left of the answer is read and dropped before its next use.
asio::awaitable<Status> run_statement(config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                      PgConn& conn, std::shared_ptr<Execution> execution, RunOptions options,
                                      std::string sql);

/// Runs an introspection text on a pooled connection of `database`
/// ("postgres" when empty) and gives all-text rows (see to_rows). The first
/// error is returned; nothing is published.
asio::awaitable<Result<TextRows>> query_text(Pools& pools, std::string database, std::string sql,
                                             Protocol protocol = Protocol::Simple);

/// `query_text` without holding the answer: each row goes to `sink` as it
/// arrives (single-row mode), so only one row is held at a time. Rows of a
/// statement that fails later have been handed on already; the first error
/// is returned once the answer has been read to its end.
asio::awaitable<Status> stream_text(Pools& pools, std::string database, std::string sql, TextRowSink sink);

/// `stream_text` holding one statement's answer at a time instead of one
/// row: each is read whole (libpq's single-row mode costs far more per row),
/// its rows handed to `sink`, then freed. A failing statement hands on none
/// of its rows; the first error is returned once the text has been read to
/// its end.
asio::awaitable<Status> stream_answers(Pools& pools, std::string database, std::string sql, TextRowSink sink);

/// The first row description's names and the rows of every result.
TextRows to_rows(std::vector<SimpleMessage> messages);

/// A result column's type as the server names it.
struct PgType {
  std::uint32_t oid = 0;
  /// pg_type.typname; for an array, the element type's name.
  std::string name;
  bool array = false;
};

/// The kind code and type text of a column type: "{}[]" of the upper-case
/// element name and kind 3 for arrays, else by type (int2/int4/int8/oid 0,
/// float4/float8 1, numeric/money 2, json/jsonb 4, date 5, time/timetz 6,
/// timestamp/timestamptz 7, bytea 8, everything else 3) with the upper-case
/// name.
std::pair<std::uint8_t, std::string> kind_of(const PgType& type);

/// The built-in type with this oid, or none (those are looked up on the server).
std::optional<PgType> builtin_type(std::uint32_t oid);

/// A column known only by its name: type "TEXT", kind 3, nullable, no table.
ColumnMeta text_meta(std::string name);

}  // namespace tavix_core::driver::postgres
