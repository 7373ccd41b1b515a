#pragma once
// The engine-neutral connection kinds: a console's dedicated connection, a
// session's pool, the handle that stops a running statement from outside,
// and a connection borrowed from a pool. Alternatives are in the order of
// the Driver enumeration (MySQL, SQL Server, PostgreSQL), so
// `driver_of(v)` is the engine of any of them.
//
// Every engine object is held through std::shared_ptr to a type that its
// engine header defines (include/tavix/driver/mysql.hpp, postgres.hpp,
// mssql.hpp); this header only names them, so it needs none of the engine
// headers and no client library. Blocking engines (MySQL, SQL Server) need
// the shared ownership anyway: a call running on the blocking pool keeps its
// connection alive even when the task that awaited it has gone.

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "tavix/config/driver.hpp"

namespace tavix_core::driver {

namespace mysql {
class Connection;  ///< one client connection of a MySQL pool (mysql.hpp)
class Pool;        ///< the session's MySQL pool (mysql.hpp)
}  // namespace mysql

namespace mssql {
class Client;  ///< one SQL Server client (mssql.hpp, built on FreeTDS)
class Pool;    ///< client configuration and the idle clients (mssql.hpp)
class Pooled;  ///< a client lent by the pool; gives it back when dropped (mssql.hpp)
}  // namespace mssql

namespace postgres {
class PgConn;     ///< one PostgreSQL connection (postgres.hpp)
class Pools;      ///< idle connections per database (postgres.hpp)
class Pooled;     ///< a connection lent by Pools; gives it back when dropped (postgres.hpp)
struct PgCancel;  ///< cancel data of a connection and its TLS choice (postgres.hpp)
}  // namespace postgres

/// The Friendly error of a connect that ran out of time, on every engine.
inline constexpr std::string_view kTimedOutText = "Timed out after 12 s";

/// Cancel data of a MySQL connection: its server id, for "KILL QUERY {}".
struct MysqlCancel {
  std::uint32_t connection_id = 0;
  friend bool operator==(const MysqlCancel&, const MysqlCancel&) = default;
};

/// SQL Server needs no cancel data: its statement runner sends the TDS
/// attention itself when the execution is cancelled.
struct MssqlCancel {
  friend bool operator==(const MssqlCancel&, const MssqlCancel&) = default;
};

/// The dedicated connection of one console.
using Conn =
    std::variant<std::shared_ptr<mysql::Connection>, std::shared_ptr<mssql::Client>, std::shared_ptr<postgres::PgConn>>;

/// The connection source of one session.
using Pool = std::variant<std::shared_ptr<mysql::Pool>, std::shared_ptr<mssql::Pool>, std::shared_ptr<postgres::Pools>>;

/// What a console keeps to stop the statement running on its connection.
using CancelHandle = std::variant<MysqlCancel, MssqlCancel, std::shared_ptr<const postgres::PgCancel>>;

/// A connection borrowed from a session's pool; dropping the last reference
/// gives it back. A MySQL connection goes back to its pool by itself.
using Pooled =
    std::variant<std::shared_ptr<mysql::Connection>, std::shared_ptr<mssql::Pooled>, std::shared_ptr<postgres::Pooled>>;

/// The engine of a Conn, Pool, CancelHandle or Pooled.
template <class... Ts>
constexpr Driver driver_of(const std::variant<Ts...>& v) {
  static_assert(sizeof...(Ts) == 3);
  return static_cast<Driver>(v.index());
}

}  // namespace tavix_core::driver
