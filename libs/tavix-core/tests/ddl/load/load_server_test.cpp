// Loading designs and running DDL on the test servers.

#include <thread>

#include <gtest/gtest.h>

#include "session_test_support.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/load.hpp"

namespace tavix_core::ddl {
namespace {

using namespace session_test;
using namespace std::chrono_literals;

// Runs loading and execution against real servers, then checks the returned values and, for DDL,
// what the server holds afterwards. Each test connects a session from the fixture's profile,
// passes that session to load or its console to execute and the query functions, and waits for the
// result. Statements within one test build on each other: a table made by one call is the reason a
// later call fails. DdlLoadTest runs on both drivers and picks its SQL with is_mysql(), while
// DdlPostgresTest and DdlConsoleTest each run on the single driver whose syntax they use.
class DdlLoadTest : public EngineTest {};

TEST_P(DdlLoadTest, LoadWithAndWithoutTable) {
  ASSERT_TRUE(admin_);
  // Only MySQL takes a COMMENT clause inside CREATE TABLE, so the comment is set, and later
  // checked, on that engine alone.
  setup(is_mysql() ? "CREATE TABLE items (id INT NOT NULL PRIMARY KEY, name VARCHAR(20) COMMENT 'x')"
                   : "CREATE TABLE items (id INT NOT NULL PRIMARY KEY, name VARCHAR(20))");
  auto session = connect(profile_);
  ASSERT_TRUE(session);

  // Without a table name the load still succeeds and brings the console, the catalog and the
  // server's meta; only the design stays empty.
  auto bare = sync(load(session, db_, std::nullopt));
  ASSERT_TRUE(bare.ok()) << bare.error().text();
  EXPECT_FALSE(bare->design);
  EXPECT_TRUE(bare->console);
  EXPECT_TRUE(bare->catalog);
  EXPECT_EQ(bare->meta.server, ServerInfo::parse(session->version()));
  EXPECT_FALSE(bare->meta.default_collation.empty());
  if (is_mysql()) {
    EXPECT_FALSE(bare->meta.charsets.empty());
    EXPECT_FALSE(bare->meta.collations.empty());
    EXPECT_FALSE(bare->meta.default_charset.empty());
    // One entry has to match both the name and usable(), so an InnoDB that is listed but switched
    // off does not count.
    bool innodb = false;
    for (const auto& e : bare->meta.engines) innodb = innodb || (e.name == "InnoDB" && e.usable());
    EXPECT_TRUE(innodb);
  }

  auto full = sync(load(session, db_, std::string("items")));
  ASSERT_TRUE(full.ok()) << full.error().text();
  ASSERT_TRUE(full->design);
  // The sizes are asserted, not just expected, because the lines below index into the vectors and
  // would read past the end of a shorter one.
  ASSERT_EQ(full->design->columns.size(), 2u);
  EXPECT_EQ(full->design->columns[1].name, "name");
  EXPECT_FALSE(full->design->columns[0].nullable);
  // The primary key comes back as an index of its own kind, so a table without secondary indexes
  // still has exactly one entry.
  ASSERT_EQ(full->design->indexes.size(), 1u);
  EXPECT_EQ(full->design->indexes[0].kind, IndexKind::Primary);
  if (is_mysql()) {
    EXPECT_EQ(full->design->columns[1].comment, "x");
    EXPECT_EQ(full->design->options.engine, "InnoDB");
  }

  auto missing = sync(load(session, db_, std::string("nope")));
  ASSERT_FALSE(missing.ok());
  // The wording depends on the engine: for a database called shop it is "Table shop.nope not
  // found" on MySQL and "Table nope not found in shop" on PostgreSQL.
  EXPECT_EQ(missing.error().text(), is_mysql() ? "Table " + db_ + ".nope not found" : "Table nope not found in " + db_);
}

TEST_P(DdlLoadTest, ExecuteReportsWhereItStopped) {
  ASSERT_TRUE(admin_);
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto console = console_of(session);

  // An empty list is a success: nothing ran, the count is 0 and there is no error.
  EXPECT_EQ(sync(execute(console, {})), (Executed{0, std::nullopt}));
  // Tables a and b stay in the database, and the next run relies on a being there.
  EXPECT_EQ(sync(execute(console, {"CREATE TABLE a (x INT)", "CREATE TABLE b (x INT)"})), (Executed{2, std::nullopt}));

  // c is created, the second statement fails because a exists, and the run ends there, so d must
  // not appear.
  const Executed failed =
      sync(execute(console, {"CREATE TABLE c (x INT)", "CREATE TABLE a (x INT)", "CREATE TABLE d (x INT)"}));
  // The count holds the statements that succeeded. With the first done and the second failing it
  // is 1, which is also the zero-based position of the failed one.
  EXPECT_EQ(failed.count, 1u);
  ASSERT_TRUE(failed.error);
  EXPECT_NE(failed.error->find("a"), std::string::npos) << *failed.error;
  // The third never ran.
  EXPECT_TRUE(rows(is_mysql() ? "SHOW TABLES LIKE 'd'" : "SELECT 1 FROM pg_tables WHERE tablename = 'd'").rows.empty());

  // The flag is set on a copy, so profile_ itself keeps its setting.
  config::ConnectionConfig read_only = profile_;
  read_only.read_only = true;
  auto ro = connect(read_only);
  ASSERT_TRUE(ro);
  // The refusal is reported through the same Executed value as a server error: count 0, and a text
  // that starts with "Blocked".
  const Executed blocked = sync(execute(console_of(ro), {"CREATE TABLE e (x INT)"}));
  EXPECT_EQ(blocked.count, 0u);
  ASSERT_TRUE(blocked.error);
  EXPECT_TRUE(blocked.error->starts_with("Blocked")) << *blocked.error;
}

TEST_P(DdlLoadTest, CancelledRunNeverReportsSuccess) {
  ASSERT_TRUE(admin_);
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto console = console_of(session);
  const std::string sleep = is_mysql() ? "SELECT SLEEP(5)" : "SELECT pg_sleep(5)";
  // The run is spawned instead of awaited so that this thread stays free to poll the server and to
  // cancel while the sleep is under way.
  auto task = spawn(execute(console, {"CREATE TABLE f (x INT)", sleep, "CREATE TABLE g (x INT)"}));
  // Wait until the first table exists, then stop the sleep.
  for (int i = 0; i < 400; ++i) {
    // Up to 400 polls 10 ms apart give the CREATE about four seconds plus the time of the queries.
    // If f never shows up the loop simply ends, and the checks below decide the test.
    if (!rows(is_mysql() ? "SHOW TABLES LIKE 'f'" : "SELECT 1 FROM pg_tables WHERE tablename = 'f'").rows.empty())
      break;
    std::this_thread::sleep_for(10ms);
  }
  // The table is visible a moment before the sleep starts, so this pause lets the run reach the
  // second statement. It is short against the five seconds of sleep, which is therefore still
  // going when cancel() comes.
  std::this_thread::sleep_for(200ms);
  console->cancel();
  auto outcome = task.block_on();
  // This only says that the task itself finished. How the DDL went is in the Executed value inside
  // it.
  ASSERT_TRUE(outcome.ok());
  const Executed done = std::move(outcome).value();
  // Either the sleep failed, or it returned early and the run stopped.
  ASSERT_TRUE(done.error);
  // A sleep that fails leaves the count at 1. MySQL's SLEEP can instead return early as an
  // ordinary result, which counts as the second success; then the missing third statement has to
  // be reported by the fixed text below.
  EXPECT_LE(done.count, 2u);
  if (done.count == 2) {
    EXPECT_EQ(*done.error, "Stopped before every statement ran");
  }
  // Whichever way the sleep ended, the statement after it must not have reached the server.
  EXPECT_TRUE(rows(is_mysql() ? "SHOW TABLES LIKE 'g'" : "SELECT 1 FROM pg_tables WHERE tablename = 'g'").rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, DdlLoadTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

class DdlPostgresTest : public EngineTest {};

// A PostgreSQL CREATE is one element of several statements: it goes whole
// (a comment may hold ";\n") and counts once; an error in a later statement
// of an element names that element.
TEST_P(DdlPostgresTest, ElementsCountOnceAndGoWhole) {
  ASSERT_TRUE(admin_);
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto console = console_of(session);
  // The first element holds three statements, and its comment literal contains a semicolon
  // followed by a line break. Cutting the text there would leave one piece with an open quote,
  // ending in 'a, and a stray b' as the next.
  const Executed two = sync(
      execute(console, {"CREATE TABLE m1 (x INTEGER);\nCREATE INDEX m1_x ON m1 (x);\nCOMMENT ON TABLE m1 IS 'a;\nb'",
                        "CREATE TABLE m2 (x INTEGER)"}));
  // Four statements went out in two elements, and the count is 2.
  EXPECT_EQ(two, (Executed{2, std::nullopt}));
  EXPECT_EQ(rows("SELECT obj_description('m1'::regclass, 'pg_class')").s(0, 0), "a;\nb");

  // m3 succeeds. The second element creates m4 and then fails on m1, which exists from the run
  // above, so the element as a whole counts as failed and the count stays 1.
  const Executed failed =
      sync(execute(console, {"CREATE TABLE m3 (x INTEGER)", "CREATE TABLE m4 (x INTEGER);\nCREATE TABLE m1 (x INTEGER)",
                             "CREATE TABLE m5 (x INTEGER)"}));
  EXPECT_EQ(failed.count, 1u);
  ASSERT_TRUE(failed.error);
  EXPECT_NE(failed.error->find("m1"), std::string::npos) << *failed.error;
  EXPECT_FALSE(rows("SELECT 1 FROM pg_tables WHERE tablename = 'm3'").rows.empty());
  // m4 is gone although its CREATE came before the error: PostgreSQL runs several statements sent
  // as one query in a single implicit transaction and rolls them back together. m5 was never sent.
  EXPECT_TRUE(rows("SELECT 1 FROM pg_tables WHERE tablename IN ('m4', 'm5')").rows.empty());
}

// A missing table stops the reading after its first statement; quoted and
// schema-qualified names are found.
TEST_P(DdlPostgresTest, LoadsQuotedAndQualifiedNames) {
  ASSERT_TRUE(admin_);
  setup("CREATE SCHEMA \"Sa les\"");
  // A doubled quote inside a quoted identifier stands for one quote, so the table is called
  // We"ird.
  setup("CREATE TABLE \"Sa les\".\"We\"\"ird\" (id INTEGER NOT NULL PRIMARY KEY)");
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  // The name is passed raw, as schema, dot and table, without SQL quoting, and the design reports
  // it in the same form.
  auto got = sync(load(session, db_, std::string("Sa les.We\"ird")));
  ASSERT_TRUE(got.ok()) << got.error().text();
  ASSERT_TRUE(got->design);
  EXPECT_EQ(got->design->name, "Sa les.We\"ird");
  ASSERT_EQ(got->design->columns.size(), 1u);
  auto missing = sync(load(session, db_, std::string("sales.nope")));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "Table sales.nope not found in " + db_);
}

INSTANTIATE_TEST_SUITE_P(Engines, DdlPostgresTest, testing::Values(Driver::Postgres), engine_param_name);

class DdlConsoleTest : public EngineTest {};

TEST_P(DdlConsoleTest, QueryTextTakesTheLastResultWithColumns) {
  ASSERT_TRUE(admin_);
  // CALL two() sends a result with column a, then one with b and c, then a closing status without
  // columns. Taking simply the last result would give the empty status.
  setup("CREATE PROCEDURE two() BEGIN SELECT 1 AS a; SELECT 'x' AS b, NULL AS c; END");
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto console = console_of(session);
  auto got = sync(query_text(console, "CALL two()"));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->columns, (std::vector<std::string>{"b", "c"}));
  ASSERT_EQ(got->rows.size(), 1u);
  EXPECT_EQ(got->rows[0], (std::vector<std::optional<std::string>>{"x", std::nullopt}));

  // DO evaluates its expression and returns no result set. That is a success with no columns,
  // distinct from the failure below.
  auto none = sync(query_text(console, "DO 1"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->columns.empty());
  auto bad = sync(query_text(console, "SELECT * FROM missing_table"));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().text().find("missing_table"), std::string::npos);

  // Several statements in one run: each keeps its own answer, a failure
  // hides none of the later ones, an answer of many rows read while the next
  // statement runs holds every row, and a statement with several result sets
  // (the run's results then no longer one per statement) still gets its
  // last one with columns.
  std::string digits = "(SELECT 0 AS d";
  // Gives a derived table of the ten rows 0 to 9; the first SELECT names the column d for all of
  // them.
  for (int d = 1; d < 10; ++d) digits += " UNION ALL SELECT " + std::to_string(d);
  digits += ")";
  // Joining four digit tables gives 10 * 10 * 10 * 10 = 10000 rows with n from 1 to 10000; four
  // nines make 9 + 90 + 900 + 9000 + 1 = 10000. The ORDER BY makes the last row predictable.
  const std::string many = "SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 1 AS n FROM " + digits + " a, " + digits +
                           " b, " + digits + " c, " + digits + " e ORDER BY n";
  for (const bool with_call : {false, true}) {
    SCOPED_TRACE(with_call ? "with a CALL" : "one result each");
    std::vector<std::string> statements = {"SELECT 1 AS a", "SELECT * FROM missing_table", "DO 1", many,
                                           "SELECT 'y' AS d"};
    // The CALL goes in second place and shifts every later statement by one, which is why the
    // checks below move an index along instead of using fixed positions.
    if (with_call) statements.insert(statements.begin() + 1, "CALL two()");
    auto got = sync(query_texts(console, statements));
    // There is one answer for each statement, in order, whether it failed, returned no columns or
    // returned several results.
    ASSERT_EQ(got.size(), statements.size());
    std::size_t at = 0;
    ASSERT_TRUE(got[at].ok()) << got[at].error().text();
    EXPECT_EQ(got[at]->columns, (std::vector<std::string>{"a"}));
    EXPECT_EQ(got[at]->rows, (std::vector<std::vector<std::optional<std::string>>>{{"1"}}));
    if (with_call) {
      ++at;
      ASSERT_TRUE(got[at].ok()) << got[at].error().text();
      EXPECT_EQ(got[at]->columns, (std::vector<std::string>{"b", "c"}));
      EXPECT_EQ(got[at]->rows, (std::vector<std::vector<std::optional<std::string>>>{{"x", std::nullopt}}));
    }
    ++at;
    ASSERT_FALSE(got[at].ok());
    EXPECT_NE(got[at].error().text().find("missing_table"), std::string::npos);
    ++at;
    ASSERT_TRUE(got[at].ok()) << got[at].error().text();
    EXPECT_TRUE(got[at]->columns.empty());
    ++at;
    ASSERT_TRUE(got[at].ok()) << got[at].error().text();
    // Asserting the full count also guarantees that back() below has a row to return.
    ASSERT_EQ(got[at]->rows.size(), 10000u);
    EXPECT_EQ(got[at]->rows.back(), (std::vector<std::optional<std::string>>{"10000"}));
    ++at;
    ASSERT_TRUE(got[at].ok()) << got[at].error().text();
    EXPECT_EQ(got[at]->rows, (std::vector<std::vector<std::optional<std::string>>>{{"y"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DdlConsoleTest, testing::Values(Driver::Mysql), engine_param_name);

}  // namespace
}  // namespace tavix_core::ddl
