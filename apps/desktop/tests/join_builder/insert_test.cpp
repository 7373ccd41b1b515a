// The tables a query tab's statement starts the builder with, and where the
// builder's SQL goes back into the editor.

#include <gtest/gtest.h>

#include "join_builder/model/insert.hpp"

namespace tavix::join_builder {
namespace {

using tavix_core::Driver;

// tables_in_editor finds the names after FROM and JOIN and strips their quotes. Either name may be
// absent.
TEST(JoinInsert, TablesInEditor) {
  struct Case {
    const char* what;
    const char* statement;
    std::optional<std::string> first;
    std::optional<std::string> second;
  };
  // A name ends at the first blank, even inside brackets, so "[my table]" gives "my". Quotes
  // around the dot go when both parts have them. With `a`.b just the leading backtick is stripped,
  // which leaves a`.b.
  const Case cases[] = {
      {"bracketed parts", "SELECT * FROM [dbo].[orders]", "dbo.orders", std::nullopt},
      {"backticked parts", "select * from `shop`.`orders` o join `shop`.`customers` c on 1", "shop.orders",
       "shop.customers"},
      {"quoted schema and table before a comma", "SELECT * FROM \"s\".\"t\", u", "s.t", std::nullopt},
      {"a trailing FROM", "SELECT 1 FROM", std::nullopt, std::nullopt},
      {"from with a comma is no keyword", "SELECT a from, b FROM t", "t", std::nullopt},
      {"only the first part backticked keeps the inner one", "SELECT * FROM `a`.b", "a`.b", std::nullopt},
      {"a bracketed name with a space gives its first word", "SELECT * FROM [my table]", "my", std::nullopt},
      {"tables of a join over several lines", "SELECT *\n  FROM orders o\n  JOIN customers c ON c.id = o.cid", "orders",
       "customers"},
      {"nothing but quotes", "SELECT * FROM \"\"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EditorTables got = tables_in_editor(c.statement);
    EXPECT_EQ(got.first, c.first) << c.what;
    EXPECT_EQ(got.second, c.second) << c.what;
  }
}

// join_insertion gives an offset and a text to insert there. The separator depends on what already
// stands before that offset: a missing semicolon is added, and line feeds are filled up.
TEST(JoinInsert, PlacementAndSeparator) {
  struct Case {
    const char* what;
    std::string editor;
    std::size_t cursor;
    std::string sql;
    std::string after;  // the editor once the text is in
    // The SQL without its closing semicolon, as opposed to the full inserted text.
    std::string body;
  };
  const std::string q = "SELECT * FROM a JOIN b ON a.id = b.a_id";
  // "SELECT 1" with the cursor at 3 inserts at 8, the end of the statement, and starts with ";"
  // and two line feeds. After "SELECT 1;\n" one more line feed is enough. Trailing blanks and the
  // last semicolon of the SQL are dropped and one semicolon is put back, so "SELECT 1 ; ;  "
  // leaves the body "SELECT 1 ; ".
  const Case cases[] = {
      {"empty editor", "", 0, q, q + ";\n", q},
      {"cursor inside a one-line statement: the end of its line", "SELECT 1", 3, q, "SELECT 1;\n\n" + q + ";\n", q},
      {"after a semicolon and a line feed", "SELECT 1;\n", 10, q, "SELECT 1;\n\n" + q + ";\n", q},
      {"after two line feeds a lone semicolon", "SELECT 1\n\n", 10, q, "SELECT 1\n\n;" + q + ";\n", q},
      {"after one line feed the semicolon on its own line", "SELECT 1\n", 9, q, "SELECT 1\n;\n" + q + ";\n", q},
      {"cursor at the start of a line with text", "SELECT 1\nSELECT 2", 9, q, "SELECT 1\nSELECT 2;\n\n" + q + ";\n", q},
      {"blanks and semicolons at the end of the SQL", "", 0, "SELECT 1 ; ;  ", "SELECT 1 ; ;\n", "SELECT 1 ; "},
      // Multi-line statements are not cut in two.
      {"cursor in a statement over several lines", "SELECT *\n  FROM orders o\n  JOIN c ON c.id = o.cid\nWHERE 1", 12,
       q, "SELECT *\n  FROM orders o\n  JOIN c ON c.id = o.cid\nWHERE 1;\n\n" + q + ";\n", q},
      {"the next statement stays after", "SELECT *\nFROM t;\nSELECT 2;", 3, q,
       "SELECT *\nFROM t;\n\n" + q + ";\n\nSELECT 2;", q},
      // The semicolon never goes into a line comment.
      {"a line comment after the statement", "SELECT 1 -- note", 3, q, "SELECT 1 -- note\n;\n\n" + q + ";\n", q},
      {"a comment after an ended statement", "SELECT 1; -- note", 3, q, "SELECT 1; -- note\n\n" + q + ";\n", q},
      {"dashes inside a string are no comment", "SELECT '--'", 0, q, "SELECT '--';\n\n" + q + ";\n", q},
  };
  for (const auto& c : cases) {
    // The whole table runs with the MySQL dialect. The dialect matters because it decides what
    // counts as a line comment.
    Insertion ins = join_insertion(c.editor, c.cursor, c.sql, Driver::Mysql);
    std::string after = c.editor;
    // A plain insert: the text already in the editor is neither replaced nor removed.
    after.insert(ins.at, ins.text);
    EXPECT_EQ(after, c.after) << c.what;
    EXPECT_EQ(ins.body, c.body) << c.what;
  }
  // A cursor past the end counts as the end.
  EXPECT_EQ(join_insertion("SELECT 1", 99, q, Driver::Postgres).at, 8u);
  // A PostgreSQL "#" is no comment.
  Insertion pg = join_insertion("SELECT 2 # 1", 0, q, Driver::Postgres);
  // The semicolon may follow directly on the same line. If "#" opened a comment, it would have to
  // go on a line of its own, as in the "-- note" case above.
  EXPECT_EQ(pg.text, ";\n\n" + q + ";\n");
}

}  // namespace
}  // namespace tavix::join_builder
