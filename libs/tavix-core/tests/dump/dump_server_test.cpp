// Dumps restored with the engines' own command-line clients into fresh
// databases, compared row by row; cancel under a lock; unwritable targets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "session_test_support.hpp"
#include "tavix/dump/dump.hpp"
#include "tavix/sql/quote.hpp"
#include "test_support.hpp"

namespace {

using namespace session_test;
namespace dp = tavix_core::dump;

// Eight rows are exactly two pages of four: keys sit on page edges.
constexpr std::uint64_t kPage = 4;

// Runs in list order, so a table comes before whatever refers to it. The names sort the other way
// round (a_child before b_parent, a_view before z_view), so a dump in plain name order would put
// dependents first. The b_parent keys lie just above 2^53: a trip through a double would turn
// 9007199254740993 into 9007199254740992. The table nokey has no primary key to page by.
const std::vector<std::string> kPgSchema = {
    "CREATE TABLE b_parent (id bigint PRIMARY KEY, name text)",
    "CREATE TABLE a_child (id serial PRIMARY KEY, parent bigint REFERENCES b_parent (id), note text)",
    "CREATE TABLE bin_keyed (k bytea PRIMARY KEY, v text)",
    "CREATE TABLE composite (a int, b int, v text, PRIMARY KEY (a, b))",
    "CREATE TABLE nokey (v text, n numeric, f double precision, bits bit varying(8))",
    "CREATE TABLE ident (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, v text, "
    "twice int GENERATED ALWAYS AS (length(v) * 2) STORED)",
    "INSERT INTO b_parent VALUES (9007199254740993, E'it''s'), (9007199254740994, E'back\\\\slash'), "
    "(9007199254740995, E'new\\nline'), (9007199254740996, 'ünï ☃'), (9007199254740997, NULL), "
    "(9007199254740998, '''; DROP TABLE x; --'), (9007199254740999, E'tab\\there'), (9007199254741000, 'z')",
    "INSERT INTO a_child (parent, note) VALUES (9007199254740993, 'a'), (9007199254740994, NULL), "
    "(9007199254740993, E'\\\\x00')",
    "INSERT INTO bin_keyed VALUES ('\\x00', 'a'), ('\\x7f', 'b'), ('\\x80', 'c'), ('\\xff', 'd'), "
    "('\\xff00', 'e'), ('\\x0000', 'f'), ('\\x01', 'g'), ('\\xfe', 'h')",
    "INSERT INTO composite VALUES (1, 1, 'x'), (1, 2, NULL), (2, 1, 'y')",
    "INSERT INTO nokey VALUES ('NaN', 'NaN', 'NaN', B'101'), ('inf', 12345678901234567890.12345678901234567890, "
    "'Infinity', B''), (NULL, NULL, '-Infinity', NULL), ('a\tb', -0.000001, 1e-300, B'11111111')",
    "INSERT INTO ident (v) VALUES ('one'), ('three'), (NULL)",
    // Partitions that sort before their parent.
    "CREATE TABLE p_events (id int, day date, PRIMARY KEY (id, day)) PARTITION BY RANGE (day)",
    "CREATE TABLE b_part PARTITION OF p_events FOR VALUES FROM ('2024-07-01') TO ('2025-01-01')",
    "CREATE TABLE a_part PARTITION OF p_events FOR VALUES FROM ('2024-01-01') TO ('2024-07-01')",
    "INSERT INTO p_events VALUES (1, '2024-02-01'), (2, '2024-08-01'), (3, '2024-09-01')",
    "CREATE VIEW z_view AS SELECT id, name FROM b_parent",
    "CREATE VIEW a_view AS SELECT id FROM z_view",
    "CREATE MATERIALIZED VIEW m_view AS SELECT count(*) AS n FROM b_parent",
};

// Holds the same traps as the PostgreSQL list in MySQL's types. The blobs in bin_keyed include a
// quote (27), a backslash (5C), a line feed with a carriage return (0A0D) and E9, which alone is
// not valid UTF-8, so they survive only if written as binary.
const std::vector<std::string> kMysqlSchema = {
    "CREATE TABLE b_parent (id BIGINT PRIMARY KEY, name TEXT)",
    "CREATE TABLE a_child (id INT AUTO_INCREMENT PRIMARY KEY, parent BIGINT, note TEXT, "
    "FOREIGN KEY (parent) REFERENCES b_parent (id))",
    "CREATE TABLE bin_keyed (k VARBINARY(8) PRIMARY KEY, v BLOB, flags BIT(5))",
    "CREATE TABLE composite (a INT, b INT, v TEXT, PRIMARY KEY (a, b))",
    "CREATE TABLE nokey (v TEXT, n DECIMAL(40,20), f DOUBLE, g POINT)",
    "CREATE TABLE gen (id INT PRIMARY KEY, v TEXT, twice INT AS (LENGTH(v) * 2) STORED)",
    "INSERT INTO b_parent VALUES (9007199254740993, 'it''s'), (9007199254740994, 'back\\\\slash'), "
    "(9007199254740995, 'new\\nline'), (9007199254740996, 'ünï ☃'), (9007199254740997, NULL), "
    "(9007199254740998, '''; DROP TABLE x; --'), (9007199254740999, 'tab\\there'), (9007199254741000, 'z')",
    "INSERT INTO a_child (parent, note) VALUES (9007199254740993, 'a'), (9007199254740994, NULL), "
    "(9007199254740993, '\\\\x00')",
    "INSERT INTO bin_keyed VALUES (X'00', X'FF00', b'1'), (X'7F', X'', b'0'), (X'80', NULL, NULL), "
    "(X'FF', X'27', b'11111'), (X'FF00', X'5C', b'10'), (X'0000', X'0A0D', b'100'), (X'01', X'E9', b'1'), "
    "(X'FE', X'00', b'0')",
    "INSERT INTO composite VALUES (1, 1, 'x'), (1, 2, NULL), (2, 1, 'y')",
    "INSERT INTO nokey VALUES ('a\tb', 12345678901234567890.12345678901234567890, 1e-300, POINT(1, 2)), "
    "(NULL, NULL, NULL, NULL), ('\"q\"', -0.00000000000000000001, -2.5, NULL)",
    "INSERT INTO gen (id, v) VALUES (1, 'one'), (2, NULL)",
    "CREATE VIEW z_view AS SELECT id, name FROM b_parent",
    "CREATE VIEW a_view AS SELECT id FROM z_view",
};

// Gives each test a source database db_ filled with the engine's schema, a session to dump it
// through and a directory for the scripts. Restores go into further databases, made through admin_
// and dropped at the end.
class DumpServerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Without admin_ there is nothing to fill, and session_ stays null; the ASSERT_TRUE(session_)
    // that opens each test stops there.
    if (!admin_) return;
    // Has to come before the tables, which take their character set from the database when they
    // are created. restore() gives its databases the same set and collation.
    if (is_mysql()) setup("ALTER DATABASE " + db_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
    for (const auto& sql : is_mysql() ? kMysqlSchema : kPgSchema) setup(sql);
    session_ = connect(profile_);
  }
  // Restored databases go first, while admin_ is still there to drop them; the base class is torn
  // down last. If nothing was restored the loop doesn't touch admin_, which may be null.
  void TearDown() override {
    for (const auto& db : restored_) (void)sync(admin_->query_text("", drop_sql(db)));
    if (session_) sync(session_->disconnect());
    EngineTest::TearDown();
  }

  // PostgreSQL refuses to drop a database that still has connections, and FORCE ends them. The
  // name goes in unquoted, so it has to be a plain identifier.
  std::string drop_sql(const std::string& db) const {
    return is_mysql() ? "DROP DATABASE IF EXISTS " + db : "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)";
  }

  // A null table list dumps the whole database. The page and batch sizes given in s are
  // overwritten here, so a test can only vary the other settings, such as structure.
  Result<dp::DumpSummary> run_dump(std::optional<std::vector<std::string>> tables, const std::filesystem::path& path,
                                   std::shared_ptr<dp::DumpProgress> progress = nullptr, dp::DumpSettings s = {}) {
    s.page = kPage;
    s.batch = 3;
    if (!progress) progress = std::make_shared<dp::DumpProgress>();
    return sync(dp::dump(session_, db_, std::move(tables), s, path, progress, {}));
  }

  // A fresh database with the script run into it by the engine's client.
  std::string restore(const std::filesystem::path& script) {
    const std::string db = tavix_test::make_name("tx_restore");
    // Noted before the database is created, so TearDown cleans up after a failure halfway; IF
    // EXISTS covers one that was not made.
    restored_.push_back(db);
    auto made = sync(admin_->query_text(
        "", "CREATE DATABASE " + db + (is_mysql() ? " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin" : "")));
    // An EXPECT, since ASSERT returns without a value and can't be used in a function that returns
    // a string.
    EXPECT_TRUE(made.ok()) << made.error().text();
    run_script(db, script.string());
    return db;
  }

  // Views are listed too and compared by the rows they return. Listing p_events together with its
  // partitions shows that rows went back to the right one: a_part holds the February row, b_part
  // the August and September ones.
  std::vector<std::string> tables() const {
    return is_mysql()
               ? std::vector<std::string>{"a_child", "b_parent", "bin_keyed", "composite", "gen", "nokey", "a_view"}
               : std::vector<std::string>{"a_child", "b_parent", "bin_keyed", "composite", "ident", "nokey",
                                          "a_view",  "m_view",   "p_events",  "a_part",    "b_part"};
  }

  std::shared_ptr<Session> session_;
  // A test that makes a database itself must add its name here, or it outlives the run.
  std::vector<std::string> restored_;
  tavix_test::TempDir dir_;
};

// Binary mode keeps line ends as written, so offsets and bytes match the file. A file that can't
// be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The row total is the sum over the schema's inserts. MySQL has 8 in b_parent, 3 in a_child, 8 in
// bin_keyed, 3 in composite, 3 in nokey and 2 in gen, 27 in all; PostgreSQL has 4 in nokey and
// adds 3 each in ident and p_events for 32. A row added to a schema list changes these sums.
TEST_P(DumpServerTest, WholeDatabaseRestoresRowForRow) {
  ASSERT_TRUE(session_);
  const auto path = dir_.path() / "whole.sql";
  auto progress = std::make_shared<dp::DumpProgress>();
  auto summary = run_dump(std::nullopt, path, progress);
  ASSERT_TRUE(summary.ok()) << summary.error().text();
  // Only the final name may be left once a dump has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
  // A partitioned table's rows are its partitions' and count once.
  EXPECT_EQ(summary->rows, is_mysql() ? 8u + 3 + 8 + 3 + 3 + 2 : 8u + 3 + 8 + 3 + 4 + 3 + 3);
  EXPECT_EQ(summary->bytes, std::filesystem::file_size(path));
  EXPECT_EQ(progress->done.load(), progress->total.load());
  const std::string script = slurp(path);
  // Parents before children where the engine checks keys while restoring;
  // a view after the view it names.
  if (!is_mysql()) {
    // Each section starts with a comment naming its object, so the offsets of those comments give
    // the order of the sections.
    EXPECT_LT(script.find("-- Table b_parent"), script.find("-- Table a_child"));
    EXPECT_LT(script.find("-- Table p_events"), script.find("-- Table a_part"));
    EXPECT_NE(script.find("PARTITION OF \"public\".\"p_events\""), std::string::npos);
  }
  // A missing z_view section fails here as well, because npos is greater than any offset.
  EXPECT_LT(script.find("-- View z_view"), script.find("-- View a_view"));
  const std::string db = restore(path);
  // Both sides are read back from the server, so this compares stored values and not the text of
  // the script.
  for (const auto& t : tables()) EXPECT_EQ(table_rows(db, t), table_rows(db_, t)) << t;
  // Keys and sequences carry on after the restored rows.
  const std::string insert = is_mysql() ? "INSERT INTO a_child (parent, note) VALUES (NULL, 'new')"
                                        : "INSERT INTO a_child (parent, note) VALUES (NULL, 'new')";
  // The id is left to the engine. A sequence still at its start would hand out 1, which a restored
  // row already has, and the insert would fail on the primary key. The NULL parent keeps the
  // foreign key out of it.
  auto added = sync(admin_->query_text(db, insert));
  EXPECT_TRUE(added.ok()) << added.error().text();
  if (!is_mysql()) {
    auto id = sync(admin_->query_text(db, "INSERT INTO ident (v) VALUES ('x') RETURNING id"));
    ASSERT_TRUE(id.ok()) << id.error().text();
    // The restored rows hold ids 1 to 3, so the identity has to go on with 4.
    EXPECT_EQ(id->s(0, 0), "4");
  }
}

TEST_P(DumpServerTest, OneTableRestoresAndDropsNothingElse) {
  ASSERT_TRUE(session_);
  const auto path = dir_.path() / "one.sql";
  auto summary = run_dump(std::vector<std::string>{"b_parent"}, path);
  ASSERT_TRUE(summary.ok()) << summary.error().text();
  EXPECT_EQ(summary->tables, 1u);
  const std::string script = slurp(path);
  EXPECT_NE(script.find("-- Contents: table b_parent\n"), std::string::npos);
  // With CASCADE, restoring b_parent over a live database would also drop what depends on it
  // there, such as the foreign key of a_child and the view z_view.
  EXPECT_EQ(script.find("CASCADE"), std::string::npos);
  const std::string db = restore(path);
  EXPECT_EQ(table_rows(db, "b_parent"), table_rows(db_, "b_parent"));
}

// The target already holds the text "old" when the dump starts. A cancelled dump has to leave that
// text in place and remove its own partial file.
TEST_P(DumpServerTest, CancelUnderALockLeavesTheOldFile) {
  ASSERT_TRUE(session_);
  const auto path = dir_.path() / "locked.sql";
  { std::ofstream(path) << "old"; }
  // The lock is taken through admin_ and not session_, since a connection isn't blocked by its own
  // lock. The same console has to release it at the end, because the lock belongs to that
  // connection.
  auto locker = console_of(admin_);
  auto locked =
      run_done(*locker, is_mysql() ? std::vector<std::string>{"LOCK TABLES b_parent WRITE"}
                                   : std::vector<std::string>{"BEGIN", "LOCK TABLE b_parent IN ACCESS EXCLUSIVE MODE"});
  ASSERT_FALSE(locked->error()) << *locked->error();
  auto progress = std::make_shared<dp::DumpProgress>();
  // The dump waits on the lock: in its page query (MariaDB) or already in
  // the object listing (PostgreSQL sizes tables under a share lock).
  std::thread stopper([progress] {
    // Gives the dump time to reach the lock, so that the cancel meets a waiting query and not a
    // dump that hasn't started.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    progress->cancel.store(true);
  });
  dp::DumpSettings s;
  // Leaves the table definitions out, so the dump is about the rows of b_parent.
  s.structure = false;
  const auto started = std::chrono::steady_clock::now();
  auto result = run_dump(std::vector<std::string>{"b_parent"}, path, progress, s);
  // Joined before the first ASSERT below, which may return early: destroying a thread that is
  // still joinable ends the process.
  stopper.join();
  // The lock is held until the last line of the test, so a dump that ignored the cancel would go
  // on waiting for it. The limit includes the 400 ms before the cancel.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "Dump cancelled");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
  EXPECT_EQ(slurp(path), "old");
  run_done(*locker, {is_mysql() ? "UNLOCK TABLES" : "ROLLBACK"});
}

TEST_P(DumpServerTest, UnwritableTargetIsReported) {
  ASSERT_TRUE(session_);
  // The directory "missing" is not there and the dump must not create it. The part of the message
  // after the colon is the system's own text for that error.
  auto result = run_dump(std::nullopt, dir_.path() / "missing" / "x.sql");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "Couldn't write the dump file: No such file or directory");
}

// Names that would end a comment line or a quoted name if written raw
// (MariaDB refuses a name that ends in white space; its client drops a
// carriage return before a line feed, so the carriage return stands alone).
const std::vector<std::string> kHostileNames = {
    "lf\nDROP TABLE keep_me;\nx",
    "cr\rDROP TABLE keep_me; --",
    "star */ DROP TABLE keep_me; /*",
    "quotes ' \" ` ]; [ -- x",
};

// Every hostile name serves as a table name and as the one value in that table, so it passes
// through identifier quoting, value quoting and the script's comments. Each restore target holds a
// table keep_me, which is what the names try to drop. The dump is run by the engine's own client,
// because that client's way of splitting a script into statements is part of what is tested.
TEST_P(DumpServerTest, HostileNamesRestoreWithoutTouchingOtherObjects) {
  ASSERT_TRUE(session_);
  const Driver d = engine();
  auto q = [&](const std::string& name) { return tavix_core::sql::quote_ident_for(d, name); };
  for (const auto& name : kHostileNames) {
    setup("CREATE TABLE " + q(name) + " (v " + (is_mysql() ? "VARCHAR(100)" : "text") + ")");
    setup("INSERT INTO " + q(name) + " VALUES (" + tavix_core::sql::quote_value_for(d, name) + ")");
  }
  // Tables and views share one set of names, so the view needs a name of its own.
  const std::string view = "view\nDROP TABLE keep_me;\nx";
  setup("CREATE VIEW " + q(view) + " AS SELECT v FROM " + q(kHostileNames[0]));
  // A restore target that holds an object the dump does not name.
  auto target = [&] {
    const std::string db = tavix_test::make_name("tx_hostile");
    restored_.push_back(db);
    auto made = sync(admin_->query_text("", "CREATE DATABASE " + db));
    EXPECT_TRUE(made.ok()) << made.error().text();
    EXPECT_TRUE(sync(admin_->query_text(db, "CREATE TABLE keep_me (id int)")).ok());
    // The row matters as well as the table: 42 must still be there after the script has run.
    EXPECT_TRUE(sync(admin_->query_text(db, "INSERT INTO keep_me VALUES (42)")).ok());
    return db;
  };
  auto values = [&](const std::string& db, const std::string& object) {
    auto r = sync(admin_->query_text(db, "SELECT * FROM " + q(object)));
    std::vector<std::string> out;
    // An error becomes a one-element result, so the comparison in check() fails and shows the
    // server's message, for example when keep_me is gone.
    if (!r.ok()) return std::vector<std::string>{"error: " + r.error().text()};
    for (std::size_t i = 0; i < r->rows.size(); ++i) out.push_back(r->s(i, 0));
    return out;
  };
  // Looks at keep_me first, then expects each named table to hold its own name as its single row.
  auto check = [&](const std::string& db, const std::vector<std::string>& names) {
    EXPECT_EQ(values(db, "keep_me"), std::vector<std::string>{"42"});
    for (const auto& name : names) EXPECT_EQ(values(db, name), std::vector<std::string>{name});
  };

  // Every table and the view in one script, then one table alone.
  const auto whole = dir_.path() / "whole.sql";
  auto summary = run_dump(std::nullopt, whole);
  ASSERT_TRUE(summary.ok()) << summary.error().text();
  std::string db = target();
  run_script(db, whole.string());
  check(db, kHostileNames);
  // The view selects from the first hostile table and so returns that table's name, not its own.
  EXPECT_EQ(values(db, view), std::vector<std::string>{kHostileNames[0]});
  for (const auto& name : kHostileNames) {
    // Each round overwrites the same script but restores into a new target, so no round can pass
    // on tables left by the one before.
    const auto one = dir_.path() / "one.sql";
    summary = run_dump(std::vector<std::string>{name}, one);
    ASSERT_TRUE(summary.ok()) << summary.error().text();
    db = target();
    run_script(db, one.string());
    check(db, {name});
  }
  // The header's database name and contents line.
  const auto head = dir_.path() / "head.sql";
  { std::ofstream(head) << dp::header(d, view, dp::contents({view}, 0)) << dp::footer(d); }
  db = target();
  run_script(db, head.string());
  // This script creates no objects, so the empty list leaves keep_me as the only thing to look at.
  check(db, {});
}

// Runs each test above once per engine; GetParam-style branching goes through is_mysql() and
// engine().
INSTANTIATE_TEST_SUITE_P(Engines, DumpServerTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
