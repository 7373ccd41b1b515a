// run_statement against the scripted TDS responder: the text of every
// column type, result sets, errors, counts, the row cap and stops.

#include "mssql_test_support.hpp"
#include "tavix/history/history.hpp"
#include "tavix/session/execution.hpp"
#include "test_support.hpp"

using namespace mssql_test;
using tavix_core::Execution;
using tavix_core::ResultSet;
using tavix_core::RunOptions;
using tavix_core::Status;
namespace history = tavix_core::history;
namespace sql = tavix_core::sql;

namespace {

// One run of run_statement with its execution and history.
class Runner {
 public:
  // Takes a connected client. The history file lies in this Runner's own TempDir, so entries()
  // holds what this Runner recorded and nothing from another test.
  explicit Runner(std::shared_ptr<mssql::Client> client)
      : client_(std::move(client)), history_(history::History::open(dir_.path() / "history.jsonl")) {
    profile_.name = "responder";
    // SeveralResultSetsInOrder reads this name back from the history entry, so the two must change
    // together.
    profile_.database = "sales";
  }

  // Starts the statement; finish() waits for it.
  void start(std::string sql, RunOptions options = {}, sql::Kind kind = sql::Kind::Read) {
    // A new Execution per start keeps results() limited to the latest statement, while history_
    // goes on collecting entries over several runs. AffectedCountFromRowcountForWrites relies on
    // this when it expects one result set after each of its two runs.
    execution_ = Execution::create();
    // Spawned rather than awaited, so the test thread stays free to poll the execution and cancel
    // it while the statement runs.
    task_ =
        tavix_core::spawn(mssql::run_statement(profile_, history_, client_, execution_, std::move(sql), options, kind));
  }
  // Folds two layers of failure into one Status: the outer result tells whether the task itself
  // completed, its value is what run_statement returned. The value is moved out, so call this once
  // for each start().
  Status finish() {
    auto r = task_.block_on();
    if (!r.ok()) return r.error();
    return std::move(*r);
  }
  // For tests that need no access to the running statement; the stop tests call start() and
  // finish() themselves so that they can cancel in between.
  Status run(std::string sql, RunOptions options = {}, sql::Kind kind = sql::Kind::Read) {
    start(std::move(sql), options, kind);
    return finish();
  }

  // Needs an earlier start(): until then execution_ is null, and this and execution() would
  // dereference it. It may also be called while the statement runs, which is how the stop tests
  // see the first rows arrive.
  std::vector<std::shared_ptr<ResultSet>> results() const { return execution_->results(); }
  Execution& execution() { return *execution_; }
  std::vector<history::HistoryEntry> entries() const { return history_->search(std::nullopt, "", 100); }

 private:
  // Must stay above history_: members are initialized in the order of declaration, and the history
  // path is built from this directory. Destruction runs the other way, so the directory goes last.
  tavix_test::TempDir dir_;
  std::shared_ptr<mssql::Client> client_;
  std::shared_ptr<history::History> history_;
  tavix_core::config::ConnectionConfig profile_;
  std::shared_ptr<Execution> execution_;
  tavix_core::JoinHandle<Status> task_;
};

// Gives each test its own responder and one connected client. A test scripts its batches on
// peer_.server, runs them through a Runner on client_, and often ends with expect_usable() to show
// that nothing of the reply is left on the connection.
class MssqlStatement : public testing::Test {
 protected:
  void SetUp() override {
    // The reply that expect_usable() asks for; its single column has no name.
    peer_.server.on("SELECT 1", tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
    client_ = peer_.connect();
    // A fatal failure in SetUp keeps the test body from running, so the tests use client_ without
    // a null check.
    ASSERT_TRUE(client_);
  }

  // The client answers the next batch normally.
  void expect_usable() {
    // Goes through rows() on the same client, so unread tokens of an earlier reply would show up
    // here as an error or a wrong value.
    auto one = run(mssql::rows(client_, "SELECT 1"));
    // ASSERT leaves only this helper, not the test that called it; the failure is recorded all the
    // same.
    ASSERT_TRUE(one.ok()) << one.error().text();
    EXPECT_EQ(one->s(0, 0), "1");
  }

  // Declared before client_, so that the fixture lets go of its client before the responder is
  // destroyed.
  Peer peer_;
  std::shared_ptr<mssql::Client> client_;
};

// One column of EveryColumnTypeAsCellText: what the server sends (type, value) and what the result
// set must report for it (type_name, kind, text). The name doubles as the column name and as the
// trace label.
struct TypeCase {
  const char* name;
  Type type;
  Value value;
  const char* type_name;
  std::uint8_t kind;
  // Expected bytes of the cell in the first row; nullopt where even that row holds NULL, as for
  // nulltype.
  std::optional<std::string> text;
};

// The kinds and type names do not follow from each other: moneyn(4) is reported as MONEY although
// money4 is SMALLMONEY, and a decimal of scale 0 still gets a fraction, so 42 becomes "42.0". A
// new case needs only a line here, since the test builds its columns and rows from this list.
std::vector<TypeCase> type_cases() {
  using namespace tavix_core;
  // Local time with 123456700 ns and an offset of 330 minutes. The fraction has seven significant
  // digits, which scale 7 carries in full, and 330 minutes must come out as "+05:30" without
  // shifting the clock time.
  const tds::DateTime when{2024, 1, 2, 3, 4, 5, 123456700, 330};
  // Longer than the 8000 bytes a varchar without max can hold, so the value has to travel as
  // varchar(max).
  const std::string big(10000, 'x');
  return {
      {"int1", Type::int1(), Value::integer(200), "TINYINT", kKindInteger, "200"},
      {"int2", Type::int2(), Value::integer(-300), "SMALLINT", kKindInteger, "-300"},
      {"int4", Type::int4(), Value::integer(-70000), "INT", kKindInteger, "-70000"},
      {"int8", Type::int8(), Value::integer(-5000000000LL), "BIGINT", kKindInteger, "-5000000000"},
      {"intn1", Type::intn(1), Value::integer(7), "TINYINT", kKindInteger, "7"},
      {"intn2", Type::intn(2), Value::integer(-2), "SMALLINT", kKindInteger, "-2"},
      {"intn4", Type::intn(4), Value::integer(42), "INT", kKindInteger, "42"},
      {"intn8", Type::intn(8), Value::integer(INT64_MIN), "BIGINT", kKindInteger, "-9223372036854775808"},
      {"bit", Type::bit(), Value::integer(1), "BIT", kKindInteger, "1"},
      {"bitn", Type::bitn(), Value::integer(0), "BIT", kKindInteger, "0"},
      {"flt4", Type::flt4(), Value::real(0.1), "REAL", kKindFloat, "0.1"},
      {"flt8", Type::flt8(), Value::real(0.1), "FLOAT", kKindFloat, "0.1"},
      {"fltn4", Type::fltn(4), Value::real(3), "REAL", kKindFloat, "3"},
      {"fltn8", Type::fltn(8), Value::real(1e21), "FLOAT", kKindFloat, "1000000000000000000000"},
      {"money", Type::money(), Value::money(125000), "MONEY", kKindDecimal, "12.5000"},
      {"money4", Type::money4(), Value::money(-30000), "SMALLMONEY", kKindDecimal, "-3.0000"},
      // Exact to the last digit, which a double would lose.
      {"moneyn8", Type::moneyn(8), Value::money(INT64_MAX), "MONEY", kKindDecimal, "922337203685477.5807"},
      {"moneyn8min", Type::moneyn(8), Value::money(INT64_MIN), "MONEY", kKindDecimal, "-922337203685477.5808"},
      {"moneyn4", Type::moneyn(4), Value::money(1), "MONEY", kKindDecimal, "0.0001"},
      // .1234567 s is tick 37 of 1/300 s, which the server shows as .123.
      {"datetime", Type::datetime(), Value::date_time(when), "DATETIME", kKindDateTime, "2024-01-02 03:04:05.123"},
      {"datetime4", Type::datetime4(), Value::date_time({2024, 1, 2, 3, 4}), "SMALLDATETIME", kKindDateTime,
       "2024-01-02 03:04:00"},
      {"datetimn8", Type::datetimen(8), Value::date_time({1753, 1, 1, 23, 59, 59, 997000000}), "DATETIME",
       kKindDateTime, "1753-01-01 23:59:59.997"},
      {"datetimn4", Type::datetimen(4), Value::date_time({1900, 1, 1, 0, 1}), "DATETIME", kKindDateTime,
       "1900-01-01 00:01:00"},
      {"decimal", Type::decimaln(18, 2), Value::decimal("-12.5"), "DECIMAL", kKindDecimal, "-12.50"},
      {"decimal0", Type::decimaln(9, 0), Value::decimal("42"), "DECIMAL", kKindDecimal, "42.0"},
      {"decimal1", Type::decimaln(5, 1), Value::decimal("-0.5"), "DECIMAL", kKindDecimal, "-0.5"},
      {"numeric", Type::numericn(38, 10), Value::decimal("12345678901234567890123456.0123456789"), "NUMERIC",
       kKindDecimal, "12345678901234567890123456.0123456789"},
      {"numeric38max", Type::numericn(38, 0), Value::decimal("99999999999999999999999999999999999999"), "NUMERIC",
       kKindDecimal, "99999999999999999999999999999999999999.0"},
      {"numeric1", Type::numericn(1, 1), Value::decimal("0.9"), "NUMERIC", kKindDecimal, "0.9"},
      {"numeric17", Type::numericn(17, 3), Value::decimal("99999999999999.999"), "NUMERIC", kKindDecimal,
       "99999999999999.999"},
      {"numeric19", Type::numericn(19, 0), Value::decimal("9999999999999999999"), "NUMERIC", kKindDecimal,
       "9999999999999999999.0"},
      {"numeric28", Type::numericn(28, 4), Value::decimal("-999999999999999999999999.9999"), "NUMERIC", kKindDecimal,
       "-999999999999999999999999.9999"},
      {"date", Type::daten(), Value::date_time(when), "DATE", kKindDate, "2024-01-02"},
      {"date0001", Type::daten(), Value::date_time({1, 1, 1}), "DATE", kKindDate, "0001-01-01"},
      {"time", Type::timen(7), Value::date_time(when), "TIME", kKindTime, "03:04:05.123456700"},
      {"time3", Type::timen(3), Value::date_time({1900, 1, 1, 3, 4, 5, 500000000}), "TIME", kKindTime, "03:04:05.500"},
      {"time0", Type::timen(0), Value::date_time({1900, 1, 1, 23, 59, 59}), "TIME", kKindTime, "23:59:59"},
      {"datetime2", Type::datetime2n(7), Value::date_time(when), "DATETIME2", kKindDateTime,
       "2024-01-02 03:04:05.123456700"},
      {"datetimeoffset", Type::datetimeoffsetn(7), Value::date_time(when), "DATETIMEOFFSET", kKindDateTime,
       "2024-01-02 03:04:05.123456700 +05:30"},
      {"datetimeoffset_west", Type::datetimeoffsetn(0), Value::date_time({2024, 1, 2, 3, 4, 5, 0, -480}),
       "DATETIMEOFFSET", kKindDateTime, "2024-01-02 03:04:05 -08:00"},
      {"guid", Type::guid(), Value::guid("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "UNIQUEIDENTIFIER", kKindText,
       "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"guid_lower", Type::guid(), Value::guid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"), "UNIQUEIDENTIFIER", kKindText,
       "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"},
      {"varchar", Type::bigvarchar(20), Value::text("caf\u00e9"), "VARCHAR", kKindText, "caf\u00e9"},
      {"varchar_empty", Type::bigvarchar(20), Value::text(""), "VARCHAR", kKindText, ""},
      {"varchar_max", Type::bigvarchar_max(), Value::text(big), "VARCHAR", kKindText, big},
      {"char", Type::bigchar(5), Value::text("ab"), "CHAR", kKindText, "ab   "},
      {"nvarchar", Type::nvarchar(40), Value::text("\u00fc\u20ac\U0001D11E"), "NVARCHAR", kKindText,
       "\u00fc\u20ac\U0001D11E"},
      {"nvarchar_max", Type::nvarchar_max(), Value::text("long"), "NVARCHAR", kKindText, "long"},
      {"nchar", Type::nchar(10), Value::text("n"), "NCHAR", kKindText, "n    "},
      {"varbinary", Type::bigvarbinary(10), Value::bytes({1, 0, 3}), "VARBINARY", kKindBinary,
       std::string("\x01\x00\x03", 3)},
      {"varbinary_max", Type::bigvarbinary_max(), Value::bytes({0xDE, 0xAD}), "VARBINARY", kKindBinary, "\xDE\xAD"},
      {"binary", Type::bigbinary(4), Value::bytes({9}), "BINARY", kKindBinary, std::string("\x09\0\0\0", 4)},
      {"text", Type::text(), Value::text("text value"), "TEXT", kKindText, "text value"},
      {"ntext", Type::ntext(), Value::text("ntext \u00e9"), "NTEXT", kKindText, "ntext \u00e9"},
      {"image", Type::image(), Value::bytes({0xCA, 0xFE}), "IMAGE", kKindBinary, "\xCA\xFE"},
      {"xml", Type::xml(), Value::text("<a>\u00e9</a>"), "XML", kKindText, "<a>\u00e9</a>"},
      // db-lib gives the base value of a sql_variant without its type: its bytes.
      {"variant_int", Type::variant(), Value::variant(Type::intn(4), Value::integer(99)), "SQL_VARIANT", kKindBinary,
       std::string("\x63\0\0\0", 4)},
      {"variant_nvarchar", Type::variant(), Value::variant(Type::nvarchar(20), Value::text("vs")), "SQL_VARIANT",
       kKindBinary, "vs"},
      {"nulltype", Type::null_type(), Value::null(), "NULL", kKindText, std::nullopt},
  };
}

// One result set with a column per case: a row of the values, then a row
// in which every nullable column is NULL.
TEST_F(MssqlStatement, EveryColumnTypeAsCellText) {
  // The three vectors are filled in step: index i is the same case in the columns, in both rows
  // and in the checks below.
  const auto cases = type_cases();
  std::vector<tds::Column> columns;
  std::vector<Value> values, nulls;
  for (const auto& c : cases) {
    columns.push_back({c.name, c.type});
    values.push_back(c.value);
    // Fixed-length types cannot carry NULL, so their column repeats the value in the second row,
    // and the last check of the loop expects the text again.
    nulls.push_back(c.type.fixed() ? c.value : Value::null());
  }
  // The first row is sent as a plain row, the second as a null-bitmap row, so one reply covers
  // both row encodings. The final count of 2 matches the rows sent.
  peer_.server.on("SELECT types",
                  tds::Response().colmetadata(columns).row(values).nbcrow(nulls).done(tds::kDoneCount, 2));
  Runner runner(client_);

  ASSERT_TRUE(runner.run("SELECT types").ok());

  auto results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  const ResultSet& rs = *results[0];
  EXPECT_EQ(rs.status(), tavix_core::kStatusDone);
  // Fatal, as are the checks before it and the row count below, because the loop indexes columns
  // and cells by case number.
  ASSERT_EQ(rs.columns().size(), cases.size());
  const auto got = cells(rs);
  ASSERT_EQ(got.size(), 2u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Names the failing case, as all of them share one loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rs.columns()[i].name, c.name);
    EXPECT_EQ(rs.columns()[i].type_name, c.type_name);
    EXPECT_EQ(rs.columns()[i].kind, c.kind);
    EXPECT_EQ(got[0][i], c.text);
    // For a fixed type the value again, for a nullable one NULL; an empty string would not pass,
    // because nullopt differs from "".
    EXPECT_EQ(got[1][i], c.type.fixed() ? c.text : std::nullopt);
  }
}

// Two result sets with an INSERT's count between them. The count has no columns, so it must
// neither become a result set nor end the reading before the second one.
TEST_F(MssqlStatement, SeveralResultSetsInOrder) {
  // The true argument and kDoneMore go with the parts that something follows; the last result
  // leaves them out.
  peer_.server.on("two", tds::Response()
                             .result({{"a", Type::intn(4)}}, {{Value::integer(1)}, {Value::integer(2)}}, true)
                             .done(tds::kDoneCount | tds::kDoneMore, 1, tds::kCmdInsert)
                             .result({{"b", Type::nvarchar(20)}}, {{Value::text("x")}}));
  Runner runner(client_);

  ASSERT_TRUE(runner.run("two").ok());

  auto results = runner.results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->columns()[0].name, "a");
  EXPECT_EQ(cells(*results[0]), (std::vector<std::vector<std::optional<std::string>>>{{"1"}, {"2"}}));
  EXPECT_EQ(results[1]->columns()[0].name, "b");
  EXPECT_EQ(cells(*results[1]), (std::vector<std::vector<std::optional<std::string>>>{{"x"}}));
  for (const auto& rs : results) EXPECT_EQ(rs->status(), tavix_core::kStatusDone);
  const auto entries = runner.entries();
  ASSERT_EQ(entries.size(), 1u);
  // Rows of both result sets together, 2 + 1 = 3; the INSERT's count of 1 is not added.
  EXPECT_EQ(entries[0].rows, std::optional<std::uint64_t>(3));
  EXPECT_EQ(entries[0].database, "sales");
  EXPECT_EQ(entries[0].sql, "two");
  EXPECT_EQ(entries[0].error, std::nullopt);
  // Runner passes default options, so this is the origin recorded when a caller sets none.
  EXPECT_EQ(entries[0].origin, "editor");
  // A statement of kind Read sends its own text and no row count query after it.
  EXPECT_EQ(batches(peer_.server), (std::vector<std::string>{"two"}));
}

const tds::Message kMissing = message(208, 16, 1, "Invalid object name 'nope'.", 7);
const tds::Message kConversion =
    message(245, 16, 1, "Conversion failed when converting the varchar value 'x' to data type int.");
const std::string kMissingText = "Msg 208, Level 16, State 1, Line 7: Invalid object name 'nope'.";
const std::string kConversionText =
    "Msg 245, Level 16, State 1, Line 1: Conversion failed when converting the varchar value 'x' to data type int.";

// Sends the error while the result set is still open: there is no done token between the last row
// and the error. With rows = 10 the ids are 0 to 9, and the closing done carries both the error
// flag and the count 10.
tds::Response rows_then_error(int rows, const tds::Message& m) {
  tds::Response r;
  r.colmetadata({{"id", Type::intn(4)}});
  for (int i = 0; i < rows; ++i) r.row({Value::integer(i)});
  return r.error(m).done(tds::kDoneError | tds::kDoneCount, static_cast<std::uint64_t>(rows));
}

// The parts of a result set that the error tests compare. The defaulted equality lets a single
// EXPECT_EQ check the number of results, their order and their contents.
struct ResultSeen {
  std::size_t columns;
  std::uint64_t rows;
  std::uint8_t status;
  std::optional<std::string> error;
  bool operator==(const ResultSeen&) const = default;
};

// Found by argument-dependent lookup, so it must stay in the namespace of the type. The status is
// cast to int because a std::uint8_t would print as a character.
void PrintTo(const ResultSeen& r, std::ostream* os) {
  *os << "{" << r.columns << " cols, " << r.rows << " rows, status " << int(r.status) << ", " << r.error.value_or("-")
      << "}";
}

// A reply and its expected outcome: the result sets left behind, one error text that both the
// caller and the history must get, and the rows counted in the history.
struct ErrorCase {
  const char* name;
  tds::Response reply;
  std::vector<ResultSeen> results;
  std::string error;
  // nullopt when no result set with columns came, which is not the same as a count of 0.
  std::optional<std::uint64_t> history_rows;
};

// Without this, gtest would describe the parameter by its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface rather than TestWithParam, since MssqlStatement already derives from
// testing::Test.
class MssqlStatementError : public MssqlStatement, public testing::WithParamInterface<ErrorCase> {};

TEST_P(MssqlStatementError, FailedResultAndServerError) {
  const auto& c = GetParam();
  peer_.server.on("q", c.reply);
  Runner runner(client_);

  Status outcome = runner.run("q");

  // Fatal, because error() is read next and a successful Status has none.
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error().is_server());
  EXPECT_EQ(outcome.error().text(), c.error);
  // The failed statement still leaves its result sets in the execution; they are reduced to the
  // compared fields here.
  std::vector<ResultSeen> seen;
  for (const auto& rs : runner.results()) {
    seen.push_back({rs->columns().size(), rs->row_count(), rs->status(), rs->error()});
  }
  EXPECT_EQ(seen, c.results);
  const auto entries = runner.entries();
  ASSERT_EQ(entries.size(), 1u);
  // The history keeps the same text that the caller got.
  EXPECT_EQ(entries[0].error, std::optional<std::string>(c.error));
  EXPECT_EQ(entries[0].rows, c.history_rows);
  // A server error must not cost the connection, even when more of the reply followed the error.
  expect_usable();
}

constexpr auto kDone = tavix_core::kStatusDone;
constexpr auto kFailed = tavix_core::kStatusFailed;

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Placement, MssqlStatementError,
    testing::Values(
        // A syntax error or a missing object: one failed result without columns.
        ErrorCase{"BeforeAnyResult",
                  tds::Response().error(kMissing).done(tds::kDoneError),
                  {{0, 0, kFailed, kMissingText}},
                  kMissingText,
                  std::nullopt},
        // The rows before the error stay in the failed result set.
        ErrorCase{
            "AfterTenRows", rows_then_error(10, kConversion), {{1, 10, kFailed, kConversionText}}, kConversionText, 10},
        // An error of a later statement leaves the complete result set done;
        // the rest of the reply is discarded before the next batch.
        ErrorCase{"AfterAResultSet",
                  tds::Response()
                      .result({{"id", Type::intn(4)}}, {{Value::integer(1)}}, true)
                      .error(kMissing)
                      .done(tds::kDoneError | tds::kDoneMore)
                      .result({{"id", Type::intn(4)}}, {{Value::integer(2)}}),
                  {{1, 1, kDone, std::nullopt}, {0, 0, kFailed, kMissingText}},
                  kMissingText,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// After a Write the count is fetched with a second batch, SELECT @@ROWCOUNT. A Schema statement
// sends no such batch and reports 0. Both leave one finished result set without columns.
TEST_F(MssqlStatement, AffectedCountFromRowcountForWrites) {
  peer_.server.on("INSERT INTO t VALUES (1), (2), (3)", tds::Response().done(tds::kDoneCount, 3, tds::kCmdInsert));
  // @@ROWCOUNT belongs to the session and is changed by the next statement, so the query has to
  // follow on the same connection, directly after the write.
  peer_.server.on("SELECT @@ROWCOUNT", tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(3)}}));
  peer_.server.on("CREATE TABLE t (id int)", tds::Response().done());
  Runner runner(client_);

  ASSERT_TRUE(runner.run("INSERT INTO t VALUES (1), (2), (3)", {}, sql::Kind::Write).ok());
  auto results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0]->columns().empty());
  EXPECT_EQ(results[0]->affected(), 3u);
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusDone);
  EXPECT_EQ(runner.entries().at(0).affected, std::optional<std::uint64_t>(3));

  ASSERT_TRUE(runner.run("CREATE TABLE t (id int)", {}, sql::Kind::Schema).ok());
  // The second run has its own execution, so the INSERT's result set is not in this list.
  results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->affected(), 0u);
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusDone);
  // The order shows that the count query follows the INSERT at once and that nothing follows the
  // CREATE TABLE.
  EXPECT_EQ(batches(peer_.server), (std::vector<std::string>{"INSERT INTO t VALUES (1), (2), (3)", "SELECT @@ROWCOUNT",
                                                             "CREATE TABLE t (id int)"}));
}

// Reaching the cap counts as success: the status is done, not stopped, and truncated() alone tells
// that rows are missing. The server is interrupted rather than read to its end.
TEST_F(MssqlStatement, RowCapStopsTheServerWithAnAttention) {
  peer_.server.on("5000 rows", tds::Response().stream(counter(5000)).done(tds::kDoneCount, 5000));
  Runner runner(client_);
  RunOptions options;
  options.max_rows = 1000;

  ASSERT_TRUE(runner.run("5000 rows", options).ok());

  auto results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->row_count(), 1000u);
  EXPECT_TRUE(results[0]->truncated());
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusDone);
  // The column counts from 0, so the 1000th and last row kept holds 999.
  EXPECT_EQ(cells(*results[0]).back()[0], "999");
  // One attention for the whole statement; the cap must not send another for rows that were
  // already on their way.
  EXPECT_EQ(peer_.server.attentions_seen(), 1u);
  // The history counts the rows kept, not the 5000 the server had to offer.
  EXPECT_EQ(runner.entries().at(0).rows, std::optional<std::uint64_t>(1000));
  expect_usable();
}

TEST_F(MssqlStatement, StopDuringALongResult) {
  // With 0 rows given the counter runs until an attention arrives, so only the stop can end this
  // statement.
  peer_.server.on("endless", tds::Response().stream(counter(0)));
  Runner runner(client_);

  runner.start("endless");
  // Waits until rows are stored, so that the cancel falls in the middle of the result set;
  // StopBeforeAnyResult covers the earlier moment.
  ASSERT_TRUE(eventually([&] {
    auto r = runner.execution().results();
    return !r.empty() && r[0]->row_count() > 0;
  }));
  runner.execution().cancel();
  Status outcome = runner.finish();

  ASSERT_FALSE(outcome.ok());
  // An acknowledged stop is reported as a server error, while an ignored one becomes an Io error
  // in MssqlStopIgnored. The difference tells a caller whether the connection survived.
  EXPECT_TRUE(outcome.error().is_server());
  EXPECT_EQ(outcome.error().text(), "Stopped");
  auto results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusStopped);
  // The text stands in info(), next to the stopped status; the rows read before the stop are kept.
  EXPECT_EQ(results[0]->info(), "Stopped");
  EXPECT_GT(results[0]->row_count(), 0u);
  EXPECT_EQ(peer_.server.attentions_seen(), 1u);
  EXPECT_EQ(runner.entries().at(0).error, std::optional<std::string>("Stopped"));
  EXPECT_FALSE(client_->is_dead());
  expect_usable();
}

TEST_F(MssqlStatement, StopBeforeAnyResult) {
  // Sends nothing until the attention comes, so the statement has no columns and no rows when it
  // is stopped.
  peer_.server.on("hang", tds::Response().wait_for_attention());
  Runner runner(client_);

  runner.start("hang");
  // With no result to wait for, the arrival of the batch is the signal that the statement is
  // running. batches() leaves out the textsize batch of the connect, so a size of 1 means "hang"
  // itself.
  ASSERT_TRUE(eventually([&] { return batches(peer_.server).size() == 1; }));
  runner.execution().cancel();
  Status outcome = runner.finish();

  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().text(), "Stopped");
  auto results = runner.results();
  // A stop before any columns still leaves one result set, so the execution has something to carry
  // the stopped status.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0]->columns().empty());
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusStopped);
  EXPECT_EQ(results[0]->info(), "Stopped");
  EXPECT_EQ(peer_.server.attentions_seen(), 1u);
  expect_usable();
}

// A reply for a server that ignores attentions, and the moment at which the test stops it.
struct IgnoredCase {
  const char* name;
  tds::Response reply;
  bool rows_first;  // stop once rows arrived, else once the batch arrived
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class MssqlStopIgnored : public MssqlStatement, public testing::WithParamInterface<IgnoredCase> {};

// A server that never acknowledges the attention: after the 10 s limit
// (which these tests take in full) the connection is given up.
TEST_P(MssqlStopIgnored, ResetsTheConnection) {
  const auto& c = GetParam();
  peer_.server.on("q", c.reply);
  // Set before the statement starts, so the responder is sure to ignore the attention. It still
  // counts it, which the check of attentions_seen() below needs.
  peer_.server.set_attention(tds::AttentionMode::Ignore);
  Runner runner(client_);

  runner.start("q");
  ASSERT_TRUE(eventually([&] {
    // SilentServer never yields a row, so waiting for rows would run into the limit of
    // eventually().
    if (!c.rows_first) return batches(peer_.server).size() == 1;
    auto r = runner.execution().results();
    return !r.empty() && r[0]->row_count() > 0;
  }));
  runner.execution().cancel();
  Status outcome = runner.finish();

  ASSERT_FALSE(outcome.ok());
  // Io and not server: the connection is lost, and the caller has to learn that beyond the stop
  // itself.
  EXPECT_TRUE(outcome.error().is_io());
  EXPECT_EQ(outcome.error().text(), "Connection reset after stopping the query");
  auto results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  // The result set and the history say "Stopped" as after any other stop; only the returned error
  // speaks of the reset.
  EXPECT_EQ(results[0]->status(), tavix_core::kStatusStopped);
  EXPECT_EQ(results[0]->info(), "Stopped");
  EXPECT_EQ(peer_.server.attentions_seen(), 1u);
  EXPECT_EQ(runner.entries().at(0).error, std::optional<std::string>("Stopped"));
  // No expect_usable() here: the client is given up and must say so.
  EXPECT_TRUE(client_->is_dead());
}

INSTANTIATE_TEST_SUITE_P(Replies, MssqlStopIgnored,
                         testing::Values(
                             // Rows keep coming: the reader drops them while it waits.
                             IgnoredCase{"EndlessResult", tds::Response().stream(counter(0)), true},
                             // Nothing comes at all.
                             IgnoredCase{"SilentServer", tds::Response().wait_for_attention(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Many rows with values of changing length, from empty to 299 characters. Row 499, for example,
// holds 499 % 300 = 199 times 'v'. A row lost or swapped on the way would show in both columns.
TEST_F(MssqlStatement, BatchesOfManyRowsAndLargeValues) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(5000);
  for (int i = 0; i < 5000; ++i) rows.push_back({Value::integer(i), Value::text(std::string(i % 300, 'v'))});
  peer_.server.on("many", tds::Response().result({{"i", Type::intn(4)}, {"s", Type::nvarchar_max()}}, rows));
  Runner runner(client_);

  ASSERT_TRUE(runner.run("many").ok());

  auto results = runner.results();
  ASSERT_EQ(results.size(), 1u);
  const auto got = cells(*results[0]);
  ASSERT_EQ(got.size(), 5000u);
  // Samples rows 0, 499, 998 and so on up to 4990, eleven in all, with a different value length in
  // each.
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(got[static_cast<std::size_t>(i)][0], std::to_string(i));
    EXPECT_EQ(got[static_cast<std::size_t>(i)][1], std::string(static_cast<std::size_t>(i % 300), 'v'));
  }
}

}  // namespace
