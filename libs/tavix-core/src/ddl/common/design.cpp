/*
 * Builds the pieces of a table design and keeps index and foreign key columns in step while
 * columns are renamed or removed. Columns are identified by id, but indexes and keys refer to them
 * by name, so two columns briefly sharing a name would mix up their references. rename_column
 * therefore parks the old name in held_names, and release_held moves the references once the new
 * name is not empty and no other column uses it. same_definition is separate from this and
 * compares two columns.
 */
#include "tavix/ddl/design.hpp"

#include <algorithm>

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

std::atomic<std::uint32_t> NEXT_ID{1};

// The counter is atomic, so threads creating parts at the same time draw different ids; the first
// one is 1.
std::uint32_t next_id() { return NEXT_ID.fetch_add(1, std::memory_order_seq_cst); }

ColumnDef ColumnDef::create(std::string name, ColumnType ty) {
  ColumnDef c;
  c.id = next_id();
  c.name = std::move(name);
  c.ty = std::move(ty);
  return c;
}

// A primary key ignores the name passed in and is called PRIMARY.
IndexDef IndexDef::create(std::string name, IndexKind kind, const std::vector<std::string>& columns) {
  IndexDef ix;
  ix.id = next_id();
  ix.name = kind == IndexKind::Primary ? std::string("PRIMARY") : std::move(name);
  ix.kind = kind;
  for (const auto& c : columns) ix.parts.push_back(IndexPart{c, {}, std::nullopt, false});
  return ix;
}

ForeignKeyDef ForeignKeyDef::create(std::string name, std::vector<std::string> columns, std::string ref_table,
                                    std::vector<std::string> ref_columns) {
  ForeignKeyDef fk;
  fk.id = next_id();
  fk.name = std::move(name);
  fk.columns = std::move(columns);
  fk.ref_table = std::move(ref_table);
  fk.ref_columns = std::move(ref_columns);
  fk.on_update = "RESTRICT";
  fk.on_delete = "RESTRICT";
  return fk;
}

namespace {

bool is_plain(const IndexPart& part) { return chars::trim_white_space(part.expression).empty(); }

// A nullable column without a default reads as DEFAULT NULL unless it is
// generated or AUTO_INCREMENT.
DefaultValue effective_default(const ColumnDef& c) {
  if (!c.generated && c.default_value.kind == DefaultValue::Kind::None && c.nullable && !c.auto_increment)
    return DefaultValue::null();
  return c.default_value;
}

// The text counts only for literals and expressions; for other kinds a leftover text must not make
// two defaults differ.
bool same_default(const DefaultValue& a, const DefaultValue& b) {
  if (a.kind != b.kind) return false;
  const bool has_text = a.kind == DefaultValue::Kind::Literal || a.kind == DefaultValue::Kind::Expression;
  return !has_text || a.text == b.text;
}

}  // namespace

// Parts that are expressions are skipped, so the result can be shorter than parts.
std::vector<std::string> IndexDef::column_names() const {
  std::vector<std::string> out;
  for (const auto& p : parts)
    if (is_plain(p)) out.push_back(p.column);
  return out;
}

// Names and ids are not compared, so a column that was only renamed still counts as the same. A
// nullable column with no default equals one with an explicit DEFAULT NULL, and charset and
// collation ignore case.
bool ColumnDef::same_definition(const ColumnDef& o) const {
  return ty.is_unsigned == o.ty.is_unsigned && ty.zerofill == o.ty.zerofill && ty.name == o.ty.name &&
         ty.length == o.ty.length && ty.scale == o.ty.scale && ty.values == o.ty.values && nullable == o.nullable &&
         same_default(effective_default(*this), effective_default(o)) && auto_increment == o.auto_increment &&
         on_update_now == o.on_update_now && chars::iequals(charset, o.charset) &&
         chars::iequals(collation, o.collation) && comment == o.comment && generated == o.generated &&
         invisible == o.invisible;
}

namespace {

using Held = std::vector<std::pair<std::uint32_t, std::string>>;

Held::iterator held_of(Held& held, std::uint32_t id) {
  return std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == id; });
}

// The name the references of a column carry.
std::string reference_name(const TableDesign& d, const ColumnDef& c) {
  for (const auto& [id, name] : d.held_names)
    if (id == c.id) return name;
  return c.name;
}

// Whether another column has that name, or its references carry it.
bool name_taken(const TableDesign& d, const std::string& name, std::uint32_t except) {
  // The reference name matters as well as the current one: a waiting column's references still
  // carry its old name, and moving others onto that name would merge the two sets.
  for (const auto& c : d.columns)
    if (c.id != except && (c.name == name || reference_name(d, c) == name)) return true;
  return false;
}

// Once done, references that carried either name look alike, so release_held checks first that no
// other column uses the target name.
void repoint(TableDesign& d, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  for (auto& ix : d.indexes)
    for (auto& p : ix.parts)
      if (p.column == from) p.column = to;
  for (auto& fk : d.foreign_keys)
    for (auto& c : fk.columns)
      if (c == from) c = to;
}

// Hands waiting references to their column once its name is its own again;
// a release can free another column's name, so this runs until none moves.
void release_held(TableDesign& d) {
  // Say a is renamed to b while another column is still b, so its references wait. Renaming that
  // other column to c first moves its references from b to c, and the next pass can then move
  // those of a to b.
  for (bool moved = true; moved;) {
    moved = false;
    for (auto it = d.held_names.begin(); it != d.held_names.end(); ++it) {
      const auto c = std::find_if(d.columns.begin(), d.columns.end(), [&](const auto& c) { return c.id == it->first; });
      // An entry whose column no longer exists passes this test and is dropped without moving
      // references.
      if (c != d.columns.end() && (c->name.empty() || name_taken(d, c->name, c->id))) continue;
      // Copied because the erase destroys the entry; it also invalidates the iterator, which is
      // why the scan starts over after each release.
      const std::string from = it->second;
      d.held_names.erase(it);
      if (c != d.columns.end()) repoint(d, from, c->name);
      moved = true;
      break;
    }
  }
}

}  // namespace

void TableDesign::remove_column(std::uint32_t id) {
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.id == id; });
  if (it == columns.end()) return;
  // Read before the column and its held entry are erased: its references may still carry an older
  // name than the one it shows.
  const std::string removed = reference_name(*this, *it);
  columns.erase(it);
  if (auto held = held_of(held_names, id); held != held_names.end()) held_names.erase(held);
  for (auto& ix : indexes)
    std::erase_if(ix.parts, [&](const IndexPart& p) { return is_plain(p) && p.column == removed; });
  // An index that lost its last part has nothing left to cover and goes too.
  std::erase_if(indexes, [](const IndexDef& ix) { return ix.parts.empty(); });
  // The removed column may have been the one blocking a name that others wait for.
  release_held(*this);
}

// A rename to a free name takes the same route and is settled before this returns. If an entry for
// the column is already waiting, it is kept, since it holds the name the references really carry.
void TableDesign::rename_column(std::uint32_t id, const std::string& name) {
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.id == id; });
  if (it == columns.end()) return;
  // The references wait under the current name, then follow when it is free.
  if (held_of(held_names, id) == held_names.end() && !it->name.empty()) held_names.emplace_back(id, it->name);
  it->name = name;
  release_held(*this);
}

}  // namespace tavix_core::ddl
