#pragma once
// The SQL formatter and the dialect keyword lists. Pure functions.

#include <span>
#include <string>
#include <string_view>

#include "tavix/config/driver.hpp"

namespace tavix_core::sql {

/// The dialect keyword list in its fixed order and stored spelling
/// (MySQL 99, SQL Server 151, PostgreSQL 152 entries; some have two words or more).
std::span<const std::string_view> keywords_for(Driver dialect);

/// True when `word` equals a whole entry of the dialect keyword list,
/// ASCII case-insensitively (so "order" is not, "ORDER BY" is).
bool is_keyword_entry(Driver dialect, std::string_view word);

/// The SQL re-laid out: clauses on lines of their own, subqueries indented,
/// keywords upper-cased, one empty line between statements. Literals,
/// comments, operators and prefixed strings are kept as written; never fails.
std::string format_impl(std::string_view sql, Driver dialect);

}  // namespace tavix_core::sql
