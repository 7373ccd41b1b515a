#pragma once
// MySQL names in the backup engine's own statements.

#include <string>
#include <string_view>

namespace tavix_core::backup::db {

/// The name as a MySQL identifier: in backquotes, each backquote doubled.
std::string ident(std::string_view name);
/// "mysql", "sys", "information_schema" or "performance_schema", any case.
bool is_system_schema(std::string_view name);

}  // namespace tavix_core::backup::db
