#pragma once
// What the Indexes and Foreign keys sections decide without a window: change
// markers, kind changes, part edits and chips, the "+ Column" list, the
// referenced table's default column, column pairs, the referenced options
// and types, and the handlers of their controls. Handlers end in refresh.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "designer/model/column_rules.hpp"
#include "designer/model/designer.hpp"

namespace tavix::designer {

/// "PRIMARY", "UNIQUE", "INDEX", "FULLTEXT", "SPATIAL".
std::string kind_label(ddl::IndexKind kind);
/// The kind of a label; anything unknown is INDEX.
ddl::IndexKind kind_from_label(const std::string& label);

RowState index_state(const Designer& d, const ddl::IndexDef& index);
RowState fk_state(const Designer& d, const ddl::ForeignKeyDef& key);

/// A row click: the selected object is deselected, another one selected.
void toggle_selection(std::optional<std::uint32_t>& selected, std::uint32_t id);

/// The chip of a part: "(expr)" or the column, "(prefix)", " ↓".
std::string chip_text(const ddl::IndexPart& part);
/// A part whose expression is not blank.
bool is_expression(const ddl::IndexPart& part);

/// The draft's columns no part of the index names, in draft order.
std::vector<std::string> unused_columns(const Designer& d, const ddl::IndexDef& index);
/// "+ Expression": UNIQUE and INDEX on MySQL 8.0.13+.
bool expression_part_offered(const Designer& d, const ddl::IndexDef& index);
/// "Using", ASC/DESC and prefixes: PRIMARY, UNIQUE and INDEX.
bool method_offered(ddl::IndexKind kind);

void change_kind(Designer& d, std::uint32_t id, const std::string& label);
void toggle_index_visible(Designer& d, std::uint32_t id);
void remove_index(Designer& d, std::uint32_t id);
void set_part_column(Designer& d, std::uint32_t id, std::size_t pos, const std::string& column);
void set_part_descending(Designer& d, std::uint32_t id, std::size_t pos, bool descending);
/// Swaps the part with its neighbour (delta -1 or +1); nothing without one.
void move_part(Designer& d, std::uint32_t id, std::size_t pos, int delta);
void remove_part(Designer& d, std::uint32_t id, std::size_t pos);
void add_part_column(Designer& d, std::uint32_t id, const std::string& column);
void add_part_expression(Designer& d, std::uint32_t id);
void set_method(Designer& d, std::uint32_t id, const std::string& method);

/// A rule as its menu shows it: "RESTRICT" for an empty one.
std::string rule_label(const std::string& rule);
/// The referenced table's first primary-key column, else its first column;
/// empty without a catalog or columns.
std::string default_ref_column(const tavix_core::Catalog* catalog, const std::string& table);
/// The table menu's choice: the table, its default column first, the
/// schema emptied.
void choose_ref_table(Designer& d, std::uint32_t id, const std::string& table);
void set_pair_local(Designer& d, std::uint32_t id, std::size_t pos, const std::string& column);
void set_pair_ref(Designer& d, std::uint32_t id, std::size_t pos, const std::string& column);
void remove_pair(Designer& d, std::uint32_t id, std::size_t pos);
void add_pair(Designer& d, std::uint32_t id);
/// `on_update` when `update`, else `on_delete`.
void set_rule(Designer& d, std::uint32_t id, bool update, const std::string& rule);
void remove_fk(Designer& d, std::uint32_t id);

/// Whether the key points at the design's own table: the name ignoring
/// ASCII case, and no other schema or database.
bool self_reference(const Designer& d, const ddl::ForeignKeyDef& key);
/// On MySQL, the other database a key's referenced table lives in, whose
/// catalog must be loaded first; none when it is the design's own.
std::optional<std::string> other_database(const Designer& d, const ddl::ForeignKeyDef& key);

/// The referenced side's column names and types.
struct RefColumns {
  std::vector<std::string> names;
  /// Type text by column name.
  std::map<std::string, std::string> types;
};
/// From the draft for a self-reference; else from the catalog under the
/// exact key of (ref_schema, ref_table): the design's catalog, or on MySQL
/// `other` (the catalog of `other_database`, none until it loaded).
RefColumns ref_columns(const Designer& d, const ddl::ForeignKeyDef& key, const tavix_core::Catalog* other);
/// The draft column's type (ASCII case ignored) in lower case; empty when none.
std::string local_type(const Designer& d, const std::string& column);

}  // namespace tavix::designer
