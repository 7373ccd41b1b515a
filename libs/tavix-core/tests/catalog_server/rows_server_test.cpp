// Browsing with every filter operator and paging, and row changes in one
// transaction, against the fixture schema.

#include <map>

#include <fmt/format.h>

#include "fixture.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/session/lease.hpp"

namespace catalog_server {
namespace {

using namespace tavix_core;

class RowsTest : public FixtureTest {
 protected:
  void SetUp() override {
    FixtureTest::SetUp();
    if (!admin_) return;
    setup(is_mysql() ? "CREATE TABLE words (id INT PRIMARY KEY, w VARCHAR(20), n INT)"
                     : "CREATE TABLE words (id int PRIMARY KEY, w text, n int)");
    setup(
        "INSERT INTO words VALUES (1, 'apple', 10), (2, '50%', 20), (3, 'a_b', 30), (4, 'axb', 40), "
        "(5, 'back\\\\slash', 50), (6, '', 60), (7, NULL, 70), (8, 'Banana', 80)");
  }

  // The ids a browse returns, in order; "error: ..." when it failed.
  std::string ids(const BrowseSpec& spec, std::shared_ptr<Session> on = nullptr) {
    auto exec = browse::browse(on ? on : session_, db_, "words", spec);
    wait_done(exec);
    auto results = exec->results();
    if (results.size() != 1) return "results: " + std::to_string(results.size());
    if (auto e = results[0]->error()) return "error: " + *e;
    std::string out;
    const std::uint64_t n = results[0]->rows()->count();
    for (std::uint64_t r = 0; r < n; ++r) out += (out.empty() ? "" : ",") + cell(results[0], r, 0);
    return out;
  }
};

struct FilterCase {
  const char* column;
  FilterOp op;
  const char* value;
  const char* ids;
};

// Comparisons on the numbers (text order depends on the collation), the
// text operators on the words, LIKE escaping with "%", "_" and "\".
constexpr FilterCase kCases[] = {
    {"n", FilterOp::Eq, "10", "1"},
    {"n", FilterOp::Ne, "10", "2,3,4,5,6,7,8"},
    {"n", FilterOp::Lt, "30", "1,2"},
    {"n", FilterOp::Gt, "70", "8"},
    {"n", FilterOp::Le, "20", "1,2"},
    {"n", FilterOp::Ge, "70", "7,8"},
    {"w", FilterOp::Contains, "%", "2"},
    {"w", FilterOp::Contains, "_", "3"},
    {"w", FilterOp::Contains, "\\", "5"},
    {"w", FilterOp::NotContains, "a", "2,6"},
    {"w", FilterOp::StartsWith, "a_", "3"},
    {"w", FilterOp::EndsWith, "%", "2"},
    {"w", FilterOp::Like, "a_b", "3,4"},
    {"w", FilterOp::NotLike, "%a%", "2,6"},
    {"w", FilterOp::In, "apple, axb", "1,4"},
    {"w", FilterOp::NotIn, "apple,axb,", "2,3,5,8"},
    {"n", FilterOp::Between, "20 and 40", "2,3,4"},
    {"n", FilterOp::Between, "20,30", "2,3"},
    {"w", FilterOp::IsNull, "x", "7"},
    {"w", FilterOp::IsNotNull, "", "1,2,3,4,5,6,8"},
    {"w", FilterOp::IsEmpty, "", "6,7"},
    {"", FilterOp::Sql, "id > 6", "7,8"},
};

TEST_P(RowsTest, EveryFilterOperatorAndPaging) {
  ASSERT_TRUE(session_);
  for (const auto& c : kCases) {
    BrowseSpec spec;
    spec.filters = {{c.column, c.value, true, c.op}};
    spec.sort = {{"id", true}};
    EXPECT_EQ(ids(spec), c.ids) << filter_op_label(c.op) << " " << c.value;
  }
  BrowseSpec page;
  page.sort = {{"n", false}};
  page.limit = 3;
  page.offset = 2;
  EXPECT_EQ(ids(page), "6,5,4");
  page.offset = 0;
  EXPECT_EQ(ids(page), "8,7,6");
  page.where_sql = "no_such_column = 1";
  EXPECT_EQ(ids(page).rfind("error: ", 0), 0u);
  page.where_sql = "1 = 1; DELETE FROM words";
  EXPECT_EQ(ids(page), "error: The filter must be a single condition, not several statements");
  auto count = sync(browse::count(session_, db_, catalog::table_ref(engine(), "words"),
                                  BrowseSpec{{{"w", "a", true, FilterOp::Contains}}, "", {}, 0, 0}));
  ASSERT_TRUE(count.ok()) << count.error().text();
  EXPECT_EQ(*count, 5u);
}

TEST_P(RowsTest, ReadOnlyRawSqlCannotWrite) {
  ASSERT_TRUE(session_);
  config::ConnectionConfig ro = profile_;
  ro.read_only = true;
  auto reader = connect(ro);
  ASSERT_TRUE(reader);
  BrowseSpec spec;
  spec.sort = {{"id", true}};
  if (is_mysql()) {
    setup(
        "CREATE FUNCTION writes() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO words VALUES (99, 'w', 0); "
        "RETURN 1; END");
    spec.where_sql = "writes() = 1";
    EXPECT_EQ(ids(spec, reader).rfind("error: ", 0), 0u);
  } else {
    // A session setting changed inside the read is rolled back with it.
    spec.where_sql = "set_config('default_transaction_read_only', 'off', false) IS NOT NULL";
    EXPECT_EQ(ids(spec, reader), "1,2,3,4,5,6,7,8");
    spec.where_sql = "nextval('sq') > 0";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ids(spec, reader).rfind("error: ", 0), 0u);
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM words").s(0, 0), "8");
  auto refused = sync(edit::apply_changes(reader, db_, "words", {}));
  EXPECT_EQ(refused.error().kind(), Error::Kind::ReadOnly);
  EXPECT_EQ(refused.error().text(), "This connection is read-only");
  sync(reader->disconnect());
}

// A binary key as its cell holds it (raw bytes on MySQL, bytea text on
// PostgreSQL) reaches its row, bytes of 0x80 and above included.
TEST_P(RowsTest, BinaryKeysReachTheirRow) {
  ASSERT_TRUE(session_);
  setup(is_mysql() ? "CREATE TABLE bk (k VARBINARY(8) PRIMARY KEY, v TEXT)"
                   : "CREATE TABLE bk (k bytea PRIMARY KEY, v text)");
  setup(is_mysql() ? "INSERT INTO bk VALUES (X'00FF', 'a'), (X'80', 'b'), (X'5C78', 'c')"
                   : "INSERT INTO bk VALUES ('\\x00ff', 'a'), ('\\x80', 'b'), ('\\x5c78', 'c')");
  auto console = console_of(session_);
  auto exec = run_done(*console, {"SELECT k FROM bk ORDER BY v"});
  ASSERT_FALSE(exec->error()) << *exec->error();
  const auto result = exec->results().front();
  ASSERT_EQ(result->row_count(), 3u);
  auto key = [&](std::uint64_t r) {
    return ColumnValues{{"k", std::string(result->rows()->cell(r, 0).bytes()), ValueKind::Bytes}};
  };
  auto applied = sync(edit::apply_changes(session_, db_, "bk",
                                          {RowChange::update(key(0), {{"v", "changed"}}), RowChange::remove(key(1)),
                                           RowChange::update(key(2), {{"v", "z"}})}));
  ASSERT_TRUE(applied.ok()) << applied.error().text();
  EXPECT_EQ(*applied, 3u);
  const auto left = rows("SELECT v FROM bk ORDER BY v");
  ASSERT_EQ(left.rows.size(), 2u);
  EXPECT_EQ(left.s(0, 0), "changed");
  EXPECT_EQ(left.s(1, 0), "z");
}

// The key a result grid sends for a row of a table without one: every
// column, binary and geometry cells as their bytes, others as their text.
ColumnValues grid_key(const std::shared_ptr<ResultSet>& result, std::uint64_t r) {
  ColumnValues key;
  const auto& metas = result->columns();
  for (std::size_t c = 0; c < metas.size(); ++c) {
    const auto& m = metas[c];
    if (m.kind == kKindBinary || m.kind == kKindGeometry) {
      const auto cell = result->rows()->cell(r, c);
      key.push_back(
          {m.name, cell.has_value() ? std::optional<std::string>(cell.bytes()) : std::nullopt, ValueKind::Bytes});
    } else {
      key.push_back({m.name, result->full_text(r, c), m.kind == kKindBit ? ValueKind::Bit : ValueKind::Text});
    }
  }
  return key;
}

// Keyless rows reach exactly their row through columns without equality
// (json, xml, point: compared as text) and MariaDB FLOAT (whose text is not
// the stored double); rows that differ but match the same values are
// refused, identical ones change one of them.
TEST_P(RowsTest, KeylessRowsReachExactlyTheirRow) {
  ASSERT_TRUE(session_);
  if (is_mysql()) {
    setup("CREATE TABLE loose (w VARCHAR(10), j JSON, p POINT, f FLOAT, d DOUBLE)");
    setup(
        "INSERT INTO loose VALUES ('one', '{\"a\": 1}', POINT(1, 2), 1.1, 0.1), "
        "('two', '{\"a\": 1}', POINT(1, 2), 2.2, 1e300 / 3), ('two', '{\"a\": 1}', POINT(1, 2), 2.2, 1e300 / 3), "
        "('pair', NULL, NULL, NULL, NULL), ('PAIR', NULL, NULL, NULL, NULL)");
  } else {
    setup("CREATE TABLE loose (w text, j json, x xml, p point, b box, f real, d double precision)");
    setup(
        "INSERT INTO loose VALUES ('one', '{\"a\": 1}', '<a/>', '(1,2)', '(0,0),(1,1)', 1.1, 0.1), "
        "('two', '{\"a\":1}', '<a/>', '(1,2)', '(0,0),(1,1)', 2.2, 1e300 / 3), "
        "('two', '{\"a\":1}', '<a/>', '(1,2)', '(0,0),(1,1)', 2.2, 1e300 / 3), "
        "('pair', NULL, NULL, NULL, NULL, NULL, 1), ('pair', NULL, NULL, NULL, NULL, NULL, 2), "
        // Apart only in their json text and their box, whose = compares areas.
        "('same', '{\"a\": 1}', NULL, NULL, '(0,0),(2,2)', NULL, NULL), "
        "('same', '{\"a\":1}', NULL, NULL, '(0,0),(4,1)', NULL, NULL)");
  }
  auto console = console_of(session_);
  auto exec = run_done(*console, {"SELECT * FROM loose ORDER BY w, d"});
  ASSERT_FALSE(exec->error()) << *exec->error();
  const auto result = exec->results().front();
  std::map<std::string, std::vector<std::uint64_t>> by_word;
  for (std::uint64_t r = 0; r < result->row_count(); ++r) by_word[*result->full_text(r, 0)].push_back(r);
  // Identical rows: either one is the row.
  const auto third = is_mysql() ? by_word["two"][1] : by_word["same"][0];
  auto applied =
      sync(edit::apply_changes(session_, db_, "loose",
                               {RowChange::update(grid_key(result, by_word["one"][0]), {{"d", "-0"}, {"w", "one!"}}),
                                RowChange::update(grid_key(result, by_word["two"][0]), {{"w", "two!"}}),
                                RowChange::remove(grid_key(result, third))}));
  ASSERT_TRUE(applied.ok()) << applied.error().text();
  EXPECT_EQ(*applied, 3u);
  EXPECT_EQ(rows("SELECT w FROM loose").rows.size(), result->row_count() - 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM loose WHERE w IN ('one!', 'two!')").s(0, 0), "2");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM loose WHERE w = 'two'").s(0, 0), is_mysql() ? "0" : "1");
  // A float -0 stays -0 (MariaDB stores any zero as 0).
  EXPECT_EQ(rows(is_mysql() ? "SELECT ATAN2(0, d) < 3 FROM loose WHERE w = 'one!'"
                            : "SELECT d::text = '-0' FROM loose WHERE w = 'one!'")
                .s(0, 0),
            is_mysql() ? "1" : "t");
  if (!is_mysql()) {
    EXPECT_EQ(rows("SELECT COUNT(*) FROM loose WHERE b ~= '(0,0),(4,1)'").s(0, 0), "1");
  }

  // The values cannot tell a row from another that differs (a collation
  // that ignores case; columns the grid does not show): refused.
  const ColumnValues pair = is_mysql() ? grid_key(result, by_word["pair"][0]) : ColumnValues{{"w", "pair"}};
  const std::size_t before = rows("SELECT w FROM loose").rows.size();
  auto refused = sync(edit::apply_changes(
      session_, db_, "loose", {RowChange::update({{"w", "one!"}}, {{"w", "one"}}), RowChange::remove(pair)}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text().rfind("Change 2 cannot pick one row: rows that differ match the values it compares, "
                                         "and the table has no key to tell them apart\n\nRolled back. Statement:\n",
                                         0),
            0u)
      << refused.error().text();
  EXPECT_EQ(rows("SELECT w FROM loose").rows.size(), before);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM loose WHERE w = 'one!'").s(0, 0), "1");
}

// PostgreSQL text holds no NUL character: the change is refused, not cut.
TEST_P(RowsTest, ANulCharacterIsRefusedOnPostgres) {
  ASSERT_TRUE(session_);
  const std::string nul("a\0b", 3);
  auto result = sync(edit::apply_changes(session_, db_, "words", {RowChange::update({{"id", "1"}}, {{"w", nul}})}));
  if (is_mysql()) {
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(rows("SELECT HEX(w) FROM words WHERE id = 1").s(0, 0), "610062");
    return;
  }
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "w holds a NUL character, which PostgreSQL text cannot store. Nothing was changed.");
  EXPECT_EQ(rows("SELECT w FROM words WHERE id = 1").s(0, 0), "apple");
}

TEST_P(RowsTest, ChangesApplyAllOrNothing) {
  ASSERT_TRUE(session_);
  auto key = sync(edit::row_key(session_, db_, "words"));
  ASSERT_TRUE(key.ok()) << key.error().text();
  EXPECT_EQ(*key, std::vector<std::string>{"id"});
  auto customers_key = sync(edit::row_key(session_, db_, "customers"));
  EXPECT_EQ(*customers_key, std::vector<std::string>{"id"});

  const std::vector<RowChange> failing = {
      RowChange::update({{"id", "1"}}, {{"w", "pear"}}),
      RowChange::remove({{"id", "2"}}),
      RowChange::insert({{"id", "3"}, {"w", "duplicate"}}),
      RowChange::insert({{"id", "100"}}),
      RowChange::remove({{"id", "4"}}),
  };
  auto failed = sync(edit::apply_changes(session_, db_, "words", failing));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), Error::Kind::Server);
  const std::string third = edit::change_sql_for(engine(), db_, "words", failing[2]);
  const std::string& message = failed.error().text();
  EXPECT_EQ(message.substr(message.size() - third.size()), third);
  EXPECT_NE(message.find("\n\nRolled back. Statement:\n"), std::string::npos);
  EXPECT_EQ(rows("SELECT w FROM words WHERE id = 1").s(0, 0), "apple");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM words").s(0, 0), "8");

  // A change whose row went away meanwhile matches nothing: all rolled back.
  auto stale = sync(edit::apply_changes(
      session_, db_, "words",
      {RowChange::update({{"id", "1"}}, {{"w", "pear"}}), RowChange::update({{"id", "42"}}, {{"w", "gone"}})}));
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().text().rfind("Change 2 matched no row", 0), 0u) << stale.error().text();
  EXPECT_EQ(rows("SELECT w FROM words WHERE id = 1").s(0, 0), "apple");

  // An update to the values the row already has still matches it.
  auto applied = sync(edit::apply_changes(
      session_, db_, "words",
      {RowChange::update({{"id", "1"}}, {{"w", "apple"}}),
       RowChange::update({{"id", "2"}, {"w", "50%"}}, {{"n", std::nullopt}}),
       RowChange::insert({{"id", "9"}, {"w", "new"}}), RowChange::remove({{"id", "7"}, {"w", std::nullopt}})}));
  ASSERT_TRUE(applied.ok()) << applied.error().text();
  EXPECT_EQ(*applied, is_mysql() ? 3u : 4u);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM words WHERE n IS NULL").s(0, 0), "2");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM words").s(0, 0), "8");
  auto empty = sync(edit::apply_changes(session_, db_, "words", {}));
  EXPECT_EQ(*empty, 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, RowsTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

// The ctid keys are PostgreSQL's.
class PostgresRowsTest : public RowsTest {};

TEST_P(PostgresRowsTest, PartitionedTableChangesOneRow) {
  ASSERT_TRUE(session_);
  // Each partition's first row sits at the same ctid.
  setup("INSERT INTO events VALUES (1, '2024-02-01', 'a'), (1, '2024-08-01', 'b')");
  auto done = sync(edit::apply_changes(session_, db_, "events",
                                       {RowChange::update({{"id", "1"}, {"day", "2024-02-01"}}, {{"label", "z"}})}));
  ASSERT_TRUE(done.ok()) << done.error().text();
  EXPECT_EQ(*done, 1u);
  EXPECT_EQ(rows("SELECT string_agg(label, ',' ORDER BY day) FROM events").s(0, 0), "z,b");
  auto removed = sync(edit::apply_changes(session_, db_, "events", {RowChange::remove({{"id", "1"}, {"label", "b"}})}));
  EXPECT_EQ(*removed, 1u);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM events").s(0, 0), "1");
  // The dotted table in public, not b in schema a.
  setup("INSERT INTO \"a.b\" VALUES (1, 'v')");
  auto dotted = sync(edit::apply_changes(session_, db_, catalog::table_ref(Driver::Postgres, "public", "a.b"),
                                         {RowChange::update({{"id", "1"}}, {{"v", "w"}})}));
  ASSERT_TRUE(dotted.ok()) << dotted.error().text();
  EXPECT_EQ(rows("SELECT v FROM \"a.b\"").s(0, 0), "w");
}

// Regression: with standard_conforming_strings off, '\'' is one literal, so
// the typed condition below holds four more statements. It is refused on
// the connection that would run it, whether the database has the setting
// off from the start or a SET changed it after connect.
TEST_P(PostgresRowsTest, TypedConditionsAreReadUnderTheConnectionsStringSetting) {
  ASSERT_TRUE(session_);
  setup("CREATE TABLE y (id int)");
  const std::string hostile = "w = '\\'' OR true); COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT (1 --'\n+1";
  // Read so, its first ")" closes more than the condition opened.
  const std::string refused = "The filter's parentheses don't match";
  config::ConnectionConfig ro = profile_;
  ro.read_only = true;
  auto expect_refused = [&](const std::shared_ptr<Session>& reader) {
    BrowseSpec where;
    where.where_sql = hostile;
    BrowseSpec filter;
    filter.filters = {{"", hostile, true, FilterOp::Sql}};
    EXPECT_EQ(ids(where, reader), "error: " + refused);
    EXPECT_EQ(ids(filter, reader), "error: " + refused);
    for (const BrowseSpec& spec : {where, filter}) {
      auto count = sync(browse::count(reader, db_, catalog::table_ref(engine(), "words"), spec));
      ASSERT_FALSE(count.ok());
      EXPECT_EQ(count.error().text(), refused);
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM y").s(0, 0), "0");
  };

  // Set after connect, on the pooled connection the reads borrow next.
  auto reader = connect(ro);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->value_quoting().standard_conforming_strings);
  BrowseSpec plain;
  plain.where_sql = "w = '\\'";
  plain.sort = {{"id", true}};
  EXPECT_EQ(ids(plain, reader), "");
  {
    auto lease = sync(reader->lease(db_));
    ASSERT_TRUE(lease.ok()) << lease.error().text();
    ASSERT_TRUE(sync((*lease)->exec("SET standard_conforming_strings = off")).ok());
  }
  expect_refused(reader);
  sync(reader->disconnect());

  // Off for the whole database.
  setup(::fmt::format("ALTER DATABASE \"{}\" SET standard_conforming_strings = off", db_));
  auto off = connect(ro);
  ASSERT_TRUE(off);
  expect_refused(off);
  // A condition that is one under the setting still runs.
  plain.where_sql = "w = 'back\\\\\\\\slash' OR w = '\\''";
  EXPECT_EQ(ids(plain, off), "5");
  sync(off->disconnect());
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresRowsTest, testing::Values(Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace catalog_server
