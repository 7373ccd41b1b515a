#pragma once
// Small designs and designers for the designer's tests.

#include <memory>
#include <string>

#include "designer/model/designer.hpp"
#include "fake_console.hpp"
#include "tavix/ddl/design.hpp"

namespace designer_test {

using namespace tavix::designer;
using tavix_core::ddl::ColumnDef;
using tavix_core::ddl::ColumnType;
using tavix_core::ddl::ForeignKeyDef;
using tavix_core::ddl::IndexDef;
using tavix_core::ddl::IndexKind;
using tavix_core::ddl::TableDesign;

inline const char* kMariaDb = "10.11.6-MariaDB";

/// A loaded column: its name on the server is its name.
inline ColumnDef col(const std::string& name, ColumnType ty = ColumnType::named("INT")) {
  auto c = ColumnDef::create(name, std::move(ty));
  c.original_name = name;
  return c;
}

/// users(id INT NOT NULL PK, email VARCHAR(100), name VARCHAR(50)) with an
/// index on email and a key from name, as loaded.
inline TableDesign users() {
  TableDesign d;
  d.schema = "shop";
  d.name = "users";
  d.original_name = "users";
  d.options.engine = "InnoDB";
  d.columns = {col("id"), col("email", ColumnType::named("VARCHAR", 100)),
               col("name", ColumnType::named("VARCHAR", 50))};
  d.columns[0].nullable = false;
  auto pk = IndexDef::create("PRIMARY", IndexKind::Primary, {"id"});
  pk.original_name = "PRIMARY";
  auto ix = IndexDef::create("ix_email", IndexKind::Index, {"email"});
  ix.original_name = "ix_email";
  d.indexes = {pk, ix};
  auto fk = ForeignKeyDef::create("fk_name", {"name"}, "people", {"name"});
  fk.original_name = "fk_name";
  d.foreign_keys = {fk};
  return d;
}

using tavix_test::fake_console;

/// The load's outcome for a design (none: a new table).
inline tavix_core::Result<tavix_core::ddl::Loaded> loaded(std::optional<TableDesign> design) {
  tavix_core::ddl::Loaded l;
  l.design = std::move(design);
  l.meta.server = tavix_core::ddl::ServerInfo::parse(kMariaDb);
  l.meta.default_engine = "InnoDB";
  l.console = fake_console();
  return l;
}

/// A MariaDB designer that loaded the design.
inline Designer designer_with(std::optional<TableDesign> design, tavix_core::config::ConnectionConfig profile = {}) {
  Designer d(std::move(profile), kMariaDb, "shop", design ? design->name : "");
  d.on_loaded(loaded(std::move(design)));
  return d;
}

}  // namespace designer_test
