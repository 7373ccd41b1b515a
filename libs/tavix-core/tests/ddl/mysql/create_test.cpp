// CREATE TABLE text of MySQL and MariaDB designs.

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/ddl/mysql.hpp"

namespace tavix_core::ddl {
namespace {

using test::members;
using test::type;

const ServerInfo kMaria{10, 11, 6, Flavor::MariaDb};
// MariaDB knows the word STORED for generated columns from 10.2 on; before that the word is
// PERSISTENT.
const ServerInfo kMaria101{10, 1, 0, Flavor::MariaDb};
const ServerInfo kMySql8{8, 0, 36, Flavor::MySql};

ColumnDef col(std::string name, ColumnType t, bool nullable = true) {
  ColumnDef c = ColumnDef::create(std::move(name), std::move(t));
  c.nullable = nullable;
  return c;
}

ColumnDef with_default(ColumnDef c, DefaultValue d) {
  c.default_value = std::move(d);
  return c;
}

// Stands for a session whose sql_mode has NO_BACKSLASH_ESCAPES. The server is taken by value, so
// the shared constants stay unchanged.
ServerInfo no_backslash(ServerInfo s) {
  s.quoting.backslash_escapes = false;
  return s;
}

TEST(MySqlCreate, ExampleTable) {
  TableDesign d;
  d.schema = "shop";
  d.name = "t";
  ColumnDef id = col("id", type("INT"), false);
  id.auto_increment = true;
  ColumnDef name = col("name", type("VARCHAR", 20));
  name.charset = "utf8mb4";
  d.columns = {id, name};
  // The plain index is put in the list first to show that the primary key is still written ahead
  // of it.
  d.indexes.push_back(IndexDef::create("x", IndexKind::Index, {"name"}));
  d.indexes.push_back(IndexDef::create("PRIMARY", IndexKind::Primary, {"id"}));
  d.options.engine = "InnoDB";
  // Counting from 1 is the server's default, so CREATE leaves it out, while the 2 set further down
  // is written. ALTER differs and does write AUTO_INCREMENT=1, because an existing table may have
  // another value.
  d.options.auto_increment = 1;
  EXPECT_EQ(MySqlDialect::create_sql(d, kMaria),
            "CREATE TABLE `shop`.`t` (\n"
            "  `id` INT NOT NULL AUTO_INCREMENT,\n"
            "  `name` VARCHAR(20) CHARACTER SET utf8mb4 NULL,\n"
            "  PRIMARY KEY (`id`),\n"
            "  KEY `x` (`name`)\n"
            ") ENGINE=InnoDB");
  d.options.auto_increment = 2;
  d.options.comment = "it's";
  // The row format is written in upper case. The clauses keep their own order, whatever the order
  // of these assignments.
  d.options.row_format = "compressed";
  EXPECT_TRUE(MySqlDialect::create_sql(d, kMaria).ends_with(
      ") ENGINE=InnoDB ROW_FORMAT=COMPRESSED AUTO_INCREMENT=2 COMMENT='it''s'"));
  // Through the interface the same text.
  const Dialect& dialect = kMySqlDialect;
  EXPECT_EQ(dialect.create_sql(d, kMaria), MySqlDialect::create_sql(d, kMaria));
  EXPECT_EQ(dialect.column_sql(d.columns[1], kMaria), "`name` VARCHAR(20) CHARACTER SET utf8mb4 NULL");
  // The interface returns a result that may hold no value, so it is tested before it is
  // dereferenced.
  ASSERT_TRUE(dialect.alter_sql(d, d, kMaria));
  EXPECT_EQ(*dialect.alter_sql(d, d, kMaria), MySqlDialect::alter_sql(d, d, kMaria));
}

TEST(MySqlCreate, ColumnClauses) {
  // A generated column takes neither a default nor AUTO_INCREMENT. Both are set below to show that
  // they are left out, and the expression has outer spaces that must go.
  ColumnDef gen = col("g", type("INT"), false);
  gen.generated = Generated{"  a + 1 ", GeneratedKind::Stored};
  gen.default_value = DefaultValue::literal("5");
  gen.auto_increment = true;
  // The server rejects a default whose fraction differs from the column's, so DATETIME(3) needs
  // CURRENT_TIMESTAMP(3) in the default and in ON UPDATE.
  ColumnDef stamp = with_default(col("s", type("DATETIME", 3), false), DefaultValue::current_timestamp());
  stamp.on_update_now = true;
  ColumnDef stamp0 = stamp;
  // A length of 0 is still written in the type, as DATETIME(0), but the timestamp then carries no
  // parentheses.
  stamp0.ty.length = 0;
  ColumnDef hidden = col("h", type("INT"));
  hidden.invisible = true;
  hidden.comment = "back\\slash";
  ColumnDef int_cs = col("i", type("INT"));
  // A charset applies to text types, so INT is written without it.
  int_cs.charset = "utf8mb4";
  ColumnDef odd_cs = col("v", type("VARCHAR", 5));
  // This is more than one word, so it is quoted. Written bare, its COLLATE would be read as a
  // clause of its own.
  odd_cs.charset = "utf8mb4 COLLATE x";
  odd_cs.collation = "utf8mb4_bin";

  // A literal is bare when it suits the type: 007 on INT keeps its zeros, 5 on VARCHAR is quoted,
  // and BIT takes digits and b'1010' but quotes 1.5. Expressions get one pair of parentheses
  // unless they have it, and NOW() stays bare. Without backslash escapes a default containing a
  // backslash is written in hex: a, backslash and b are 61, 5c and 62, hence X'615c62'.
  const struct {
    const char* what;
    ColumnDef column;
    ServerInfo server;
    const char* sql;
  } cases[] = {
      {"nullable without default", col("a", type("INT")), kMaria, "`a` INT NULL"},
      {"nullable with DEFAULT NULL", with_default(col("a", type("INT")), DefaultValue::null()), kMaria,
       "`a` INT NULL DEFAULT NULL"},
      {"integer literal bare", with_default(col("a", type("INT")), DefaultValue::literal("007")), kMaria,
       "`a` INT NULL DEFAULT 007"},
      {"integer non-number quoted", with_default(col("a", type("INT")), DefaultValue::literal("abc")), kMaria,
       "`a` INT NULL DEFAULT 'abc'"},
      {"varchar number quoted", with_default(col("a", type("VARCHAR", 5)), DefaultValue::literal("5")), kMaria,
       "`a` VARCHAR(5) NULL DEFAULT '5'"},
      {"bit literal bare", with_default(col("a", type("BIT", 8)), DefaultValue::literal("b'1010'")), kMaria,
       "`a` BIT(8) NULL DEFAULT b'1010'"},
      {"bit digits bare", with_default(col("a", type("BIT", 8)), DefaultValue::literal("10")), kMaria,
       "`a` BIT(8) NULL DEFAULT 10"},
      {"bit fraction quoted", with_default(col("a", type("BIT", 8)), DefaultValue::literal("1.5")), kMaria,
       "`a` BIT(8) NULL DEFAULT '1.5'"},
      {"now expression bare", with_default(col("a", type("DATETIME")), DefaultValue::expression("NOW()")), kMaria,
       "`a` DATETIME NULL DEFAULT NOW()"},
      {"expression wrapped", with_default(col("a", type("INT")), DefaultValue::expression("a+1")), kMaria,
       "`a` INT NULL DEFAULT (a+1)"},
      {"wrapped expression kept", with_default(col("a", type("INT")), DefaultValue::expression(" (a+1) ")), kMaria,
       "`a` INT NULL DEFAULT (a+1)"},
      {"empty expression", with_default(col("a", type("INT")), DefaultValue::expression("")), kMaria,
       "`a` INT NULL DEFAULT ()"},
      {"timestamp with fraction", stamp, kMaria,
       "`s` DATETIME(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3)"},
      {"timestamp with zero fraction", stamp0, kMaria,
       "`s` DATETIME(0) NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"},
      // MariaDB refuses a NULL word on generated columns.
      {"stored generated on MariaDB", gen, kMaria, "`g` INT GENERATED ALWAYS AS (a + 1) STORED"},
      {"persistent on MariaDB 10.1", gen, kMaria101, "`g` INT GENERATED ALWAYS AS (a + 1) PERSISTENT"},
      {"stored on MySQL", gen, kMySql8, "`g` INT GENERATED ALWAYS AS (a + 1) STORED NOT NULL"},
      {"invisible and comment", hidden, kMaria, "`h` INT NULL INVISIBLE COMMENT 'back\\\\slash'"},
      {"comment without backslash escapes", hidden, no_backslash(kMaria),
       "`h` INT NULL INVISIBLE COMMENT 'back\\slash'"},
      {"charset on INT left out", int_cs, kMaria, "`i` INT NULL"},
      {"odd charset quoted", odd_cs, kMaria,
       "`v` VARCHAR(5) CHARACTER SET 'utf8mb4 COLLATE x' COLLATE utf8mb4_bin NULL"},
      {"enum members under the session's quoting",
       with_default(col("e", members("ENUM", {"it's", "a\\b"})), DefaultValue::literal("a\\b")),
       // The default reads the same in any sql_mode; members take no hex.
       no_backslash(kMaria), "`e` ENUM('it''s','a\\b') NULL DEFAULT _utf8mb4 X'615c62'"},
      {"enum members escaped by default",
       with_default(col("e", members("ENUM", {"a\\b"})), DefaultValue::literal("line\nnext")), kMaria,
       "`e` ENUM('a\\\\b') NULL DEFAULT 'line\nnext'"},
      {"backtick in the name", col("a`b", type("INT")), kMaria, "`a``b` INT NULL"},
  };
  for (const auto& c : cases) EXPECT_EQ(MySqlDialect::column_sql(c.column, c.server), c.sql) << c.what;
}

TEST(MySqlCreate, IndexAndForeignKeyClauses) {
  IndexDef full = IndexDef::create("ft", IndexKind::Fulltext, {"body"});
  // A fulltext index has no choice of method, so this value must not show up as USING.
  full.method = "btree";
  IndexDef hidden_pk = IndexDef::create("PRIMARY", IndexKind::Primary, {"id"});
  // MySQL does not allow an invisible primary key, so the flag is ignored.
  hidden_pk.visible = false;
  IndexDef hidden_uq = IndexDef::create("u", IndexKind::Unique, {"a"});
  hidden_uq.visible = false;
  IndexDef parts = IndexDef::create("p", IndexKind::Index, {});
  // The fields are column, expression, prefix length and descending. In the second part the
  // expression wins: it is trimmed and put in its own parentheses, and both the column x and the
  // prefix 5 are ignored.
  parts.parts = {IndexPart{"c", "", 10, true}, IndexPart{"x", " lower(b) ", 5, false}};
  parts.method = "hash";
  parts.comment = "o'k";
  IndexDef bad_method = IndexDef::create("m", IndexKind::Index, {"a"});
  // The method is written without quotes, so an unknown one is left out together with its USING.
  bad_method.method = "BTREE; DROP TABLE x";

  const struct {
    const char* what;
    IndexDef index;
    ServerInfo server;
    const char* sql;
  } indexes[] = {
      {"fulltext takes no USING", full, kMaria, "FULLTEXT KEY `ft` (`body`)"},
      {"invisible primary key stays visible", hidden_pk, kMySql8, "PRIMARY KEY (`id`)"},
      {"IGNORED on MariaDB", hidden_uq, kMaria, "UNIQUE KEY `u` (`a`) IGNORED"},
      {"INVISIBLE on MySQL", hidden_uq, kMySql8, "UNIQUE KEY `u` (`a`) INVISIBLE"},
      {"prefix, DESC, expression, method, comment", parts, kMaria,
       "KEY `p` (`c`(10) DESC, (lower(b))) USING HASH COMMENT 'o''k'"},
      {"unknown method left out", bad_method, kMaria, "KEY `m` (`a`)"},
  };
  for (const auto& c : indexes) EXPECT_EQ(MySqlDialect::index_sql(c.index, c.server), c.sql) << c.what;

  ForeignKeyDef unnamed = ForeignKeyDef::create("", {"a"}, "p", {"id"});
  // This matches the table's own schema, shop, apart from letter case, so the target is written
  // without a schema. The other key below points elsewhere and keeps it.
  unnamed.ref_schema = "SHOP";
  unnamed.on_delete = "cascade";
  // An empty rule is written as RESTRICT.
  unnamed.on_update = "";
  ForeignKeyDef other = ForeignKeyDef::create("f`k", {"a", "b"}, "p`t", {"x", "y"});
  other.ref_schema = "elsewhere";
  // An unknown rule loses its whole ON DELETE clause, unlike an empty one, and the ON UPDATE
  // clause beside it is still written.
  other.on_delete = "SET NULL; DROP TABLE t";
  other.on_update = "no action";
  const struct {
    const char* what;
    ForeignKeyDef fk;
    const char* sql;
  } fks[] = {
      {"unnamed, own schema in other case, rules normalised", unnamed,
       "FOREIGN KEY (`a`) REFERENCES `p` (`id`) ON DELETE CASCADE ON UPDATE RESTRICT"},
      {"other schema, quoting, unknown rule left out", other,
       "CONSTRAINT `f``k` FOREIGN KEY (`a`, `b`) REFERENCES `elsewhere`.`p``t` (`x`, `y`) ON UPDATE NO ACTION"},
  };
  // The second argument is the schema of the table that owns the key, against which ref_schema is
  // compared.
  for (const auto& c : fks) EXPECT_EQ(MySqlDialect::fk_sql(c.fk, "shop"), c.sql) << c.what;
}

TEST(MySqlCreate, OptionsAreWordsOrQuoted) {
  TableDesign d;
  d.name = "t";
  d.columns = {col("a", type("INT"))};
  // A value that is not a single word is written as a quoted string, so the parenthesis and
  // semicolons stay part of the engine name. The charset below is a plain word and stays bare.
  d.options.engine = "InnoDB) ; DROP TABLE x; --";
  d.options.charset = "utf8mb4";
  // The quote inside the name is doubled, giving 'uca''1400'.
  d.options.collation = "uca'1400";
  // ROW_FORMAT takes a keyword and no string, so quoting is no way out and the option is dropped.
  d.options.row_format = "DYNAMIC, x";
  EXPECT_EQ(MySqlDialect::create_sql(d, kMaria),
            "CREATE TABLE `t` (\n  `a` INT NULL\n) ENGINE='InnoDB) ; DROP TABLE x; --' DEFAULT CHARSET=utf8mb4 "
            "COLLATE='uca''1400'");
}

}  // namespace
}  // namespace tavix_core::ddl
