#pragma once
// The one-line questions asked before risky statements and grid commits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/config/driver.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::sql {

/// The question to ask before running the statement (MySQL rules), or none.
std::optional<std::string> confirmation(std::string_view statement, bool safe_mode, bool production);

/// The question to ask before running the statement, or none;
/// `Driver::Mysql` gives exactly `confirmation`.
std::optional<std::string> confirmation_for(std::string_view statement, bool safe_mode, bool production,
                                            Driver dialect);

/// The same with strings read as a session with `quoting` reads them.
std::optional<std::string> confirmation_for(std::string_view statement, bool safe_mode, bool production, Driver dialect,
                                            const ValueQuoting& quoting);

/// The question to ask before committing staged grid edits, or none.
std::optional<std::string> edits_confirmation(std::uint64_t updated, std::uint64_t inserted, std::uint64_t deleted,
                                              bool safe_mode, bool production);

}  // namespace tavix_core::sql
