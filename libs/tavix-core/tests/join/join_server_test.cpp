// build() and region_counts_sql() against the real servers: every join kind
// gives the same rows on MariaDB (with its FULL emulation) as on PostgreSQL.

#include <algorithm>

#include <gtest/gtest.h>

#include "server_db.hpp"
#include "tavix/join/query.hpp"
#include "test_support.hpp"

namespace tavix_core::join {
namespace {
using tavix_test::Rows;
using tavix_test::ServerDb;

// NULL keys and duplicate rows on both sides, unmatched rows on both sides,
// and an empty table.
const char* const kFixture[] = {
    "CREATE TABLE left_t (k int NULL, v varchar(5) NULL)",
    "CREATE TABLE right_t (k int NULL, w varchar(5) NULL)",
    "CREATE TABLE third_t (k int NULL, z varchar(5) NULL)",
    "CREATE TABLE empty_t (k int NULL, e varchar(5) NULL)",
    "INSERT INTO left_t VALUES (1, 'x'), (1, 'x'), (2, 'y'), (NULL, 'n'), (NULL, 'n'), (5, 'z')",
    "INSERT INTO right_t VALUES (1, 'p'), (2, 'q'), (2, 'q'), (NULL, 'm'), (7, 'r'), (5, NULL)",
    "INSERT INTO third_t VALUES (1, 'a'), (7, 'b'), (8, 'c'), (NULL, 'd')",
};

// Holds one connection per server for the whole suite. The tables are filled once and the tests
// only read them, so a test that changed rows would affect those after it.
class JoinServers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (auto [driver, which] : {std::pair{Driver::Postgres, "pg"}, std::pair{Driver::Mysql, "mysql"}}) {
      auto url = tavix_test::server_url(which);
      // A server without a configured URL is passed over without a failure and its pointer stays
      // null. A URL that is set but can't be opened does count as a failure.
      if (!url) continue;
      std::string error;
      auto db = ServerDb::open(driver, *url, "tavix_join", error);
      if (!db) {
        ADD_FAILURE() << which << ": " << error;
        continue;
      }
      // A failing statement is reported, but the remaining ones still run and the connection is
      // kept.
      for (const char* sql : kFixture)
        if (auto e = db->exec(sql)) ADD_FAILURE() << which << ": " << *e << " in " << sql;
      (driver == Driver::Postgres ? pg_ : my_) = std::move(db);
    }
  }
  // Closes the connections while the suite ends instead of leaving them to the destruction of
  // static objects at program exit.
  static void TearDownTestSuite() {
    pg_.reset();
    my_.reset();
  }

  void SetUp() override {
    TAVIX_REQUIRE_SERVER("pg", pg_url);
    TAVIX_REQUIRE_SERVER("mysql", my_url);
    // The test bodies dereference both pointers unchecked. A fatal failure in SetUp() makes
    // GoogleTest skip the body, so a connection that failed to open can't lead to a null
    // dereference.
    ASSERT_TRUE(pg_ && my_);
  }

  // SQL promises no row order without ORDER BY, so both results are sorted before they are
  // compared. Duplicates stay in, which means a row returned once too often still shows up as a
  // difference. A query error is reported with its SQL and the test goes on.
  static Rows sorted(ServerDb& db, const std::string& sql) {
    std::string error;
    Rows rows = db.query(sql, error);
    EXPECT_EQ(error, "") << sql;
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  static inline std::unique_ptr<ServerDb> pg_;
  static inline std::unique_ptr<ServerDb> my_;
};

JoinQuery two_tables(JoinKind kind, const char* right = "right_t", bool with_cond = true) {
  JoinQuery q;
  q.base = "left_t";
  q.base_alias = "l";
  Step s{right, "r", {}, kind};
  // Without this condition the step has an empty list, which stands for ON TRUE: every left row
  // then matches every right row.
  if (with_cond) s.conds.push_back({"k", "k", 0});
  q.steps.push_back(s);
  return q;
}

// Compares complete rows, not just their number, with PostgreSQL as the reference. The final check
// pins a literal count. Key 1 gives 2 × 1 pairs, key 2 gives 1 × 2 and key 5 gives one, so 5; two
// NULL rows remain on the left, NULL and 7 on the right: 5 + 2 + 2 = 9.
TEST_F(JoinServers, EveryKindCountsLikePostgres) {
  const JoinKind kinds[] = {JoinKind::Inner,    JoinKind::Left,      JoinKind::Right,    JoinKind::Full,
                            JoinKind::LeftAnti, JoinKind::RightAnti, JoinKind::FullAnti, JoinKind::Cross};
  for (JoinKind kind : kinds) {
    const auto q = two_tables(kind);
    auto pg = sorted(*pg_, build(q, Driver::Postgres).sql);
    auto my = sorted(*my_, build(q, Driver::Mysql).sql);
    EXPECT_EQ(my, pg) << build(q, Driver::Mysql).sql;
  }
  // The real FULL OUTER JOIN: 5 matched pairs, 2 left and 2 right rows
  // without a partner (NULL keys never match).
  EXPECT_EQ(sorted(*pg_, build(two_tables(JoinKind::Full), Driver::Postgres).sql).size(), 9u);
}

TEST_F(JoinServers, FullJoinEmulationEdgeCases) {
  std::vector<JoinQuery> queries;
  for (JoinKind kind : {JoinKind::Full, JoinKind::FullAnti}) {
    // With ON TRUE and rows on both sides nothing is unmatched, so Full gives 36 rows and FullAnti
    // none. Against the empty table every left row is unmatched, and both kinds must return all 6.
    queries.push_back(two_tables(kind, "right_t", false));  // ON TRUE
    queries.push_back(two_tables(kind, "empty_t", false));  // ON TRUE, empty right
    queries.push_back(two_tables(kind, "empty_t"));
    // A LEFT join before and an INNER join after the FULL one.
    JoinQuery q;
    q.base = "third_t";
    q.base_alias = "t";
    q.steps.push_back({"left_t", "l", {{"k", "k", 0}}, JoinKind::Left});
    q.steps.push_back({"right_t", "r", {{"k", "k", 1}}, kind});
    q.steps.push_back({"third_t", "t2", {{"k", "k", 2}}, JoinKind::Inner});
    queries.push_back(q);
  }
  // The mirror case: nothing on the left, so the 6 right rows must survive with NULLs on the left
  // side.
  JoinQuery empty_left;
  empty_left.base = "empty_t";
  empty_left.base_alias = "e";
  empty_left.steps.push_back({"right_t", "r", {}, JoinKind::Full});
  queries.push_back(empty_left);

  for (const auto& q : queries) {
    auto my_sql = build(q, Driver::Mysql).sql;
    EXPECT_EQ(sorted(*my_, my_sql), sorted(*pg_, build(q, Driver::Postgres).sql)) << my_sql;
  }
}

TEST_F(JoinServers, RegionCounts) {
  const std::vector<ColumnPair> pairs = {{"k", "k"}};
  // The counts are left rows without a partner, matched pairs, and right rows without a partner.
  // The middle one counts pairs, not rows, so duplicates multiply. They add up to the 9 rows of
  // the full join on the same tables.
  const Rows expected = {{"2", "5", "2"}};
  for (auto [db, d] : {std::pair{pg_.get(), Driver::Postgres}, std::pair{my_.get(), Driver::Mysql}}) {
    EXPECT_EQ(sorted(*db, region_counts_sql(d, "left_t", "right_t", pairs)), expected);
    // Without pairs: every pair of rows matches.
    EXPECT_EQ(sorted(*db, region_counts_sql(d, "left_t", "right_t", {})), (Rows{{"0", "36", "0"}}));
    // With an empty right table even an always-true condition finds no partner, so all 6 left rows
    // move to the first count.
    EXPECT_EQ(sorted(*db, region_counts_sql(d, "left_t", "empty_t", {})), (Rows{{"6", "0", "0"}}));
  }
}

}  // namespace
}  // namespace tavix_core::join
