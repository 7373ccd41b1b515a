// PostgreSQL table definitions recreate their tables: each definition run in
// a fresh database gives the catalog rows of the original.

#include "session_test_support.hpp"
#include "tavix/catalog/load.hpp"
#include "test_support.hpp"

namespace catalog_server {
namespace {

using namespace session_test;
using namespace tavix_core::catalog;

// The types the tables use; the definitions of tables do not carry them.
const std::string kTypes = R"SQL(
CREATE TYPE "MixedMood" AS ENUM ('low', 'High');
CREATE DOMAIN "bıgınt" AS bigint CHECK (VALUE >= 0);
)SQL";

const std::string kTables = R"SQL(
CREATE TABLE owners (id int PRIMARY KEY);
CREATE TABLE moods (id int PRIMARY KEY, m "MixedMood" NOT NULL DEFAULT 'High', big "bıgınt", flag "char",
  code text CHECK (code <> ''), tags "MixedMood"[], owner int REFERENCES owners (id),
  CONSTRAINT moods_id_positive CHECK (id > 0));
ALTER TABLE moods ADD CONSTRAINT moods_later CHECK (big < 100) NOT VALID;
CREATE INDEX moods_lower ON moods (lower(code)) INCLUDE (flag, big) WHERE id > 10;
CREATE TABLE payments (id int NOT NULL, payment_date date NOT NULL, amount numeric(8,2) CHECK (amount >= 0),
  mood "MixedMood", owner int REFERENCES owners (id), PRIMARY KEY (id, payment_date))
  PARTITION BY RANGE (payment_date);
CREATE INDEX payments_mood ON payments (mood);
CREATE TABLE payments_2024a PARTITION OF payments FOR VALUES FROM ('2024-01-01') TO ('2024-07-01');
CREATE TABLE payments_2024b PARTITION OF payments (CONSTRAINT b_small CHECK (amount < 1000))
  FOR VALUES FROM ('2024-07-01') TO ('2025-01-01');
CREATE INDEX payments_2024b_amount ON payments_2024b (amount) WHERE amount > 10;
CREATE TABLE payments_rest PARTITION OF payments DEFAULT PARTITION BY LIST (id);
CREATE TABLE payments_rest_low PARTITION OF payments_rest FOR VALUES IN (1, 2);
)SQL";

// What each catalog row compares; {} is the table's regclass literal.
const char* const kCatalogRows[] = {
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
    "a.attidentity, a.attgenerated, co.collname FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid "
    "AND d.adnum = a.attnum LEFT JOIN pg_collation co ON co.oid = a.attcollation WHERE a.attrelid = {} AND a.attnum > "
    "0 AND NOT a.attisdropped ORDER BY a.attnum",
    "SELECT conname, contype, pg_get_constraintdef(oid), convalidated, conislocal, coninhcount FROM pg_constraint "
    "WHERE conrelid = {} ORDER BY conname",
    "SELECT pg_get_indexdef(indexrelid), indisvalid FROM pg_index WHERE indrelid = {} ORDER BY 1",
    "SELECT c.relkind, c.relispartition, pg_get_partkeydef(c.oid), pg_get_expr(c.relpartbound, c.oid), "
    "(SELECT h.inhparent::regclass::text FROM pg_inherits h WHERE h.inhrelid = c.oid) FROM pg_class c WHERE c.oid "
    "= {}",
};

class DefinitionTest : public EngineTest {
 protected:
  void TearDown() override {
    if (admin_ && !copy_.empty()) {
      auto dropped = sync(admin_->query_text("", "DROP DATABASE IF EXISTS " + copy_ + " WITH (FORCE)"));
      EXPECT_TRUE(dropped.ok()) << dropped.error().text();
    }
    EngineTest::TearDown();
  }

  // Every catalog row of the table in `db`, each row's cells joined by "|".
  std::vector<std::string> catalog_rows(const std::string& db, const std::string& table) {
    std::vector<std::string> out;
    for (const char* query : kCatalogRows) {
      std::string sql = query;
      sql.replace(sql.find("{}"), 2, "'" + table + "'::regclass");
      auto rows = sync(admin_->query_text(db, sql));
      EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().text());
      if (!rows.ok()) continue;
      for (const auto& row : rows->rows) {
        std::string line;
        for (const auto& c : row) line += c.value_or("<null>") + "|";
        out.push_back(line);
      }
    }
    return out;
  }

  std::string copy_;
};

TEST_P(DefinitionTest, EachDefinitionRecreatesItsTable) {
  ASSERT_TRUE(admin_);
  setup(kTypes);
  setup(kTables);
  if (HasFatalFailure()) return;
  copy_ = tavix_test::make_name("tx_copy");
  ASSERT_TRUE(sync(admin_->query_text("", "CREATE DATABASE " + copy_)).ok());
  auto types = sync(admin_->query_text(copy_, kTypes));
  ASSERT_TRUE(types.ok()) << types.error().text();
  auto session = connect(profile_);
  ASSERT_TRUE(session);

  struct Case {
    const char* what;
    const char* table;
  };
  // In creation order: a parent before its partitions.
  const Case cases[] = {
      {"a plain referenced table", "owners"},
      {"enum, domain, \"char\" and enum array columns, table, column and NOT VALID checks, a partial "
       "expression index with INCLUDE",
       "moods"},
      {"a range-partitioned table with a check, a foreign key and an index its partitions inherit", "payments"},
      {"a partition with nothing of its own", "payments_2024a"},
      {"a partition with its own check and partial index", "payments_2024b"},
      {"a default partition that is list-partitioned again", "payments_rest"},
      {"a partition of a partition", "payments_rest_low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto text = sync(ddl(session, db_, ObjectKind::Table, c.table));
    ASSERT_TRUE(text.ok()) << text.error().text();
    auto made = sync(admin_->query_text(copy_, *text));
    ASSERT_TRUE(made.ok()) << *text << "\n" << made.error().text();
    const auto original = catalog_rows(db_, c.table);
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(catalog_rows(copy_, c.table), original) << *text;
  }
  sync(session->disconnect());
}

INSTANTIATE_TEST_SUITE_P(Engines, DefinitionTest, testing::Values(Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace catalog_server
