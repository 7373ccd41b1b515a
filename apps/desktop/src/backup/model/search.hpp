#pragma once
// The scope list's search: both sides lower-cased with full Unicode case
// mapping, then a plain substring test. The list and "Select all" share it.

#include <string>
#include <string_view>
#include <vector>

#include "tavix/backup/db.hpp"

namespace tavix::backup {

/// `text` with full Unicode lower-casing (invalid UTF-8 reads as U+FFFD).
std::string unicode_lower(std::string_view text);

/// True when `search` is empty or lower-cased it is a substring of `name` lower-cased.
bool name_matches(std::string_view name, std::string_view search);

/// The non-system databases the search shows, in list order.
std::vector<const tavix_core::backup::db::SchemaSize*> visible_databases(
    const std::vector<tavix_core::backup::db::SchemaSize>& all, std::string_view search);

/// The tables the search shows, in list order.
std::vector<const tavix_core::backup::db::TableSize*> visible_tables(
    const std::vector<tavix_core::backup::db::TableSize>& all, std::string_view search);

}  // namespace tavix::backup
