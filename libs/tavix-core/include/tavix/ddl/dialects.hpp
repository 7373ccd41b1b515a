#pragma once
// The three dialects and the choice among them by driver. Header-only, so
// that the choice sits with its caller, which links ddl/mysql, ddl/postgres
// and ddl/mssql (the engines build on ddl/common, not the other way round).

#include <array>

#include "tavix/config/driver.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/ddl/postgres.hpp"

namespace tavix_core::ddl {

/// The dialect of a connection's driver; a MariaDB server is a MySQL
/// connection and uses MySqlDialect. Any thread.
inline const Dialect& dialect_for(Driver driver) {
  // Indexed by Driver: Mysql 0, Mssql 1, Postgres 2.
  static constexpr std::array<const Dialect*, 3> kByDriver{&kMySqlDialect, &kMssqlDialect, &kPostgresDialect};
  const auto i = static_cast<std::size_t>(driver);
  return *kByDriver[i < kByDriver.size() ? i : 0];
}

}  // namespace tavix_core::ddl
