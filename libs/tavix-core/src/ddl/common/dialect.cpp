/*
 * Supplies the parts that SQL dialects share: lookups over a dialect's type table, labelling of
 * generated statements by kind, default answers for simple capabilities, and a starter table
 * design. The lookups work on whatever types() returns, so a dialect only has to provide its
 * table.
 */
#include "tavix/ddl/dialect.hpp"

#include <algorithm>
#include <array>

#include "tavix/ddl/common.hpp"

namespace tavix_core::ddl {

const TypeSpec* Dialect::type_spec(std::string_view name) const { return common::find_type(types(), name); }

// Families come out in the order they first appear in the type table, each once.
std::vector<Family> Dialect::families() const {
  std::vector<Family> out;
  for (const auto& t : types())
    if (std::find(out.begin(), out.end(), t.family) == out.end()) out.push_back(t.family);
  return out;
}

namespace common {

// Labels statements by position: those before drops_end drop foreign keys, those from adds_begin
// up to but not including adds_end add them, and the rest are changes. With five statements and
// bounds 1, 3 and 5, the first is a drop, the next two are changes and the last two are adds.
std::vector<AlterStatement> with_kinds(std::vector<std::string> statements, std::size_t drops_end,
                                       std::size_t adds_begin, std::size_t adds_end) {
  std::vector<AlterStatement> out;
  out.reserve(statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const StatementKind kind = i < drops_end                     ? StatementKind::DropForeignKey
                               : i >= adds_begin && i < adds_end ? StatementKind::AddForeignKey
                                                                 : StatementKind::Change;
    out.push_back({kind, std::move(statements[i])});
  }
  return out;
}

namespace {

constexpr std::array<IndexKind, 3> kBasicKinds{IndexKind::Primary, IndexKind::Unique, IndexKind::Index};
constexpr std::array<std::string_view, 1> kNoRowFormats{""};

}  // namespace

// Only the argument is converted to upper case, so names in the table must be upper case to be
// found. The result points into types and lives no longer than that table.
const TypeSpec* find_type(std::span<const TypeSpec> types, std::string_view name) {
  const std::string up = to_upper(name);
  for (const auto& t : types)
    if (t.name == up) return &t;
  return nullptr;
}

std::span<const IndexKind> basic_index_kinds() { return kBasicKinds; }

std::span<const std::string_view> no_row_formats() { return kNoRowFormats; }

bool always_available(const TypeSpec&, const ServerInfo&) { return true; }

TableDesign identity_starter(std::string schema, ColumnType name_type, ColumnType stamp_type) {
  TableDesign d;
  d.schema = std::move(schema);
  d.name = "new_table";
  ColumnDef id = ColumnDef::create("id", ColumnType::named("BIGINT"));
  id.nullable = false;
  id.auto_increment = true;
  d.columns.push_back(std::move(id));
  d.columns.push_back(ColumnDef::create("name", std::move(name_type)));
  ColumnDef stamp = ColumnDef::create("created_at", std::move(stamp_type));
  stamp.nullable = false;
  stamp.default_value = DefaultValue::current_timestamp();
  d.columns.push_back(std::move(stamp));
  // The index refers to the column by name, so "id" must match the column created above.
  d.indexes.push_back(IndexDef::create("PRIMARY", IndexKind::Primary, {"id"}));
  return d;
}

}  // namespace common
std::vector<std::string> statement_texts(std::vector<AlterStatement> statements) {
  std::vector<std::string> out;
  out.reserve(statements.size());
  for (auto& s : statements) out.push_back(std::move(s.sql));
  return out;
}

}  // namespace tavix_core::ddl
