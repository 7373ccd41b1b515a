/*
 * Compares formatted SQL with the exact expected text, line breaks and indentation included, for
 * three drivers. Two tables go through the same kind of loop: one covers keywords, operators and
 * literals, the other the placement of comments and client commands. A generated query with deep
 * nesting then checks that indentation stops growing and that output size stays in proportion to
 * the input. The last test pins the keyword lists and how they are searched.
 */
#include <gtest/gtest.h>

#include "tavix/sql/format.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

// The name serves only to label a failure; in and out are compared byte for byte, so trailing
// blanks and \r count.
struct Case {
  const char* name;
  Driver d;
  std::string_view in, out;
};

// Some rows guard meaning rather than looks. The AND of "between 1 and 5" stays on its line, while
// the next AND starts a new one. MySQL's "1--1" becomes "1 - - 1", because two dashes followed by
// a space would open a comment. A line break after "-- c" has to survive, or the comma behind it
// would become part of the comment. In the row with üe'\', the e belongs to the name, so the
// backslash escapes nothing, the string closes at the next quote and the semicolon after it ends
// the statement.
constexpr Case kCases[] = {
    {"clauses", My, "select a, b from t where x = 1 and y = 2", "SELECT a, b\nFROM t\nWHERE x = 1\n  AND y = 2"},
    {"join", My, "select * from a left join b on a.id = b.id", "SELECT *\nFROM a\nLEFT JOIN b\n  ON a.id = b.id"},
    {"outer join", My, "select * from a left outer join b on x", "SELECT *\nFROM a LEFT OUTER JOIN b\n  ON x"},
    {"comment in outer join", My, "select * from a left outer /*c*/ join b on x",
     "SELECT *\nFROM a left OUTER /*c*/\nJOIN b\n  ON x"},
    {"full outer join", Pg, "select * from a full outer join b on x", "SELECT *\nFROM a full OUTER\nJOIN b\n  ON x"},
    {"subquery", My, "select a from (select b from t where c = 1) x",
     "SELECT a\nFROM (SELECT b\n  FROM t\n  WHERE c = 1) x"},
    {"function and in", My, "select count (*) from t where a in (1,2)", "SELECT COUNT(*)\nFROM t\nWHERE a IN (1, 2)"},
    {"between", My, "select a from t where x between 1 and 5 and y = 2",
     "SELECT a\nFROM t\nWHERE x BETWEEN 1 AND 5\n  AND y = 2"},
    {"statements", My, "select 1; select 2", "SELECT 1;\n\nSELECT 2"},
    {"line comment", My, "select a -- c\nfrom t", "SELECT a -- c\nFROM t"},
    {"comment in subquery", My, "select (select a -- c\nfrom t where b and c)",
     "SELECT (SELECT a -- c\nFROM t\n  WHERE b\n    AND c)"},
    {"comment then comma", My, "select a -- c\n, b", "SELECT a -- c\n, b"},
    {"hash comment", My, "select 1 # c\nfrom t", "SELECT 1 # c\nFROM t"},
    {"literals", My, R"(select 'it''s',   'a\'b', "x" from t)",
     R"(SELECT 'it''s', 'a\'b', "x")"
     "\nFROM t"},
    {"dollar body", Pg, "select $f$ a  ;  b $f$", "SELECT $f$ a  ;  b $f$"},
    {"quoted names", Pg, "select \"s\" . \"t\".x, \"a\".\"b\" from \"s\".\"t\"",
     "SELECT \"s\".\"t\".x, \"a\".\"b\"\nFROM \"s\".\"t\""},
    {"keyword case", Ms, "Select Foo From Bar", "SELECT Foo\nFROM Bar"},
    {"insert", My, "insert into t (a, b) values (1, 2)", "INSERT INTO t(a, b)\nVALUES (1, 2)"},
    {"update", Pg, "update t set a = 1 where b = 2", "UPDATE t\nSET a = 1\nWHERE b = 2"},
    {"group order", My, "select a, count(*) from t group by a order by a desc",
     "SELECT a, COUNT(*)\nFROM t\nGROUP BY a\nORDER BY a DESC"},
    {"empty", My, "", ""},
    {"blank", Pg, " \n\t ", ""},
    // Constructs kept whole so the meaning never changes.
    {"pg operators", Pg, "select a::int, b->>'k', c#>>'{a}', d @> e, f||g",
     "SELECT a::int, b ->> 'k', c #>> '{a}', d @> e, f || g"},
    {"mysql operators", My, "select a<=>b, c->'$.x', d->>'$.y', @v:=1",
     "SELECT a <=> b, c -> '$.x', d ->> '$.y', @v := 1"},
    {"prefixed strings", Pg, R"(select E'a\'b', x'1f', U&'d\0061', N'n')",
     R"(SELECT E'a\'b', x'1f', U&'d\0061', N'n')"},
    {"national string", Ms, "select N'it''s'", "SELECT N'it''s'"},
    {"mysql introducers", My, "select _utf8mb4'x', X'41', b'01'", "SELECT _utf8mb4'x', X'41', b'01'"},
    {"positional", Pg, "select * from t where id = $1", "SELECT *\nFROM t\nWHERE id = $1"},
    {"named parameter", My, "select * from t where id = :id", "SELECT *\nFROM t\nWHERE id = :id"},
    {"numbers", My, "select 1e-5, 2.5E+3, .5", "SELECT 1e-5, 2.5E+3, .5"},
    {"compound assignment", Ms, "set @x += 1", "SET @x += 1"},
    {"nested comment", Pg, "select 1 /* a /* b */ c */ from t", "SELECT 1 /* a /* b */ c */\nFROM t"},
    {"mysql dash dash", My, "select 1--1 from t", "SELECT 1 - - 1\nFROM t"},
    {"user at host", My, "create user 'u'@'localhost'", "create user 'u'@'localhost'"},
    {"unterminated string", My, "select 'abc  ", "SELECT 'abc  "},
    {"unterminated national string", Ms, "select N'abc\n", "SELECT N'abc\n"},
    {"e-string after a cast", Pg, R"(select x::E'a\'b')", R"(SELECT x::E'a\'b')"},
    // Regression: "$" after a non-ASCII letter continues the name, as the server reads it.
    {"dollar after a non-ascii letter", Pg, "select \xC3\xA9$$ a  b $$", "SELECT \xC3\xA9$$ a b $$"},
    {"non-ascii names stay whole", Pg, "select über, ü$a$, \"ü$b$\"$c$ x $c$ from straße",
     "SELECT über, ü$a$, \"ü$b$\" $c$ x $c$\nFROM straße"},
    {"non-ascii names in mysql", My, "select größe from café", "SELECT größe\nFROM café"},
    {"non-ascii names in sql server", Ms, "select [ü], ñame from t", "SELECT [ü], ñame\nFROM t"},
    {"e after a name is no e-string", Pg, R"(select üe'\'; drop table y; --')", R"(SELECT üe '\';

drop TABLE y; --')"},
    {"pg names hold no @", Pg, "select a@>b", "SELECT a @> b"},
    // Regression: the text between statements stays; new line breaks follow the script's.
    {"blank lines between statements", My, "select 1;\n\n\n-- next\nselect 2;", "SELECT 1;\n\n\n-- next\nSELECT 2;"},
    {"crlf script", My, "select a from t where b = 1;\r\n\r\nselect 2 -- c\r\nfrom t",
     "SELECT a\r\nFROM t\r\nWHERE b = 1;\r\n\r\nSELECT 2 -- c\r\nFROM t"},
    // Regression: client command lines stay byte for byte.
    {"psql commands", Pg, "\\restrict k\n\\c chinook;\nselect 1;\n\\unrestrict k\n",
     "\\restrict k\n\\c chinook;\nSELECT 1;\n\\unrestrict k\n"},
    {"mysql source", My, "source  a.sql\nselect 1", "source  a.sql\nSELECT 1"},
    {"sqlcmd setvar", Ms, ":setvar  x 1\nselect 1\nGO", ":setvar  x 1\nSELECT 1\nGO"},
};

// A script's layout: the comment block heading a statement keeps its blank
// lines, a comment after ";" stays on its statement's line, comment lines
// stay at the statement's indentation, psql commands stay as written.
constexpr Case kLayout[] = {
    {"pg_dump object header", Pg, "--\n-- Name: t; Type: TABLE\n--\n\ncreate table t (a int);",
     "--\n-- Name: t; Type: TABLE\n--\n\ncreate TABLE t(a int);"},
    {"mysqldump table header", My, "--\n-- Table structure for table `t`\n--\n\ndrop table if exists `t`;",
     "--\n-- Table structure for table `t`\n--\n\ndrop table IF EXISTS `t`;"},
    {"comment after the semicolon", Pg, "select 1; -- one\nselect 2; -- two\n", "SELECT 1; -- one\nSELECT 2; -- two\n"},
    {"comment lines in a statement", Pg, "select a,\n-- the b\n-- and c\nb from t",
     "SELECT a,\n-- the b\n-- and c\nb\nFROM t"},
    {"comment lines in a subquery", My, "select x from (select a\n  -- first\n  -- second\n  from t) s",
     "SELECT x\nFROM (SELECT a\n  -- first\n  -- second\nFROM t) s"},
    {"psql command after a query", Pg, "select 1 as x \\gset\nselect :x \\gx\n",
     "SELECT 1 AS x \\gset\nSELECT :x \\gx\n"},
    {"psql command inside a query", Pg, "select 1,\n\\echo hi\n2;", "select 1,\n\\echo hi\n2;"},
    {"psql semicolon", Pg, "select 1 \\; select 2;", "select 1 \\; select 2;"},
};

// Two of these rows come back wholly unchanged, lower-case select included: a psql command on a
// line inside a query, and the psql separator \;. A command that ends a query, such as \gset, does
// not stop the rest of that query from being formatted.
TEST(Format, KeepsTheLayout) {
  for (const auto& c : kLayout) EXPECT_EQ(format_impl(c.in, c.d), c.out) << c.name;
}

// An input that is empty or all whitespace is expected to give an empty string, not a stray line
// break.
TEST(Format, CaseTable) {
  for (const auto& c : kCases) EXPECT_EQ(format_impl(c.in, c.d), c.out) << c.name;
}

// Subqueries nested `depth` deep, each with a FROM and a WHERE of its own.
std::string nested(int depth) {
  // The openings are written first, then the innermost query, then as many closings, so the
  // parentheses balance at any depth. nested(1) is "select a from (select a from t where a = 1) x
  // where a > 1", and nested(0) is just the innermost query.
  std::string s;
  for (int i = 0; i < depth; ++i) s += "select a from (";
  s += "select a from t where a = 1";
  for (int i = 0; i < depth; ++i) s += ") x where a > 1";
  return s;
}

// A FROM that sits n subqueries deep is indented by 2 * n spaces up to n = 20. With depth 30 the
// innermost FROM would need 60 spaces, but is held at 40.
TEST(Format, DeepNestingIndentsUpToALimit) {
  // Twenty levels in, each deeper line keeps the twentieth level's indentation.
  const std::string out = format_impl(nested(30), My);
  // The leading line break makes the count exact: these 38 spaces are level 19, the last one below
  // the limit. Without it, a line indented by 40 would match as well.
  EXPECT_NE(out.find("\n" + std::string(38, ' ') + "FROM ("), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + std::string(40, ' ') + "FROM ("), std::string::npos) << out;
  // No run of 41 spaces anywhere means that no level went past the limit.
  EXPECT_EQ(out.find(std::string(41, ' ')), std::string::npos) << out;
  // The innermost query is at level 30, yet its FROM and WHERE both sit at 40 spaces, so clauses
  // of one query still line up beyond the limit.
  EXPECT_NE(out.find("\n" + std::string(40, ' ') + "FROM t\n" + std::string(40, ' ') + "WHERE a = 1)"),
            std::string::npos)
      << out;
  // Twice the depth, about twice the output (not four times).
  for (Driver d : {My, Ms, Pg}) {
    // The sizes are turned into double because integer division would cut a ratio of 2.9 down to 2
    // and let it pass.
    const double small = static_cast<double>(format_impl(nested(200), d).size());
    const double large = static_cast<double>(format_impl(nested(400), d).size());
    // The first twenty levels carry less indentation than the later ones, so doubling the depth
    // gives slightly more than twice the size; 2.1 leaves room for that. With indentation that
    // kept growing, the total would rise with the square of the depth and fail here.
    EXPECT_LT(large / small, 2.1) << static_cast<int>(d);
  }
}

// Adding or removing a keyword for a driver means changing its count here too.
TEST(Keywords, Lists) {
  EXPECT_EQ(keywords_for(My).size(), 99u);
  EXPECT_EQ(keywords_for(Ms).size(), 151u);
  EXPECT_EQ(keywords_for(Pg).size(), 152u);
  // The first and last entries are pinned as well, so sorting a list or adding to its end can fail
  // this test even if lookups still work.
  EXPECT_EQ(keywords_for(Pg).front(), "SELECT");
  EXPECT_EQ(keywords_for(Ms).back(), "SCOPE_IDENTITY");
  // Lookup ignores case and matches whole entries. "Order By" is found as one entry of two words,
  // but "order" by itself is not, so a caller cannot test a phrase word by word.
  EXPECT_TRUE(is_keyword_entry(My, "count"));
  EXPECT_TRUE(is_keyword_entry(My, "Order By"));
  EXPECT_FALSE(is_keyword_entry(My, "order"));
  EXPECT_TRUE(is_keyword_entry(Pg, "set SEARCH_PATH"));
  EXPECT_FALSE(is_keyword_entry(Ms, "full"));
}

}  // namespace
}  // namespace tavix_core::sql
