/*
 * Quotes identifiers for MySQL and recognises the server's own four schemas by their lowered
 * names, so "MySQL" counts as well.
 */
#include "tavix/backup/db.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::backup::db {

std::string ident(std::string_view name) { return sql::quote_ident_for(Driver::Mysql, name); }

bool is_system_schema(std::string_view name) {
  std::string lower = chars::lowered(name);
  return lower == "mysql" || lower == "sys" || lower == "information_schema" || lower == "performance_schema";
}

}  // namespace tavix_core::backup::db
