/*
 * Runs the SQL splitter over tables of small scripts and compares the result with what each row
 * expects. Split results are checked from two sides: their texts against the row, and their byte
 * offsets against the script. A second table gives one script two expected splits, one for each
 * way a session can read backslashes in strings, and also resumes a scan partway through. Further
 * tests look up the statement at a cursor, ask adjacent_break about single line pairs, and check
 * the messages for client commands that are not sent. The last ones cover scripts that end in
 * indentation and the helpers that recognise routine and module headers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

// One script and the statement texts it must give for driver d, in script order. The views point
// at string literals, so they stay valid for the whole run.
struct SplitCase {
  const char* name;
  Driver d;
  std::string_view script;
  std::vector<std::string_view> texts;
};

// The expected texts come without the delimiter that ended them, and an empty list means the
// script holds no statement, as with comments alone. Rows that differ in one detail mark the edge
// of a rule. "SELECT b" at column 0 starts a statement but not when indented, unless an empty line
// stands above it. "SELECT (1;2)" gives two pieces for MySQL and one for the other two. A
// procedure that a GO line ends keeps its last ";", because there the ";" is part of the body.
const SplitCase kSplit[] = {
    {"empty", My, "", {}},
    {"only comments", My, "  -- c\n/* x */ ", {}},
    {"only comments pg", Pg, "-- c\n/* x /* y */ */\n", {}},
    {"semicolons", My, "SELECT 1;SELECT 2", {"SELECT 1", "SELECT 2"}},
    {"adjacent lines", My, "SELECT a\nSELECT b", {"SELECT a", "SELECT b"}},
    {"indented line joins", My, "SELECT a\n  SELECT b", {"SELECT a\n  SELECT b"}},
    {"continuation word", My, "SELECT a, b FROM t WHERE\nSELECT 1", {"SELECT a, b FROM t WHERE\nSELECT 1"}},
    {"comma continues", Pg, "SELECT a,\nSELECT 1", {"SELECT a,\nSELECT 1"}},
    {"empty line, indented starter", My, "SELECT 1\n\n  SELECT 2", {"SELECT 1", "SELECT 2"}},
    {"comments join the next", My, "-- note\n\nSELECT 1", {"-- note\n\nSELECT 1"}},
    {"insert select", My, "INSERT INTO t (a, b)\nSELECT a, b FROM s", {"INSERT INTO t (a, b)\nSELECT a, b FROM s"}},
    // Regression: a query on the lines below an INSERT that has none yet.
    {"insert with",
     My,
     "INSERT INTO t (a)\nWITH x AS (SELECT 1)\nSELECT * FROM x;",
     {"INSERT INTO t (a)\nWITH x AS (SELECT 1)\nSELECT * FROM x"}},
    {"insert with pg",
     Pg,
     "INSERT INTO t (a)\nWITH x AS (SELECT 1)\nSELECT * FROM x;\nSELECT 2",
     {"INSERT INTO t (a)\nWITH x AS (SELECT 1)\nSELECT * FROM x", "SELECT 2"}},
    {"replace with",
     My,
     "REPLACE INTO t (a)\nWITH x AS (SELECT 1) SELECT * FROM x",
     {"REPLACE INTO t (a)\nWITH x AS (SELECT 1) SELECT * FROM x"}},
    {"insert exec",
     Ms,
     "INSERT INTO #t (a)\nEXEC dbo.p\nUPDATE t SET a = 1",
     {"INSERT INTO #t (a)\nEXEC dbo.p", "UPDATE t SET a = 1"}},
    {"insert execute", Ms, "INSERT INTO #t\nEXECUTE dbo.p", {"INSERT INTO #t\nEXECUTE dbo.p"}},
    {"insert with its rows",
     Pg,
     "INSERT INTO t VALUES (1)\nWITH x AS (SELECT 1) SELECT * FROM x",
     {"INSERT INTO t VALUES (1)", "WITH x AS (SELECT 1) SELECT * FROM x"}},
    {"insert then exec", Ms, "INSERT INTO t SELECT 1\nEXEC p", {"INSERT INTO t SELECT 1", "EXEC p"}},
    {"create view as", Pg, "CREATE VIEW v AS\nSELECT 1", {"CREATE VIEW v AS\nSELECT 1"}},
    {"where line", My, "UPDATE t SET a = 1\nWHERE id = 2", {"UPDATE t SET a = 1\nWHERE id = 2"}},
    {"crlf", My, "select 1\r\nselect 2", {"select 1", "select 2"}},
    {"delimiter routine",
     My,
     "DELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n\n  SELECT 2;\nEND$$\nDELIMITER ;\nSELECT 3;",
     {"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n\n  SELECT 2;\nEND", "SELECT 3"}},
    {"delimiter ;;",
     My,
     "DELIMITER ;;\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN\n  SET NEW.a = 1;\nEND ;;\nDELIMITER ;\n",
     {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN\n  SET NEW.a = 1;\nEND"}},
    {"delimiter without value", My, "DELIMITER   \nSELECT 1;", {"SELECT 1"}},
    {"delimiter word alone", My, "DELIMITER\nSELECT 1;", {"DELIMITER\nSELECT 1"}},
    {"delimiter tab is not a delimiter line", My, "DELIMITER\t//\nSELECT 1;", {"DELIMITER\t//\nSELECT 1"}},
    {"routine header at empty line",
     My,
     "CREATE PROCEDURE p()\nBEGIN\n  SET x = 1\n\n  SELECT x;\nEND;",
     {"CREATE PROCEDURE p()\nBEGIN\n  SET x = 1\n\n  SELECT x", "END"}},
    {"versioned comment",
     My,
     "/*!40101 SET NAMES utf8 */;\n/* plain */;\nSELECT 1;",
     {"/*!40101 SET NAMES utf8 */", "SELECT 1"}},
    {"mariadb versioned comment",
     My,
     "/*M!100100 DROP TABLE mz */;\n/* plain */;\nSELECT 1;",
     {"/*M!100100 DROP TABLE mz */", "SELECT 1"}},
    {"stray paren", My, "SELECT 1)\nSELECT 2", {"SELECT 1)\nSELECT 2"}},
    {"semicolon in parens mysql", My, "SELECT (1;2)", {"SELECT (1", "2)"}},
    {"dash digit", My, "SELECT 1--1\nSELECT 2", {"SELECT 1--1", "SELECT 2"}},
    {"literals keep semicolons", My, "SELECT 'a;b' -- c;d\n;SELECT `x;y`", {"SELECT 'a;b' -- c;d", "SELECT `x;y`"}},
    {"escaped quote", My, R"(SELECT 'a\';b'; SELECT 2)", {R"(SELECT 'a\';b')", "SELECT 2"}},
    {"hash comment", My, "SELECT 1 # c\nSELECT 2", {"SELECT 1 # c", "SELECT 2"}},
    {"unterminated string", My, "SELECT 1; SELECT 'x;\nSELECT 2", {"SELECT 1", "SELECT 'x;\nSELECT 2"}},
    {"go lines",
     Ms,
     "SELECT 1\nGO\nSELECT 2\ngo 5\nSELECT 3\n  GO -- done\nSELECT 4",
     {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 4"}},
    {"goto and go text", Ms, "GOTO x\nGO x", {"GOTO x\nGO x"}},
    {"procedure body",
     Ms,
     "CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n\n  SELECT 2;\nEND\nGO\nSELECT 3",
     {"CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n\n  SELECT 2;\nEND", "SELECT 3"}},
    {"procedure without begin",
     Ms,
     "CREATE PROCEDURE p AS\n  SELECT 1;\n  SELECT 2;\nGO",
     {"CREATE PROCEDURE p AS\n  SELECT 1;\n  SELECT 2;"}},
    {"create or alter view",
     Ms,
     "CREATE OR ALTER VIEW v AS SELECT 1;\nSELECT 2",
     {"CREATE OR ALTER VIEW v AS SELECT 1;\nSELECT 2"}},
    {"begin tran", Ms, "BEGIN TRAN; UPDATE t SET a = 1; COMMIT", {"BEGIN TRAN", "UPDATE t SET a = 1", "COMMIT"}},
    {"try catch",
     Ms,
     "BEGIN TRY\n  SELECT 1;\n  SELECT 2;\nEND TRY\nBEGIN CATCH\n  SELECT 3;\nEND CATCH",
     {"BEGIN TRY\n  SELECT 1;\n  SELECT 2;\nEND TRY\nBEGIN CATCH\n  SELECT 3;\nEND CATCH"}},
    {"semicolon in parens mssql", Ms, "SELECT (1;2)", {"SELECT (1;2)"}},
    {"mssql literals", Ms, "SELECT [a;b], 'c;d' /* e;f */; SELECT 2", {"SELECT [a;b], 'c;d' /* e;f */", "SELECT 2"}},
    // Regression: the ";" that ends an IF's body does not end the IF before its ELSE.
    {"if else",
     Ms,
     "IF @a = 1\nPRINT 'a';\nELSE\nPRINT 'b';\nPRINT 'c';",
     {"IF @a = 1\nPRINT 'a';\nELSE\nPRINT 'b'", "PRINT 'c'"}},
    {"end else",
     Ms,
     "IF @a = 1 BEGIN PRINT 'a'; END; -- c\nelse BEGIN PRINT 'b'; END;",
     {"IF @a = 1 BEGIN PRINT 'a'; END; -- c\nelse BEGIN PRINT 'b'; END"}},
    {"else as a name part", Ms, "SELECT 1; elsewhere: SELECT 2", {"SELECT 1", "elsewhere: SELECT 2"}},
    {"pg has no else rule", Pg, "SELECT 1; ELSE", {"SELECT 1", "ELSE"}},
    // Regression: client lines and WITH XMLNAMESPACES read as the clients read them.
    {"delimiter with a note",
     My,
     "DELIMITER // -- note\nSELECT 1; SELECT 2//\nDELIMITER ;\nSELECT 3;",
     {"SELECT 1; SELECT 2", "SELECT 3"}},
    {"go with a block comment", Ms, "SELECT 1\nGO /* c */\nSELECT 2", {"SELECT 1", "SELECT 2"}},
    {"go with an open comment", Ms, "SELECT 1\nGO /* c\n*/ SELECT 2", {"SELECT 1\nGO /* c\n*/ SELECT 2"}},
    {"with xmlnamespaces",
     Ms,
     "SELECT 1\nWITH XMLNAMESPACES ('urn:x' AS x)\nSELECT 2",
     {"SELECT 1", "WITH XMLNAMESPACES ('urn:x' AS x)\nSELECT 2"}},
    {"mssql further starter", Ms, "SELECT 1\n\nPRINT 'x'", {"SELECT 1", "PRINT 'x'"}},
    {"dollar body",
     Pg,
     "CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1;\nEND;\n$$ LANGUAGE plpgsql;\nSELECT f();",
     {"CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1;\nEND;\n$$ LANGUAGE plpgsql", "SELECT f()"}},
    {"begin alone", Pg, "BEGIN;\nSELECT 1;\nCOMMIT;", {"BEGIN", "SELECT 1", "COMMIT"}},
    {"begin atomic",
     Pg,
     "CREATE FUNCTION f() RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT 1;\n  SELECT 2;\nEND;\nSELECT 3",
     {"CREATE FUNCTION f() RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT 1;\n  SELECT 2;\nEND", "SELECT 3"}},
    {"case block", Pg, "SELECT CASE WHEN a THEN 1\n\nSELECT 2 END", {"SELECT CASE WHEN a THEN 1\n\nSELECT 2 END"}},
    {"no case block", Pg, "SELECT 1\n\nSELECT 2", {"SELECT 1", "SELECT 2"}},
    {"pg further starter", Pg, "SELECT 1\n\nVACUUM t", {"SELECT 1", "VACUUM t"}},
    {"semicolon in parens pg", Pg, "SELECT (1;2)", {"SELECT (1;2)"}},
    {"positional", Pg, "SELECT $1;", {"SELECT $1"}},
    {"pg literals", Pg, R"(SELECT 'it''s;', E'a\';b'; SELECT 2)", {R"(SELECT 'it''s;', E'a\';b')", "SELECT 2"}},
    // Regression: client command lines are no statements.
    {"psql restrict",
     Pg,
     "\\restrict abc123\nSET a = 1;\n\\connect chinook\nSELECT 1;\n\\unrestrict abc123\n",
     {"SET a = 1", "SELECT 1"}},
    {"psql command mid statement", Pg, "SELECT 1\n\\gset\nSELECT 2", {"SELECT 1", "SELECT 2"}},
    {"psql backslash in a string", Pg, "SELECT '\n\\c x';", {"SELECT '\n\\c x'"}},
    {"psql copy data keeps its lines",
     Pg,
     "COPY t FROM stdin;\n\\N\n\\.\n\\c db\nSELECT 1",
     {"COPY t FROM stdin;\n\\N\n\\.", "SELECT 1"}},
    // Regression: psql commands after a query on its line end it; "\\;" keeps one query.
    {"psql gset then begin", Pg, "SELECT 1 AS x \\gset\nBEGIN;", {"SELECT 1 AS x", "BEGIN"}},
    {"psql sending commands",
     Pg,
     "SELECT 1 \\g\nSELECT 2 \\gx\nselect 3 \\gdesc\nSELECT 'x' \\gexec\nSELECT 1, 2 \\crosstabview\n"
     "SELECT now() \\watch 1\nSELECT $1 \\bind 5 \\g\n",
     {"SELECT 1", "SELECT 2", "select 3", "SELECT 'x'", "SELECT 1, 2", "SELECT now()", "SELECT $1"}},
    {"psql semicolon", Pg, "SELECT 1 \\; SELECT 2;\nSELECT 3;", {"SELECT 1 ; SELECT 2", "SELECT 3"}},
    {"psql separator", Pg, "\\echo go \\\\ SELECT 1;", {"SELECT 1"}},
    {"psql command line inside a query", Pg, "SELECT 1,\n\\echo hi\n  2;", {"SELECT 1,\n  2"}},
    {"psql reset", Pg, "SELECT oops\n\\r\nSELECT 2;", {"SELECT 2"}},
    {"psql quit", Pg, "SELECT 1;\n\\q\nSELECT 2;", {"SELECT 1"}},
    {"psql quoted argument", Pg, "\\set x 'a\\\\b \\g'\nSELECT 1;", {"SELECT 1"}},
    {"psql conditionals", Pg, "\\if :f\nSELECT 1;\n\\else\nSELECT 2;\n\\endif\n", {"SELECT 1", "SELECT 2"}},
    // Regression: \copy data lines are the command's, COPY FROM STDOUT has inline data.
    {"psql copy command data", Pg, "\\copy t from stdin\n1\tx\n2\ty\n\\.\nSELECT 1;", {"SELECT 1"}},
    {"copy from stdout", Pg, "COPY t FROM STDOUT;\n1\n\\.\nSELECT 1", {"COPY t FROM STDOUT;\n1\n\\.", "SELECT 1"}},
    {"copy without an end line", Pg, "COPY t FROM stdin;\nSELECT 2;\n", {"COPY t FROM stdin", "SELECT 2"}},
    {"mysql source", My, "source /tmp/a.sql\nSELECT 1;\n\\. /tmp/b.sql\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
    {"mysql source as a name", My, "SELECT a,\nsource FROM t;", {"SELECT a,\nsource FROM t"}},
    {"sqlcmd commands", Ms, ":setvar db shop\n:r other.sql\nSELECT 1\nGO", {"SELECT 1"}},
    {"sqlcmd double colon", Ms, "SELECT 1\n::fn()", {"SELECT 1\n::fn()"}},
    {"nested comment", Pg, "/* a /* ; */ ; */ SELECT 1; SELECT 2", {"/* a /* ; */ ; */ SELECT 1", "SELECT 2"}},
};

TEST(Split, CaseTable) {
  // Each row is checked for its texts, then for its offsets, and for MySQL also through the call
  // that takes no driver. The expectations do not stop the loop, so one run reports every row that
  // fails.
  for (const auto& c : kSplit) {
    SCOPED_TRACE(c.name);
    const auto got = split_for(c.script, c.d);
    std::vector<std::string> texts;
    texts.reserve(got.size());
    for (const auto& s : got) texts.push_back(s.text);
    EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end()));
    // last is the end of the previous statement. Together with the comparison below it proves that
    // statements come in script order and do not overlap; equality is allowed, since the first one
    // may start at 0.
    std::size_t last = 0;
    for (const auto& s : got) {
      // psql commands inside a PostgreSQL statement are left out of its text.
      const std::string_view range = c.script.substr(s.start, s.end - s.start);
      // For the other drivers the text is exactly the bytes of its range, so start and end can be
      // used to mark the statement in the script. A PostgreSQL row is held to the same rule when
      // its range has no backslash.
      if (c.d != Pg || range.find('\\') == std::string_view::npos) {
        EXPECT_EQ(s.text, range);
      }
      EXPECT_LE(last, s.start);
      last = s.end;
    }
    // split is the MySQL form of split_for, so both must agree on text and offsets.
    if (c.d == My) {
      EXPECT_EQ(got, split(c.script));
    }
  }
}

// Texts whose split depends on how the session reads strings: MySQL under
// NO_BACKSLASH_ESCAPES, PostgreSQL with standard_conforming_strings off.
struct SettingCase {
  const char* name;
  Driver d;
  std::string_view script;
  // Both lists belong to the same script; a row where they are equal shows a kind of literal that
  // the setting does not touch.
  std::vector<std::string_view> defaults;  // the servers' default setting
  std::vector<std::string_view> other;     // the other setting
};

// These two serve as the "other" setting, kNoBackslash for MySQL rows and kNonStandard for
// PostgreSQL rows. ValueQuoting{} stands for the servers' defaults in the tests below.
const ValueQuoting kNoBackslash{false, true};
const ValueQuoting kNonStandard{true, false};

// In the text 'a\'; DELETE FROM y; -- ' the backslash decides where the string closes. If it
// escapes the quote, the string runs to the last quote and the script is one statement. If it is a
// plain byte, the string is 'a\', the ";" after it splits, and DELETE becomes a statement of its
// own. MySQL escapes by default and PostgreSQL does not, so the same script has its two lists
// swapped between the rows "mysql quote" and "pg quote". E'...' strings and dollar quotes read
// alike under both settings.
const SettingCase kBySetting[] = {
    {"mysql quote",
     My,
     "SELECT 'a\\'; DELETE FROM y; -- '",
     {"SELECT 'a\\'; DELETE FROM y; -- '"},
     {"SELECT 'a\\'", "DELETE FROM y"}},
    {"mysql double quote",
     My,
     "SELECT \"a\\\"; DELETE FROM y; -- \"",
     {"SELECT \"a\\\"; DELETE FROM y; -- \""},
     {"SELECT \"a\\\"", "DELETE FROM y"}},
    {"mysql outfile",
     My,
     "SELECT 'a\\' INTO OUTFILE '/tmp/x' -- ';\nSELECT 2;",
     {"SELECT 'a\\' INTO OUTFILE '/tmp/x' -- '", "SELECT 2"},
     {"SELECT 'a\\' INTO OUTFILE '/tmp/x' -- ';", "SELECT 2"}},
    {"mysql delimiter",
     My,
     "DELIMITER //\nSELECT 'a\\'//\nSELECT 2//",
     {"SELECT 'a\\'//\nSELECT 2//"},
     {"SELECT 'a\\'", "SELECT 2"}},
    {"pg quote",
     Pg,
     "SELECT 'a\\'; DELETE FROM y; -- '",
     {"SELECT 'a\\'", "DELETE FROM y"},
     {"SELECT 'a\\'; DELETE FROM y; -- '"}},
    {"pg escape string either way",
     Pg,
     "SELECT E'a\\'; b'; SELECT 2",
     {"SELECT E'a\\'; b'", "SELECT 2"},
     {"SELECT E'a\\'; b'", "SELECT 2"}},
    {"pg psql command after the string",
     Pg,
     "SELECT 'a\\' \\gset\n'; SELECT 2;",
     {"SELECT 'a\\'", "'; SELECT 2;"},
     {"SELECT 'a\\' \\gset\n'", "SELECT 2"}},
    {"pg dollar quote either way",
     Pg,
     "SELECT $$a\\$$; SELECT 2",
     {"SELECT $$a\\$$", "SELECT 2"},
     {"SELECT $$a\\$$", "SELECT 2"}},
};

// Keeps the texts and drops the offsets, so a failed comparison prints readable statements.
std::vector<std::string> texts_of(const std::vector<Statement>& got) {
  std::vector<std::string> out;
  out.reserve(got.size());
  for (const auto& s : got) out.push_back(s.text);
  return out;
}

TEST(Split, ReadsStringsByTheSessionSetting) {
  for (const auto& c : kBySetting) {
    SCOPED_TRACE(c.name);
    const ValueQuoting other = c.d == My ? kNoBackslash : kNonStandard;
    const std::vector<std::string> want_default(c.defaults.begin(), c.defaults.end());
    const std::vector<std::string> want_other(c.other.begin(), c.other.end());
    EXPECT_EQ(texts_of(split_for(c.script, c.d)), want_default);
    // Leaving the setting out and passing a default ValueQuoting must mean the same.
    EXPECT_EQ(texts_of(split_for(c.script, c.d, ValueQuoting{})), want_default);
    const auto got = split_for(c.script, c.d, other);
    EXPECT_EQ(texts_of(got), want_other);
    // The statement under the cursor is the one the same setting gives.
    for (const auto& s : got) {
      // The cursor is put on the first byte of each statement, where the lookup must return that
      // very statement. A lookup that ignored the setting would cut the script elsewhere and give
      // another text.
      const auto at = statement_at_for(c.script, s.start, c.d, other);
      ASSERT_TRUE(at.has_value());
      EXPECT_EQ(at->text, s.text);
    }
    // A scan resumed after the first statement under the other setting.
    const auto first = split_for(c.script, c.d, other);
    // Rows that give a single statement under this setting have nothing to resume, so they skip
    // this part.
    if (first.size() > 1) {
      // Both settings passed are the same here, so resuming after the first statement must give
      // exactly the tail of the full split. The resume point is the end of the statement, in front
      // of its delimiter, and that leftover delimiter must not yield a statement.
      const auto rest = split_rest_for(c.script, first[0].end, c.d, other, other);
      EXPECT_EQ(texts_of(rest), std::vector<std::string>(want_other.begin() + 1, want_other.end()));
    }
  }
}

// A statement changed the setting: what follows it splits under the new one.
TEST(Split, RestSplitsUnderTheChangedSetting) {
  // rest holds what must follow the first statement of script; that first statement itself is not
  // listed.
  struct Case {
    const char* name;
    Driver d;
    std::string_view script;
    std::vector<std::string_view> rest;
  };
  // The rows put the setting change at the resume point or after it. In "mysql" the old reading
  // would take 'a\'; DELETE FROM y; -- ' as one string, while the new one closes it after the
  // backslash and finds two statements. In "pg" it is the other way round, and the two become one.
  const Case cases[] = {
      {"mysql",
       My,
       "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\nSELECT 'a\\'; DELETE FROM y; -- '",
       {"SELECT 'a\\'", "DELETE FROM y"}},
      // The delimiter set before the change stays in force.
      {"mysql delimiter",
       My,
       "DELIMITER //\nSET sql_mode = 'NO_BACKSLASH_ESCAPES'//\nSELECT 'a\\'//\nSELECT 2//",
       {"SELECT 'a\\'", "SELECT 2"}},
      {"pg",
       Pg,
       "SET standard_conforming_strings = off;\nSELECT 'a\\'; DELETE FROM y; -- ';",
       {"SELECT 'a\\'; DELETE FROM y; -- '"}},
      // The earlier text read under the old setting: the rest starts after it.
      {"pg string before",
       Pg,
       "SELECT 'x\\'; SET standard_conforming_strings = off; SELECT 'y\\'; SELECT 1; -- ';",
       {"SET standard_conforming_strings = off", "SELECT 'y\\'; SELECT 1; -- '"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueQuoting other = c.d == My ? kNoBackslash : kNonStandard;
    // The whole script is split under the default setting just to find where its first statement
    // ends. The assertion below guards the access to before[0].
    const auto before = split_for(c.script, c.d);
    ASSERT_FALSE(before.empty());
    // The whole script is passed with an offset, not its tail alone, because earlier text still
    // matters: the "//" set by a DELIMITER line has to be known. The first setting is for the text
    // before the offset and the second for the text after it.
    const auto rest = split_rest_for(c.script, before[0].end, c.d, ValueQuoting{}, other);
    EXPECT_EQ(texts_of(rest), std::vector<std::string>(c.rest.begin(), c.rest.end()));
  }
}

// cursor is a byte offset into script and may equal its length, as in the row where it stands
// after the last ";".
struct AtCase {
  Driver d;
  std::string_view script;
  std::size_t cursor;
  const char* text;  // nullptr: none
};

// "SELECT 1" covers bytes 0 to 7. In "SELECT 1; SELECT 2" the second statement starts at 10, so a
// cursor at 9 still belongs to the first one. In "SELECT 1;SELECT 2" it starts at 9 and wins
// there. A cursor on a GO line or in a trailing comment takes the statement before it, and one in
// the leading blanks takes the first statement. Where the script has no statement there is no
// result.
constexpr AtCase kAt[] = {
    // A statement that starts at the cursor wins over the one ending just before.
    {My, "SELECT 1;SELECT 2", 9, "SELECT 2"},
    {My, "SELECT 1\nSELECT 2", 9, "SELECT 2"},
    {My, "SELECT 1\nSELECT 2", 8, "SELECT 1"},
    {My, "SELECT 1; SELECT 2", 9, "SELECT 1"},
    {My, "SELECT 1; SELECT 2", 10, "SELECT 2"},
    {My, "SELECT 1;\n\n-- tail", 15, "SELECT 1"},
    {My, "  SELECT 1", 0, "SELECT 1"},
    {My, "", 0, nullptr},
    {My, "-- x", 2, nullptr},
    {Ms, "SELECT 1\nGO\nSELECT 2", 10, "SELECT 1"},
    {Pg, "SELECT 1;\nSELECT 2;", 19, "SELECT 2"},
};

TEST(StatementAt, CaseTable) {
  for (const auto& c : kAt) {
    const auto got = statement_at_for(c.script, c.cursor, c.d);
    SCOPED_TRACE(::testing::Message() << c.script << " @" << c.cursor);
    // This has to be an assertion: the text comparison below reads c.text, which is null in the
    // rows that expect no result.
    ASSERT_EQ(got.has_value(), c.text != nullptr);
    if (got) {
      EXPECT_EQ(got->text, c.text);
    }
    // statement_at is the MySQL form, so it is compared in full, offsets included.
    if (c.d == My) {
      EXPECT_EQ(got, statement_at(c.script, c.cursor));
    }
  }
}

// so_far is the open statement with its line break, and rest is the next line from its first byte
// after the indentation, whose width is given in indent. expected is true where rest begins a new
// statement.
struct AdjacentCase {
  std::string_view so_far, rest;
  std::size_t indent;
  bool expected;
};

// A true row needs a line at column 0 that opens with a starter word, and text above it that can
// stand alone. "SELECT 1 -- c" passes because the comment is not counted, while "-- only" has no
// code to end. "SELECT x." and "SELECT straight_join" both need more text. After ")" a SELECT
// stays joined, but an UPDATE or an INSERT breaks, as the VALUES (1) and CREATE TABLE rows show.
constexpr AdjacentCase kAdjacent[] = {
    {"SELECT 1\n", "SELECT 2", 0, true},
    {"SELECT 1\n", "SELECT 2", 2, false},
    {"SELECT 1\n", "FROM t", 0, false},
    {"SELECT 1 FROM t WHERE\n", "select", 0, false},
    {"DECLARE x INT\n", "select 1", 0, false},
    {"INSERT INTO t (a)\n", "SELECT 1", 0, false},
    {"INSERT INTO t VALUES (1)\n", "UPDATE t", 0, true},
    {"SELECT (1)\n", "SELECT 2", 0, false},
    {"CREATE TRIGGER x\n", "update", 0, false},
    {"CREATE VIEW v\n", "SELECT", 0, false},
    {"CREATE TABLE t (a int)\n", "INSERT INTO t", 0, true},
    {"-- only\n", "SELECT", 0, false},
    {"SELECT 1 -- c\n", "SELECT 2", 0, true},
    {"SELECT 'x'\n", "DROP", 0, true},
    {"SELECT x.\n", "SELECT", 0, false},
    {"SELECT \xC3\xA9\n", "SELECT", 0, false},
    {"SELECT a_\n", "select", 0, true},
    {"SELECT straight_join\n", "select", 0, false},
    {"SELECT `t`\n", "select", 0, true},
};

TEST(AdjacentBreak, CaseTable) {
  for (const auto& c : kAdjacent)
    EXPECT_EQ(adjacent_break(c.so_far, c.rest, c.indent, kMysqlLex), c.expected) << c.so_far << "|" << c.rest;
}

TEST(ClientCommands, FoundAndReported) {
  const std::string pg = "\\restrict k1\r\nSELECT 1;\n  \\c chinook;\nSELECT 2;\n";
  const auto found = client_commands_for(pg, Pg);
  // An assertion, because the lines below index found[0] and found[1].
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (ClientCommand{"\\restrict k1", 0}));
  // The offset counts bytes to the backslash: 12 for the first command, 2 for its "\r\n", 10 for
  // the SELECT line and 2 for the indentation make 26. The text leaves out the carriage return and
  // the indentation but keeps a ";" typed after the command.
  EXPECT_EQ(found[1], (ClientCommand{"\\c chinook;", 26}));
  EXPECT_EQ(skipped_command_message(found[0], Pg), "Skipped a psql command: \\restrict k1");
  // The command's own ";" is not doubled: "\c chinook;" runs straight into the rest of the
  // message, which for a command without one adds the ";" itself.
  EXPECT_EQ(skipped_command_message(found[1], Pg),
            "Skipped a psql command: \\c chinook; the statements after it run in the tab's database");
  EXPECT_EQ(skipped_command_message({"source a.sql", 0}, My), "Skipped a mysql command: source a.sql");
  EXPECT_EQ(skipped_command_message({":connect other", 0}, Ms),
            "Skipped a sqlcmd command: :connect other; the statements after it run in the tab's database");
  // A backslash at a line start inside a string is part of the string and no command.
  EXPECT_TRUE(client_commands_for("SELECT '\n\\c x';", Pg).empty());
  EXPECT_EQ(client_commands_for("SELECT 1;\nsource a.sql", My).size(), 1u);
}

// A psql script with every command form, against what psql sends for it
// (log_statement = all): queries end at the command after them, "\\;" stays
// inside, a command line inside a query leaves it open, \r drops the buffer,
// \q ends the script. Tavix does not send \copy's data (psql sends a COPY
// for it): it reports that instead.
TEST(ClientCommands, PsqlScriptSendsWhatPsqlSends) {
  const std::string script =
      "\\set ON_ERROR_STOP on\n"
      "\\c shop\n"
      "SELECT 1 AS x \\gset\n"
      "SELECT 2 \\gx\n"
      "SELECT 'a' \\; SELECT 'b';\n"
      "SELECT 3,\n"
      "\\echo inside\n"
      "  4;\n"
      "SELECT oops\n"
      "\\r\n"
      "\\if true\n"
      "INSERT INTO t VALUES (1);\n"
      "\\endif\n"
      "\\copy t from stdin\n"
      "1\n"
      "2\n"
      "\\.\n"
      "SELECT $1 \\bind 7 \\g\n"
      "\\echo a \\\\ SELECT 5;\n"
      "SELECT 6 \\crosstabview\n"
      "\\q\n"
      "SELECT 7;\n";
  // tavix_sends is false for a query that psql sends and the splitter leaves out; its text is then
  // not compared.
  struct Sent {
    std::string_view text;
    bool tavix_sends;
  };
  // Listed in the order psql sends them. "SELECT oops" is absent because \r drops it, and SELECT 7
  // because \q ends the script before it.
  const Sent psql_sends[] = {{"SELECT 1 AS x", true},
                             {"SELECT 2", true},
                             {"SELECT 'a' ; SELECT 'b'", true},
                             {"SELECT 3,\n  4", true},
                             {"INSERT INTO t VALUES (1)", true},
                             {"COPY  t from stdin", false},
                             {"SELECT $1", true},
                             {"SELECT 5", true},
                             {"SELECT 6", true}};
  std::vector<std::string> want, got;
  for (const auto& s : psql_sends)
    if (s.tavix_sends) want.emplace_back(s.text);
  for (const auto& s : split_for(script, Pg)) got.push_back(s.text);
  EXPECT_EQ(got, want);
  // There is one note for each command, in script order. "\;" and the "\\" separator are no
  // commands of their own and get none.
  const std::vector<std::string> notes = skipped_command_messages(client_commands_for(script, Pg), Pg);
  // The empty entry belongs to \endif: conditionals are reported once, at the \if, and the later
  // ones keep an empty place so that the list still lines up with the commands. The line "\." is
  // not counted among the 2 data lines.
  const std::vector<std::string> expected = {
      "Skipped a psql command: \\set ON_ERROR_STOP on",
      "Skipped a psql command: \\c shop; the statements after it run in the tab's database",
      "Skipped a psql command: \\gset",
      "Skipped a psql command: \\gx",
      "Skipped a psql command: \\echo inside",
      "Skipped a psql command: \\r; the query text before it was not sent",
      "psql conditionals are not evaluated; every branch runs",
      "",
      "Skipped a psql command: \\copy t from stdin; its 2 data lines were not sent",
      "Skipped a psql command: \\bind 7",
      "Skipped a psql command: \\g",
      "Skipped a psql command: \\echo a",
      "Skipped a psql command: \\crosstabview",
      "Skipped a psql command: \\q; the rest of the script was not run",
  };
  EXPECT_EQ(notes, expected);
}

// notes has one entry for each command found in script, read with the PostgreSQL rules.
struct NoteCase {
  const char* name;
  std::string_view script;
  std::vector<std::string_view> notes;
};

// The Messages lines of psql scripts as real ones are written.
TEST(ClientCommands, MessagesOfPsqlScripts) {
  // Several rows show when the longer message is used. "\r" with nothing typed before it and "\q"
  // with nothing after it get the plain form, since no text was lost. The data count covers lines
  // up to "\." or the end of the script, and one line takes the singular. A COPY whose data has no
  // end line is reported too, although it is SQL and is sent. The five conditional commands give
  // one message and four empty strings.
  const NoteCase cases[] = {
      {"connect with a semicolon",
       "\\connect chinook;\nSELECT 1;",
       {"Skipped a psql command: \\connect chinook; the statements after it run in the tab's database"}},
      {"one data line",
       "\\copy t (a) FROM stdin WITH (FORMAT csv)\n1\n\\.\n",
       {"Skipped a psql command: \\copy t (a) FROM stdin WITH (FORMAT csv); its 1 data line was not sent"}},
      {"copy data to the end",
       "\\copy t from stdin\n1\n2\n3",
       {"Skipped a psql command: \\copy t from stdin; its 3 data lines were not sent"}},
      {"copy without an end line",
       "-- data\nCOPY public.t (a, b) FROM stdin;\nSELECT 2;\n",
       {"No \\. line ends the data of COPY public.t (a, b) FROM stdin; the lines after it run as SQL"}},
      {"reset of nothing", "\\r\nSELECT 1;", {"Skipped a psql command: \\r"}},
      {"quit at the end", "SELECT 1;\n\\q\n", {"Skipped a psql command: \\q"}},
      {"conditionals once",
       "\\if :a\n\\elif :b\n\\endif\n\\if :c\n\\endif",
       {"psql conditionals are not evaluated; every branch runs", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notes = skipped_command_messages(client_commands_for(c.script, Pg), Pg);
    EXPECT_EQ(notes, std::vector<std::string>(c.notes.begin(), c.notes.end()));
  }
}

// A script that ends in a line of indentation: the line-start checks read no
// byte past its end (the copy is sized exactly, so a sanitizer sees a read
// past it).
TEST(ClientCommands, ScriptEndingInIndentation) {
  for (Driver d : {My, Pg, Ms})
    for (std::string_view text :
         {std::string_view("SELECT 1;\n  "), std::string_view("\t"), std::string_view("x\n \t")}) {
      // The buffer has no terminating zero. A view of the literal itself would have one behind it,
      // so a read one byte too far would go unnoticed there.
      const auto exact = std::make_unique<char[]>(text.size());
      std::copy(text.begin(), text.end(), exact.get());
      const std::string_view script(exact.get(), text.size());
      // "SELECT 1;\n  " and "x\n \t" hold one statement each and "\t" holds none, so 1 is the
      // upper limit for all three texts. Trailing indentation must not turn into a statement or a
      // command.
      EXPECT_LE(split_for(script, d).size(), 1u) << text;
      EXPECT_TRUE(client_commands_for(script, d).empty()) << text;
    }
}

// Both helpers decide whether a split is held back: inside_routine_header at an empty line in a
// MySQL routine, is_mssql_module at a ";" or a new line in a SQL Server module.
TEST(SplitTests, RoutineHeaderAndModule) {
  EXPECT_TRUE(inside_routine_header("CREATE FUNCTION f() BEGIN"));
  // The comment between the two words must not hide the header.
  EXPECT_TRUE(inside_routine_header("create /* begin */ event e"));
  EXPECT_FALSE(inside_routine_header("CREATE TABLE t (a int)"));
  EXPECT_TRUE(is_mssql_module("CREATE PROCEDURE p AS"));
  EXPECT_TRUE(is_mssql_module("ALTER PROC p AS"));
  EXPECT_TRUE(is_mssql_module("CREATE OR ALTER TRIGGER t"));
  EXPECT_TRUE(is_mssql_module("/* x */ create view v"));
  // CREATE OR ALTER alone names no kind of object yet, so it is not a module.
  EXPECT_FALSE(is_mssql_module("CREATE OR ALTER"));
  EXPECT_FALSE(is_mssql_module("CREATE TABLE t"));
  // A bracketed word is a name, so [view] does not count as the keyword VIEW.
  EXPECT_FALSE(is_mssql_module("CREATE [view] v"));
  EXPECT_FALSE(is_mssql_module("SELECT 1"));
}

}  // namespace
}  // namespace tavix_core::sql
