// The PostgreSQL catalog load against the catalog of its one columns
// statement.

#include <fmt/format.h>

#include "fixture.hpp"
#include "tavix/catalog/assemble.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/catalog/statements.hpp"
#include "test_support.hpp"

namespace catalog_server {
namespace {

namespace cat = tavix_core::catalog;

class PostgresIntrospect : public FixtureTest {};

// Every field of a column, for comparing catalogs.
auto fields(const ColumnInfo& c) {
  return std::tie(c.name, c.column_type, c.data_type, c.nullable, c.key, c.default_value, c.extra, c.comment, c.charset,
                  c.collation);
}

// The load reads shares of the tables on connections side by side: its
// catalog is the one of the single columns statement, also for names that
// sort by their bytes, two tables whose parts make one key, comments,
// collations, domains and key marks.
TEST_P(PostgresIntrospect, LoadIsTheCatalogOfTheOneColumnsStatement) {
  ASSERT_TRUE(session_);
  setup(R"SQL(
CREATE SCHEMA "Zeta";
CREATE SCHEMA "PUBLIC";
CREATE SCHEMA "a.b";
CREATE TABLE "PUBLIC".customers (z int);
CREATE TABLE "a.b".c (q int, r text);
CREATE TABLE a."b.c" (p int);
CREATE DOMAIN posint AS int NOT NULL CHECK (VALUE > 0);
CREATE TABLE "Zeta"."Élan" (id posint, t text COLLATE "C" DEFAULT 'x', u int UNIQUE, m int, k int, PRIMARY KEY (k, m));
CREATE INDEX ON "Zeta"."Élan" (m);
COMMENT ON COLUMN "Zeta"."Élan".t IS 'tee';
DO $$ BEGIN FOR i IN 1..40 LOOP
  EXECUTE format('CREATE TABLE %I (id int PRIMARY KEY, v text DEFAULT %L)', 'w' || i, i);
END LOOP; END $$;
)SQL");
  auto loaded = sync(cat::load(session_, db_, true));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  const Catalog& got = **loaded;
  auto columns = sync(session_->query_text(db_, cat::postgres_columns_sql()));
  ASSERT_TRUE(columns.ok()) << columns.error().text();
  auto keys = sync(session_->query_text(db_, cat::postgres_foreign_keys_sql()));
  ASSERT_TRUE(keys.ok()) << keys.error().text();
  const Catalog want = cat::build_catalog(Driver::Postgres, db_, std::move(*columns), std::move(*keys));

  EXPECT_GE(want.tables.size(), 50u);
  EXPECT_EQ(got.tables, want.tables);
  EXPECT_EQ(got.table_columns.size(), want.table_columns.size());
  for (const auto& table : want.tables) {
    const auto& a = got.columns(table);
    const auto& b = want.columns(table);
    ASSERT_EQ(a.size(), b.size()) << table;
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(fields(a[i]), fields(b[i])) << table << " " << b[i].name;
  }
  ASSERT_EQ(got.foreign_keys.size(), want.foreign_keys.size());
  for (std::size_t i = 0; i < want.foreign_keys.size(); ++i) {
    const auto& a = got.foreign_keys[i];
    const auto& b = want.foreign_keys[i];
    EXPECT_EQ(std::tie(a.name, a.table, a.columns, a.ref_schema, a.ref_table, a.ref_columns, a.on_update, a.on_delete),
              std::tie(b.name, b.table, b.columns, b.ref_schema, b.ref_table, b.ref_columns, b.on_update, b.on_delete));
  }
  // The two tables of one key keep their columns in the statement's order.
  std::vector<std::string> names;
  for (const auto& col : got.columns("a.b.c")) names.push_back(col.name);
  EXPECT_EQ(names, (std::vector<std::string>{"p", "q", "r"}));
  const auto& elan = got.columns("Zeta.Élan");
  ASSERT_EQ(elan.size(), 5u);
  EXPECT_FALSE(elan[0].nullable);
  EXPECT_EQ(elan[1].comment, "tee");
  EXPECT_EQ(elan[1].collation, "C");
  EXPECT_EQ(elan[2].key, "UNI");
  EXPECT_EQ(elan[3].key, "PRI");
  EXPECT_EQ(elan[4].key, "PRI");
}

// A role allowed two connections still loads the whole catalog: the shares
// that find no connection of their own are read on one given back.
TEST_P(PostgresIntrospect, LoadStaysWithinARolesConnectionLimit) {
  ASSERT_TRUE(session_);
  const std::string user = tavix_test::make_name("tx_limit");
  const std::string secret = "Pw-" + tavix_test::make_name("s");
  setup(::fmt::format("CREATE ROLE {} LOGIN PASSWORD '{}' CONNECTION LIMIT 2", user, secret));
  auto profile = profile_;
  profile.user = user;
  {
    auto session = sync(Session::connect(profile, secret));
    ASSERT_TRUE(session.ok()) << session.error().text();
    auto loaded = sync(cat::load(*session, db_, true));
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    auto columns = sync((*session)->query_text(db_, cat::postgres_columns_sql()));
    ASSERT_TRUE(columns.ok()) << columns.error().text();
    auto keys = sync((*session)->query_text(db_, cat::postgres_foreign_keys_sql()));
    ASSERT_TRUE(keys.ok()) << keys.error().text();
    const Catalog want = cat::build_catalog(Driver::Postgres, db_, std::move(*columns), std::move(*keys));
    EXPECT_FALSE(want.tables.empty());
    EXPECT_EQ((*loaded)->tables, want.tables);
    EXPECT_EQ((*loaded)->foreign_keys.size(), want.foreign_keys.size());
    sync((*session)->disconnect());
  }
  setup(::fmt::format("DROP ROLE {}", user));
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresIntrospect, testing::Values(Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace catalog_server
