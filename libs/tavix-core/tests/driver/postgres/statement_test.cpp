// run_statement, query_text and cancel against the test server.

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pg_test_support.hpp"
#include "tavix/history/history.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "test_support.hpp"

namespace {

namespace config = tavix_core::config;
namespace pg = tavix_core::driver::postgres;
using pg_test::run;
using tavix_core::Execution;
using tavix_core::ResultSet;
using tavix_core::RunOptions;
using tavix_core::Status;

// The markers keep an absent cell, a NULL and an empty text apart in a failed comparison.
std::string cell(const ResultSet& rs, std::uint64_t row, std::size_t col) {
  auto rows = rs.rows();
  auto c = rows->cell(row, col);
  if (c.is_absent()) return "<absent>";
  if (c.is_null()) return "<null>";
  return std::string(c.bytes());
}

// The database is shared by the suite, but each test opens its own connection and history file.
// Temporary tables, open transactions and history counts therefore do not pass from one test to
// the next.
class PgStatement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = pg_test::open_test_database("pgstmt").release();
    if (!db_) return;
    // Tests count on items holding exactly the ids 1 to 10, so a test that adds rows has to take
    // them back.
    db_->exec(
        "CREATE TYPE mood AS ENUM ('sad', 'happy');"
        "CREATE TYPE \"état\" AS ENUM ('x');"
        "CREATE DOMAIN posint AS int4 CHECK (VALUE > 0);"
        "CREATE TABLE items (id int PRIMARY KEY, name text);"
        "INSERT INTO items SELECT g, 'item ' || g FROM generate_series(1, 10) g");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("pg", url);
    ASSERT_NE(db_, nullptr);
    history_ = tavix_core::history::History::open(dir_.path() / "history.jsonl");
    // Uses open rather than get: the fixture owns this connection outright, so a test may break it
    // or leave it in a transaction without touching a pool.
    auto opened = run(db_->pools().open(db_->name()));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    conn_ = std::move(opened).value();
  }

  struct Outcome {
    Status status;
    std::shared_ptr<Execution> exec;
    std::vector<std::shared_ptr<ResultSet>> results;
  };

  // A test passes its own exec when it needs to stop the run; otherwise a new one is made. The
  // results are read once the statement has ended, so they are complete.
  Outcome run_sql(const std::string& sql, RunOptions options = {}, std::shared_ptr<Execution> exec = nullptr) {
    if (!exec) exec = Execution::create();
    Status status = run(pg::run_statement(db_->profile(), history_, conn_, exec, options, sql));
    return {status, exec, exec->results()};
  }

  // The newest entry comes first, which is why tests read front() for the statement they just ran.
  std::vector<tavix_core::history::HistoryEntry> history() const { return history_->search(std::nullopt, "", 100); }

  static pg_test::TestDatabase* db_;
  tavix_test::TempDir dir_;
  std::shared_ptr<tavix_core::history::History> history_;
  pg::PgConn conn_;
};
pg_test::TestDatabase* PgStatement::db_ = nullptr;

TEST_F(PgStatement, EveryColumnKindWithItsTypeAndText) {
  struct Col {
    const char* expr;
    const char* type;
    std::uint8_t kind;
    const char* text;
  };
  // A single statement is prepared first, which is how the type names are known and why booleans
  // read "true" here. Names are expected in upper case, beyond ASCII too, and an array is its
  // element's name with [].
  const Col kCols[] = {
      {"1::int2", "INT2", tavix_core::kKindInteger, "1"},
      {"2", "INT4", tavix_core::kKindInteger, "2"},
      {"3::int8", "INT8", tavix_core::kKindInteger, "3"},
      {"4::oid", "OID", tavix_core::kKindInteger, "4"},
      {"1.5::float4", "FLOAT4", tavix_core::kKindFloat, "1.5"},
      {"2.25::float8", "FLOAT8", tavix_core::kKindFloat, "2.25"},
      {"12.340::numeric", "NUMERIC", tavix_core::kKindDecimal, "12.340"},
      {"'{\"a\": 1}'::json", "JSON", tavix_core::kKindJson, "{\"a\": 1}"},
      {"'{\"a\": 1}'::jsonb", "JSONB", tavix_core::kKindJson, "{\"a\": 1}"},
      {"'2024-02-29'::date", "DATE", tavix_core::kKindDate, "2024-02-29"},
      {"'13:14:15'::time", "TIME", tavix_core::kKindTime, "13:14:15"},
      {"'13:14:15+02'::timetz", "TIMETZ", tavix_core::kKindTime, "13:14:15+02"},
      {"'2024-02-29 13:14:15'::timestamp", "TIMESTAMP", tavix_core::kKindDateTime, "2024-02-29 13:14:15"},
      {"'2024-02-29 13:14:15+00'::timestamptz", "TIMESTAMPTZ", tavix_core::kKindDateTime, "2024-02-29 13:14:15+00"},
      {"'\\x01ff'::bytea", "BYTEA", tavix_core::kKindBinary, "\\x01ff"},
      {"true", "BOOL", tavix_core::kKindText, "true"},
      {"false", "BOOL", tavix_core::kKindText, "false"},
      {"'x'::text", "TEXT", tavix_core::kKindText, "x"},
      {"'y'::varchar(3)", "VARCHAR", tavix_core::kKindText, "y"},
      {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", "UUID", tavix_core::kKindText,
       "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"'1 day'::interval", "INTERVAL", tavix_core::kKindText, "1 day"},
      {"ARRAY[1, 2]", "INT4[]", tavix_core::kKindText, "{1,2}"},
      {"'happy'::mood", "MOOD", tavix_core::kKindText, "happy"},
      {"ARRAY['sad'::mood]", "MOOD[]", tavix_core::kKindText, "{sad}"},
      {"'x'::\"état\"", "ÉTAT", tavix_core::kKindText, "x"},
      {"7::posint", "INT4", tavix_core::kKindInteger, "7"},  // the server describes a domain by its base type
      {"NULL::int4", "INT4", tavix_core::kKindInteger, "<null>"},
  };
  std::string sql = "SELECT ";
  // Builds "SELECT 1::int2 AS c0, 2 AS c1, ...", so that entry i of the table is column i of the
  // one row that comes back.
  for (std::size_t i = 0; i < std::size(kCols); ++i) sql += fmt::format("{}{} AS c{}", i ? ", " : "", kCols[i].expr, i);
  auto out = run_sql(sql);
  ASSERT_TRUE(out.status.ok()) << out.status.error().text();
  ASSERT_EQ(out.results.size(), 1u);
  const auto& rs = *out.results[0];
  EXPECT_EQ(rs.status(), tavix_core::kStatusDone);
  ASSERT_EQ(rs.columns().size(), std::size(kCols));
  ASSERT_EQ(rs.row_count(), 1u);
  for (std::size_t i = 0; i < std::size(kCols); ++i) {
    SCOPED_TRACE(kCols[i].expr);
    EXPECT_EQ(rs.columns()[i].name, fmt::format("c{}", i));
    EXPECT_EQ(rs.columns()[i].type_name, kCols[i].type);
    EXPECT_EQ(rs.columns()[i].kind, kCols[i].kind);
    EXPECT_EQ(cell(rs, 0, i), kCols[i].text);
  }
}

TEST_F(PgStatement, SeveralStatementsGiveResultSetsInOrderAsText) {
  auto out = run_sql(
      "SELECT 1 AS a, true AS b; SELECT name FROM items WHERE id <= 2 ORDER BY id; UPDATE items SET name = name");
  ASSERT_TRUE(out.status.ok()) << out.status.error().text();
  ASSERT_EQ(out.results.size(), 3u);
  const auto& first = *out.results[0];
  ASSERT_EQ(first.columns().size(), 2u);
  // A text of several statements is not prepared, so even the integer column is only known as
  // text.
  for (const auto& c : first.columns()) {
    EXPECT_EQ(c.type_name, "TEXT");
    EXPECT_EQ(c.kind, tavix_core::kKindText);
  }
  EXPECT_EQ(cell(first, 0, 1), "t");  // not prepared: booleans stay as sent
  EXPECT_EQ(out.results[1]->row_count(), 2u);
  EXPECT_EQ(cell(*out.results[1], 1, 0), "item 2");
  // A statement without rows still takes its own place in the list, which keeps results lined up
  // with statements.
  EXPECT_TRUE(out.results[2]->columns().empty());
  EXPECT_EQ(out.results[2]->affected(), 10u);
  for (const auto& rs : out.results) EXPECT_EQ(rs->status(), tavix_core::kStatusDone);
  auto h = history();
  ASSERT_EQ(h.size(), 1u);
  // One entry covers the whole text and adds up its result sets: one row from the first and two
  // from the second make 3. The UPDATE touches the ten items.
  EXPECT_EQ(h[0].rows, 3u);
  EXPECT_EQ(h[0].affected, 10u);
  EXPECT_EQ(h[0].error, std::nullopt);
  EXPECT_EQ(h[0].database, db_->name());
  EXPECT_EQ(h[0].origin, "editor");
}

TEST_F(PgStatement, StatementsWithoutRowsReportAffectedCounts) {
  struct Case {
    const char* sql;
    std::uint64_t affected;
  };
  // The order matters: the second case creates scratch on this connection, the third fills it with
  // three rows and COPY then reads those three. Empty text and a lone comment still give one
  // finished result.
  const Case kCases[] = {
      {"UPDATE items SET name = name WHERE id <= 5", 5},
      {"CREATE TEMP TABLE scratch (a int)", 0},
      {"INSERT INTO scratch SELECT generate_series(1, 3)", 3},
      {"COPY scratch TO STDOUT", 3},  // the data is read and dropped
      {"", 0},
      {"-- only a comment", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    auto out = run_sql(c.sql);
    ASSERT_TRUE(out.status.ok()) << out.status.error().text();
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_TRUE(out.results[0]->columns().empty());
    EXPECT_EQ(out.results[0]->status(), tavix_core::kStatusDone);
    EXPECT_EQ(out.results[0]->affected(), c.affected);
    EXPECT_EQ(history().front().affected, c.affected);
  }
  EXPECT_EQ(history().size(), std::size(kCases));  // one line per statement
}

TEST_F(PgStatement, ServerErrorsFailTheResultWithTheirSentence) {
  struct Case {
    const char* sql;
    const char* text;
    std::size_t results;
  };
  // In the third case the first SELECT succeeds, so there are two result sets and the error
  // belongs to the last. COPY FROM STDIN reaches the server, which reports the client's refusal to
  // send data as its own error.
  const Case kCases[] = {
      {"SELEC 1", "ERROR (42601): syntax error at or near \"SELEC\"", 1},
      {"SELECT * FROM no_such_table", "ERROR (42P01): relation \"no_such_table\" does not exist", 1},
      {"SELECT 1 AS a; SELECT 1/0", "ERROR (22012): division by zero", 2},
      {"COPY items FROM STDIN", "ERROR (57014): COPY from stdin failed: COPY FROM STDIN is not supported here", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    auto out = run_sql(c.sql);
    ASSERT_FALSE(out.status.ok());
    EXPECT_EQ(out.status.error().kind(), tavix_core::Error::Kind::Server);
    EXPECT_EQ(out.status.error().text(), c.text);
    ASSERT_EQ(out.results.size(), c.results);
    EXPECT_EQ(out.results.back()->status(), tavix_core::kStatusFailed);
    EXPECT_EQ(out.results.back()->error(), c.text);
    EXPECT_EQ(history().front().error, c.text);
    // The connection is ready for the next statement.
    auto next = run_sql("SELECT 42");
    ASSERT_TRUE(next.status.ok());
    EXPECT_EQ(cell(*next.results[0], 0, 0), "42");
  }
}

// One statement per run: the server refuses a second statement whatever
// the text looks like to a scanner; a single statement runs as it does over
// the simple protocol, COPY included.
TEST_F(PgStatement, SingleStatementRunsAreRefusedASecondStatementByTheServer) {
  db_->exec("CREATE TABLE IF NOT EXISTS sentinel (id int)");
  RunOptions one;
  one.single_statement = true;
  const std::string refused = "ERROR (42601): cannot insert multiple commands into a prepared statement";
  // In the second text PostgreSQL reads ü$a$ as an identifier, since both ü and $ may occur in
  // one. A scanner that took $a$ for the start of a quoted string would miss the DROP between
  // them. The third tries to leave a surrounding transaction before it drops the table.
  const char* kTwo[] = {
      "SELECT 1; DROP TABLE sentinel",
      "SELECT 1 AS \u00fc$a$; DROP TABLE sentinel; SELECT 1 AS \u00fc$a$",
      "SELECT 1; COMMIT; BEGIN READ WRITE; DROP TABLE sentinel; COMMIT",
  };
  for (const char* sql : kTwo) {
    SCOPED_TRACE(sql);
    auto out = run_sql(sql, one);
    ASSERT_FALSE(out.status.ok());
    EXPECT_EQ(out.status.error().text(), refused);
    // The refusal covers the whole text: not even the first statement leaves a result of its own.
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0]->error(), refused);
    // to_regclass gives NULL for a table that does not exist, so "true" proves that no DROP ran.
    // It is asked over another connection.
    EXPECT_EQ(db_->scalar("SELECT (to_regclass('sentinel') IS NOT NULL)::text"), "true");
  }
  struct Case {
    const char* sql;
    const char* error;  // null: succeeds
    const char* first_cell;
  };
  // A closing semicolon, or one inside a comment, does not make a second statement. Where
  // first_cell is null, no cell is compared.
  const Case kOne[] = {
      {"SELECT true AS b;", nullptr, "true"},
      {"SELECT 1 -- and a comment; DROP TABLE sentinel", nullptr, "1"},
      {"COPY (SELECT 1) TO STDOUT", nullptr, nullptr},
      {"COPY items FROM STDIN", "ERROR (57014): COPY from stdin failed: COPY FROM STDIN is not supported here",
       nullptr},
      // The extended protocol's own words for a missing parameter.
      {"SELECT $1", "ERROR (08P01): bind message supplies 0 parameters, but prepared statement \"\" requires 1",
       nullptr},
  };
  for (const auto& c : kOne) {
    SCOPED_TRACE(c.sql);
    auto out = run_sql(c.sql, one);
    if (c.error) {
      ASSERT_FALSE(out.status.ok());
      EXPECT_EQ(out.status.error().text(), c.error);
    } else {
      ASSERT_TRUE(out.status.ok()) << out.status.error().text();
    }
    if (c.first_cell) {
      ASSERT_EQ(out.results.size(), 1u);
      EXPECT_EQ(cell(*out.results[0], 0, 0), c.first_cell);
    }
    // Runs after failures and COPY alike, to show that the extended exchange was brought to its
    // end and the connection is in step again.
    auto next = run_sql("SELECT 42", one);
    ASSERT_TRUE(next.status.ok());
    EXPECT_EQ(cell(*next.results[0], 0, 0), "42");
  }
  EXPECT_EQ(db_->scalar("SELECT (to_regclass('sentinel') IS NOT NULL)::text"), "true");
}

TEST_F(PgStatement, HiddenPrepareLeavesAnOpenTransactionAlone) {
  // The session stays inside this block across the runs below, because they share conn_.
  ASSERT_TRUE(run_sql("BEGIN").status.ok());
  ASSERT_TRUE(run_sql("INSERT INTO items VALUES (100, 'in tx')").status.ok());
  auto typed = run_sql("SELECT true AS b");
  ASSERT_TRUE(typed.status.ok()) << typed.status.error().text();
  // The same text gives BOOL outside a transaction. Inside one the type is given up, since a
  // failed prepare would abort the user's block.
  EXPECT_EQ(typed.results[0]->columns()[0].type_name, "TEXT");  // no prepare inside the block
  EXPECT_EQ(cell(*typed.results[0], 0, 0), "t");
  auto fails_to_prepare = run_sql("SELECT $1");  // would abort the block if prepared first
  EXPECT_FALSE(fails_to_prepare.status.ok());
  // Ends the block even after the error above, when PostgreSQL would refuse other statements. It
  // also takes back row 100, so items is left as the other tests expect it.
  ASSERT_TRUE(run_sql("ROLLBACK").status.ok());
  auto again = run_sql("SELECT true AS b");
  EXPECT_EQ(again.results[0]->columns()[0].type_name, "BOOL");
  EXPECT_EQ(cell(*run_sql("SELECT count(*) FROM items WHERE id = 100").results[0], 0, 0), "0");
}

TEST_F(PgStatement, RowCapKeepsExactlyTheCapAndStopsTheServer) {
  RunOptions options;
  options.max_rows = 100;
  auto out = run_sql("SELECT g, 'row ' || g FROM generate_series(1, 1000000) g", options);
  ASSERT_TRUE(out.status.ok()) << out.status.error().text();
  ASSERT_EQ(out.results.size(), 1u);
  const auto& rs = *out.results[0];
  EXPECT_EQ(rs.row_count(), 100u);
  // Reaching the cap is not an error: the result is marked truncated but ends as done, and the
  // history entry has no error.
  EXPECT_TRUE(rs.truncated());
  EXPECT_EQ(rs.status(), tavix_core::kStatusDone);
  // Rows count from 0, so index 99 is the hundredth and last row kept.
  EXPECT_EQ(cell(rs, 99, 1), "row 100");
  EXPECT_EQ(history().front().rows, 100u);
  EXPECT_EQ(history().front().error, std::nullopt);
  // The rest of the answer is dropped before the next statement runs.
  auto next = run_sql("SELECT 'after'");
  ASSERT_TRUE(next.status.ok()) << next.status.error().text();
  EXPECT_EQ(cell(*next.results[0], 0, 0), "after");
}

// Past the first batch the reader waits for many bytes at a time; the last
// bytes of an answer (fewer than it waits for) and a second answer on the
// same connection still arrive whole.
TEST_F(PgStatement, LongAnswersArriveWholeToTheirLastRow) {
  struct Case {
    const char* name;
    int rows;
    int width;
  };
  // The second case carries at least 60000 times 300 bytes, 18 MB, so that the reader goes through
  // many waits; the first has small rows and ends early.
  constexpr Case kCases[] = {{"just_past_one_batch", 2100, 1}, {"many_full_waits", 60000, 300}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The second pass runs on the same connection, so bytes left over from or lost in the first
    // answer would show up here.
    for (int pass = 0; pass < 2; ++pass) {
      auto out = run_sql("SELECT g, repeat('x', " + std::to_string(c.width) + ") || g FROM generate_series(1, " +
                         std::to_string(c.rows) + ") g");
      ASSERT_TRUE(out.status.ok()) << out.status.error().text();
      ASSERT_EQ(out.results.size(), 1u);
      const auto& rs = *out.results[0];
      EXPECT_EQ(rs.status(), tavix_core::kStatusDone);
      ASSERT_EQ(rs.row_count(), static_cast<std::uint64_t>(c.rows));
      auto rows = rs.rows();
      // Row r holds r + 1, so one lost, repeated or misplaced row fails the check. ASSERT stops at
      // the first instead of printing thousands.
      for (int r = 0; r < c.rows; ++r) ASSERT_EQ(rows->cell(r, 0).bytes(), std::to_string(r + 1)) << "row " << r;
      // Checks the wide column at the very end, where a cut would show: for the second case, 300
      // times "x" and then 60000.
      EXPECT_EQ(rows->cell(c.rows - 1, 1).bytes(), std::string(c.width, 'x') + std::to_string(c.rows));
    }
  }
  auto next = run_sql("SELECT 'after'");
  ASSERT_TRUE(next.status.ok()) << next.status.error().text();
  EXPECT_EQ(cell(*next.results[0], 0, 0), "after");
}

TEST_F(PgStatement, CapSpansTheResultSetsOfOneText) {
  RunOptions options;
  options.max_rows = 10;
  auto out = run_sql("SELECT generate_series(1, 8); SELECT generate_series(1, 50)", options);
  ASSERT_TRUE(out.status.ok()) << out.status.error().text();
  ASSERT_EQ(out.results.size(), 2u);
  // The cap of 10 is shared: the first set takes 8 and is whole, which leaves 2 of the 50 rows for
  // the second. Only the second is marked truncated.
  EXPECT_EQ(out.results[0]->row_count(), 8u);
  EXPECT_FALSE(out.results[0]->truncated());
  EXPECT_EQ(out.results[1]->row_count(), 2u);
  EXPECT_TRUE(out.results[1]->truncated());
}

TEST_F(PgStatement, StopMidStreamKeepsTheRowsAndFreesTheConnection) {
  auto exec = Execution::create();
  // Taken before the run starts, because the spawned task then uses conn_ and this thread must
  // leave it alone until block_on returns.
  auto data = pg::cancel_data(conn_);
  ASSERT_NE(data->token, nullptr);
  EXPECT_EQ(data->backend_pid, conn_.backend_pid);
  // Far more rows than can arrive before the stop, so the statement is still streaming when it
  // comes.
  auto task = tavix_core::spawn(
      pg::run_statement(db_->profile(), history_, conn_, exec, {}, "SELECT generate_series(1, 200000000) AS g"));
  // Wait for the first rows, then stop as a console does.
  for (int i = 0; i < 1000; ++i) {
    auto results = exec->results();
    if (!results.empty() && results[0]->row_count() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The execution is marked first and the server told second. Even if the server's error then
  // arrives first, the result ends as stopped and not as failed.
  exec->cancel();
  run(pg::cancel(data));
  Status status = task.block_on().value();
  ASSERT_FALSE(status.ok());
  // Either the stop signal or the server's answer to the cancel comes first.
  const std::string canceled = "ERROR (57014): canceling statement due to user request";
  EXPECT_TRUE(status.error().text() == "Stopped" || status.error().text() == canceled) << status.error().text();
  auto results = exec->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusStopped);
  EXPECT_EQ(results[0]->info(), "Stopped");
  EXPECT_GT(results[0]->row_count(), 0u);
  // Fewer rows than asked for shows that the answer was cut off and not simply read to its end.
  EXPECT_LT(results[0]->row_count(), 200000000u);
  EXPECT_EQ(history().front().error, status.error().text());
  auto next = run_sql("SELECT 'usable'");
  ASSERT_TRUE(next.status.ok()) << next.status.error().text();
  EXPECT_EQ(cell(*next.results[0], 0, 0), "usable");
}

// The socket is watched only while a wait is pending: a stop must still
// end that wait at once, and the waits after it (the cancel's answer, the
// next statements) must find the socket again.
TEST_F(PgStatement, StopWhileTheServerIsSilentEndsTheWaitAndTheConnectionGoesOn) {
  auto exec = Execution::create();
  auto data = pg::cancel_data(conn_);
  const auto started = std::chrono::steady_clock::now();
  auto task = tavix_core::spawn(pg::run_statement(db_->profile(), history_, conn_, exec, {}, "SELECT pg_sleep(60)"));
  // Gives the statement time to reach the server and fall silent there; stopped sooner, it might
  // never have been sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  exec->cancel();
  Status status = task.block_on().value();
  // Half the length of the sleep: a run that waited for the server's answer would take 60 seconds
  // and fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_FALSE(status.ok());
  // The text is certain here, unlike in the test above, because the server is told to cancel only
  // after the run has ended.
  EXPECT_EQ(status.error().text(), "Stopped");
  // Ends the sleep on the server, so the next statement does not have to sit out the rest of it.
  run(pg::cancel(data));
  // The first word comes after whatever the canceled statement left on the wire; the second shows
  // that the connection is still in step after that.
  for (const std::string word : {"usable", "again"}) {
    auto next = run_sql("SELECT '" + word + "'");
    ASSERT_TRUE(next.status.ok()) << next.status.error().text();
    EXPECT_EQ(cell(*next.results[0], 0, 0), word);
  }
}

TEST_F(PgStatement, StopBeforeTheStatementRunsRecordsNothing) {
  auto exec = Execution::create();
  exec->cancel();
  auto out = run_sql("SELECT 1", {}, exec);
  ASSERT_FALSE(out.status.ok());
  // Compares the whole error, its kind as well as its text.
  EXPECT_EQ(out.status.error(), tavix_core::Error::server("Stopped"));
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_TRUE(out.results[0]->columns().empty());
  EXPECT_EQ(out.results[0]->status(), tavix_core::kStatusStopped);
  EXPECT_EQ(out.results[0]->info(), "Stopped");
  // The statement never ran, so it leaves no entry, although it does leave a stopped result for
  // display. The same connection then runs a statement as usual.
  EXPECT_TRUE(history().empty());
  EXPECT_TRUE(run_sql("SELECT 1").status.ok());
}

TEST_F(PgStatement, DeadConnectionFailsTheStatement) {
  // db_ uses its own pools, so the backend behind conn_ is ended from outside while the client
  // sits idle.
  EXPECT_EQ(db_->scalar(fmt::format("SELECT pg_terminate_backend({})::text", conn_.backend_pid)), "true");
  auto out = run_sql("SELECT 1");
  ASSERT_FALSE(out.status.ok());
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_EQ(out.results[0]->status(), tavix_core::kStatusFailed);
  // A statement lost to a dead connection is recorded, unlike one stopped before it ran.
  EXPECT_EQ(history().size(), 1u);
  EXPECT_TRUE(conn_.is_closed());
}

TEST_F(PgStatement, QueryTextGivesAllTextRows) {
  auto rows = run(pg::query_text(db_->pools(), db_->name(),
                                 "SELECT id, name, NULL::text AS nothing FROM items WHERE id <= 2 ORDER BY id; "
                                 "SELECT 3, 'x'"));
  ASSERT_TRUE(rows.ok()) << rows.error().text();
  EXPECT_EQ(rows->columns, (std::vector<std::string>{"id", "name", "nothing"}));
  // The rows of both statements go into one list, 2 + 1 = 3, under the first statement's column
  // names. The second statement's row is therefore at index 2.
  ASSERT_EQ(rows->rows.size(), 3u);
  EXPECT_EQ(rows->s(1, 1), "item 2");
  // NULL stays apart from an empty text in the rows.
  EXPECT_EQ(rows->rows[0][2], std::nullopt);
  EXPECT_EQ(rows->s(2, 0), "3");
  // An empty database name means postgres, not the test's own database.
  auto here = run(pg::query_text(db_->pools(), "", "SELECT current_database()"));
  ASSERT_TRUE(here.ok());
  EXPECT_EQ(here->s(0, 0), "postgres");
  auto bad = run(pg::query_text(db_->pools(), db_->name(), "SELECT nope"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "ERROR (42703): column \"nope\" does not exist");
}

}  // namespace
