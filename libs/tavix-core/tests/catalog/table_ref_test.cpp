/*
 * Checks that a table reference keeps schema and name as separate parts, so that dots inside
 * either survive quoting. References are made from a key, from two parts or from a TableInfo, then
 * turned into quoted SQL or back into a key.
 */
#include "tavix/catalog/table_ref.hpp"

#include <gtest/gtest.h>

namespace tavix_core::catalog {
namespace {

TEST(TableRef, DottedNamesKeepTheirParts) {
  // A table "a.b" in the default schema: its key "a.b" would split wrongly.
  TableInfo info;
  info.name = "a.b";
  info.schema = "public";
  const TableRef ref = table_ref(Driver::Postgres, info);
  // The default schema is stored as no schema; qualified() writes it out again.
  EXPECT_EQ(ref.schema, std::nullopt);
  EXPECT_EQ(ref.name, "a.b");
  EXPECT_EQ(qualified(Driver::Postgres, "", ref), R"("public"."a.b")");
  EXPECT_EQ(qualified(Driver::Postgres, "", table_ref(Driver::Postgres, "a.b")), R"("a"."b")");

  // A schema holding a dot.
  info.schema = "x.y";
  info.name = "x.y.t";
  EXPECT_EQ(qualified(Driver::Postgres, "", table_ref(Driver::Postgres, info)), R"("x.y"."t")");
  EXPECT_EQ(key_of(Driver::Postgres, table_ref(Driver::Postgres, info)), "x.y.t");

  // "DBO" matches the default regardless of case, and a closing bracket is doubled.
  EXPECT_EQ(qualified(Driver::Mssql, "shop", table_ref(Driver::Mssql, "DBO", "o]rders")), "[shop].[dbo].[o]]rders]");
  EXPECT_EQ(qualified(Driver::Mssql, "", table_ref(Driver::Mssql, "sales", "o")), "[sales].[o]");
  EXPECT_EQ(qualified(Driver::Mysql, "shop", table_ref(Driver::Mysql, "x.y")), "`shop`.`x.y`");
}

TEST(TableRef, AgreesWithQualifiedForOnPlainKeys) {
  for (Driver d : {Driver::Mysql, Driver::Mssql, Driver::Postgres})
    for (const char* key : {"orders", "sales.orders", ".x", "x.", "a.b.c"})
      EXPECT_EQ(qualified(d, "db", table_ref(d, key)), sql::qualified_for(d, "db", key)) << key;
}

}  // namespace
}  // namespace tavix_core::catalog
