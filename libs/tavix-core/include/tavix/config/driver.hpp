#pragma once
// The engine of a profile; it also selects the SQL dialect everywhere.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tavix/text/ascii.hpp"

namespace tavix_core {

/// Engines in their numeric order; engine tables are indexed by this value.
enum class Driver : std::uint8_t { Mysql = 0, Mssql = 1, Postgres = 2 };

/// The stored text of a driver: "mysql", "mssql", "postgres".
constexpr std::string_view text(Driver d) {
  switch (d) {
    case Driver::Mysql:
      return "mysql";
    case Driver::Mssql:
      return "mssql";
    case Driver::Postgres:
      return "postgres";
  }
  return "mysql";
}

/// The driver whose stored text is exactly `s` (lower case), or none.
constexpr std::optional<Driver> driver_from_text(std::string_view s) {
  for (Driver d : {Driver::Mysql, Driver::Mssql, Driver::Postgres})
    if (text(d) == s) return d;
  return std::nullopt;
}

/// The driver named by a URL scheme, compared with ASCII letters lower-cased:
/// mysql, mariadb; sqlserver, mssql; postgres, postgresql, pg. Else none.
constexpr std::optional<Driver> driver_from_scheme(std::string_view scheme) {
  auto is = [&](std::string_view name) { return chars::iequals(scheme, name); };
  if (is("mysql") || is("mariadb")) return Driver::Mysql;
  if (is("sqlserver") || is("mssql")) return Driver::Mssql;
  if (is("postgres") || is("postgresql") || is("pg")) return Driver::Postgres;
  return std::nullopt;
}

/// The port a URL without one gets: 3306, 1433, 5432.
constexpr std::uint16_t default_port(Driver d) {
  switch (d) {
    case Driver::Mysql:
      return 3306;
    case Driver::Mssql:
      return 1433;
    case Driver::Postgres:
      return 5432;
  }
  return 3306;
}

/// The login a URL without one gets: "root", "sa", "postgres".
constexpr std::string_view default_user(Driver d) {
  switch (d) {
    case Driver::Mysql:
      return "root";
    case Driver::Mssql:
      return "sa";
    case Driver::Postgres:
      return "postgres";
  }
  return "root";
}

namespace config {
using tavix_core::Driver;
}  // namespace config

}  // namespace tavix_core
