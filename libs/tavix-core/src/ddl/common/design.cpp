#include "tavix/ddl/design.hpp"

#include <algorithm>

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

std::atomic<std::uint32_t> NEXT_ID{1};

std::uint32_t next_id() { return NEXT_ID.fetch_add(1, std::memory_order_seq_cst); }

ColumnDef ColumnDef::create(std::string name, ColumnType ty) {
  ColumnDef c;
  c.id = next_id();
  c.name = std::move(name);
  c.ty = std::move(ty);
  return c;
}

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

bool same_default(const DefaultValue& a, const DefaultValue& b) {
  if (a.kind != b.kind) return false;
  const bool has_text = a.kind == DefaultValue::Kind::Literal || a.kind == DefaultValue::Kind::Expression;
  return !has_text || a.text == b.text;
}

}  // namespace

std::vector<std::string> IndexDef::column_names() const {
  std::vector<std::string> out;
  for (const auto& p : parts)
    if (is_plain(p)) out.push_back(p.column);
  return out;
}

bool ColumnDef::same_definition(const ColumnDef& o) const {
  return ty.is_unsigned == o.ty.is_unsigned && ty.zerofill == o.ty.zerofill && ty.name == o.ty.name &&
         ty.length == o.ty.length && ty.scale == o.ty.scale && ty.values == o.ty.values && nullable == o.nullable &&
         same_default(effective_default(*this), effective_default(o)) && auto_increment == o.auto_increment &&
         on_update_now == o.on_update_now && chars::iequals(charset, o.charset) &&
         chars::iequals(collation, o.collation) && comment == o.comment && generated == o.generated &&
         invisible == o.invisible;
}

void TableDesign::remove_column(std::uint32_t id) {
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.id == id; });
  if (it == columns.end()) return;
  const std::string removed = it->name;
  columns.erase(it);
  for (auto& ix : indexes)
    std::erase_if(ix.parts, [&](const IndexPart& p) { return is_plain(p) && p.column == removed; });
  std::erase_if(indexes, [](const IndexDef& ix) { return ix.parts.empty(); });
}

void TableDesign::rename_column(std::uint32_t id, const std::string& name) {
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.id == id; });
  if (it == columns.end()) return;
  const std::string old = it->name;
  it->name = name;
  if (old.empty() || old == name) return;
  for (auto& ix : indexes)
    for (auto& p : ix.parts)
      if (p.column == old) p.column = name;
  for (auto& fk : foreign_keys)
    for (auto& c : fk.columns)
      if (c == old) c = name;
}

}  // namespace tavix_core::ddl
