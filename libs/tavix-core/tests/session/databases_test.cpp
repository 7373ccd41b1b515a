// Database list rows read per engine, their order and the starting database.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavix/session/databases.hpp"

namespace tavix_core {
namespace {

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// Only the rows member is filled; anything else in TextRows keeps its default. A std::nullopt cell
// stands for SQL NULL, which the readers must tell apart from an empty text.
driver::TextRows rows(std::vector<Row> r) {
  driver::TextRows t;
  t.rows = std::move(r);
  return t;
}

TEST(DatabaseRows, MysqlCellsAndSystemSchemas) {
  // Cells are read by position: name, character set, collation, table count, bytes. A byte total
  // may come with a decimal part, so "16384.0" has to read as 16384.
  auto list = database_infos(Driver::Mysql, rows({
                                                {"app", "utf8mb4", "utf8mb4_general_ci", "12", "16384.0"},
                                                {"mysql", "utf8mb4", "utf8mb4_bin", "-3", " 5"},
                                                {"shop", std::nullopt, std::nullopt, "abc", "1e30"},
                                                {"sys", "utf8", "utf8_bin", "2.9", ""},
                                            }));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (DatabaseInfo{"app", "utf8mb4", "utf8mb4_general_ci", 12, 16384, false}));
  // Negative and blank-padded numbers give 0.
  EXPECT_EQ(list[1], (DatabaseInfo{"mysql", "utf8mb4", "utf8mb4_bin", 0, 0, true}));
  // NULL texts are empty; unparsable counts 0; too large saturates.
  EXPECT_EQ(list[2], (DatabaseInfo{"shop", "", "", 0, std::numeric_limits<std::uint64_t>::max(), false}));
  // The fraction is cut, not rounded: "2.9" gives 2.
  EXPECT_EQ(list[3].tables, 2u);
  EXPECT_TRUE(list[3].system);
}

TEST(DatabaseRows, MssqlStateDecidesAvailability) {
  // Here the order is name, collation, bytes, state. There is no character set or table count, so
  // those stay "" and 0. Blanks around the size are accepted on this path: " 8192 " gives 8192.
  auto list = database_infos(Driver::Mssql, rows({
                                                {"app", "Latin1_General_CI_AS", " 8192 ", "ONLINE"},
                                                {"archive", "Latin1_General_CI_AS", "-1", "OFFLINE"},
                                                {"broken", "", "x", std::nullopt},
                                                {"short", "", "1"},
                                                {"msdb", "", "0", "ONLINE"},
                                                {"lower", "", "0", "online"},
                                            }));
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0], (DatabaseInfo{"app", "", "Latin1_General_CI_AS", 0, 8192, false}));
  EXPECT_EQ(list[1].bytes, 0u);
  // Every row but the first is marked system, for differing reasons: state OFFLINE, state NULL, no
  // fourth cell at all, the name msdb despite ONLINE, and "online" in the wrong case. The
  // three-cell row means the reader must not index past the end of a row.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_TRUE(list[i].system) << list[i].name;
}

// The list holds names only; sizes are read one database at a time after it.
TEST(DatabaseRows, PostgresTemplatesAreSystem) {
  auto list = database_infos(Driver::Postgres, rows({
                                                   {"app", "UTF8", "C.UTF-8", "f"},
                                                   {"template1", "UTF8", "C.UTF-8", "t"},
                                                   {"other", "UTF8", "C", "true"},
                                               }));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (DatabaseInfo{"app", "UTF8", "C.UTF-8", 0, 0, false}));
  EXPECT_TRUE(list[1].system);
  // Only the exact text "t" marks a template, so "true" leaves the row an ordinary database.
  EXPECT_FALSE(list[2].system);
  EXPECT_TRUE(sizes_after_list(Driver::Postgres));
  EXPECT_FALSE(sizes_after_list(Driver::Mssql));
  // A size row: no count, the bytes; none for a database gone since the list.
  EXPECT_EQ(database_size_of(rows({{"0", "7901315"}})), (DatabaseSize{0, 7901315}));
  EXPECT_EQ(database_size_of(rows({})), DatabaseSize{});
}

DatabaseInfo db(std::string name, bool system) {
  DatabaseInfo info;
  info.name = std::move(name);
  info.system = system;
  return info;
}

TEST(DatabaseOrder, SystemLastStableAndStartingDatabase) {
  std::vector<DatabaseInfo> list{db("information_schema", true), db("app", false), db("mysql", true), db("shop", false),
                                 db("sys", true)};
  // System entries move behind the others, and each group keeps its incoming order: app stays
  // before shop, and information_schema before mysql before sys.
  order_databases(list);
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& d : list) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"app", "shop", "information_schema", "mysql", "sys"}));
  EXPECT_EQ(initial_database("", list), "app");
  // A name that is already given wins without being looked up: "chosen" is not in the list and
  // still comes back.
  EXPECT_EQ(initial_database("chosen", list), "chosen");
  std::vector<DatabaseInfo> only_system{db("mysql", true)};
  // With no ordinary database to pick, the answer is an empty name; it does not fall back to
  // mysql.
  EXPECT_EQ(initial_database("", only_system), "");
}

}  // namespace
}  // namespace tavix_core
