// The statement runner against the test server: column kinds and text,
// several result sets, affected rows, errors, the row cap, stops, history.

#include <atomic>
#include <chrono>
#include <fstream>

#include "server_fixture.hpp"
#include "tavix/history/history.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"

namespace tavix_core::driver::mysql::testing {
namespace {

// Each test starts with its own database, a history file in a temporary directory and one console
// connection taken from a pool. Most tests send SQL through run(), which blocks until the
// statement ends, and then read the outcome back through result() and cell(). Both of these look
// at exec_, which run() replaces, so they show the latest statement only. Tests that must act
// while a statement is still running spawn it themselves and kill it by its connection id.
class RunTest : public MysqlServerTest {
 protected:
  void SetUp() override {
    MysqlServerTest::SetUp();
    // The base set-up sets ready_ as its last step, and an ASSERT there returns only from that
    // function. Without this check the code below would go on to open connections with an
    // unfinished profile.
    if (!ready_) return;
    history_ = history::History::open(history_dir_.path() / "history.jsonl");
    pool_ = pool();
    auto opened = sync(open_conn(pool_, database_));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    console_ = opened->conn;
    // The id is kept beside the connection because a kill names its target by id and is sent while
    // console_ itself is busy reading.
    id_ = opened->id;
  }

  // Runs one statement on the console connection into a new execution.
  Status run(const std::string& sql, std::optional<std::uint64_t> max_rows = std::nullopt) {
    // A new execution for each call makes result indexes start at 0 again. A result set fetched
    // earlier stays alive only while the test holds its shared_ptr.
    exec_ = Execution::create();
    RunOptions options;
    options.max_rows = max_rows;
    return sync(run_statement(console_, sql, profile_, history_, pool_, exec_, options, id_));
  }

  // at() throws when the statement gave fewer result sets, so a wrong index fails the test instead
  // of reading past the end.
  std::shared_ptr<ResultSet> result(std::size_t i) const { return exec_->results().at(i); }

  // Tells SQL NULL from a cell that is not there, but a text cell holding the word NULL reads the
  // same as SQL NULL. Rows and columns count from 0.
  std::string cell(std::size_t rs, std::uint64_t row, std::size_t col) const {
    auto c = result(rs)->rows()->cell(row, col);
    return c.has_value() ? std::string(c.bytes()) : c.is_null() ? "NULL" : "ABSENT";
  }

  // Three statements in one run_statements call into history_ (a file of
  // history_dir_ named by `generated`).
  void expect_history_of_one_call(bool generated) {
    exec_ = Execution::create();
    RunOptions options;
    // The second statement fails, since it alters a user the server does not have. With
    // stop_on_error left on, the third might not run, and the count of 3 below includes the failed
    // one.
    options.stop_on_error = false;
    options.generated = generated;
    // The row counts differ, 2 for the UNION and 1 for the last SELECT, so a line stored with the
    // wrong statement's count shows up.
    const std::vector<std::string> sqls = {"SELECT 1 UNION SELECT 2", "ALTER USER 'nobody'@'%' IDENTIFIED BY 'sekret'",
                                           "SELECT 3"};
    const StatementsRun ran = sync(run_statements(console_, sqls, profile_, history_, pool_, exec_, options, id_));
    EXPECT_EQ(ran.ran, 3u);
    // The caller must have opened history_ on this same name. The file is read straight after the
    // call returns, with no wait, so its lines have to be written by then.
    std::ifstream file(history_dir_.path() / (generated ? "generated.jsonl" : "typed.jsonl"));
    std::vector<history::HistoryEntry> lines;
    for (std::string line; std::getline(file, line);) {
      EXPECT_EQ(line.find("sekret"), std::string::npos);
      lines.push_back(*history::HistoryEntry::from_line(line));
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].sql, sqls[0]);
    EXPECT_EQ(lines[0].rows, 2u);
    EXPECT_EQ(lines[1].sql, sqls[2]);
    EXPECT_EQ(lines[1].rows, 1u);
    // Memory holds three entries where the file has two, because the password statement is left
    // out of the file only. Index 1 is the middle of three, so the check holds whichever end the
    // search starts from.
    const auto memory = history_->search(std::nullopt, "", 10);
    ASSERT_EQ(memory.size(), 3u);
    EXPECT_EQ(memory[1].sql, sqls[1]);
    EXPECT_TRUE(memory[1].error.has_value());
  }

  // Members are destroyed in reverse order, so declaring the directory first lets the fixture
  // release history_ before the directory object goes.
  tavix_test::TempDir history_dir_;
  std::shared_ptr<history::History> history_;
  std::shared_ptr<Pool> pool_;
  std::shared_ptr<Connection> console_;
  std::uint32_t id_ = 0;
  std::shared_ptr<Execution> exec_;
};

// One row of the table below, which becomes one column of a single test table: entry i is column
// c<i>, and its value goes into the one inserted row.
struct KindCase {
  const char* column;  // column definition
  const char* value;   // SQL literal inserted
  const char* type_name;
  std::uint8_t kind;
  // A null pointer means the generic comparison is skipped: BLOB has a check of its own, and for
  // POINT only the column's metadata is checked.
  const char* text;  // cell bytes ("NULL" for NULL)
};

// Several values sit at an edge. 18446744073709551615 is 2^64 - 1 and does not fit a signed 64-bit
// integer, 12.5 in DECIMAL(10,3) comes back padded to 12.500, the TIME is negative and longer than
// a day, and b'101' is the single byte 5. Type names carry no length and no UNSIGNED.
const KindCase kKinds[] = {
    {"TINYINT(1)", "TRUE", "TINYINT", kKindInteger, "1"},
    {"SMALLINT", "-3", "SMALLINT", kKindInteger, "-3"},
    {"MEDIUMINT", "70000", "MEDIUMINT", kKindInteger, "70000"},
    {"INT", "NULL", "INT", kKindInteger, "NULL"},
    {"BIGINT UNSIGNED", "18446744073709551615", "BIGINT", kKindInteger, "18446744073709551615"},
    {"YEAR", "2024", "YEAR", kKindInteger, "2024"},
    {"FLOAT", "1.5", "FLOAT", kKindFloat, "1.5"},
    {"DOUBLE", "0.1", "DOUBLE", kKindFloat, "0.1"},
    {"DECIMAL(10,3)", "12.5", "DECIMAL", kKindDecimal, "12.500"},
    {"DATE", "'2024-01-02'", "DATE", kKindDate, "2024-01-02"},
    {"TIME(6)", "'-26:03:04.5'", "TIME", kKindTime, "-26:03:04.500000"},
    {"DATETIME", "'2024-01-02 03:04:05'", "DATETIME", kKindDateTime, "2024-01-02 03:04:05"},
    {"TIMESTAMP(3)", "'2024-01-02 03:04:05.678'", "TIMESTAMP", kKindDateTime, "2024-01-02 03:04:05.678"},
    {"VARCHAR(20)", "'héllo'", "VARCHAR", kKindText, "h\xC3\xA9llo"},
    {"CHAR(3)", "'ab'", "CHAR", kKindText, "ab"},
    {"TEXT", "'long'", "TEXT", kKindText, "long"},
    {"BLOB", "x'00ff'", "BLOB", kKindBinary, nullptr},  // checked below: it holds a NUL
    {"VARBINARY(4)", "x'41'", "VARBINARY", kKindBinary, "A"},
    {"BINARY(2)", "x'4142'", "BINARY", kKindBinary, "AB"},
    {"BIT(8)", "b'101'", "BIT", kKindBit, "\x05"},
    {"ENUM('a','b')", "'b'", "ENUM", kKindEnum, "b"},
    {"SET('x','y')", "'x,y'", "SET", kKindEnum, "x,y"},
    {"JSON", "'{\"k\": 1}'", "TEXT", kKindText, "{\"k\": 1}"},  // MariaDB: JSON is LONGTEXT
    {"POINT", "POINT(1, 2)", "GEOMETRY", kKindGeometry, nullptr},
};

TEST_F(RunTest, EveryColumnKindAndItsText) {
  std::string create = "CREATE TABLE kinds (";
  std::string insert = "INSERT INTO kinds VALUES (";
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    // Only the first entry goes without a separator, giving "c0 TINYINT(1), c1 SMALLINT" and so
    // on. The INSERT names no columns, so both lists must follow the same order.
    create += (i ? ", c" : "c") + std::to_string(i) + " " + kKinds[i].column;
    insert += (i ? ", " : "") + std::string(kKinds[i].value);
  }
  ASSERT_TRUE(run(create + ")").ok());
  ASSERT_TRUE(run(insert + ")").ok());
  ASSERT_TRUE(run("SELECT * FROM kinds").ok());
  const auto rs = result(0);
  ASSERT_EQ(rs->columns().size(), std::size(kKinds));
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    const KindCase& k = kKinds[i];
    SCOPED_TRACE(k.column);
    const ColumnMeta& m = rs->columns()[i];
    EXPECT_EQ(m.type_name, k.type_name);
    EXPECT_EQ(m.kind, k.kind);
    EXPECT_EQ(m.name, "c" + std::to_string(i));
    EXPECT_EQ(m.org_table, "kinds");
    EXPECT_EQ(m.schema, database_);
    if (std::string_view(k.column) == "BLOB") {
      // The length is given because the first byte is NUL; a plain C string would end there and
      // compare as empty.
      EXPECT_EQ(cell(0, 0, i), std::string("\0\xFF", 2));
    } else if (k.text) {
      EXPECT_EQ(cell(0, 0, i), k.text);
    }
  }
  // TRUE and FALSE are integer literals to the server, so they arrive as 1 and 0 and not as words.
  EXPECT_EQ(run("SELECT TRUE AS t, FALSE AS f").ok(), true);
  EXPECT_EQ(cell(0, 0, 0), "1");
  EXPECT_EQ(cell(0, 0, 1), "0");
}

// Each bit width with 0, 1, 0x80 and all ones: the full text is the decimal
// the server gives for col + 0, and the cell keeps the server's bytes.
TEST_F(RunTest, BitFullTextIsTheServersDecimal) {
  struct Width {
    const char* name;
    int bits;
  };
  const Width widths[] = {{"one bit", 1}, {"one byte", 8}, {"ten bits across two bytes", 10}, {"64 bits", 64}};
  for (const Width& w : widths) {
    SCOPED_TRACE(w.name);
    const std::string col = "BIT(" + std::to_string(w.bits) + ")";
    // The table name is reused for each width, so the previous table has to be replaced here.
    ASSERT_TRUE(run("CREATE OR REPLACE TABLE bits (n INT PRIMARY KEY, b " + col + ")").ok());
    // 0x80 does not fit one bit; all ones there is 1.
    const std::string high = w.bits > 7 ? "b'10000000'" : "b'0'";
    // The last row repeats the digit 1 once per bit: ten bits give b'1111111111', which is 1023.
    // It is inserted with n = 4 and so is read back as row index 3.
    ASSERT_TRUE(run("INSERT INTO bits VALUES (1, b'0'), (2, b'1'), (3, " + high + "), (4, b'" +
                    std::string(static_cast<std::size_t>(w.bits), '1') + "')")
                    .ok());
    // Adding 0 makes the server treat the bits as a number and the cast turns that into text, so
    // the expected value comes from the server and not from a conversion in the test. ORDER BY n
    // fixes which row holds which pattern.
    ASSERT_TRUE(run("SELECT b, CAST(b + 0 AS CHAR) FROM bits ORDER BY n").ok());
    const auto rs = result(0);
    ASSERT_EQ(rs->row_count(), 4u);
    ASSERT_EQ(rs->columns()[0].kind, kKindBit);
    for (std::uint64_t r = 0; r < 4; ++r) {
      const std::string decimal = cell(0, r, 1);
      EXPECT_EQ(rs->full_text(r, 0), decimal) << "row " << r;
      EXPECT_EQ(display_cell(cell(0, r, 0), kKindBit, 40), decimal) << "row " << r;
    }
    // The cell still holds the stored bytes (0x03FF for ten ones).
    if (w.bits == 10) {
      EXPECT_EQ(cell(0, 3, 0), std::string("\x03\xFF"));
    }
    // With 64 ones the value is 2^64 - 1, which would come out as -1 if the bytes were read as a
    // signed integer.
    if (w.bits == 64) {
      EXPECT_EQ(cell(0, 3, 1), "18446744073709551615");
    }
  }
}

TEST_F(RunTest, KeysAndAffectedRows) {
  ASSERT_TRUE(run("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, a INT NOT NULL, u INT UNIQUE)").ok());
  // Column u is left out and becomes NULL in all three rows, which a UNIQUE key allows.
  ASSERT_TRUE(run("INSERT INTO t (a) VALUES (1), (2), (3)").ok());
  EXPECT_EQ(result(0)->affected(), 3u);
  // For an insert of several rows the server reports the first id it generated, so this is 1 and
  // not 3.
  EXPECT_EQ(result(0)->last_insert_id(), 1u);
  EXPECT_EQ(result(0)->info(), "Records: 3  Duplicates: 0  Warnings: 0");
  ASSERT_TRUE(run("UPDATE t SET a = a + 10").ok());
  const auto rs = result(0);
  EXPECT_TRUE(rs->columns().empty());
  EXPECT_EQ(rs->affected(), 3u);
  EXPECT_EQ(rs->status(), kStatusDone);
  ASSERT_TRUE(run("SELECT id, a, u FROM t").ok());
  // exec_ still holds the result set, so cols stays usable until the next run() replaces the
  // execution.
  const auto& cols = result(0)->columns();
  EXPECT_TRUE(cols[0].primary_key && cols[0].auto_increment && !cols[0].nullable);
  EXPECT_TRUE(!cols[1].primary_key && !cols[1].nullable);
  EXPECT_TRUE(cols[2].unique && cols[2].nullable);
}

TEST_F(RunTest, CallWithTwoResultSetsAndNoMultiStatements) {
  ASSERT_TRUE(run("CREATE PROCEDURE two() BEGIN SELECT 1 AS a; SELECT 'x' AS b, 2 AS c; END").ok());
  ASSERT_TRUE(run("CALL two()").ok());
  const auto results = exec_->results();
  // A CALL also ends with a status reply of its own, which may show up as a further result, so the
  // count is a lower bound.
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results[0]->columns().at(0).name, "a");
  EXPECT_EQ(cell(0, 0, 0), "1");
  EXPECT_EQ(results[1]->columns().size(), 2u);
  EXPECT_EQ(cell(1, 0, 0), "x");
  for (const auto& rs : results) EXPECT_EQ(rs->status(), kStatusDone);

  // Several statements in one text are not accepted (CLIENT_MULTI_STATEMENTS off).
  const Status two = run("SELECT 1; SELECT 2");
  ASSERT_FALSE(two.ok());
  // rfind with position 0 can match only at the very start, so this tests for a prefix and leaves
  // the server's wording after it open.
  EXPECT_EQ(two.error().text().rfind("1064 (42000): ", 0), 0u);
  EXPECT_TRUE(run("SELECT 3").ok());  // and the connection is fine
}

TEST_F(RunTest, SyntaxErrorIsAServerErrorWithItsSentence) {
  const Status s = run("SELEC 1");
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().is_server());
  EXPECT_EQ(s.error().text().rfind("1064 (42000): You have an error in your SQL syntax", 0), 0u) << s.error().text();
  // A failed statement still leaves one result set behind, which carries the failed status and the
  // message.
  ASSERT_EQ(exec_->results().size(), 1u);
  const auto rs = result(0);
  EXPECT_EQ(rs->status(), kStatusFailed);
  // The result set keeps Connector/C's own wording, without number and state.
  EXPECT_EQ(rs->error()->rfind("You have an error in your SQL syntax", 0), 0u) << *rs->error();

  const Status missing = run("SELECT * FROM no_such_table");
  EXPECT_EQ(missing.error().text().rfind("1146 (42S02): Table '" + database_ + ".no_such_table' doesn't exist", 0), 0u);
}

// The seq_1_to_N tables come from MariaDB's Sequence engine, which generates the rows, so nothing
// has to be filled first. The result is long enough to be interrupted while it is being read.
constexpr const char* kMillion = "SELECT seq, seq * 2 FROM seq_1_to_1000000";

TEST_F(RunTest, RowCapOnAMillionRowsKillsTheStatement) {
  const Status s = run(kMillion, 100);
  ASSERT_TRUE(s.ok()) << s.error().text();
  ASSERT_EQ(exec_->results().size(), 1u);
  const auto rs = result(0);
  EXPECT_EQ(rs->row_count(), 100u);
  EXPECT_TRUE(rs->truncated());
  EXPECT_EQ(rs->status(), kStatusDone);
  EXPECT_EQ(rs->error(), std::nullopt);
  // Rows count from 0, so index 99 is the last one kept; its value 100 shows that the cap kept the
  // first hundred in sequence.
  EXPECT_EQ(cell(0, 99, 0), "100");

  // The kill does not leak into the next statements, even when the capped
  // result was already read whole when the kill arrived.
  ASSERT_TRUE(run("SELECT seq FROM seq_1_to_150", 100).ok());
  EXPECT_EQ(result(0)->row_count(), 100u);
  // A kill that arrived late would hit whatever runs next on this connection, so several
  // statements follow the capped one.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(run("SELECT 7").ok());
    EXPECT_EQ(cell(0, 0, 0), "7");
  }
  // The search text matches the million-row statement but not the one over seq_1_to_150, so one
  // entry is expected. It records the 100 rows kept, and reaching the cap is not an error.
  const auto h = history_->search(std::nullopt, "seq_1_to_1000000", 10);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].rows, 100u);
  EXPECT_EQ(h[0].error, std::nullopt);
}

TEST_F(RunTest, StopMidStreamReturnsPromptlyAndTheConnectionStaysUsable) {
  // run() would block the test thread until the end, so the execution is made here and the
  // statement spawned, leaving this thread free to stop it.
  exec_ = Execution::create();
  auto exec = exec_;
  auto task = spawn(run_statement(console_, kMillion, profile_, history_, pool_, exec, RunOptions{}, id_));
  // Waiting for the first rows makes the stop land in the middle of the read; a stop before that
  // could leave the row count at 0 and fail the check below.
  ASSERT_TRUE(eventually([&] { return !exec->results().empty() && exec->results()[0]->row_count() > 0; }));
  // What Console::cancel does: mark the execution, then kill on another connection.
  exec->cancel();
  // The kill goes through the pool because console_ is occupied by the read. It ends the statement
  // but not the connection, which runs SELECT 5 afterwards.
  ASSERT_TRUE(sync(kill(pool_, id_, false)).ok());
  // There are two layers here: the outer result says that the task itself finished, the inner
  // status is the statement's own and must be a failure after a stop.
  const Result<Status> outcome = task.block_on();
  ASSERT_TRUE(outcome.ok());
  ASSERT_FALSE(outcome->ok());
  const auto rs = exec->results().at(0);
  EXPECT_EQ(rs->status(), kStatusStopped);
  EXPECT_EQ(rs->info(), "Stopped");
  EXPECT_GT(rs->row_count(), 0u);
  EXPECT_LT(rs->row_count(), 1000000u);

  ASSERT_TRUE(run("SELECT 5").ok());
  EXPECT_EQ(cell(0, 0, 0), "5");
}

// A split read: parts end at the split (never an empty one after the
// last row); a failure right after a full part fails the part it belongs
// to instead of ending the read as done; a stop, from the sink or between
// rows, ends the read early and leaves the connection usable.
TEST_F(RunTest, SplitReadPartsFailuresAndStops) {
  struct Case {
    const char* sql;
    std::vector<std::uint64_t> rows;  // per part
    std::vector<std::uint8_t> status;
    bool ok;
  };
  // With a split of 4, ten rows give 4, 4 and 2, eight give two full parts with no empty third,
  // and no rows still give one empty part. In the last case the subquery returns two rows once seq
  // reaches 9, which is an error; rows 1 to 8 have filled two parts by then, so the second is
  // marked failed although it holds all 4 rows.
  const std::vector<Case> cases = {
      {"SELECT seq FROM seq_1_to_10", {4, 4, 2}, {kStatusDone, kStatusDone, kStatusDone}, true},
      {"SELECT seq FROM seq_1_to_8", {4, 4}, {kStatusDone, kStatusDone}, true},
      {"SELECT seq FROM seq_1_to_10 WHERE seq > 10", {0}, {kStatusDone}, true},
      {"SELECT seq, IF(seq <= 8, seq, (SELECT 1 UNION SELECT 2)) FROM seq_1_to_20",
       {4, 4},
       {kStatusDone, kStatusFailed},
       false},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<ResultSet>> parts;
    const Status s = sync(read_split(
        console_, pool_, c.sql, 4, [] { return false; },
        [&](const std::shared_ptr<ResultSet>& rs) {
          parts.push_back(rs);
          return true;
        }));
    EXPECT_EQ(s.ok(), c.ok) << c.sql;
    std::vector<std::uint64_t> rows;
    std::vector<std::uint8_t> status;
    for (const auto& rs : parts) {
      rows.push_back(rs->row_count());
      // The status is read only after the whole read is over, because the sink can receive a part
      // before its final status is set.
      status.push_back(rs->status());
    }
    EXPECT_EQ(rows, c.rows) << c.sql;
    EXPECT_EQ(status, c.status) << c.sql;
    // Each part numbers its rows from 0, so the second part's first cell is the fifth row of the
    // query.
    if (parts.size() > 1) {
      EXPECT_EQ(std::string(parts[1]->rows()->cell(0, 0).bytes()), "5") << c.sql;
    }
  }

  // Stopped by the sink at the second part, and between rows of the first.
  for (const bool by_sink : {true, false}) {
    std::vector<std::shared_ptr<ResultSet>> parts;
    std::atomic<bool> stop{false};
    const auto started = std::chrono::steady_clock::now();
    const Status s = sync(read_split(
        console_, pool_, kMillion, 500000, [&] { return stop.load(); },
        [&](const std::shared_ptr<ResultSet>& rs) {
          // The refused part is not stored, so parts holds one entry in both variants.
          if (by_sink && !parts.empty()) return false;
          parts.push_back(rs);
          if (!by_sink) stop.store(true);
          return true;
        }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "Stopped");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->status(), by_sink ? kStatusDone : kStatusStopped);
    // Refusing the second part leaves the first one complete at 500000 rows. In the other variant
    // the flag is set while the first part is still open, and that part ends at 2048 rows, far
    // short of the split.
    EXPECT_EQ(parts[0]->row_count(), by_sink ? 500000u : 2048u);
    ASSERT_TRUE(run("SELECT 5").ok());
    EXPECT_EQ(cell(0, 0, 0), "5");
  }
}

TEST_F(RunTest, KillGetsThroughWhenEveryPooledConnectionIsHeld) {
  PoolOptions options;
  // The two connections taken below use up this limit and stay held to the end of the test, so the
  // kill cannot wait for one of them to come back.
  options.max_connections = 2;
  auto small = pool(options);
  auto a = take(small);
  auto b = take(small);
  exec_ = Execution::create();
  auto exec = exec_;
  auto task = spawn(run_statement(a, "SELECT SLEEP(60)", profile_, history_, small, exec, RunOptions{}, a->id()));
  const std::string sleeping =
      "SELECT COUNT(*) FROM information_schema.processlist WHERE id = " + std::to_string(a->id()) +
      " AND info LIKE 'SELECT SLEEP%'";
  // The poll runs on b, as a is busy sleeping. A kill sent before the server lists the SLEEP could
  // find no statement to end.
  ASSERT_TRUE(eventually([&] { return q(b, sleeping).n(0, 0) == 1; }));
  exec->cancel();
  ASSERT_TRUE(sync(kill(small, a->id(), false)).ok());
  // Only the outer result is checked, that is, that the task finished. That the statement was
  // stopped is shown by the status on the next line.
  ASSERT_TRUE(task.block_on().ok());  // SLEEP ends early when killed
  EXPECT_EQ(exec->results().at(0)->status(), kStatusStopped);
  // The pool still counts just its two connections, so the kill did not leave an extra one open in
  // it.
  EXPECT_EQ(small->open_count(), 2u);
}

TEST_F(RunTest, ServerCannotReadLocalFiles) {
  tavix_test::TempDir dir;
  const auto secret = dir.path() / "secret.txt";
  // The stream is a temporary, destroyed at the end of this statement, so the file is written and
  // closed before the load tries to read it.
  std::ofstream(secret) << "top secret\n";
  ASSERT_TRUE(run("CREATE TABLE f (line TEXT)").ok());
  // With LOCAL the server asks the client to send the file, so it is the client's side that would
  // give the contents away.
  const Status load = run("LOAD DATA LOCAL INFILE '" + secret.string() + "' INTO TABLE f");
  ASSERT_FALSE(load.ok());
  // The error alone does not show that nothing was sent; the empty table shows that no line was
  // stored.
  ASSERT_TRUE(run("SELECT COUNT(*) FROM f").ok());
  EXPECT_EQ(cell(0, 0, 0), "0");
}

TEST_F(RunTest, OneHistoryLinePerStatement) {
  ASSERT_TRUE(run("SELECT 1").ok());
  ASSERT_FALSE(run("SELEC 2").ok());
  ASSERT_TRUE(run("CREATE TABLE h (a INT)").ok());
  ASSERT_TRUE(run("INSERT INTO h VALUES (1), (2)").ok());
  std::ifstream file(history_dir_.path() / "history.jsonl");
  std::vector<history::HistoryEntry> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(*history::HistoryEntry::from_line(line));
  // The failed statement counts too: four statements give four lines, in the order they ran.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].sql, "SELECT 1");
  EXPECT_EQ(lines[0].rows, 1u);
  EXPECT_EQ(lines[0].database, database_);
  EXPECT_EQ(lines[0].origin, "editor");
  EXPECT_EQ(lines[1].rows, std::nullopt);  // failed before any result
  EXPECT_EQ(lines[1].error->rfind("You have an error in your SQL syntax", 0), 0u);
  EXPECT_EQ(lines[3].affected, 2u);
  // A statement that succeeds without returning rows records 0, whereas the failed one above has
  // no row count at all.
  EXPECT_EQ(lines[3].rows, 0u);
}

// Statements run in one call, generated or typed: every entry in memory,
// the lines in the file in order once the call returns, a password
// statement's left out.
TEST_F(RunTest, StatementsOfOneCallRecordTheirHistoryInOrder) {
  for (const bool generated : {true, false}) {
    SCOPED_TRACE(generated);
    // Each pass opens a separate file, so the counts checked in the helper start from nothing. The
    // two names must match the ones the helper reads.
    history_ = history::History::open(history_dir_.path() / (generated ? "generated.jsonl" : "typed.jsonl"));
    expect_history_of_one_call(generated);
  }
}

// `prepare` readies each statement once, in order, and what it gives is
// what runs; the call ends before the statement it gives no text for.
TEST_F(RunTest, PreparedStatementsRunAsReadiedUntilOneIsRefused) {
  exec_ = Execution::create();
  std::vector<std::size_t> asked;
  // Capturing asked by reference works because sync() waits for the whole call, so the vector
  // outlives the callback's use.
  PrepareFn prepare = [&asked](std::size_t index, std::string& statement) -> std::optional<std::string> {
    // The index is noted before the refusal, so the refused statement 2 is in the list while 3,
    // which is not reached, is missing.
    asked.push_back(index);
    if (statement == "SELECT 'stop'") return std::nullopt;
    return statement + " + 10";
  };
  const std::vector<std::string> sqls = {"SELECT 1", "SELECT 2", "SELECT 'stop'", "SELECT 4"};
  const StatementsRun ran =
      sync(run_statements(console_, sqls, profile_, history_, pool_, exec_, RunOptions{}, id_, std::move(prepare)));
  // Two statements ran before the refusal. Being refused is not an error, so the last status is
  // still that of "SELECT 2 + 10", which succeeded.
  EXPECT_EQ(ran.ran, 2u);
  EXPECT_TRUE(ran.last.ok());
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_EQ(exec_->results().size(), 2u);
  EXPECT_EQ(result(0)->sql(), "SELECT 1 + 10");
  EXPECT_EQ(cell(0, 0, 0), "11");
  EXPECT_EQ(cell(1, 0, 0), "12");
}

TEST_F(RunTest, PreparedQueriesBindNamesAndReadBinaryValues) {
  ASSERT_TRUE(run("CREATE TABLE p (n INT, d DATETIME(6), t TIME, f DOUBLE, s VARCHAR(10))").ok());
  ASSERT_TRUE(run("INSERT INTO p VALUES (-4, '2024-01-02 03:04:05.000007', '-26:03:04', 2.0, NULL),"
                  " (5, '2024-01-02', '01:02:03', 1.5, 'x')")
                  .ok());
  // The two bound names pick out one row of information_schema.tables, so the join returns just
  // the two rows of p. If either value were bound wrongly, no rows would come back. Sorting by n
  // puts the row with -4 first.
  auto rows = sync(query_prepared(console_,
                                  "SELECT n, d, t, f, s, CAST(d AS DATE) FROM information_schema.tables it, p "
                                  "WHERE it.table_schema = ? AND it.table_name = ? ORDER BY n",
                                  {database_, std::string("p")}));
  ASSERT_TRUE(rows.ok()) << rows.error().text();
  ASSERT_EQ(rows->rows.size(), 2u);
  EXPECT_EQ(rows->columns.at(1), "d");
  EXPECT_EQ(rows->s(0, 0), "-4");
  EXPECT_EQ(rows->s(0, 1), "2024-01-02 03:04:05.000007");
  EXPECT_EQ(rows->s(0, 2), "-26:03:04");
  // A prepared query returns the number in binary, and its text is made on the client: 2.0 becomes
  // "2", with no trailing zero.
  EXPECT_EQ(rows->s(0, 3), "2");
  EXPECT_EQ(rows->rows[0][4], std::nullopt);
  EXPECT_EQ(rows->s(0, 5), "2024-01-02");
  // MySQL's binary protocol leaves out a time part that is all zero, so a DATETIME at midnight
  // reads as the date alone, though the column is DATETIME(6).
  EXPECT_EQ(rows->s(1, 1), "2024-01-02");
  EXPECT_EQ(rows->s(1, 3), "1.5");
  EXPECT_EQ(rows->s(1, 4), "x");

  // An empty optional binds SQL NULL and comes back as an empty optional, not as the text "NULL".
  auto none = sync(query_prepared(console_, "SELECT ? AS a", {std::nullopt}));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->rows.at(0).at(0), std::nullopt);
  // One placeholder with no value given must fail; it is not filled with NULL.
  EXPECT_FALSE(sync(query_prepared(console_, "SELECT ?", {})).ok());
}

}  // namespace
}  // namespace tavix_core::driver::mysql::testing
