/*
 * Checks the SQL text that row edits turn into for MySQL, SQL Server and PostgreSQL, without a
 * server. Tables of cases pair a driver and an input with the exact string expected, so a change
 * in quoting, spacing or clause order fails here. The first test covers single statements, the
 * second their wrapping in a transaction, the rollback message and the key lookup. The third
 * covers the literal written for a value kind and then follows such literals into a full UPDATE
 * and into key conditions.
 */
#include "tavix/edit/row_change.hpp"

#include <gtest/gtest.h>

namespace tavix_core::edit {
namespace {

struct Case {
  Driver d;
  RowChange change;
  const char* want;
};

TEST(RowChange, StatementsPerEngine) {
  // The null key part has to become IS NULL, because = NULL matches no row in SQL. In the value
  // list below a null is written as plain NULL, and the quote in O'Hara is doubled.
  const ColumnValues key = {{"id", "7"}, {"k", std::nullopt}};
  const ColumnValues values = {{"name", "O'Hara"}, {"note", std::nullopt}};
  // Updates and deletes are capped at one row, so a key that matches several equal rows changes
  // one of them. PostgreSQL has no LIMIT on these statements, so a subquery picks one row by
  // tableoid and ctid; ctid alone can repeat across partitions.
  const Case cases[] = {
      {Driver::Mysql, RowChange::update(key, values),
       "UPDATE `shop`.`t` SET `name` = 'O''Hara', `note` = NULL WHERE `id` = '7' AND `k` IS NULL LIMIT 1"},
      {Driver::Mssql, RowChange::update(key, values),
       "UPDATE TOP (1) [shop].[dbo].[t] SET [name] = N'O''Hara', [note] = NULL WHERE [id] = N'7' AND [k] IS NULL"},
      {Driver::Postgres, RowChange::update(key, values),
       "UPDATE \"public\".\"t\" SET \"name\" = 'O''Hara', \"note\" = NULL WHERE (tableoid, ctid) = (SELECT tableoid, "
       "ctid FROM \"public\".\"t\" WHERE \"id\" = '7' AND \"k\" IS NULL LIMIT 1)"},
      {Driver::Mysql, RowChange::insert(values), "INSERT INTO `shop`.`t` (`name`, `note`) VALUES ('O''Hara', NULL)"},
      {Driver::Mysql, RowChange::insert({}), "INSERT INTO `shop`.`t` () VALUES ()"},
      {Driver::Mssql, RowChange::insert({}), "INSERT INTO [shop].[dbo].[t] DEFAULT VALUES"},
      {Driver::Postgres, RowChange::insert({}), "INSERT INTO \"public\".\"t\" DEFAULT VALUES"},
      {Driver::Mysql, RowChange::remove(key), "DELETE FROM `shop`.`t` WHERE `id` = '7' AND `k` IS NULL LIMIT 1"},
      {Driver::Mssql, RowChange::remove(key), "DELETE TOP (1) FROM [shop].[dbo].[t] WHERE [id] = N'7' AND [k] IS NULL"},
      {Driver::Postgres, RowChange::remove({{"id", "7"}}),
       "DELETE FROM \"public\".\"t\" WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM \"public\".\"t\" WHERE "
       "\"id\" = '7' LIMIT 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(change_sql_for(c.d, "shop", "t", c.change), c.want);
}

TEST(RowChange, PreviewAndMessages) {
  // An empty change list still gives the opening and closing statements, with no blank line
  // between them.
  EXPECT_EQ(preview_for(Driver::Postgres, "", "t", {}), "BEGIN;\nCOMMIT;");
  // A table name passed as plain text is split at its dot: s.t becomes [s].[t] under database db.
  EXPECT_EQ(preview_for(Driver::Mssql, "db", "s.t", {RowChange::insert({})}),
            "BEGIN TRANSACTION;\nINSERT INTO [db].[s].[t] DEFAULT VALUES;\nCOMMIT;");
  EXPECT_EQ(preview_for(Driver::Mysql, "", "t", {RowChange::remove({{"a", "1"}})}),
            "START TRANSACTION;\nDELETE FROM `t` WHERE `a` = '1' LIMIT 1;\nCOMMIT;");
  EXPECT_EQ(rolled_back_message("boom", "X"), "boom\n\nRolled back. Statement:\nX");
  // With no database given, the name starts at the schema, which is dbo here.
  EXPECT_EQ(key_exists_sql_for(Driver::Mssql, "", catalog::table_ref(Driver::Mssql, "t"), {{"a", "1"}}),
            "SELECT TOP (1) 1 FROM [dbo].[t] WHERE [a] = N'1'");
  // A table_ref built from separate parts keeps a dot inside the name, so a.b stays one quoted
  // identifier.
  EXPECT_EQ(change_sql_for(Driver::Postgres, "", catalog::table_ref(Driver::Postgres, "public", "a.b"),
                           RowChange::insert({{"x", "1"}})),
            "INSERT INTO \"public\".\"a.b\" (\"x\") VALUES ('1')");
}

// Stored bytes and bit values keep their type in the literal: a binary key
// as hex, a bit as b'..' (a string '1' is refused by strict MySQL).
TEST(RowChange, ValueKindsWriteTheirLiteral) {
  struct Kinds {
    Driver d;
    ColumnValue v;
    const char* want;
  };
  // The length is passed because the data starts with a zero byte; without it the string would end
  // up empty.
  const std::string raw("\x00\xff\x10", 3);
  const Kinds cases[] = {
      {Driver::Mysql, {"k", raw, ValueKind::Bytes}, "X'00FF10'"},
      {Driver::Mssql, {"k", raw, ValueKind::Bytes}, "0x00FF10"},
      {Driver::Postgres, {"k", raw, ValueKind::Bytes}, "decode('00FF10', 'hex')"},
      // A bytea cell as the server sends it.
      {Driver::Postgres, {"k", "\\x00ff10", ValueKind::Bytes}, "E'\\\\x00ff10'::bytea"},
      {Driver::Mysql, {"k", std::string(), ValueKind::Bytes}, "X''"},
      {Driver::Mysql, {"b", "1", ValueKind::Bit}, "b'1'"},
      {Driver::Mysql, {"b", "0", ValueKind::Bit}, "b'0'"},
      {Driver::Mysql, {"b", "5", ValueKind::Bit}, "b'101'"},
      {Driver::Mysql, {"b", "x", ValueKind::Bit}, "'x'"},
      {Driver::Mysql, {"b", std::nullopt, ValueKind::Bit}, "NULL"},
      {Driver::Postgres, {"b", "1", ValueKind::Bit}, "'1'"},
      {Driver::Mysql, {"f", "1.1", ValueKind::Float}, "CAST('1.1' AS FLOAT)"},
      {Driver::Postgres, {"f", "1.1", ValueKind::Float}, "'1.1'"},
      {Driver::Postgres, {"j", "{}", ValueKind::TextForm}, "'{}'"},
  };
  // The column and the driver number are printed on failure, since the cases share one assertion.
  for (const auto& c : cases) EXPECT_EQ(value_sql(c.d, c.v), c.want) << c.v.column << " " << static_cast<int>(c.d);
  EXPECT_EQ(change_sql_for(Driver::Mysql, "", "t",
                           RowChange::update({{"id", raw, ValueKind::Bytes}}, {{"on", "0", ValueKind::Bit}})),
            "UPDATE `t` SET `on` = b'0' WHERE `id` = X'00FF10' LIMIT 1");
  // A column without equality is compared as its text.
  EXPECT_EQ(where_key(Driver::Postgres, {{"j", "{}", ValueKind::TextForm}, {"p", std::nullopt, ValueKind::TextForm}}),
            "CAST(\"j\" AS text) = '{}' AND CAST(\"p\" AS text) IS NULL");
  // MySQL compares a FLOAT column with a decimal such as 2.2 in double precision, which would miss
  // the stored value, so the literal is cast to FLOAT.
  EXPECT_EQ(where_key(Driver::Mysql, {{"f", "2.2", ValueKind::Float}}), "`f` = CAST('2.2' AS FLOAT)");
}

}  // namespace
}  // namespace tavix_core::edit
