/*
 * Checks the text and the ordering that the dump script helpers produce, by calling them directly
 * with no server involved. The first tests cover the header, the footer and the escaping of names
 * in comments, the next ones the DROP and CREATE statements. The last ones cover order: view_edges
 * finds which view names which, and parents_first turns such edges, or those from foreign keys,
 * into the order of the sections.
 */
#include <gtest/gtest.h>

#include "tavix/dump/dump.hpp"

namespace dp = tavix_core::dump;
using tavix_core::Driver;

namespace {

// A single table without views is given by name, and anything else is counted. The view count
// shows up only when it isn't zero.
TEST(DumpScript, ContentsLine) {
  EXPECT_EQ(dp::contents({"orders"}, 0), "table orders");
  EXPECT_EQ(dp::contents({"a", "b"}, 0), "2 table(s)");
  EXPECT_EQ(dp::contents({"a"}, 1), "1 table(s), 1 view(s)");
  EXPECT_EQ(dp::contents({}, 0), "0 table(s)");
}

TEST(DumpScript, HeaderAndFooterPerEngine) {
  const std::string my = dp::header(Driver::Mysql, "shop", "table t");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. It
  // stops after "Created: " because what follows changes from run to run.
  EXPECT_EQ(my.rfind("-- Tavix SQL dump\n-- Database: shop\n-- Contents: table t\n-- Created: ", 0), 0u);
  EXPECT_NE(my.find("\n\nSET NAMES utf8mb4;\n"), std::string::npos);
  EXPECT_NE(my.find("\n-- Left out: procedures, triggers, events, functions no dumped view calls\n"),
            std::string::npos);
  // The header ends in an empty line that sets it apart from the first section.
  EXPECT_EQ(my.substr(my.size() - 2), "\n\n");
  EXPECT_NE(dp::header(Driver::Postgres, "d", "x").find("SET standard_conforming_strings = on;\n\n"),
            std::string::npos);
  EXPECT_NE(dp::header(Driver::Mssql, "d", "x").find("SET NOCOUNT ON;\n\n"), std::string::npos);
  EXPECT_EQ(dp::footer(Driver::Postgres), "\n-- Dump completed\n");
  EXPECT_NE(dp::footer(Driver::Mysql).find("SET SQL_MODE = @OLD_SQL_MODE;\n\n-- Dump completed\n"), std::string::npos);
}

TEST(DumpScript, CommentTextCannotEndTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain name", "plain name"},
      {"t\nDROP TABLE keep_me;\n", "t\\nDROP TABLE keep_me;\\n"},
      {"a\r\nb", "a\\r\\nb"},
      {"tab\there", "tab\\there"},
      {"back\\slash", "back\\\\slash"},
      {"bell\x07\x1f", "bell\\u0007\\u001f"},
      {"*/ -- ' \" ` [x]; \xc3\xbc", "*/ -- ' \\\" ` [x]; \xc3\xbc"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dp::comment_text(in), out) << in;
  // The header holds one comment per line whatever the names hold.
  const std::string h = dp::header(Driver::Postgres, "d\nDROP TABLE x;", dp::contents({"t\rDROP TABLE y;"}, 0));
  EXPECT_EQ(h.find("\nDROP"), std::string::npos);
  EXPECT_EQ(h.find("\rDROP"), std::string::npos);
  EXPECT_NE(h.find("-- Database: d\\nDROP TABLE x;\n"), std::string::npos);
  EXPECT_NE(h.find("-- Contents: table t\\rDROP TABLE y;\n"), std::string::npos);
}

TEST(DumpScript, DropStatements) {
  // The dot splits schema from table for PostgreSQL and SQL Server, while for MySQL a.b is one
  // name inside one pair of backticks. Of these cases only a PostgreSQL table with cascade set
  // gets CASCADE; the views don't, though they ask for it.
  struct {
    Driver d;
    const char* name;
    dp::DropKind kind;
    bool cascade;
    const char* text;
  } cases[] = {
      {Driver::Postgres, "sales.orders", dp::DropKind::Table, true,
       "DROP TABLE IF EXISTS \"sales\".\"orders\" CASCADE;\n"},
      // A one-table dump must not drop other tables' keys and views on restore.
      {Driver::Postgres, "orders", dp::DropKind::Table, false, "DROP TABLE IF EXISTS \"orders\";\n"},
      {Driver::Postgres, "v", dp::DropKind::View, true, "DROP VIEW IF EXISTS \"v\";\n"},
      {Driver::Postgres, "m", dp::DropKind::MaterializedView, true, "DROP MATERIALIZED VIEW IF EXISTS \"m\";\n"},
      {Driver::Mysql, "a.b", dp::DropKind::Table, true, "DROP TABLE IF EXISTS `a.b`;\n"},
      {Driver::Mssql, "dbo.t", dp::DropKind::Table, true, "DROP TABLE IF EXISTS [dbo].[t];\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dp::drop_stmt(c.d, c.name, c.kind, c.cascade), c.text) << c.name;
}

TEST(DumpScript, CreateTextTerminators) {
  // Trailing white space is cut before the ending is looked at: "(a int)" followed by blanks and a
  // line feed becomes "(a int);" and a single line feed. A semicolon already there isn't doubled.
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE TABLE t (a int);", "CREATE TABLE t (a int);\n"},
      {"CREATE TABLE t (a int)\nGO", "CREATE TABLE t (a int)\nGO\n"},
      {"CREATE TABLE t (a int)\ngo", "CREATE TABLE t (a int)\ngo;\n"},
      {"CREATE TABLE t (a int)   \n", "CREATE TABLE t (a int);\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dp::create_text(in), out) << in;
}

TEST(DumpScript, ParentsBeforeChildren) {
  using V = std::vector<std::string>;
  // An edge is written child first, then parent. In the chain a needs b and b needs c, so c comes
  // out first. In the cycle c has no parent and goes first; then a and b block each other, and a
  // goes by name.
  struct {
    const char* what;
    V names;
    std::vector<dp::Edge> edges;
    V order;
  } cases[] = {
      {"no keys keep name order", {"a", "b", "c"}, {}, {"a", "b", "c"}},
      {"child named before its parent", {"a_child", "b_parent"}, {{"a_child", "b_parent"}}, {"b_parent", "a_child"}},
      {"chain", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}, {"c", "b", "a"}},
      {"a cycle goes in name order once nothing else is free",
       {"a", "b", "c"},
       {{"a", "b"}, {"b", "a"}},
       {"c", "a", "b"}},
      {"self reference ignored", {"a", "b"}, {{"a", "a"}}, {"a", "b"}},
      {"edge to an unlisted table ignored", {"a", "b"}, {{"a", "zz"}}, {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dp::parents_first(c.names, c.edges), c.order) << c.what;
}

TEST(DumpScript, ViewsAfterTheViewsTheyName) {
  const std::vector<std::string> views = {"a_top", "public.b_base", "c_other"};
  // Only a whole name counts, so b_base_x in the last definition makes no edge. The first
  // definition leaves out the schema and still matches public.b_base.
  const std::vector<std::string> defs = {"CREATE VIEW a_top AS SELECT * FROM b_base", "CREATE VIEW b_base AS SELECT 1",
                                         "CREATE VIEW c_other AS SELECT b_base_x FROM t"};
  const auto edges = dp::view_edges(views, defs);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].child, "a_top");
  // An edge to an unlisted name is ignored, so this order also shows that the edge's parent is
  // spelled as in the list, with its schema.
  EXPECT_EQ(dp::parents_first(views, edges), (std::vector<std::string>{"public.b_base", "a_top", "c_other"}));
}

TEST(DumpScript, ErrorSentences) {
  EXPECT_EQ(dp::cancelled().text(), "Dump cancelled");
  EXPECT_EQ(dp::io(std::make_error_code(std::errc::permission_denied)).text(),
            "Couldn't write the dump file: Permission denied");
}

}  // namespace
