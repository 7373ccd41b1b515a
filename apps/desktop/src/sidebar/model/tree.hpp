#pragma once
// The sidebar's object tree as plain rows: a level per schema where the
// engine has schemas, then the groups (Tables, Views, Functions, Procedures,
// Triggers, Events) with their counts, then the objects, filtered by a
// case-insensitive substring. Rows hold indices into the SchemaObjects, never
// copies of them.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/config/driver.hpp"

namespace tavix::sidebar {

enum class TreeGroup : std::uint8_t { Tables, Views, Functions, Procedures, Triggers, Events };

/// "Tables", "Views", ...
std::string_view group_title(TreeGroup group);

struct TreeRow {
  enum class Kind : std::uint8_t { Schema, Group, Object, Loading, Empty };
  Kind kind = Kind::Object;
  std::uint8_t depth = 0;
  TreeGroup group = TreeGroup::Tables;
  /// Objects: index into the group's list of the SchemaObjects (tables and
  /// views both into `tables`); schema rows: index into `schemas`.
  std::size_t index = 0;
  /// Schema and group rows: the objects under them that the filter lets through.
  std::size_t count = 0;
  bool collapsed = false;
};

/// Lower case for matching: ASCII and the Latin, Greek and Cyrillic letters
/// of UTF-8 text.
std::string fold_case(std::string_view text);

class ObjectTree {
 public:
  /// Takes the objects to show (kept by reference; null: none loaded).
  void set_objects(const tavix_core::SchemaObjects* objects, tavix_core::Driver driver);
  /// Rebuilds the rows. `collapsed` holds group keys; a filter shows every
  /// match whatever is collapsed.
  void build(std::string_view filter, const std::set<std::string>& collapsed, bool loading);

  const std::vector<TreeRow>& rows() const { return rows_; }
  const tavix_core::SchemaObjects* objects() const { return objects_; }
  tavix_core::Driver driver() const { return driver_; }

  /// The key a schema or group row is collapsed by: database, schema and
  /// group ("shop/public/Tables", "shop//Tables" without schemas).
  std::string key_of(const TreeRow& row) const;
  /// The text of a row: an object's name within its schema, a group's or
  /// schema's name.
  std::string label(const TreeRow& row) const;
  /// The schema an object row belongs to (empty without schemas).
  std::string schema_of(const TreeRow& row) const;

 private:
  struct Entry {
    TreeGroup group;
    std::size_t index;
    std::size_t schema;
    std::string folded;
  };
  const tavix_core::SchemaObjects* objects_ = nullptr;
  tavix_core::Driver driver_ = tavix_core::Driver::Mysql;
  bool by_schema_ = false;
  /// Every object once, in display order (schema, group, listing order).
  std::vector<Entry> entries_;
  std::vector<TreeRow> rows_;
};

}  // namespace tavix::sidebar
