/*
 * Holds the rules and control handlers for indexes and foreign keys. Handlers find the object in
 * the draft by id, change it and end in refresh; an unknown id changes nothing but still
 * refreshes. State functions compare a draft object with the loaded table through its original
 * name. A foreign key keeps its local and referenced columns in two lists paired by position,
 * which the pair handlers and choose_ref_table have to keep in step. For the referenced side,
 * self_reference and other_database decide whether columns come from the draft, the design's own
 * catalog or another database's.
 */
#include "designer/model/key_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/catalog/catalog.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::designer {

using ddl::ForeignKeyDef;
using ddl::IndexDef;
using ddl::IndexKind;
using ddl::IndexPart;
using tavix_core::chars::iequals;
using tavix_core::chars::trim_space;

namespace {

// The pointer goes into the vector and must not be kept across an insertion or removal in it.
template <class T>
T* by_id(std::vector<T>& list, std::uint32_t id) {
  for (auto& x : list)
    if (x.id == id) return &x;
  return nullptr;
}

// Matches on the name the object was loaded with, not its current one, so a renamed object still
// finds its base and shows as changed rather than new.
template <class T>
const T* loaded_match(const std::vector<T>& loaded, const std::optional<std::string>& original_name) {
  if (!original_name) return nullptr;
  for (const auto& x : loaded)
    if (x.name == *original_name) return &x;
  return nullptr;
}

// The callback runs only if the index exists, and refresh comes after it so that it sees the
// finished edit.
template <class F>
void with_index(Designer& d, std::uint32_t id, F f) {
  if (auto* i = by_id(d.draft.indexes, id)) f(*i);
  d.refresh();
}

template <class F>
void with_fk(Designer& d, std::uint32_t id, F f) {
  if (auto* k = by_id(d.draft.foreign_keys, id)) f(*k);
  d.refresh();
}

// Part inputs are keyed by position. After a move or removal the same position means another part,
// so text held for it must not be carried over.
void drop_part_inputs(Designer& d, std::uint32_t id) {
  d.drop_inputs(KeyKind::PartPrefix, id);
  d.drop_inputs(KeyKind::PartExpression, id);
}

// Grows the list with empty strings up to `pos`: setting position 2 in a list of one entry gives
// three entries, with an empty one in the middle.
void set_entry(std::vector<std::string>& list, std::size_t pos, const std::string& value) {
  if (list.size() <= pos) list.resize(pos + 1);
  list[pos] = value;
}

}  // namespace

std::string kind_label(IndexKind kind) {
  switch (kind) {
    case IndexKind::Primary:
      return "PRIMARY";
    case IndexKind::Unique:
      return "UNIQUE";
    case IndexKind::Index:
      return "INDEX";
    case IndexKind::Fulltext:
      return "FULLTEXT";
    case IndexKind::Spatial:
      return "SPATIAL";
  }
  return "INDEX";
}

IndexKind kind_from_label(const std::string& label) {
  // Searches through kind_label itself, so the label texts live in one place. A new kind has to be
  // added to this list too, or its label falls back to INDEX.
  for (auto k : {IndexKind::Primary, IndexKind::Unique, IndexKind::Index, IndexKind::Fulltext, IndexKind::Spatial})
    if (kind_label(k) == label) return k;
  return IndexKind::Index;
}

// A table not yet created has no original, so its indexes are all new. Undoing an edit by hand
// brings the row back to unchanged, since values are compared rather than edits tracked. A field
// added to IndexDef must join this comparison to be noticed.
RowState index_state(const Designer& d, const IndexDef& index) {
  const IndexDef* base = d.original ? loaded_match(d.original->indexes, index.original_name) : nullptr;
  if (!base) return RowState::New;
  const bool same = index.name == base->name && index.kind == base->kind && index.parts == base->parts &&
                    index.visible == base->visible && index.comment == base->comment && index.method == base->method;
  return same ? RowState::Unchanged : RowState::Changed;
}

RowState fk_state(const Designer& d, const ForeignKeyDef& key) {
  const ForeignKeyDef* base = d.original ? loaded_match(d.original->foreign_keys, key.original_name) : nullptr;
  if (!base) return RowState::New;
  const bool same = key.name == base->name && key.columns == base->columns && key.ref_schema == base->ref_schema &&
                    key.ref_table == base->ref_table && key.ref_columns == base->ref_columns &&
                    key.on_update == base->on_update && key.on_delete == base->on_delete;
  return same ? RowState::Unchanged : RowState::Changed;
}

void toggle_selection(std::optional<std::uint32_t>& selected, std::uint32_t id) {
  // An empty optional never equals an id, so with nothing selected the click selects.
  if (selected == id)
    selected.reset();
  else
    selected = id;
}

bool is_expression(const IndexPart& part) { return !trim_space(part.expression).empty(); }

// A part on column `name` with prefix 10, descending, reads "name(10) ↓". An expression takes the
// place of the column even if both are set.
std::string chip_text(const IndexPart& part) {
  std::string out = is_expression(part) ? fmt::format("({})", part.expression) : part.column;
  if (part.prefix) out += fmt::format("({})", *part.prefix);
  if (part.descending) out += " \xE2\x86\x93";
  return out;
}

std::vector<std::string> unused_columns(const Designer& d, const IndexDef& index) {
  std::vector<std::string> out;
  for (const auto& c : d.draft.columns) {
    // Names are compared exactly, case included. A part added by add_part_expression has an empty
    // column, so columns inside its expression still count as unused.
    const bool used =
        std::any_of(index.parts.begin(), index.parts.end(), [&](const IndexPart& p) { return p.column == c.name; });
    if (!used) out.push_back(c.name);
  }
  return out;
}

bool expression_part_offered(const Designer& d, const IndexDef& index) {
  return gates_for(d.meta.server).expression_index_part &&
         (index.kind == IndexKind::Unique || index.kind == IndexKind::Index);
}

bool method_offered(IndexKind kind) {
  return kind == IndexKind::Primary || kind == IndexKind::Unique || kind == IndexKind::Index;
}

void change_kind(Designer& d, std::uint32_t id, const std::string& label) {
  const IndexKind kind = kind_from_label(label);
  if (auto* index = by_id(d.draft.indexes, id)) {
    index->kind = kind;
    // The primary key has a fixed name and is always visible. Visibility must be restored here
    // because toggle_index_visible refuses to change it afterwards.
    if (kind == IndexKind::Primary) {
      index->name = "PRIMARY";
      index->visible = true;
    } else if (index->name == "PRIMARY") {
      // Leaving PRIMARY needs a new name, built from the first part: a key on `id` becomes
      // "ix_id", and one without parts "ix_". Names other than "PRIMARY" are kept.
      index->name = fmt::format("ix_{}", index->parts.empty() ? std::string() : index->parts.front().column);
    }
    // These two kinds offer no method, order or prefix (see method_offered), so values left from
    // the former kind are cleared and do not linger out of the user's reach.
    if (kind == IndexKind::Fulltext || kind == IndexKind::Spatial) {
      index->method.clear();
      for (auto& p : index->parts) {
        p.prefix.reset();
        p.descending = false;
      }
    }
  }
  // The name and prefixes may just have changed under their inputs, so text held for them is
  // dropped before the refresh.
  d.drop_inputs(KeyKind::IndexName, id);
  d.drop_inputs(KeyKind::PartPrefix, id);
  d.refresh();
}

void toggle_index_visible(Designer& d, std::uint32_t id) {
  with_index(d, id, [](IndexDef& i) {
    if (i.kind != IndexKind::Primary) i.visible = !i.visible;
  });
}

// Erases from the list directly, since with_index hands out only a single element. Without a
// match, remove_if returns the end and nothing is erased.
void remove_index(Designer& d, std::uint32_t id) {
  auto& list = d.draft.indexes;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const IndexDef& i) { return i.id == id; }), list.end());
  d.refresh();
}

void set_part_column(Designer& d, std::uint32_t id, std::size_t pos, const std::string& column) {
  with_index(d, id, [&](IndexDef& i) {
    if (pos < i.parts.size()) i.parts[pos].column = column;
  });
}

void set_part_descending(Designer& d, std::uint32_t id, std::size_t pos, bool descending) {
  with_index(d, id, [&](IndexDef& i) {
    if (pos < i.parts.size()) i.parts[pos].descending = descending;
  });
}

void move_part(Designer& d, std::uint32_t id, std::size_t pos, int delta) {
  drop_part_inputs(d, id);
  with_index(d, id, [&](IndexDef& i) {
    if (pos >= i.parts.size()) return;
    if (delta < 0 && pos == 0) return;
    if (delta > 0 && pos + 1 >= i.parts.size()) return;
    // Only the sign of `delta` counts. The checks above stop the first part from moving up and the
    // last from moving down, so the neighbour's position is inside the list.
    std::swap(i.parts[pos], i.parts[delta < 0 ? pos - 1 : pos + 1]);
  });
}

void remove_part(Designer& d, std::uint32_t id, std::size_t pos) {
  drop_part_inputs(d, id);
  with_index(d, id, [&](IndexDef& i) {
    if (pos < i.parts.size()) i.parts.erase(i.parts.begin() + static_cast<std::ptrdiff_t>(pos));
  });
}

void add_part_column(Designer& d, std::uint32_t id, const std::string& column) {
  with_index(d, id, [&](IndexDef& i) { i.parts.push_back(IndexPart{column, {}, std::nullopt, false}); });
}

void add_part_expression(Designer& d, std::uint32_t id) {
  // The sample text is not blank, so is_expression holds at once and the chip shows
  // "(lower(`col`))" until the user edits it.
  with_index(d, id, [&](IndexDef& i) { i.parts.push_back(IndexPart{{}, "lower(`col`)", std::nullopt, false}); });
}

void set_method(Designer& d, std::uint32_t id, const std::string& method) {
  with_index(d, id, [&](IndexDef& i) { i.method = method; });
}

// For display only: set_rule stores the rule as given, and an empty one stays empty in the draft.
std::string rule_label(const std::string& rule) { return rule.empty() ? std::string("RESTRICT") : rule; }

// With a primary key of several columns, the first one in catalog order is taken.
std::string default_ref_column(const tavix_core::Catalog* catalog, const std::string& table) {
  if (!catalog) return {};
  const auto& columns = catalog->columns(table);
  for (const auto& c : columns)
    if (c.key == "PRI") return c.name;
  return columns.empty() ? std::string() : columns.front().name;
}

void choose_ref_table(Designer& d, std::uint32_t id, const std::string& table) {
  const std::string first = default_ref_column(d.catalog.get(), table);
  with_fk(d, id, [&](ForeignKeyDef& k) {
    k.ref_table = table;
    k.ref_schema.clear();
    // Old referenced columns belong to the former table, so they are all replaced, one entry per
    // local column. With two local columns and a default of "id", the list becomes "id" and an
    // empty entry for the user to fill.
    k.ref_columns.assign(k.columns.size(), std::string());
    if (!k.ref_columns.empty()) k.ref_columns[0] = first;
  });
}

void set_pair_local(Designer& d, std::uint32_t id, std::size_t pos, const std::string& column) {
  with_fk(d, id, [&](ForeignKeyDef& k) { set_entry(k.columns, pos, column); });
}

void set_pair_ref(Designer& d, std::uint32_t id, std::size_t pos, const std::string& column) {
  with_fk(d, id, [&](ForeignKeyDef& k) { set_entry(k.ref_columns, pos, column); });
}

void remove_pair(Designer& d, std::uint32_t id, std::size_t pos) {
  with_fk(d, id, [&](ForeignKeyDef& k) {
    // Each list is checked on its own because set_entry can lengthen one without the other.
    // Erasing the same position in both keeps the later pairs aligned.
    if (pos < k.columns.size()) k.columns.erase(k.columns.begin() + static_cast<std::ptrdiff_t>(pos));
    if (pos < k.ref_columns.size()) k.ref_columns.erase(k.ref_columns.begin() + static_cast<std::ptrdiff_t>(pos));
  });
}

void add_pair(Designer& d, std::uint32_t id) {
  with_fk(d, id, [](ForeignKeyDef& k) {
    k.columns.emplace_back();
    k.ref_columns.emplace_back();
  });
}

void set_rule(Designer& d, std::uint32_t id, bool update, const std::string& rule) {
  // The parentheses select the field itself, so the assignment writes to on_update or on_delete.
  with_fk(d, id, [&](ForeignKeyDef& k) { (update ? k.on_update : k.on_delete) = rule; });
}

void remove_fk(Designer& d, std::uint32_t id) {
  auto& list = d.draft.foreign_keys;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const ForeignKeyDef& k) { return k.id == id; }), list.end());
  d.refresh();
}

// An empty schema means the design's own. Otherwise either the draft's schema or the connected
// database is accepted.
bool self_reference(const Designer& d, const ForeignKeyDef& key) {
  if (!iequals(key.ref_table, d.draft.name)) return false;
  return key.ref_schema.empty() || iequals(key.ref_schema, d.draft.schema) || iequals(key.ref_schema, d.database);
}

std::optional<std::string> other_database(const Designer& d, const ForeignKeyDef& key) {
  // Other drivers get none here, so ref_columns looks their other schemas up in the design's own
  // catalog.
  if (d.profile.driver != tavix_core::Driver::Mysql || key.ref_schema.empty()) return std::nullopt;
  if (iequals(key.ref_schema, d.database) || iequals(key.ref_schema, d.draft.schema)) return std::nullopt;
  return key.ref_schema;
}

RefColumns ref_columns(const Designer& d, const ForeignKeyDef& key, const tavix_core::Catalog* other) {
  RefColumns out;
  // Read from the draft so that columns added or renamed but not yet applied can be referenced.
  // Types are lowered the same way as in local_type, so the two texts can be compared.
  if (self_reference(d, key)) {
    for (const auto& c : d.draft.columns) {
      out.names.push_back(c.name);
      out.types[c.name] = tavix_core::chars::lowered(d.dialect->type_sql(c.ty));
    }
    return out;
  }
  // While the other database's catalog is absent the result stays empty. It does not fall back to
  // the design's own catalog, where a table of the same name would be a different one.
  const tavix_core::Catalog* catalog = other_database(d, key) ? other : d.catalog.get();
  if (!catalog) return out;
  // Exact keys: another schema's table of the same name is not this one.
  const std::string table = tavix_core::sql::object_key(d.profile.driver, key.ref_schema, key.ref_table);
  for (const auto& c : catalog->columns(table)) {
    out.names.push_back(c.name);
    out.types[c.name] = c.full_type();
  }
  return out;
}

std::string local_type(const Designer& d, const std::string& column) {
  for (const auto& c : d.draft.columns)
    if (iequals(c.name, column)) return tavix_core::chars::lowered(d.dialect->type_sql(c.ty));
  return {};
}

}  // namespace tavix::designer
