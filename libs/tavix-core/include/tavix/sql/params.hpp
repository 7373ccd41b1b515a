#pragma once
// Named parameters (:name) outside literals and comments, and their
// textual substitution. Pure functions.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/config/driver.hpp"

namespace tavix_core::sql {

/// (name, exact SQL text that replaces :name); the first entry of a name wins.
using ParamValues = std::vector<std::pair<std::string, std::string>>;

/// Distinct parameter names of masked text, in order of first appearance.
std::vector<std::string> params_in(std::string_view masked);

/// Distinct parameter names of the SQL text (masked by the dialect's rules).
std::vector<std::string> parameters_for(std::string_view sql, Driver dialect);

/// The SQL with each parameter that has a value replaced; `masked` is the
/// same-length masked copy of `sql`. Values are not scanned again.
std::string bind_in(std::string_view sql, std::string_view masked, const ParamValues& values);

/// `bind_in` after masking by the dialect's rules.
std::string bind_parameters_for(std::string_view sql, const ParamValues& values, Driver dialect);

}  // namespace tavix_core::sql
