#pragma once
// Cell text of decoded values, shared by cell_bytes and the row reader.

#include <string>

#include "tavix/driver/mssql.hpp"

namespace tavix_core::driver::mssql::detail {

/// Appends the cell bytes of `value` to `out` (see cell_bytes); false, with
/// `out` unchanged, for NULL and for a value the calendar cannot show.
bool put_value(std::string& out, const Value& value, bool money);

/// Days from 0001-01-01 to 1900-01-01, the epoch of db-lib's dates.
inline constexpr std::int64_t kDays0001To1900 = 693595;

}  // namespace tavix_core::driver::mssql::detail
