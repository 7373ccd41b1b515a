#pragma once
// The engine of a profile; it also selects the SQL dialect everywhere.

#include <cstdint>

namespace tavix_core {

/// Engines in their numeric order; engine tables are indexed by this value.
enum class Driver : std::uint8_t { Mysql = 0, Mssql = 1, Postgres = 2 };

}  // namespace tavix_core
