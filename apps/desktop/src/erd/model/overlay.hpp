#pragma once
// Designer status of the diagram's tables, columns and relationships.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tavix::erd {

/// The designer status of one table, column or relationship.
enum class St : std::uint8_t { None = 0, New = 1, Changed = 2, Dropped = 3 };

/// Statuses recorded by a rebuild with staged designs; empty without drafts.
struct Overlay {
  std::map<std::string, St> tables;
  /// (table name, column name) to status.
  std::map<std::pair<std::string, std::string>, St> columns;
  /// (child table name, constraint name) to status.
  std::map<std::pair<std::string, std::string>, St> edges;

  /// The table's status; none when not recorded.
  St table(const std::string& name) const {
    auto it = tables.find(name);
    return it == tables.end() ? St::None : it->second;
  }
  /// The column's status; none when the pair is not recorded.
  St col(const std::string& table, const std::string& column) const {
    if (columns.empty()) return St::None;
    auto it = columns.find({table, column});
    return it == columns.end() ? St::None : it->second;
  }
  /// The relationship's status; none when the pair is not recorded.
  St edge(const std::string& table, const std::string& name) const {
    auto it = edges.find({table, name});
    return it == edges.end() ? St::None : it->second;
  }
};

}  // namespace tavix::erd
