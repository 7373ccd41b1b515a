#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

struct SplitCase {
  const char* name;
  Driver d;
  std::string_view script;
  std::vector<std::string_view> texts;
};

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
    {"mysql source", My, "source /tmp/a.sql\nSELECT 1;\n\\. /tmp/b.sql\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
    {"mysql source as a name", My, "SELECT a,\nsource FROM t;", {"SELECT a,\nsource FROM t"}},
    {"sqlcmd commands", Ms, ":setvar db shop\n:r other.sql\nSELECT 1\nGO", {"SELECT 1"}},
    {"sqlcmd double colon", Ms, "SELECT 1\n::fn()", {"SELECT 1\n::fn()"}},
    {"nested comment", Pg, "/* a /* ; */ ; */ SELECT 1; SELECT 2", {"/* a /* ; */ ; */ SELECT 1", "SELECT 2"}},
};

TEST(Split, CaseTable) {
  for (const auto& c : kSplit) {
    SCOPED_TRACE(c.name);
    const auto got = split_for(c.script, c.d);
    std::vector<std::string> texts;
    texts.reserve(got.size());
    for (const auto& s : got) texts.push_back(s.text);
    EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end()));
    std::size_t last = 0;
    for (const auto& s : got) {
      EXPECT_EQ(s.text, c.script.substr(s.start, s.end - s.start));
      EXPECT_LE(last, s.start);
      last = s.end;
    }
    if (c.d == My) {
      EXPECT_EQ(got, split(c.script));
    }
  }
}

struct AtCase {
  Driver d;
  std::string_view script;
  std::size_t cursor;
  const char* text;  // nullptr: none
};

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
    ASSERT_EQ(got.has_value(), c.text != nullptr);
    if (got) {
      EXPECT_EQ(got->text, c.text);
    }
    if (c.d == My) {
      EXPECT_EQ(got, statement_at(c.script, c.cursor));
    }
  }
}

struct AdjacentCase {
  std::string_view so_far, rest;
  std::size_t indent;
  bool expected;
};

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
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (ClientCommand{"\\restrict k1", 0}));
  EXPECT_EQ(found[1], (ClientCommand{"\\c chinook;", 26}));
  EXPECT_EQ(skipped_command_message(found[0], Pg), "Skipped a psql command: \\restrict k1");
  EXPECT_EQ(skipped_command_message(found[1], Pg),
            "Skipped a psql command: \\c chinook;; the statements after it run in the tab's database");
  EXPECT_EQ(skipped_command_message({"source a.sql", 0}, My), "Skipped a mysql command: source a.sql");
  EXPECT_EQ(skipped_command_message({":connect other", 0}, Ms),
            "Skipped a sqlcmd command: :connect other; the statements after it run in the tab's database");
  EXPECT_TRUE(client_commands_for("SELECT '\n\\c x';", Pg).empty());
  EXPECT_EQ(client_commands_for("SELECT 1;\nsource a.sql", My).size(), 1u);
}

// A script that ends in a line of indentation: the line-start checks read no
// byte past its end (the copy is sized exactly, so a sanitizer sees a read
// past it).
TEST(ClientCommands, ScriptEndingInIndentation) {
  for (Driver d : {My, Pg, Ms})
    for (std::string_view text :
         {std::string_view("SELECT 1;\n  "), std::string_view("\t"), std::string_view("x\n \t")}) {
      const auto exact = std::make_unique<char[]>(text.size());
      std::copy(text.begin(), text.end(), exact.get());
      const std::string_view script(exact.get(), text.size());
      EXPECT_LE(split_for(script, d).size(), 1u) << text;
      EXPECT_TRUE(client_commands_for(script, d).empty()) << text;
    }
}

TEST(SplitTests, RoutineHeaderAndModule) {
  EXPECT_TRUE(inside_routine_header("CREATE FUNCTION f() BEGIN"));
  EXPECT_TRUE(inside_routine_header("create /* begin */ event e"));
  EXPECT_FALSE(inside_routine_header("CREATE TABLE t (a int)"));
  EXPECT_TRUE(is_mssql_module("CREATE PROCEDURE p AS"));
  EXPECT_TRUE(is_mssql_module("ALTER PROC p AS"));
  EXPECT_TRUE(is_mssql_module("CREATE OR ALTER TRIGGER t"));
  EXPECT_TRUE(is_mssql_module("/* x */ create view v"));
  EXPECT_FALSE(is_mssql_module("CREATE OR ALTER"));
  EXPECT_FALSE(is_mssql_module("CREATE TABLE t"));
  EXPECT_FALSE(is_mssql_module("CREATE [view] v"));
  EXPECT_FALSE(is_mssql_module("SELECT 1"));
}

}  // namespace
}  // namespace tavix_core::sql
