#pragma once
// The connected server's flavour and version, read from the version text
// that the session keeps.

#include <cstdint>
#include <string>
#include <string_view>

#include "tavix/sql/quote.hpp"

namespace tavix_core::ddl {

/// The server product.
enum class Flavor : std::uint8_t { MySql, MariaDb, SqlServer, Postgres };

/// "MySQL", "MariaDB", "SQL Server", "PostgreSQL".
std::string_view flavor_name(Flavor f);

/// Flavour and version of a server. Small copyable value.
struct ServerInfo {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  Flavor flavor = Flavor::MySql;
  /// How the session's server reads string literals; the DDL generators
  /// write every literal with it. The default is the servers' default.
  sql::ValueQuoting quoting{};

  /// Reads a session's version text: "PostgreSQL 16.2", "SQL Server 2022
  /// (16.0.4135.4)", "Azure SQL 12.0.2000.8", or a MySQL / MariaDB
  /// VERSION() ("10.11.6-MariaDB-log", "5.5.5-10.6.12-MariaDB", "8.0.36").
  /// Unreadable versions give 0.0.0 (PostgreSQL, SQL Server) or 8.0.0
  /// (MySQL, MariaDB). Never fails.
  static ServerInfo parse(std::string_view version_text);

  /// MySQL 5.7.6+ or MariaDB 10.2+ support generated columns.
  bool generated_columns() const;

  /// True when the version is at least major.minor.patch.
  bool at_least(std::uint32_t major, std::uint32_t minor, std::uint32_t patch = 0) const;

  /// "{flavour} {major}.{minor}.{patch}", e.g. "MariaDB 10.11.6".
  std::string label() const;

  friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

}  // namespace tavix_core::ddl
