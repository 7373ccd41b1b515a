#pragma once
// Row limits, EXPLAIN forms and SELECT-top builders. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/driver.hpp"

namespace tavix_core::sql {

/// A plain SELECT rewritten to return at most `limit` rows (MySQL), or none
/// when it must run unchanged.
std::optional<std::string> with_auto_limit(std::string_view statement, std::uint64_t limit);

/// The same for the dialect: "...\nLIMIT n" on MySQL and PostgreSQL,
/// "SELECT [DISTINCT|ALL] TOP (n) ..." on SQL Server.
std::optional<std::string> with_auto_limit_for(std::string_view statement, std::uint64_t limit, Driver dialect);

/// The statements that show the statement's plan, to run in order on one connection.
std::vector<std::string> explain_for(std::string_view statement, Driver dialect);

/// A SELECT of the first `rows` rows of `source`, ending in ";"; `tail`
/// (may be empty) goes on its own line after FROM. Parts are inserted verbatim.
std::string select_top(Driver dialect, std::string_view columns, std::string_view source, std::string_view tail,
                       std::uint64_t rows);

/// `select_top` without a tail.
std::string select_top(Driver dialect, std::string_view columns, std::string_view source, std::uint64_t rows);

}  // namespace tavix_core::sql
