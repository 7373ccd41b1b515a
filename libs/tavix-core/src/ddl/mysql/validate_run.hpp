#pragma once
// The state of one MySQL validation pass, shared by its column, default and
// key rules.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/mysql.hpp"

namespace tavix_core::ddl::mysql::detail {

struct Run {
  const TableDesign& design;
  const ServerMeta& meta;
  const Catalog* catalog;
  const ServerInfo& server;
  std::vector<Issue> issues;
  /// The table's effective character set; possibly empty.
  std::string table_charset;

  void add(IssueTarget target, IssueField field, std::string message, Severity severity = Severity::Error) {
    issues.push_back(Issue{std::move(message), target, severity, field});
  }
  bool mysql_at(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) const {
    return server.flavor == Flavor::MySql && server.at_least(a, b, c);
  }
  bool mariadb_at(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) const {
    return server.flavor == Flavor::MariaDb && server.at_least(a, b, c);
  }
  /// The listed collation of that name, or null.
  const Collation* collation(std::string_view name) const;
  /// Bytes per character of a character set; 0 reported counts as 1.
  std::uint32_t bytes_per_char(std::string_view charset) const;
};

/// "Table name is required" and the other two name rules.
void check_name(Run& run, std::string_view name, std::string_view label, IssueTarget target);

/// Unicode scalar values in a UTF-8 text.
std::size_t char_count(std::string_view s);

/// The design column of that name (ASCII case ignored), or null.
const ColumnDef* find_column(const TableDesign& design, std::string_view name);

/// Rules C41 to C60 of one column.
void check_defaults(Run& run, const ColumnDef& column, const TypeSpec& spec);

/// The index and foreign-key rules.
void check_keys(Run& run);

}  // namespace tavix_core::ddl::mysql::detail
