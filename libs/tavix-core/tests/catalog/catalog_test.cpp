/*
 * Checks how enum and set members are read out of a column type, and how a Catalog finds a table's
 * columns and the foreign keys that point to it.
 */
#include "tavix/catalog/catalog.hpp"

#include <gtest/gtest.h>

namespace tavix_core {
namespace {

struct EnumCase {
  const char* type;
  std::vector<std::string> members;
};

TEST(ColumnInfo, EnumValues) {
  // The type must start with a lower-case enum( or set( and end with a closing parenthesis, or the
  // list is empty. A doubled quote stands for one quote, a backslash is an ordinary character, and
  // a last member without its closing quote is dropped.
  const EnumCase cases[] = {
      {"enum('a','b')", {"a", "b"}},
      {"set('it''s')", {"it's"}},
      {"enum('','x')", {"", "x"}},
      {"enum('a','b)", {"a"}},
      {"enum('a','b'", {}},
      {"enum()", {}},
      {"set(", {}},
      {"ENUM('a')", {}},
      {"varchar(20)", {}},
      {"enum('a\\','b')", {"a\\", "b"}},
  };
  for (const auto& c : cases) {
    ColumnInfo col;
    col.column_type = c.type;
    EXPECT_EQ(col.enum_values(), c.members) << c.type;
  }
}

ColumnInfo column(std::string name) {
  ColumnInfo c;
  c.name = std::move(name);
  return c;
}

ForeignKey fk(std::string name, std::string ref_schema) {
  ForeignKey k;
  k.name = std::move(name);
  k.table = "orders";
  k.columns = {"customer_id"};
  k.ref_schema = std::move(ref_schema);
  k.ref_table = "customers";
  k.ref_columns = {"id"};
  return k;
}

TEST(Catalog, ColumnsAndReferencing) {
  Catalog cat;
  cat.database = "shop";
  cat.tables = {"customers", "orders"};
  cat.table_columns["customers"] = {column("id")};
  cat.table_columns["orders"] = {column("id"), column("customer_id")};
  // Both keys name customers, but fk2 points into another schema and so is not among the
  // references found for shop.
  cat.foreign_keys = {fk("fk1", "shop"), fk("fk2", "other")};
  EXPECT_EQ(cat.columns("orders").size(), 2u);
  // The lookup is case-sensitive, and an unknown table gives an empty list.
  EXPECT_TRUE(cat.columns("Orders").empty());
  EXPECT_TRUE(cat.columns("missing").empty());
  auto refs = cat.referencing("customers");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0]->name, "fk1");
  EXPECT_TRUE(cat.referencing("orders").empty());
}

}  // namespace
}  // namespace tavix_core
