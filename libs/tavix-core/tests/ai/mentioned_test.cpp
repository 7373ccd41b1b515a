/*
 * Checks which catalog tables a free text counts as mentioning: a word has to equal the table
 * name, or the name without its last letter, in any case.
 */
#include <gtest/gtest.h>

#include "tavix/ai/context.hpp"
#include "tavix/catalog/catalog.hpp"

namespace {

tavix_core::Catalog with_tables(const std::vector<std::string>& names) {
  tavix_core::Catalog c;
  for (const auto& n : names) {
    c.tables.push_back(n);
    c.table_columns[n] = {tavix_core::ColumnInfo{}};
  }
  return c;
}

// In the first case "city" finds city, but cities would need the word "citie". Results come in
// byte order, so "Orders" precedes "customers".
TEST(MentionedTables, NamesAndStems) {
  struct Case {
    const char* name;
    std::vector<std::string> tables;
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"name and stem, not a longer stem",
       {"Customers", "city", "cities", "orders"},
       "Top customers by city",
       {"Customers", "city"}},
      {"stem needs 3 bytes", {"as"}, "a b", {}},
      {"the word itself names a short table", {"as"}, "select as", {"as"}},
      {"byte order puts upper case first", {"customers", "Orders"}, "orders and customer", {"Orders", "customers"}},
      {"no prefix rule", {"customers"}, "cust", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tavix_core::ai::mentioned_tables(with_tables(c.tables), c.text), c.expected) << c.name;
  // The table is still listed, but without a column entry it is not reported.
  auto no_columns = with_tables({"city"});
  no_columns.table_columns.clear();
  EXPECT_TRUE(tavix_core::ai::mentioned_tables(no_columns, "city").empty());
}

}  // namespace
