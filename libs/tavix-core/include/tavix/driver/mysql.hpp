#pragma once
// The MySQL/MariaDB driver: a session's pool, a console's connection, the
// statement runner, kills, and the column and value conversions.
//
// Connector/C blocks, so every call into it runs on the runtime's blocking
// pool; the functions here are coroutines to await on the runtime. A call
// whose waiting task is cancelled runs on to its end on the blocking pool,
// holding its connection (hence the shared_ptr everywhere).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/driver/statement_run.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/session/run_options.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {
class Execution;
class ResultSet;
}  // namespace tavix_core
namespace tavix_core::history {
class History;
}

namespace tavix_core::driver::mysql {

namespace detail {
class PoolState;
class Link;
}  // namespace detail

/// The first connection of a session must come within this time.
inline constexpr std::chrono::seconds kConnectLimit{12};

/// Error of a connection that asks for TLS to a server that offers none.
inline constexpr std::string_view kNoTlsText = "The server doesn't offer TLS, and this connection requires it.";

/// Settings of a pool beyond the profile. The defaults are the product's.
struct PoolOptions {
  /// Connections open at a time, idle or lent.
  std::size_t max_connections = 12;
  /// An idle connection is closed after this long without use...
  std::chrono::seconds idle_timeout{120};
  /// ...checked this often.
  std::chrono::seconds sweep_interval{30};
  /// Trust anchors (a PEM file) for profiles that ask for certificate
  /// checking; empty means the system's default CA bundle.
  std::string ca_file;
};

/// A session's pool of MySQL connections, built from the profile and the
/// password: at most 12 connections, none kept as a minimum, idle ones closed
/// after 120 s (checked every 30 s). Every new connection runs
/// "SET NAMES utf8mb4" and, for a read-only profile, "SET SESSION TRANSACTION
/// READ ONLY". TLS: off when the profile's `tls` is clear; otherwise
/// required, and the certificate is checked (chain and host name) only when
/// the profile's `ssl_mode` is verify-full. A connection given back is reset
/// on the server (transaction, SET, locks, temporary tables) before anyone
/// else gets it; it stays in its database, and a taker asking for that
/// database gets it first. Any thread; always held by std::shared_ptr.
class Pool {
 public:
  /// A pool; opens nothing yet. Cannot fail.
  static std::shared_ptr<Pool> create(const config::ConnectionConfig& profile, std::string password,
                                      PoolOptions options = {});
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// Closes the idle connections and hands out no more; connections still
  /// lent are closed when they come back. Waiters get an error. Idempotent.
  void close();
  bool closed() const;
  /// Connections open now, idle or lent (a snapshot, for tests).
  std::size_t open_count() const;
  /// Idle connections now (a snapshot, for tests).
  std::size_t idle_count() const;

  detail::PoolState& state() const { return *state_; }
  const std::shared_ptr<detail::PoolState>& state_ptr() const { return state_; }

 private:
  explicit Pool(std::shared_ptr<detail::PoolState> state);
  std::shared_ptr<detail::PoolState> state_;
};

/// One connection lent by a Pool. Dropping the last reference gives it back:
/// after use it is reset on the blocking pool first, and a connection that
/// fails the reset is closed. One statement at a time (its owner serialises).
class Connection {
 public:
  Connection(std::shared_ptr<detail::PoolState> pool, std::unique_ptr<detail::Link> link);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// The server's id of this connection (for KILL).
  std::uint32_t id() const;
  /// The password the connection was opened with (its pool's); may be empty.
  const std::string& password() const;
  /// The link for the driver's own calls; marks the connection as used, so
  /// it is reset when given back.
  detail::Link& link();
  /// The link without marking the connection as used (a ping changes nothing).
  detail::Link& quiet_link() { return *link_; }

 private:
  std::shared_ptr<detail::PoolState> pool_;
  std::unique_ptr<detail::Link> link_;
  bool used_ = false;
};

/// The first connection of a session and the server's version line.
struct Connected {
  std::shared_ptr<Pool> pool;
  /// SELECT VERSION(), unchanged ("10.11.6-MariaDB-0+deb12u1"); empty when no row.
  std::string version;
  /// From @@SESSION.sql_mode at connect.
  sql::ValueQuoting quoting;
};

/// Builds the pool, takes one connection, reads the version and sql_mode
/// and gives it back, within 12 s in all (else the Friendly error "Timed
/// out after 12 s").
asio::awaitable<Result<Connected>> connect(config::ConnectionConfig profile, std::string password, PoolOptions options);

/// The same with the default PoolOptions. (An overload, not a default
/// argument: g++ 12 destroys a defaulted argument twice inside co_await.)
asio::awaitable<Result<Connected>> connect(config::ConnectionConfig profile, std::string password);

/// A connection from the pool, in the profile's database (none when it
/// names none): an idle one that answers a ping (a dead one is closed and
/// replaced; one in another database is switched back), else a new one while
/// fewer than 12 are open, else the first one given back (waiters are served
/// in order). Errors are the converted Connector/C error. Cancellable while
/// it waits.
asio::awaitable<Result<std::shared_ptr<Connection>>> conn(std::shared_ptr<Pool> pool);

/// A console's dedicated connection: its current database, the connection
/// and the connection's server id.
struct OpenedConn {
  std::string database;
  std::shared_ptr<Connection> conn;
  std::uint32_t id = 0;
};

/// Takes a connection as conn does, one already in `database` first, else
/// selects `database` when not empty ("USE `name`", backticks doubled) and
/// reads "SELECT DATABASE()" (NULL gives ""); a connection that is in the
/// database needs neither. Within 12 s in all. On a failure the connection
/// goes back (or is closed, when the server did not merely refuse the USE)
/// and the error is returned.
asio::awaitable<Result<OpenedConn>> open_conn(std::shared_ptr<Pool> pool, std::string database);

/// Runs one statement as a text-protocol query under the statement-run
/// contract (tavix/driver/statement_run.hpp): result sets are streamed
/// (mysql_use_result) into `execution`, one history entry is recorded in
/// `history` (may be null) with the profile's database. On reaching
/// `options.max_rows` it sends "KILL QUERY {connection_id}" and drops the
/// remaining rows; the kill's failure and the interrupted statement's error
/// are ignored. The text stored in a failed result set is Connector/C's own
/// message; the returned error is the converted one.
asio::awaitable<Status> run_statement(std::shared_ptr<Connection> conn, std::string sql,
                                      config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                      std::shared_ptr<Pool> pool, std::shared_ptr<Execution> execution,
                                      RunOptions options, std::uint32_t connection_id);

/// Runs `sqls` in order as run_statement does each, all in one blocking
/// call: stops before a statement once `execution` is cancelled, and after
/// one that failed when `options.stop_on_error` or the error is an Io error.
/// With `options.generated` the history lines are written together, in
/// order, as the call ends (each entry reaches memory while the next
/// statement is on the server, the last one's as the call ends).
/// `prepare`, when set, gives the text of each statement (see PrepareFn);
/// the call ends before one it gives none for.
asio::awaitable<StatementsRun> run_statements(std::shared_ptr<Connection> conn, std::vector<std::string> sqls,
                                              config::ConnectionConfig profile,
                                              std::shared_ptr<history::History> history, std::shared_ptr<Pool> pool,
                                              std::shared_ptr<Execution> execution, RunOptions options,
                                              std::uint32_t connection_id, PrepareFn prepare = {});

/// Takes each result set of a split read as it begins, before its first
/// row, on the reader's thread; it may wait there to hold the read back.
/// False stops the read.
using SplitSink = std::function<bool(const std::shared_ptr<ResultSet>&)>;

/// Runs one query that returns rows and streams them in a single read
/// (mysql_use_result) into result sets of at most `split` rows each (at
/// least 1): a result set is done when the next row is in, the last when
/// the rows end, and the next begins only with a row of its own (so the
/// first may be the only one, and empty). No history entry is recorded.
/// `stopped` is asked every 2048 rows; once it (or the sink) says stop, the
/// statement is stopped with "KILL QUERY" on a connection of its own (as
/// `kill` sends it), the rows still coming are read and dropped, the
/// current result set ends as stopped and the call returns the Server
/// error "Stopped". A failed read fails the current result set with
/// Connector/C's text and returns the converted error. Either way the
/// connection is left with nothing pending.
asio::awaitable<Status> read_split(std::shared_ptr<Connection> conn, std::shared_ptr<Pool> pool, std::string sql,
                                   std::uint64_t split, std::function<bool()> stopped, SplitSink sink);

/// Sends "KILL {id}" (whole connection) or "KILL QUERY {id}" on a connection
/// of its own, outside the pool's cap and with a time limit of 5 s per step,
/// so that a stop gets through even when every pooled connection is held.
asio::awaitable<Status> kill(std::shared_ptr<Pool> pool, std::uint64_t connection_id, bool whole_connection);

/// The protocol's ping on the connection.
asio::awaitable<Status> ping(std::shared_ptr<Connection> conn);

/// Runs `sql` and discards every result (USE, SET, ...).
asio::awaitable<Status> exec(std::shared_ptr<Connection> conn, std::string sql);

/// Readies a console's connection for a statement a guard judges, in one
/// call on the blocking pool: with `read_only`, "SET SESSION TRANSACTION
/// READ ONLY" makes the session's transactions read-only again whatever an
/// earlier statement did, and a read-write transaction still open is rolled
/// back (the call then fails: "A read-write transaction was open on a
/// read-only connection; it was rolled back"); then gives @@SESSION.sql_mode.
asio::awaitable<Result<std::string>> guard(std::shared_ptr<Connection> conn, bool read_only);
/// Runs one statement that returns no rows and gives its affected rows
/// (0 for one that reports none), in the same round trip.
asio::awaitable<Result<std::uint64_t>> exec_affected(std::shared_ptr<Connection> conn, std::string sql);

/// Runs `sql` as a text query and returns all its cells as text (UTF-8 with
/// U+FFFD for invalid bytes): the column names of the first result with
/// columns and the rows of every result.
asio::awaitable<Result<TextRows>> query_text(std::shared_ptr<Connection> conn, std::string sql);
/// query_text for a statement that leaves nothing on the session (a read
/// of server-wide state in this program's own text, never a user's): when
/// it succeeds and no transaction is open after it, the connection goes
/// back to the pool without the reset, ready for the next taker at once.
asio::awaitable<Result<TextRows>> read_text(std::shared_ptr<Connection> conn, std::string sql);

/// read_text on a pooled connection, each row handed to `sink` (the
/// server's bytes, valid during the call) instead of kept: taking the
/// connection costs no round trip when one went back less than 30 s ago and
/// its socket shows nothing (no ping: a server that closed the connection
/// has said so there), and the statement and its rows go through
/// Connector/C's non-blocking calls on the caller's executor, where `sink`
/// runs (it must own what it writes to), with no hand-off to the blocking
/// pool (which serves only when those calls cannot be set up). A
/// connection whose send fails took none of the statement: it is closed and
/// the statement sent once more on a connection taken as conn takes it. A
/// statement that went out is never sent again: an answer lost after it is
/// the error, and so is one that has not begun within `answer_limit` (the
/// connection is then closed).
asio::awaitable<Status> read_pooled(std::shared_ptr<Pool> pool, std::string sql, TextRowSink sink,
                                    std::chrono::steady_clock::duration answer_limit = kConnectLimit);

/// Prepares `sql` as a server-side statement, binds `params` as text (none
/// for NULL) to its "?" markers, and returns the rows of its first result as
/// text through `opt` (binary protocol values, so dates and numbers follow
/// value_bytes). For introspection that binds database and table names.
asio::awaitable<Result<TextRows>> query_prepared(std::shared_ptr<Connection> conn, std::string sql,
                                                 std::vector<std::optional<std::string>> params);

/// "`name`" with every backtick doubled.
std::string quote_ident(std::string_view name);

// ---- Columns and values ----

/// Protocol column type codes used by column_meta.
enum FieldType : std::uint8_t {
  kTypeDecimal = 0,
  kTypeTiny = 1,
  kTypeShort = 2,
  kTypeLong = 3,
  kTypeFloat = 4,
  kTypeDouble = 5,
  kTypeNull = 6,
  kTypeTimestamp = 7,
  kTypeLongLong = 8,
  kTypeInt24 = 9,
  kTypeDate = 10,
  kTypeTime = 11,
  kTypeDateTime = 12,
  kTypeYear = 13,
  kTypeNewDate = 14,
  kTypeVarchar = 15,
  kTypeBit = 16,
  kTypeTimestamp2 = 17,
  kTypeDateTime2 = 18,
  kTypeTime2 = 19,
  kTypeVector = 242,
  kTypeJson = 245,
  kTypeNewDecimal = 246,
  kTypeEnum = 247,
  kTypeSet = 248,
  kTypeTinyBlob = 249,
  kTypeMediumBlob = 250,
  kTypeLongBlob = 251,
  kTypeBlob = 252,
  kTypeVarString = 253,
  kTypeString = 254,
  kTypeGeometry = 255,
};

/// Column flags used by column_meta.
inline constexpr std::uint32_t kFlagNotNull = 1;
inline constexpr std::uint32_t kFlagPrimaryKey = 2;
inline constexpr std::uint32_t kFlagUniqueKey = 4;
inline constexpr std::uint32_t kFlagEnum = 256;
inline constexpr std::uint32_t kFlagAutoIncrement = 512;
inline constexpr std::uint32_t kFlagSet = 2048;
/// The character set number of binary data.
inline constexpr std::uint32_t kBinaryCharset = 63;

/// A protocol column definition, as the driver reads it from Connector/C.
/// The names are borrowed: they live as long as the result they came from.
struct FieldInfo {
  std::uint8_t type = kTypeNull;
  std::uint32_t flags = 0;
  std::uint32_t charsetnr = 0;
  std::uint64_t length = 0;
  std::string_view name;
  std::string_view table;
  std::string_view org_table;
  std::string_view org_name;
  std::string_view schema;
};

/// The engine-neutral description of a column: kind and type text by the
/// type code (string and blob types by the ENUM and SET flags and the binary
/// character set), names decoded as UTF-8 with replacements, the length
/// (saturated to 32 bits) and the four flags.
ColumnMeta column_meta(const FieldInfo& field);

/// A date and time value of the binary protocol.
struct DateValue {
  std::int32_t year = 0;
  std::uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0, micros = 0;
};

/// A time (duration) value of the binary protocol.
struct TimeValue {
  bool negative = false;
  std::uint32_t days = 0, hours = 0, minutes = 0, seconds = 0, micros = 0;
};

/// One value as Connector/C delivers it: NULL, bytes (every value of the
/// text protocol), or a typed value of the binary protocol.
using Value =
    std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, float, double, DateValue, TimeValue>;

/// The cell bytes of a value: none for NULL; bytes unchanged; integers in
/// decimal; floats as the shortest text that reads back the same, without
/// exponent; dates as "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or with
/// ".uuuuuu"; times as "[-]h:mm:ss[.uuuuuu]" with hours = days*24 + hours
/// (at least two digits). Pure.
std::optional<std::string> value_bytes(const Value& value);

/// The value at `index` as text: none when beyond the row or NULL, else
/// value_bytes decoded as UTF-8 with replacements.
std::optional<std::string> opt(std::span<const Value> row, std::size_t index);

}  // namespace tavix_core::driver::mysql
