#pragma once
// The SQL Server driver, on FreeTDS's db-lib: the client configuration of a
// profile, logged-in clients, the session's pool of idle clients, the
// statement runner, the all-text queries, the conversion of values and
// column descriptions, and the small T-SQL text helpers of the catalog.
//
// db-lib blocks, so every call into it runs on the runtime's blocking pool;
// the awaitables here run on the runtime (tavix_core::runtime()). A client is
// used by one task at a time (its console, or the holder of its Pooled
// guard). FreeTDS stays behind the .cpp files.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/session/run_options.hpp"
#include "tavix/sql/classify.hpp"

namespace tavix_core {
class Execution;
}
namespace tavix_core::history {
class History;
}

namespace tavix_core::driver::mssql {

/// Limit of `connect_client`, redirect included.
inline constexpr std::chrono::seconds kConnectLimit{12};
/// Limit of the attention exchange after a stop or the row cap.
inline constexpr std::chrono::seconds kAttentionLimit{10};
/// Idle clients a pool keeps at most.
inline constexpr std::size_t kIdleMax = 8;
/// The Io error of a statement whose stop exchange failed or came too late.
inline constexpr std::string_view kResetText = "Connection reset after stopping the query";
/// The program name every login carries.
inline constexpr std::string_view kApplicationName = "Tavix";

/// What the client offers in the TDS pre-login.
enum class Encryption : std::uint8_t {
  /// TLS for the login exchange when the server has it ("request" in
  /// FreeTDS, ENCRYPT_OFF on the wire); a server that requires encryption
  /// still encrypts everything.
  Off,
  /// The whole connection over TLS, or no connection ("require" in FreeTDS,
  /// which sends ENCRYPT_ON: FreeTDS 1.3 has no way to send ENCRYPT_REQ).
  Required,
};

/// The settings of every client of a session. Plain value; any thread.
struct ClientConfig {
  std::string host;
  /// Unset when an instance is named (the instance lookup finds the port).
  std::optional<std::uint16_t> port;
  /// Named instance, looked up with the SQL Server Browser (UDP 1434).
  std::optional<std::string> instance;
  std::string user;
  std::string password;
  /// Database of the login; unset leaves the login's default database.
  std::optional<std::string> database;
  std::string application_name{kApplicationName};
  Encryption encryption = Encryption::Off;
  /// Accept the server's certificate unchecked. Unset, FreeTDS checks the
  /// chain against the system trust store and the host name.
  bool trust_cert = false;

  friend bool operator==(const ClientConfig&, const ClientConfig&) = default;
};

/// The configuration of a profile: host unchanged, the port unless an
/// instance is named, the instance trimmed of white space (unset when
/// blank), SQL Server login with the profile's user and `password`, the
/// database when given and not empty, application "Tavix", encryption
/// Required when the profile's `tls` is set, the profile's `trust_cert`.
/// Pure; never fails.
ClientConfig build_config(const config::ConnectionConfig& profile, std::string password,
                          std::optional<std::string> database);

/// One logged-in SQL Server connection (a db-lib DBPROCESS). Always held by
/// std::shared_ptr: a call running on the blocking pool keeps its client
/// alive, and the connection closes when the last holder lets go.
class Client {
 public:
  struct Impl;  ///< FreeTDS's side (dblib.hpp)
  explicit Client(std::unique_ptr<Impl> impl);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// True once the connection is known broken (read or write failed, or
  /// `interrupt` was called). Reads a flag; any thread.
  bool is_dead() const;
  /// The current database as the server last reported it (login, USE).
  /// Not while a call runs on the client.
  std::string database() const;
  /// Breaks the connection now: a call blocked on the network returns with
  /// an error and the client is dead from then on. Any thread; never waits.
  void interrupt();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Opens one client with `config`: the named-instance lookup when an
/// instance is set, pre-login with the encryption choice, TLS, LOGIN7, and
/// one routing redirect followed (FreeTDS logs in again at the target with
/// the same login; a second redirect fails). Everything within 12 s, else
/// Friendly "Timed out after 12 s". Failures are FreeTDS's errors converted
/// (login sentences for 18456, 18452, 4060; "TLS handshake failed (...)"
/// when the encrypted connection could not be set up).
asio::awaitable<Result<std::shared_ptr<Client>>> connect_client(const ClientConfig& config);

/// Makes `name` the client's current database: sends "USE [name]" (every
/// "]" doubled) as one batch and reads the whole reply. Failures: the
/// server's error converted ("Msg 911, Level 16, ..." for a database that
/// does not exist).
asio::awaitable<Status> use_db(std::shared_ptr<Client> client, std::string name);

class Pool;

/// A client lent by `Pool::get`. Dropping the guard gives the client back
/// (or closes it, see `Pool`); `take` removes it first so that the release
/// does nothing. One holder at a time; any thread.
class Pooled {
 public:
  Pooled(std::shared_ptr<Client> client, std::weak_ptr<Pool> pool);
  ~Pooled();
  Pooled(const Pooled&) = delete;
  Pooled& operator=(const Pooled&) = delete;

  /// The borrowed client; null once taken.
  const std::shared_ptr<Client>& client() const { return client_; }
  /// Takes the client out of the guard (to close it by dropping it).
  std::shared_ptr<Client> take() { return std::move(client_); }

 private:
  std::shared_ptr<Client> client_;
  std::weak_ptr<Pool> pool_;
};

/// The SQL Server pool of one session: its client configuration and at most
/// 8 idle clients, the most recently returned last. Any thread; the lock is
/// held only to push, pop or drain, never across a network wait.
class Pool : public std::enable_shared_from_this<Pool> {
 public:
  static std::shared_ptr<Pool> create(ClientConfig config);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  const ClientConfig& config() const { return config_; }

  /// The most recently returned idle client (not tested first), or a new
  /// one from `connect_client` with the pool's configuration. A failure
  /// leaves the pool unchanged. Clients lent at once are not limited.
  asio::awaitable<Result<std::shared_ptr<Pooled>>> get();

  /// Takes a client back: appended to the idle list, or closed when the pool
  /// is closed or already holds 8 idle clients. The session seeds the pool
  /// with its first client this way.
  void put(std::shared_ptr<Client> client);

  /// Marks the pool closed (for good) and closes every idle client. Clients
  /// lent out are closed when their guards are dropped.
  void close();

  bool closed() const;
  std::size_t idle_count() const;

 private:
  explicit Pool(ClientConfig config) : config_(std::move(config)) {}

  const ClientConfig config_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Client>> idle_;
  bool closed_ = false;
};

// ---- Statements and text queries ----

/// Runs one statement text as a batch under the statement-run contract
/// (tavix/driver/statement_run.hpp): each result set is pushed into
/// `execution` at its column description and filled in batches; one history
/// entry is recorded in `history` (may be null) with the profile's database.
/// While the batch is sent and read it also waits for the execution's stop
/// signal: the current result set ends stopped ("Stopped"), the server gets
/// the TDS attention, and the outcome is Server "Stopped". A stop reaches a
/// reader that waits for a silent server at db-lib's next one-second
/// timeout tick; while rows arrive, at the next row. Reaching
/// `options.max_rows` ends the reading as done and truncated, then sends
/// the attention too. An attention exchange that fails or takes more than
/// 10 s makes the outcome Io "Connection reset after stopping the query"
/// (the client is then dead). A statement without result sets of `kind`
/// Write or Other gets its affected count from "SELECT @@ROWCOUNT".
asio::awaitable<Status> run_statement(config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                      std::shared_ptr<Client> client, std::shared_ptr<Execution> execution,
                                      std::string sql, RunOptions options, sql::Kind kind);

/// Runs `query` as one batch and returns every cell as text (UTF-8, U+FFFD
/// for invalid bytes, none for NULL): the column names of the first result
/// set with columns and the rows of all result sets. The first error ends
/// the call, converted. A caller that stops waiting (a time limit) breaks
/// the client, whose reply would otherwise stay half read.
asio::awaitable<Result<TextRows>> rows(std::shared_ptr<Client> client, std::string query);

/// As `rows`, but one TextRows per result set of the reply, in order (each
/// with its own column names; a statement without columns adds none).
asio::awaitable<Result<std::vector<TextRows>>> sets(std::shared_ptr<Client> client, std::string query);

/// `rows` on a client borrowed from `pool`, with "USE [database];\n" before
/// the query when `database` is not empty. After a Friendly or Io error the
/// client is closed instead of going back to the pool.
asio::awaitable<Result<TextRows>> pooled_rows(std::shared_ptr<Pool> pool, std::string database, std::string query);

/// As `pooled_rows`, but one TextRows per result set of the reply, in order
/// (each with its own column names).
asio::awaitable<Result<std::vector<TextRows>>> pooled_sets(std::shared_ptr<Pool> pool, std::string database,
                                                           std::string query);

// ---- Values and columns ----

/// MONEY and SMALLMONEY: the exact amount in ten-thousandths.
struct Money {
  std::int64_t units = 0;
};
/// DECIMAL and NUMERIC: the magnitude as an integer and the column's scale.
struct Decimal {
  bool negative = false;
  unsigned __int128 magnitude = 0;
  std::uint8_t scale = 0;
};
/// Character data (CHAR to NTEXT, XML), already UTF-8.
struct Text {
  std::string utf8;
};
/// BINARY, VARBINARY, IMAGE, UDT; and SQL_VARIANT, whose base type db-lib
/// does not hand out: its value's bytes as db-lib holds them.
struct Binary {
  std::string bytes;
};
/// UNIQUEIDENTIFIER in wire order (the first three groups little-endian).
struct Guid {
  std::array<std::uint8_t, 16> bytes{};
};
/// DATE: days from 0001-01-01.
struct Date {
  std::int64_t days = 0;
};
/// TIME: nanoseconds from midnight.
struct Time {
  std::uint64_t nanos = 0;
};
/// DATETIME, SMALLDATETIME, DATETIME2: days from 0001-01-01 and the time of day.
struct DateTime {
  std::int64_t days = 0;
  std::uint64_t nanos = 0;
};
/// DATETIMEOFFSET: the UTC date and time and the offset of the local time.
struct DateTimeOffset {
  DateTime utc;
  std::int32_t offset_minutes = 0;
};

/// One value as the driver decodes it from db-lib; monostate is NULL.
using Value = std::variant<std::monostate, std::int64_t, float, double, Money, bool, Text, Binary, Guid, Decimal, Date,
                           Time, DateTime, DateTimeOffset>;

/// The cell bytes of a value (none for NULL): integers in decimal; REAL and
/// FLOAT as the shortest text that reads back the same, without exponent;
/// MONEY exactly with 4 fraction digits (a double with `money` set as
/// "{:.4f}"); BIT "1"/"0"; text and bytes unchanged; GUID upper-case
/// 8-4-4-4-12; DECIMAL with exactly `scale` fraction digits ("42.0" for
/// scale 0); dates "%Y-%m-%d", times "%H:%M:%S%.f", date-times
/// "%Y-%m-%d %H:%M:%S%.f", DATETIMEOFFSET the local time and " +hh:mm".
/// "%.f" is nothing for whole seconds, else 3, 6 or 9 digits, the fewest
/// that are exact. A time of day past 24 h or an offset of a day or more
/// gives none. Pure.
std::optional<std::string> cell_bytes(const Value& value, bool money);

/// TDS column type codes of COLMETADATA (the published TDS protocol).
namespace tds_type {
inline constexpr std::uint8_t kNull = 0x1F;
inline constexpr std::uint8_t kImage = 0x22;
inline constexpr std::uint8_t kText = 0x23;
inline constexpr std::uint8_t kGuid = 0x24;
inline constexpr std::uint8_t kIntN = 0x26;
inline constexpr std::uint8_t kDateN = 0x28;
inline constexpr std::uint8_t kTimeN = 0x29;
inline constexpr std::uint8_t kDateTime2N = 0x2A;
inline constexpr std::uint8_t kDateTimeOffsetN = 0x2B;
inline constexpr std::uint8_t kInt1 = 0x30;
inline constexpr std::uint8_t kBit = 0x32;
inline constexpr std::uint8_t kInt2 = 0x34;
inline constexpr std::uint8_t kInt4 = 0x38;
inline constexpr std::uint8_t kDateTime4 = 0x3A;
inline constexpr std::uint8_t kFlt4 = 0x3B;
inline constexpr std::uint8_t kMoney = 0x3C;
inline constexpr std::uint8_t kDateTime = 0x3D;
inline constexpr std::uint8_t kFlt8 = 0x3E;
inline constexpr std::uint8_t kVariant = 0x62;
inline constexpr std::uint8_t kNText = 0x63;
inline constexpr std::uint8_t kBitN = 0x68;
inline constexpr std::uint8_t kDecimalN = 0x6A;
inline constexpr std::uint8_t kNumericN = 0x6C;
inline constexpr std::uint8_t kFltN = 0x6D;
inline constexpr std::uint8_t kMoneyN = 0x6E;
inline constexpr std::uint8_t kDateTimeN = 0x6F;
inline constexpr std::uint8_t kMoney4 = 0x7A;
inline constexpr std::uint8_t kInt8 = 0x7F;
inline constexpr std::uint8_t kBigVarBinary = 0xA5;
inline constexpr std::uint8_t kBigVarChar = 0xA7;
inline constexpr std::uint8_t kBigBinary = 0xAD;
inline constexpr std::uint8_t kBigChar = 0xAF;
inline constexpr std::uint8_t kNVarChar = 0xE7;
inline constexpr std::uint8_t kNChar = 0xEF;
inline constexpr std::uint8_t kUdt = 0xF0;
inline constexpr std::uint8_t kXml = 0xF1;
}  // namespace tds_type

/// One column of a reply's metadata: its name, TDS type and declared length
/// in bytes (which tells the nullable INTN, FLTN types apart).
struct ColumnInfo {
  std::string name;
  std::uint8_t type = tds_type::kNull;
  std::uint32_t length = 0;
};

/// The engine-neutral description: the name as `name` and `org_name`, the
/// type text and kind by TDS type (INTN and FLTN by length, MONEYN and
/// DATETIMN of any length as MONEY and DATETIME), nullable, nothing else.
/// BIT is an integer, XML text, SQL_VARIANT binary (see Binary); an unknown
/// type is text named by its code. Pure.
ColumnMeta column_meta(const ColumnInfo& column);

/// True for the types whose column carries the money flag (MONEY, SMALLMONEY).
bool is_money(const ColumnMeta& column);

}  // namespace tavix_core::driver::mssql
