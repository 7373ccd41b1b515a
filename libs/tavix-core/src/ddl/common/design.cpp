#include "tavix/ddl/design.hpp"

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

}  // namespace tavix_core::ddl
