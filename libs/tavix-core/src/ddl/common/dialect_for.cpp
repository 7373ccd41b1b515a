// The driver-to-dialect table. Its instances are defined with the engines.

#include <array>

#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/ddl/postgres.hpp"

namespace tavix_core::ddl {

const Dialect& dialect_for(Driver driver) {
  // Indexed by Driver: Mysql 0, Mssql 1, Postgres 2.
  static const std::array<const Dialect*, 3> kByDriver{&kMySqlDialect, &kMssqlDialect, &kPostgresDialect};
  const auto i = static_cast<std::size_t>(driver);
  return *kByDriver[i < kByDriver.size() ? i : 0];
}

}  // namespace tavix_core::ddl
