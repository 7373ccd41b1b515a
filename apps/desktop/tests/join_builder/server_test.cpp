// The join builder against both test servers: the catalog load picks its
// tables, region counts equal hand-computed numbers (also for hostile
// names), and a count that outlives its limit is stopped on the server.

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <fmt/format.h>

#include "join_builder/model/join_builder.hpp"
#include "session/session_test_support.hpp"

namespace tavix::join_builder {
namespace {

using session_test::EngineTest;
using session_test::run_done;
using tavix_core::Driver;

// Runs the join builder against live servers, with each test repeated for both drivers. A test
// creates its tables, then open() connects, starts the builder and waits until it has a catalog or
// an error. The session is kept for the whole test and caches the catalog, so tables must exist
// before the first open(). Counts run asynchronously: count_regions starts one, count_key names
// its entry in counts, and the test runs the event loop until that entry stops counting. TearDown
// gives up the session before the base class does its own part.
class JoinBuilderServer : public EngineTest {
 protected:
  // A name as this test's DDL writes it.
  std::string q(std::string_view name) const {
    const char quote = is_mysql() ? '`' : '"';
    std::string out(1, quote);
    for (char ch : name) {
      // A quote inside the name is doubled, so a"b becomes "a""b" on PostgreSQL. The other
      // server's quote character is an ordinary letter here and stays single.
      if (ch == quote) out += quote;
      out += ch;
    }
    return out + quote;
  }

  void setup_all(std::initializer_list<std::string> statements) {
    for (const auto& sql : statements) setup(sql);
  }

  // customers 1..4, orders of 1, 1 and 2, and two orders without a customer.
  void key_fixture(std::string_view left, std::string_view left_id, std::string_view right,
                   std::string_view right_ref) {
    // The order matters: the left table and its rows must exist before the right table can refer
    // to them.
    setup_all({
        fmt::format("CREATE TABLE {} ({} INT PRIMARY KEY, name VARCHAR(20))", q(left), q(left_id)),
        fmt::format("CREATE TABLE {} (id INT PRIMARY KEY, {} INT REFERENCES {} ({}))", q(right), q(right_ref), q(left),
                    q(left_id)),
        fmt::format("INSERT INTO {} VALUES (1, 'a'), (2, 'b'), (3, NULL), (4, 'd')", q(left)),
        fmt::format("INSERT INTO {} VALUES (10, 1), (11, 1), (12, 2), (13, NULL), (14, NULL)", q(right)),
    });
    if (is_mysql())  // MariaDB ignores a column-level REFERENCES
      setup(fmt::format("ALTER TABLE {} ADD FOREIGN KEY ({}) REFERENCES {} ({})", q(right), q(right_ref), q(left),
                        q(left_id)));
  }

  std::shared_ptr<JoinBuilder> open(std::optional<std::string> first, std::optional<std::string> second = {},
                                    std::chrono::milliseconds limit = std::chrono::seconds(8),
                                    std::optional<std::string> database = {}) {
    // Later calls in the same test reuse the first session, and with it the catalog it has cached.
    session_ = session_ ? session_ : connect(profile_);
    JoinBuilder::Options options;
    options.session = session_;
    options.database = database.value_or(db_);
    options.first = std::move(first);
    options.second = std::move(second);
    options.count_limit = limit;
    auto builder = JoinBuilder::open(std::move(options), &view_);
    // The result arrives through the event loop, which qWaitFor keeps running. After a timeout the
    // expectation fails but the builder is still returned, so callers check catalog or error
    // themselves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return builder->catalog || builder->error; }, 20000));
    return builder;
  }

  static std::vector<std::string> tables_of(const JoinBuilder& b) {
    // The base comes first, then the steps in join order. A builder without a base gives one empty
    // name, not an empty list.
    std::vector<std::string> out{b.query.base};
    for (const auto& s : b.query.steps) out.push_back(s.table);
    return out;
  }

  // The count of the active pair once it has ended.
  static Count counted(JoinBuilder& b) {
    b.count_regions();
    auto key = b.count_key();
    EXPECT_TRUE(key);
    // A helper that returns a value cannot use ASSERT, so it has to leave by itself before the key
    // is read.
    if (!key) return {};
    // at() throws for an unknown key, so count_regions must have entered the count before it
    // returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.counts.at(*key).counting(); }, 20000));
    return b.counts.at(*key);
  }

  void TearDown() override {
    session_.reset();
    EngineTest::TearDown();
  }

  QObject view_;
  std::shared_ptr<tavix_core::Session> session_;
};

TEST_P(JoinBuilderServer, LoadChoosesBaseAndSecondTables) {
  setup_all({
      "CREATE TABLE a_plain (x INT)",
      "CREATE TABLE b_target (id INT PRIMARY KEY, label VARCHAR(10))",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one statement over two lines
      "CREATE TABLE c_child (id INT PRIMARY KEY, target INT, CONSTRAINT fk_c FOREIGN KEY (target) REFERENCES "
      "b_target (id))",
      "CREATE TABLE emp (id INT PRIMARY KEY, boss INT, CONSTRAINT fk_boss FOREIGN KEY (boss) REFERENCES emp (id))",
      "CREATE TABLE orders (id INT PRIMARY KEY)",
  });
  struct Case {
    const char* name;
    std::optional<std::string> first, second;
    std::vector<std::string> tables;
  };
  // With no table asked for, a_plain and b_target are passed over because they declare no foreign
  // key. c_child becomes the base, and the table its key points to becomes the first step.
  const Case cases[] = {
      {"ORDERS asked for gives orders", "ORDERS", std::nullopt, {"orders"}},
      {"only the third table declares a key", std::nullopt, std::nullopt, {"c_child", "b_target"}},
      {"a relation to itself adds no step", "emp", std::nullopt, {"emp"}},
      {"second table in other case", "a_plain", "B_TARGET", {"a_plain", "b_target"}},
  };
  for (const auto& c : cases) {
    auto b = open(c.first, c.second);
    ASSERT_TRUE(b->catalog) << c.name << ": " << b->error.value_or("");
    EXPECT_EQ(tables_of(*b), c.tables) << c.name;
  }
  // Looks at the step itself: it starts as an INNER join whose condition is already filled in from
  // the foreign key.
  auto two = open(std::nullopt);
  ASSERT_EQ(two->query.steps.size(), 1u);
  EXPECT_EQ(two->query.steps[0].kind, JoinKind::Inner);
  EXPECT_FALSE(two->query.steps[0].conds.empty());
}

TEST_P(JoinBuilderServer, MissingDatabaseGivesItsErrorText) {
  auto b = open("orders", std::nullopt, std::chrono::seconds(8), db_ + "_missing");
  if (is_mysql()) {
    // The catalog statements read information_schema, which knows no such
    // schema: a catalog without tables, so nothing can be built.
    ASSERT_TRUE(b->catalog) << b->error.value_or("");
    EXPECT_TRUE(b->catalog->tables.empty());
    EXPECT_EQ(b->query.base, "");
    EXPECT_EQ(b->built().sql, "");
    return;
  }
  // A PostgreSQL connection belongs to one database, so here a missing one already fails at
  // connecting.
  ASSERT_TRUE(b->error);
  EXPECT_NE(b->error->find(db_ + "_missing"), std::string::npos) << *b->error;
  EXPECT_FALSE(b->catalog);
  // Without a catalog there is nothing to check the name against, so the base stays as it was
  // asked for.
  EXPECT_EQ(tables_of(*b), std::vector<std::string>{"orders"});
}

TEST_P(JoinBuilderServer, CountsEqualHandComputedNumbers) {
  struct Case {
    const char* name;
    std::string left, left_id, right, right_ref;
  };
  const bool my = is_mysql();
  // The tables of all cases stand side by side in one database, so no table name may occur twice.
  // The last case has a column k on both sides, which is ambiguous in SQL unless it is qualified.
  const Case cases[] = {
      {"plain names", "customers", "id", "orders", "customer_id"},
      {"quotes, backticks, brackets, dots and spaces", my ? "cu\"st`o]m [er].s" : "cu\"st`o]m [er]s", "i\"d.x`]",
       "or'd\"er`s x", "c'u`st id\";--"},
      {"a name that ends an identifier", my ? "t`; DROP TABLE x; --" : "t\"; DROP TABLE x; --", "k", "r", "k"},
  };
  // All tables first: the session caches the catalog at the first load.
  for (const auto& c : cases) key_fixture(c.left, c.left_id, c.right, c.right_ref);
  for (const auto& c : cases) {
    auto b = open(c.left, c.right);
    ASSERT_TRUE(b->catalog) << c.name << ": " << b->error.value_or("");
    ASSERT_EQ(tables_of(*b), (std::vector<std::string>{c.left, c.right})) << c.name;
    Count count = counted(*b);
    ASSERT_TRUE(count.done()) << c.name << ": " << (count.message() ? count.message()->text : "counting");
    // Customers 3 and 4 have no order, which gives 2. Orders 10, 11 and 12 find a customer, which
    // gives 3 pairs. Orders 13 and 14 have a NULL reference, which gives 2.
    EXPECT_EQ(*count.done(), (Count::Done{2, 3, 2})) << c.name;
  }
}

TEST_P(JoinBuilderServer, CountStopsAtTheLimitAndReleasesItsConnection) {
  key_fixture("customers", "id", "orders", "customer_id");
  // The lock needs a connection of its own, since a lock does not block the connection that holds
  // it.
  auto holder_session = connect(profile_);
  auto holder = console_of(holder_session);
  ASSERT_TRUE(holder);
  // Both locks also stop plain reads, which makes the count hang for as long as the test wants.
  // PostgreSQL keeps a table lock only within a transaction, hence the BEGIN.
  auto locked = run_done(*holder, is_mysql() ? std::vector<std::string>{"LOCK TABLES orders WRITE"}
                                             : std::vector<std::string>{"BEGIN",
                                                                        "LOCK TABLE orders IN ACCESS "
                                                                        "EXCLUSIVE MODE"});
  ASSERT_FALSE(locked->error()) << *locked->error();

  // The server's ids of the connections running a count statement in this
  // test's database (other processes share the servers).
  auto running = [&] {
    // The connection asking is excluded because its own text contains a_only and would match.
    // PostgreSQL goes on showing the last query of an idle connection, so the state must be
    // checked too.
    const std::string sql =
        is_mysql() ? "SELECT ID FROM information_schema.processlist WHERE ID <> CONNECTION_ID() AND DB = DATABASE() "
                     "AND INFO LIKE '%a_only%'"
                   : "SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND datname = current_database() "
                     "AND state = 'active' AND query LIKE '%AS a_only%'";
    std::vector<std::string> ids;
    for (const auto& row : rows(sql).rows) ids.push_back(row.at(0).value_or(""));
    return ids;
  };
  // Whether the count let go of that connection: closed on PostgreSQL; on
  // MariaDB the session's pool takes a console's connection back (reset), so
  // it is idle there.
  auto released = [&](const std::string& id) {
    const std::string sql =
        is_mysql() ? fmt::format(
                         "SELECT COUNT(*) FROM information_schema.processlist WHERE ID = {} AND COMMAND <> 'Sleep'", id)
                   : fmt::format("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = {}", id);
    return rows(sql).n(0, 0) == 0;
  };

  // Long enough that a loaded machine still sees the statement running.
  auto b = open("customers", "orders", std::chrono::milliseconds(1500));
  // The key is taken once and used to the end, so all later checks look at the same entry.
  auto key = b->count_key();
  ASSERT_TRUE(key);
  b->count_regions();
  b->count_regions();  // a second click while it runs
  ASSERT_TRUE(b->counts.at(*key).counting());
  std::vector<std::string> seen;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Keeps the id from the moment the statement is seen, because it can no longer be looked
        // up once the count has stopped.
        seen = running();
        return seen.size() == 1;
      },
      5000));
  const std::string id = seen.at(0);
  // Gives a second statement time to reach the server, so that finding one still means something.
  QTest::qWait(100);
  EXPECT_EQ(running().size(), 1u) << "the second click started nothing";

  ASSERT_TRUE(QTest::qWaitFor([&] { return !b->counts.at(*key).counting(); }, 5000));
  EXPECT_EQ(b->counts.at(*key), (Count{Count::Message{"Counting took longer than 1.5 s and was stopped"}}));
  // The builder reports the timeout without waiting for the server's list to change, so the
  // statement and its connection are polled for separately.
  EXPECT_TRUE(QTest::qWaitFor([&] { return running().empty(); }, 5000)) << "the statement is gone";
  EXPECT_TRUE(QTest::qWaitFor([&] { return released(id); }, 5000)) << "its connection " << id << " is released";

  // A timed-out count starts again at the next click; once free it counts.
  b->count_regions();
  // The table is still locked, so this run hits the limit again and ends in a message, not in
  // numbers.
  EXPECT_TRUE(b->counts.at(*key).counting());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b->counts.at(*key).counting(); }, 5000));
  EXPECT_TRUE(b->counts.at(*key).message());
  // Ends the lock in the way it was taken: ROLLBACK closes the transaction that holds it on
  // PostgreSQL.
  run_done(*holder, {is_mysql() ? "UNLOCK TABLES" : "ROLLBACK"});
  Count count = counted(*b);
  ASSERT_TRUE(count.done());
  EXPECT_EQ(*count.done(), (Count::Done{2, 3, 2}));
  b->count_regions();
  // Checked without waiting: a count that had started again would be counting at this point.
  EXPECT_TRUE(b->counts.at(*key).done()) << "numbers are final for their key";
}

TEST_P(JoinBuilderServer, ClosedBuilderDropsTheCountAndItEndsAnyway) {
  key_fixture("customers", "id", "orders", "customer_id");
  // No lock is held here, so the count may end by itself or at its limit. Either way its result
  // finds no builder.
  auto b = open("customers", "orders", std::chrono::milliseconds(300));
  std::weak_ptr<JoinBuilder> weak = b;
  b->count_regions();
  b.reset();
  EXPECT_TRUE(weak.expired()) << "the count does not keep the builder alive";
  // Twice the limit of 300 ms, so the event loop runs past the end of the count while the session
  // is still there.
  QTest::qWait(600);
}

INSTANTIATE_TEST_SUITE_P(Engines, JoinBuilderServer, testing::Values(Driver::Mysql, Driver::Postgres),
                         session_test::engine_param_name);

}  // namespace
}  // namespace tavix::join_builder
