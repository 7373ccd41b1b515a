/*
 * Checks the text the assistant sends and what it takes from the reply. On the way out, a task
 * gives a prompt and a focus text, the focus decides which tables lead the schema, a byte budget
 * decides which keep their columns, and the resulting summary feeds the privacy line. On the way
 * back, SQL is cut out of a fenced block and judged fit or unfit for a plan check. Expected texts
 * are mostly compared byte for byte, so a change of wording or spacing shows up here.
 */
#include "tavix/ai/prompt.hpp"

#include <gtest/gtest.h>

#include "tavix/catalog/catalog.hpp"

namespace {

using tavix_core::Catalog;
using tavix_core::ColumnInfo;
using tavix_core::Driver;
using tavix_core::ai::Task;

// The defaults describe a plain nullable column, which is printed as name and type with no marks.
ColumnInfo col(std::string name, std::string type, std::string key = "", bool nullable = true) {
  ColumnInfo c;
  c.name = std::move(name);
  c.column_type = std::move(type);
  c.key = std::move(key);
  c.nullable = nullable;
  return c;
}

// Gives every table the same single column, so schema lines differ in length only by the table
// name: 26 bytes plus the name.
Catalog catalog_of(const std::vector<std::string>& tables) {
  Catalog c;
  c.database = "shop";
  for (const auto& t : tables) {
    // A table needs both entries: one that is listed without columns can only appear by name.
    c.tables.push_back(t);
    c.table_columns[t] = {col("id", "int", "PRI", false)};
  }
  return c;
}

// Returns only lines closed by a line feed; a tail without one is dropped.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(text.substr(from, nl - from));
  return out;
}

// The prompt is what the model is asked, the focus is the text searched for table names. For a
// failed query the focus includes the error, so a table named only there still counts.
TEST(Task, PromptsAndFocus) {
  EXPECT_EQ((Task{Task::Ask{"top users"}}).prompt(), "Write a query for: top users");
  EXPECT_EQ((Task{Task::Fix{"SELEC 1", "syntax"}}).prompt(),
            "This query failed. Fix it and briefly say what was wrong.\nError: syntax\n```sql\nSELEC 1\n```");
  EXPECT_TRUE((Task{Task::Optimize{"q", "PLAN"}}).prompt().ends_with("```sql\nq\n```\nPlan:\n```\nPLAN\n```"));
  EXPECT_TRUE((Task{Task::Optimize{"q", std::nullopt}}).prompt().starts_with("Suggest how to make this query faster"));
  EXPECT_EQ((Task{Task::Fix{"q", "e"}}).focus(), "q e");
  // Without a plan the separating blank stays at the end.
  EXPECT_EQ((Task{Task::Optimize{"q", std::nullopt}}).focus(), "q ");
  EXPECT_EQ((Task{Task::Explain{"q"}}).focus(), "q");
}

TEST(SystemPrompt, DefaultsRowLimitWordAndSamples) {
  // An empty version falls back to "8.x" for MySQL and an empty database reads "(none)".
  auto mysql = tavix_core::ai::system("MySQL", "", "", "TABLE t()\n", std::nullopt);
  EXPECT_NE(mysql.find("Target server: MySQL 8.x. Current database: (none)."), std::string::npos);
  EXPECT_NE(mysql.find("add a LIMIT to exploratory SELECTs"), std::string::npos);
  EXPECT_TRUE(mysql.ends_with("\n\nSchema:\nTABLE t()\n"));
  // Only an empty version gets a default. The single blank is printed as it is, which gives two
  // blanks before the full stop, whereas samples made of blanks alone leave the whole section out.
  auto mssql = tavix_core::ai::system("SQL Server", " ", "db", "", std::string("   "));
  EXPECT_NE(mssql.find("Target server: SQL Server  . Current database: db."), std::string::npos);
  EXPECT_NE(mssql.find("add a TOP (n) to exploratory SELECTs"), std::string::npos);
  EXPECT_TRUE(mssql.ends_with("Schema:\n"));
  // Real samples keep their outer blanks, and a line feed separates them from a schema that does
  // not end in one.
  auto with_rows = tavix_core::ai::system("PostgreSQL", "16", "db", "S", std::string(" r1 "));
  EXPECT_TRUE(with_rows.ends_with(
      "Schema:\nS\nSample rows (a few per table, shared by the user for this request only):\n r1 "));
}

// Mentioned tables lead and the rest follow, both groups by name with case ignored: "Users" comes
// after "regions", where byte order would put it first. A word also matches a longer name by
// prefix from four bytes on, so "cust" finds customers and "cus" does not. The reverse does not
// hold: "users" leaves the table user unmentioned.
TEST(SchemaContext, MentionedTablesFirst) {
  struct Case {
    const char* name;
    std::string focus;
    std::vector<std::string> tables;
    std::vector<std::string> order;
  } cases[] = {
      {"equal, stem and prefix words",
       "show users by region",
       {"audit", "user", "region_stats", "Users", "regions", "bys"},
       {"bys", "region_stats", "regions", "Users", "audit", "user"}},
      {"four-byte prefix counts", "cust", {"alpha", "customers"}, {"customers", "alpha"}},
      {"three-byte prefix does not", "cus", {"customers", "alpha"}, {"alpha", "customers"}},
      {"one-byte words dropped", "a b", {"b", "a"}, {"a", "b"}},
      {"Unicode words and case", "Größe", {"z", "GRÖSSE", "größe"}, {"größe", "GRÖSSE", "z"}},
      {"many and repeated words",
       [] {
         std::string f;
         for (int i = 1; i <= 30; ++i) f += "w" + std::to_string(i) + " ";
         return f + "orde w1 w2 w3";
       }(),
       {"alpha", "w31s", "ordering", "w30", "w3", "ord"},
       {"ordering", "w3", "w30", "alpha", "ord", "w31s"}},
  };
  for (const auto& c : cases) {
    auto [text, summary] = tavix_core::ai::schema_context(catalog_of(c.tables), {}, c.focus, 24000);
    std::vector<std::string> order;
    // "TABLE " takes 6 bytes, so the name runs from there to the parenthesis. In "TABLE users(id"
    // that is at 11, and 11 - 6 = 5 bytes give "users".
    for (const auto& l : lines(text)) order.push_back(l.substr(6, l.find('(') - 6));
    EXPECT_EQ(order, c.order) << c.name;
  }
}

TEST(SchemaContext, LineFormatRowsAndUnlistedTables) {
  Catalog c;
  c.database = "shop";
  c.tables = {"orders", "customers"};
  // Only PRI and UNI leave a mark in the line; MUL is not printed.
  c.table_columns["orders"] = {col("id", "bigint", "PRI", false), col("customer_id", "int", "MUL"),
                               col("code", "varchar(9)", "UNI", false)};
  c.table_columns["customers"] = {col("id", "int", "PRI", false)};
  // Has columns but no entry in the table list, and must still be described.
  c.table_columns["zz_hidden"] = {col("v", "text")};
  tavix_core::ForeignKey fk;
  fk.table = "orders";
  fk.columns = {"customer_id", "x"};
  fk.ref_table = "customers";
  fk.ref_columns = {"id", "y"};
  c.foreign_keys = {fk};
  // A count of 0 prints no row estimate, so the customers line ends at its parenthesis.
  tavix_core::ai::RowCounts rows{{"orders", 1200}, {"customers", 0}};
  auto [text, summary] = tavix_core::ai::schema_context(c, rows, "", 24000);
  EXPECT_EQ(text,
            "TABLE customers(id int PK NOT NULL)\n"
            "TABLE orders(id bigint PK NOT NULL, customer_id int, code varchar(9) UNIQUE NOT NULL)"
            " FK(customer_id,x)->customers(id,y) ~1200 rows\n"
            "TABLE zz_hidden(v text)\n");
  // Three tables with 3 + 1 + 1 = 5 columns, none omitted; the last field is the size of the text
  // in bytes.
  EXPECT_EQ(summary, (tavix_core::ai::SchemaSummary{"shop", 3, 5, 0, text.size()}));
}

// A table that does not fit is skipped without ending the search. The long name makes a line of 26
// + 32 = 58 bytes against a budget of 55, while b and c fill it exactly: 27, a line feed, 27.
TEST(SchemaContext, BudgetOmitsByNameAndLaterShortLinesStillFit) {
  Catalog c = catalog_of({"a_table_name_that_is_long_enough", "b", "c"});
  c.tables.push_back("empty");  // listed without columns
  // "TABLE b(id int PK NOT NULL)" is 27 bytes.
  auto [text, summary] = tavix_core::ai::schema_context(c, {}, "", 27 + 1 + 27);
  EXPECT_EQ(text,
            "TABLE b(id int PK NOT NULL)\nTABLE c(id int PK NOT NULL)\n"
            "Other tables (columns omitted): a_table_name_that_is_long_enough, empty\n");
  EXPECT_EQ(summary.tables, 2u);
  // The omitted count takes in the table without columns as well as the one that was too long.
  EXPECT_EQ(summary.omitted, 2u);
  // The list of names is not held to the budget: 5 bytes leave no room for a table line, yet the
  // name is still given.
  auto [tiny, tiny_summary] = tavix_core::ai::schema_context(catalog_of({"t"}), {}, "", 5);
  EXPECT_EQ(tiny, "Other tables (columns omitted): t\n");
  EXPECT_EQ(tiny_summary.tables, 0u);

  std::vector<std::string> ten;
  ten.reserve(10);
  for (int i = 0; i < 10; ++i) ten.push_back("t" + std::to_string(i));
  // With two-byte names a line is 28 bytes, 29 with its line feed. Seven lines take the full 203
  // bytes, so the last three tables go by name only.
  auto [seven, s7] = tavix_core::ai::schema_context(catalog_of(ten), {}, "", std::uint64_t{7} * 29);
  EXPECT_EQ(s7.tables, 7u);
  EXPECT_EQ(s7.omitted, 3u);
  EXPECT_NE(tavix_core::ai::privacy_line((Task{Task::Ask{"q"}}), s7, false, "h").find("; 3 more by name only"),
            std::string::npos);
}

// Calls on the same or a related catalog must follow its present contents, so nothing kept from an
// earlier call may outlive a change. The steps cover the ways a value can change: edited copy,
// edit in place, assignment and move.
TEST(SchemaContext, KeptTablesFollowTheCatalogValue) {
  const auto text_of = [](const Catalog& c) { return tavix_core::ai::schema_context(c, {}, "orders", 24000).first; };
  Catalog c = catalog_of({"items", "orders"});
  const std::string first = text_of(c);
  EXPECT_EQ(first, "TABLE orders(id int PK NOT NULL)\nTABLE items(id int PK NOT NULL)\n");
  EXPECT_EQ(text_of(c), first) << "again";

  Catalog copy = c;
  copy.table_columns["orders"] = {col("k", "text")};
  EXPECT_EQ(text_of(copy), "TABLE orders(k text)\nTABLE items(id int PK NOT NULL)\n") << "changed copy";
  // Describing the copy must not affect what the original gives.
  EXPECT_EQ(text_of(c), first) << "original after the copy";

  // The object stays the same and only its contents grow, so its address alone cannot tell that
  // the text is out of date.
  c.tables.push_back("notes");
  c.table_columns["notes"] = {col("v", "int")};
  EXPECT_EQ(text_of(c), first + "TABLE notes(v int)\n") << "table added in place";

  c = catalog_of({"z"});
  EXPECT_EQ(text_of(c), "TABLE z(id int PK NOT NULL)\n") << "assigned";
  // The edited columns have to travel with the move.
  Catalog moved = std::move(copy);
  EXPECT_EQ(text_of(moved), "TABLE orders(k text)\nTABLE items(id int PK NOT NULL)\n") << "moved";
}

// The line has to match what is really sent, as it is what the user is told. An empty database
// name reads "the current database", a count of 0 omitted tables is not mentioned, and the samples
// flag replaces "No row data."
TEST(PrivacyLine, ByTask) {
  tavix_core::ai::SchemaSummary s{"", 5, 40, 0, 0};
  EXPECT_EQ(tavix_core::ai::privacy_line((Task{Task::Ask{"q"}}), s, false, "api.openai.com"),
            "Sends to api.openai.com: your question + schema of the current database (5 tables, 40 columns: names, "
            "types, keys). No row data.");
  s.database = "shop";
  s.omitted = 2;
  EXPECT_EQ(
      tavix_core::ai::privacy_line((Task{Task::Optimize{"q", "p"}}), s, true, "h:1"),
      "Sends to h:1: the query and its EXPLAIN plan + schema of `shop` (5 tables, 40 columns: names, types, keys; "
      "2 more by name only). Includes up to 3 sample rows per mentioned table.");
  EXPECT_NE(
      tavix_core::ai::privacy_line((Task{Task::Fix{"q", "e"}}), s, false, "h").find(": the query and its error +"),
      std::string::npos);
  // Without a plan the line must not claim that one is sent.
  EXPECT_NE(
      tavix_core::ai::privacy_line((Task{Task::Optimize{"q", std::nullopt}}), s, false, "h").find(": the query +"),
      std::string::npos);
}

// Blocks in other languages are passed over, tags match in any case and the content is trimmed. A
// missing closing fence is accepted, so a reply that was cut off still gives its SQL, but an
// opening fence needs a line feed after it.
TEST(ExtractSql, Blocks) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<std::string> expected;
  } cases[] = {
      {"text block then SQL block", "a\n```text\nplan\n```\nb\n```SQL\n SELECT 1 \n```", "SELECT 1"},
      {"empty sql block", "```sql\n  \n```", std::nullopt},
      {"unclosed sql block", "x ```sql\nSELECT 2\nFROM t  ", "SELECT 2\nFROM t"},
      {"untagged block", "```\nSELECT 3\n```", "SELECT 3"},
      {"tsql and mysql tags", "```tsql\nA\n```", "A"},
      {"no line feed after the fence", "```sql", std::nullopt},
      {"unclosed other language", "```bash\nls", std::nullopt},
      {"no fence", "SELECT 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tavix_core::ai::extract_sql(c.reply), c.expected) << c.name;
}

// Only a single plain read passes, and the dialect decides where statements end. In the backslash
// case PostgreSQL closes the literal after 'a\' and sees DROP as a second statement; MySQL reads
// \' as an escaped quote, so the literal runs on to the final quote and the text is one SELECT.
TEST(IsCheckable, Dialects) {
  struct Case {
    const char* name;
    std::string sql;
    Driver dialect;
    bool expected;
  } cases[] = {
      {"lower-case select", "select 1", Driver::Mysql, true},
      {"with", "WITH x AS (SELECT 1) SELECT * FROM x", Driver::Postgres, true},
      {"two statements", "SELECT 1; SELECT 2", Driver::Mysql, false},
      {"into outfile writes a file", "SELECT * FROM t INTO OUTFILE '/tmp/x'", Driver::Mysql, false},
      {"explain itself", "EXPLAIN SELECT 1", Driver::Mysql, false},
      {"update", "UPDATE t SET a = 1", Driver::Mysql, false},
      {"empty", "", Driver::Mysql, false},
      {"parenthesised text is no plain read", "(SELECT 1) UNION (SELECT 2)", Driver::Postgres, false},
      {"explain option list in parentheses", "(ANALYZE) SELECT 1", Driver::Postgres, false},
      {"backslash escape is not one on PostgreSQL", "SELECT 'a\\'; DROP TABLE canary; --'", Driver::Postgres, false},
      {"one statement by MySQL's rules", "SELECT 'a\\'; DROP TABLE canary; --'", Driver::Mysql, true},
      {"jsonb operator then a second statement", "SELECT '{}'::jsonb #- '{a}'; DROP TABLE canary", Driver::Postgres,
       false},
      {"data-modifying CTE", "WITH d AS (DELETE FROM canary RETURNING *) SELECT * FROM d", Driver::Postgres, false},
      {"select into a new table", "SELECT * INTO copy FROM canary", Driver::Postgres, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tavix_core::ai::is_checkable(c.sql, c.dialect), c.expected) << c.name;
}

}  // namespace
