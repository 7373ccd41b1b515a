// Generated INSERT, UPDATE and DELETE scripts run by the engines' own
// clients on copies of a table of hostile values, compared row by row.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "session_test_support.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/json/parse.hpp"
#include "test_support.hpp"

namespace {

using namespace session_test;
namespace ex = tavix_core::export_;

// Gives each test a filled table src and its rows, sorted by id, in result_. When admin_ is not
// set, SetUp stops early and session_ and result_ stay null, which is why the tests begin by
// asserting result_ and TearDown looks at session_ first.
class ExportServerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!admin_) return;
    if (is_mysql()) {
      // Has to come before CREATE TABLE, since a table takes its character set from the database
      // when it is created, and the row with the emoji needs four-byte characters.
      setup("ALTER DATABASE " + db_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
      setup("CREATE TABLE src (id BIGINT PRIMARY KEY, t TEXT, b BLOB, bits BIT(8), d DECIMAL(40,20), f DOUBLE)");
      // 9007199254740993 is 2^53 + 1, which a double can't hold, so a key that passed through one
      // would come out as another number. The decimal fills all 40 digits of its column. Row 2
      // holds a backslash followed by a quote both as text and as the bytes 5C27.
      setup(
          "INSERT INTO src VALUES (9007199254740993, 'it''s', X'00FF27', b'10100101', "
          "12345678901234567890.12345678901234567890, 1e-300), (2, 'back\\\\slash \\\\'' x', X'5C27', b'0', -1.5, "
          "NULL), (3, 'new\\nline\\r\\ttab ünï ☃', X'', NULL, NULL, -2.5e10), (4, NULL, NULL, b'11111111', 0, 0), "
          "(5, '\"; DROP TABLE src; --', X'E9', b'1', 1, 2), (6, 'four bytes 😀', NULL, NULL, NULL, NULL)");
    } else {
      setup(
          "CREATE TABLE src (id bigint PRIMARY KEY, t text, b bytea, bits bit varying(8), d numeric, "
          "f double precision)");
      // Adds values that the MySQL table can't hold: NaN in both number types, the two infinities
      // and a bit string of length zero.
      setup(
          "INSERT INTO src VALUES (9007199254740993, E'it''s', '\\x00ff27', B'10100101', "
          "12345678901234567890.12345678901234567890, 'NaN'), (2, E'back\\\\slash \\\\'' x', '\\x5c27', B'0', "
          "'NaN', 'Infinity'), (3, E'new\\nline\\r\\ttab ünï ☃', '\\x', NULL, NULL, '-Infinity'), "
          "(4, NULL, NULL, B'', 0, 0), (5, '\"; DROP TABLE src; --', '\\xe9', B'1', 1, 2), "
          "(6, 'four bytes 😀', NULL, NULL, NULL, NULL)");
    }
    session_ = connect(profile_);
    auto console = console_of(session_);
    auto exec = run_done(*console, {"SELECT * FROM src ORDER BY id"});
    ASSERT_FALSE(exec->error()) << *exec->error();
    result_ = exec->results().front();
  }
  void TearDown() override {
    if (session_) sync(session_->disconnect());
    EngineTest::TearDown();
  }

  // A copy of src's shape, optionally filled by a statement.
  void copy(const std::string& name, const std::string& fill = "") {
    // In PostgreSQL a plain LIKE copies no primary key. INCLUDING ALL brings it along, and the
    // ignore and upsert scripts need it to notice a row that is already there.
    setup("CREATE TABLE " + name + (is_mysql() ? " LIKE src" : " (LIKE src INCLUDING ALL)"));
    if (!fill.empty()) setup(fill);
  }

  // Writes result_ as a script for the given table and returns the path of the file. The file is
  // named after the table, so a second script for the same table in one test replaces the first.
  std::string script(ex::Format format, ex::InsertMode mode, std::uint64_t batch, const std::string& table) {
    ex::ExportOptions o;
    o.format = format;
    o.sql.mode = mode;
    o.sql.batch = batch;
    o.driver = engine();
    o.table = table;
    // The grid hands the key columns it knows; PostgreSQL results carry no key flags.
    const std::size_t key[] = {0};
    // Column 0 is id. The options refer to the local array, which lives until to_string below has
    // returned.
    o.keys = key;
    // As the export dialog writes it: MySQL scripts start with SET NAMES utf8mb4.
    o.script_settings = true;
    const std::string text = ex::to_string(*result_, o, {});
    const auto path = dir_.path() / (table + ".sql");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a client opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::shared_ptr<Session> session_;
  std::shared_ptr<ResultSet> result_;
  tavix_test::TempDir dir_;
};

// Half of the rows changed, one row more: what the INSERT flavours meet.
std::string half_changed(const std::string& table) {
  // Ids 2 and 4 clash with rows of src and 99 does not. The columns left out become NULL, so a
  // mode that restores t alone would still differ from src.
  return "INSERT INTO " + table + " (id, t) VALUES (2, 'changed'), (4, 'changed'), (99, 'extra')";
}

TEST_P(ExportServerTest, InsertFlavoursOntoAHalfChangedCopy) {
  ASSERT_TRUE(result_);
  const auto src = table_rows(db_, "src");
  ASSERT_EQ(src.size(), 6u);
  // Plain INSERT into an empty copy, one row per statement and batched.
  for (std::uint64_t batch : {1u, 2u, 500u}) {
    const std::string t = "plain_" + std::to_string(batch);
    copy(t);
    run_script(db_, script(ex::Format::Insert, ex::InsertMode::Insert, batch, t));
    EXPECT_EQ(table_rows(db_, t), src) << t;
  }
  // Ignore keeps the changed rows; replace and upsert restore them.
  copy("ignored", half_changed("ignored"));
  copy("expected_ignored", half_changed("expected_ignored"));
  // Expected are the three rows of half_changed untouched, plus the four of src whose ids did not
  // clash.
  setup("INSERT INTO expected_ignored SELECT * FROM src WHERE id NOT IN (2, 4)");
  // With two rows to a statement the ids pair up as 2 and 3, 4 and 5, then 6 and the large one.
  // The first two statements each mix a clashing row with a new one, so skipping a whole statement
  // would lose rows 3 and 5.
  run_script(db_, script(ex::Format::Insert, ex::InsertMode::InsertIgnore, 2, "ignored"));
  EXPECT_EQ(table_rows(db_, "ignored"), table_rows(db_, "expected_ignored"));
  copy("expected_full", half_changed("expected_full"));
  // Row 99 stays because neither replace nor upsert may touch a row the script does not name.
  setup("DELETE FROM expected_full WHERE id <> 99");
  setup("INSERT INTO expected_full SELECT * FROM src");
  for (auto mode : {ex::InsertMode::Replace, ex::InsertMode::Upsert}) {
    const std::string t = mode == ex::InsertMode::Replace ? "replaced" : "upserted";
    copy(t, half_changed(t));
    run_script(db_, script(ex::Format::Insert, mode, 2, t));
    EXPECT_EQ(table_rows(db_, t), table_rows(db_, "expected_full")) << t;
  }
}

TEST_P(ExportServerTest, UpdateAndDeleteScriptsReachEveryRow) {
  ASSERT_TRUE(result_);
  // Only the ids are right at the start, so the script has to set every other column, including
  // those that go back to NULL.
  copy("updated", "INSERT INTO updated (id, t) SELECT id, 'old' FROM src");
  run_script(db_, script(ex::Format::Update, ex::InsertMode::Insert, 500, "updated"));
  EXPECT_EQ(table_rows(db_, "updated"), table_rows(db_, "src"));

  copy("deleted", "INSERT INTO deleted SELECT * FROM src");
  // Id 100 is not in the exported result, so a DELETE without a proper key condition would remove
  // it as well.
  setup("INSERT INTO deleted (id, t) VALUES (100, 'stays')");
  run_script(db_, script(ex::Format::Delete, ex::InsertMode::Insert, 500, "deleted"));
  const auto left = table_rows(db_, "deleted");
  ASSERT_EQ(left.size(), 1u);
  // For MySQL the row text holds the cells in hex, and 313030 is the three characters of 100.
  EXPECT_NE(left[0].find(is_mysql() ? "313030" : "100"), std::string::npos) << left[0];
}

// Generated columns take no value and an ALWAYS identity takes one only
// with OVERRIDING SYSTEM VALUE: the script leaves out the first and says
// the second, as the export dialog sets it from the table's catalog columns.
TEST_P(ExportServerTest, GeneratedColumnsAndAlwaysIdentitiesRestore) {
  ASSERT_TRUE(result_);
  // MySQL has both a stored and a virtual generated column; in PostgreSQL the key is the ALWAYS
  // identity.
  const std::string shape = is_mysql()
                                ? " (id INT AUTO_INCREMENT PRIMARY KEY, v TEXT, twice INT AS (LENGTH(v) * 2) STORED, "
                                  "plus INT AS (id + 1) VIRTUAL)"
                                : " (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, v text, "
                                  "twice int GENERATED ALWAYS AS (length(v) * 2) STORED)";
  setup("CREATE TABLE gen_src" + shape);
  setup("CREATE TABLE gen_copy" + shape);
  setup("INSERT INTO gen_src (v) VALUES ('ab'), (NULL), ('xyz')");
  auto console = console_of(session_);
  auto exec = run_done(*console, {"SELECT * FROM gen_src ORDER BY id"});
  ASSERT_FALSE(exec->error()) << *exec->error();
  const auto result = exec->results().front();
  auto cat = sync(tavix_core::catalog::load(session_, db_, true));
  ASSERT_TRUE(cat.ok()) << cat.error().text();
  std::vector<std::size_t> generated;
  bool identity = false;
  const auto& meta = result->columns();
  // Catalog columns are matched by name, and the index kept is the one in the result, which is
  // what the export options count by.
  for (std::size_t i = 0; i < meta.size(); ++i)
    for (const auto& c : (*cat)->columns("gen_src")) {
      if (c.name != meta[i].name) continue;
      if (ex::generated_column(engine(), c.extra, c.data_type)) generated.push_back(i);
      identity = identity || c.extra == "IDENTITY";
    }
  // Checks the detection before the script depends on it: twice and plus for MySQL, twice alone
  // for PostgreSQL, where the identity must not count as generated.
  EXPECT_EQ(generated.size(), is_mysql() ? 2u : 1u);
  ex::ExportOptions o;
  o.format = ex::Format::Insert;
  o.driver = engine();
  o.table = "gen_copy";
  o.generated = generated;
  o.overriding_system_value = identity && !is_mysql();
  const auto path = dir_.path() / "gen.sql";
  std::ofstream(path, std::ios::binary) << ex::to_string(*result, o, {});
  run_script(db_, path.string());
  // The server computes the generated columns of the copy anew, 4 for 'ab' and 6 for 'xyz', so
  // equal rows also show that id and v arrived intact.
  EXPECT_EQ(table_rows(db_, "gen_copy"), table_rows(db_, "gen_src"));
}

// Values whose display text is not their value, through CSV and JSON:
// each cell equals what the server says of it (its hex, its number).
TEST_P(ExportServerTest, AwkwardValuesReadBackAsTheServerHasThem) {
  ASSERT_TRUE(result_);
  if (is_mysql()) {
    setup("CREATE TABLE awk (b VARBINARY(8), bits BIT(10), g POINT, t TEXT, f DOUBLE)");
    setup("INSERT INTO awk VALUES (X'00FF80E9', b'1111111111', POINT(1, 2), CONCAT('a', CHAR(13), 'b'), -0e0)");
  } else {
    setup("CREATE TABLE awk (b bytea, bits bit(10), g point, t text, f float8)");
    setup("INSERT INTO awk VALUES ('\\x00ff80e9', B'1111111111', point(1, 2), E'a\\rb', '-0')");
  }
  // The server itself spells the values. The ten set bits come back as 1023 from MySQL and as ten
  // ones from PostgreSQL.
  const std::string truth =
      is_mysql() ? "SELECT CONCAT('0x', HEX(b)), CAST(bits + 0 AS CHAR), CONCAT('0x', HEX(g)), t, f FROM awk"
                 : "SELECT '0x' || upper(encode(b, 'hex')), bits::text, g::text, t, f::text FROM awk";
  const auto want = rows(truth);
  ASSERT_EQ(want.rows.size(), 1u);
  auto console = console_of(session_);
  auto exec = run_done(*console, {"SELECT b, bits, g, t, f FROM awk"});
  ASSERT_FALSE(exec->error()) << *exec->error();
  const auto result = exec->results().front();
  ex::ExportOptions o;
  o.driver = engine();
  o.format = ex::Format::Csv;
  o.header = false;
  std::string csv;
  // The expected line goes through csv_field because the text cell holds a carriage return and has
  // to be quoted.
  for (std::size_t c = 0; c < 5; ++c) csv += (c ? "," : "") + ex::csv_field(want.s(0, c), U',', U'"');
  EXPECT_EQ(ex::to_string(*result, o, {}), csv + "\n");
  o.format = ex::Format::JsonLines;
  const std::string line = ex::to_string(*result, o, {});
  auto parsed = tavix_core::json::parse(line);
  ASSERT_TRUE(parsed.ok()) << line;
  const auto& obj = parsed->as_object();
  EXPECT_EQ(obj.find("b")->as_string(), want.s(0, 0));
  // A bit value is a JSON number for MySQL and a string of digits for PostgreSQL.
  if (is_mysql()) {
    EXPECT_EQ(obj.find("bits")->as_double(), 1023);
  } else {
    EXPECT_EQ(obj.find("bits")->as_string(), want.s(0, 1));
  }
  EXPECT_EQ(obj.find("g")->as_string(), want.s(0, 2));
  EXPECT_EQ(obj.find("t")->as_string(), "a\rb");
  // MariaDB stores -0 as 0; PostgreSQL keeps the sign.
  EXPECT_EQ(std::signbit(obj.find("f")->as_double()), want.s(0, 4) == "-0") << line;
  if (!is_mysql()) {
    EXPECT_EQ(want.s(0, 4), "-0");
  }
}

// A JSON null value and SQL NULL read back apart in JSON lines and CSV.
TEST_P(ExportServerTest, JsonNullStaysApartFromSqlNull) {
  ASSERT_TRUE(result_);
  setup(is_mysql() ? "CREATE TABLE jn (id INT, j JSON)" : "CREATE TABLE jn (id int, j json)");
  // Row 1 holds the JSON value null, row 2 holds no value at all.
  setup("INSERT INTO jn VALUES (1, 'null'), (2, NULL)");
  auto console = console_of(session_);
  auto exec = run_done(*console, {"SELECT id, j FROM jn ORDER BY id"});
  ASSERT_FALSE(exec->error()) << *exec->error();
  const auto result = exec->results().front();
  ex::ExportOptions o;
  o.driver = engine();
  o.format = ex::Format::JsonLines;
  const std::string lines = ex::to_string(*result, o, {});
  const auto cut = lines.find('\n');
  ASSERT_NE(cut, std::string::npos) << lines;
  auto value = tavix_core::json::parse(lines.substr(0, cut));
  auto null = tavix_core::json::parse(lines.substr(cut + 1));
  ASSERT_TRUE(value.ok() && null.ok()) << lines;
  const auto* j = value->as_object().find("j");
  // The JSON value may be left out or written as the string "null", as long as it is not the bare
  // null that SQL NULL gets on the next line.
  EXPECT_TRUE(j == nullptr || (j->is_string() && j->as_string() == "null")) << lines;
  ASSERT_NE(null->as_object().find("j"), nullptr) << lines;
  EXPECT_TRUE(null->as_object().find("j")->is_null()) << lines;
  o.format = ex::Format::Csv;
  o.header = false;
  // The JSON value keeps its text, while SQL NULL becomes an empty field, the default NULL text.
  EXPECT_EQ(ex::to_string(*result, o, {}), "1,null\n2,\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportServerTest, testing::Values(Driver::Mysql, Driver::Postgres),
                         engine_param_name);

}  // namespace
