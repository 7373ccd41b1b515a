// Reading designs and metadata from the answers of the catalog statements:
// MariaDB 10.11 shapes and MySQL 8 shapes (Visible, Expression,
// DEFAULT_GENERATED).

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/ddl/mysql.hpp"

namespace tavix_core::ddl {
namespace {

using test::members;
using test::type;
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

const ServerInfo kMaria{10, 11, 6, Flavor::MariaDb};
// Defaults from this version arrive as bare text: `abc` is a literal here, while kMaria sends
// literals in quotes.
const ServerInfo kMaria101{10, 1, 0, Flavor::MariaDb};
const ServerInfo kMySql8{8, 0, 36, Flavor::MySql};
const ServerInfo kMySql57{5, 7, 44, Flavor::MySql};

// Wraps cells as a driver answer. Several tests pass no column names, which works because those
// answers are read by position; the index answers carry names because their shape differs between
// servers.
driver::TextRows rows(std::vector<std::string> columns, std::vector<Row> r) {
  return {std::move(columns), std::move(r)};
}

// MariaDB's last column, Ignored, has the opposite sense of MySQL's Visible: YES hides the index
// here and shows it there.
const std::vector<std::string> kIndexColumns = {"Table",     "Non_unique", "Key_name",   "Seq_in_index",  "Column_name",
                                                "Collation", "Sub_part",   "Index_type", "Index_comment", "Ignored"};
const std::vector<std::string> kMySqlIndexColumns = {"Table",         "Non_unique", "Key_name",  "Seq_in_index",
                                                     "Column_name",   "Collation",  "Sub_part",  "Index_type",
                                                     "Index_comment", "Visible",    "Expression"};

// Feeds one catalog answer per part of the table into `build_design` and checks what each cell
// turns into.
TEST(MySqlRead, MariaDbTable) {
  // In order: engine, charset, collation, comment, next AUTO_INCREMENT, row format in use, create
  // options. The row format reaches the design because the create options name it too;
  // MySql8Shapes has a reported format without that and gets an empty one.
  const Row options = {"InnoDB", "utf8mb4",    "utf8mb4_general_ci",   "it's",
                       "1000",   "Compressed", "row_format=COMPRESSED"};
  // In order: name, full type, bare type, nullable, default, extra, comment, charset, collation,
  // generation expression. Defaults here are SQL text, so a string comes with its quotes and a
  // NULL default comes as the word NULL.
  const auto columns = rows(
      {},
      {
          {"id", "int(11)", "int", "NO", std::nullopt, "auto_increment", "", "", "", ""},
          {"name", "varchar(20)", "varchar", "YES", "'it''s \\\\ x\\n'", "", "c", "utf8mb4", "UTF8MB4_GENERAL_CI", ""},
          {"l", "varchar(5)", "varchar", "YES", "NULL", "", "", "latin1", "latin1_swedish_ci", ""},
          {"flag", "tinyint(1)", "tinyint", "NO", "0", "", "", "", "", ""},
          {"e", "enum('a\\\\b','it''s')", "enum", "YES", "'a\\\\b'", "", "", "utf8mb4", "utf8mb4_general_ci", ""},
          {"g", "int(11)", "int", "YES", std::nullopt, "STORED GENERATED INVISIBLE", "", "", "", "`id` + 1"},
          {"s", "datetime(3)", "datetime", "NO", "current_timestamp(3)", "on update current_timestamp(3)", "", "", "",
           ""},
          {"x", "int(11)", "int", "YES", "(`id` + 1)", "", "", "", "", ""},
          {"b", "bit(3)", "bit", "YES", "b'101'", "", "", "", "", ""},
      });
  // One row per index part. The two `ix` rows share a Key_name and become one index with two
  // parts; D in Collation means descending, and Sub_part is the prefix length.
  const auto indexes = rows(kIndexColumns, {
                                               {"t", "0", "PRIMARY", "1", "id", "A", std::nullopt, "BTREE", "", "NO"},
                                               {"t", "1", "ix", "1", "name", "D", "10", "BTREE", "note", "YES"},
                                               {"t", "1", "ix", "2", "l", "A", std::nullopt, "BTREE", "note", "YES"},
                                               {"t", "1", "h", "1", "flag", "A", std::nullopt, "HASH", "", "NO"},
                                           });
  // In order: key name, column, referenced schema, table and column, update rule, delete rule. The
  // update rule comes before the delete rule, so swapping the last two cells would exchange the
  // rules unnoticed by the compiler.
  const auto fks = rows({}, {
                                {"fk", "id", "SHOP", "p", "a", "CASCADE", "NO ACTION"},
                                {"fk", "flag", "shop", "p", "b", "CASCADE", "NO ACTION"},
                                {"fk2", "l", "other", "q", "c", "RESTRICT", "SET NULL"},
                            });
  const TableDesign d = mysql::build_design(kMaria, "shop", "t", options, columns, indexes, fks);

  EXPECT_EQ(d.schema, "shop");
  EXPECT_EQ(d.original_name, "t");
  EXPECT_EQ(d.options, (TableOptions{"InnoDB", "utf8mb4", "utf8mb4_general_ci", "it's", 1000, "COMPRESSED", false}));
  ASSERT_EQ(d.columns.size(), 9u);
  const ColumnDef& id = d.columns[0];
  EXPECT_TRUE(id.auto_increment);
  EXPECT_EQ(id.default_value, DefaultValue::none());
  const ColumnDef& name = d.columns[1];
  EXPECT_EQ(name.default_value, DefaultValue::literal("it's \\ x\n"));
  EXPECT_EQ(name.comment, "c");
  // A collation equal to the table's in other case counts as the table's.
  EXPECT_EQ(name.charset, "");
  EXPECT_EQ(name.collation, "");
  // latin1 differs from the table's charset, so here the column keeps its own.
  EXPECT_EQ(d.columns[2].charset, "latin1");
  EXPECT_EQ(d.columns[2].default_value, DefaultValue::null());
  EXPECT_EQ(d.columns[3].ty, type("TINYINT", 1));
  EXPECT_EQ(d.columns[3].default_value, DefaultValue::literal("0"));
  // Members go through the same unescaping as defaults, so that the default of this column,
  // checked next, can equal one of them.
  EXPECT_EQ(d.columns[4].ty, members("ENUM", {"a\\b", "it's"}));
  EXPECT_EQ(d.columns[4].default_value, DefaultValue::literal("a\\b"));
  const ColumnDef& g = d.columns[5];
  ASSERT_TRUE(g.generated);
  EXPECT_EQ(*g.generated, (Generated{"`id` + 1", GeneratedKind::Stored}));
  EXPECT_TRUE(g.invisible);
  // The cell is SQL NULL and the column is nullable, which would read as DEFAULT NULL on a plain
  // column; being generated takes precedence.
  EXPECT_EQ(g.default_value, DefaultValue::none());
  // The precision in `current_timestamp(3)` is not kept in the default; the column type
  // DATETIME(3) carries it.
  EXPECT_EQ(d.columns[6].default_value, DefaultValue::current_timestamp());
  EXPECT_TRUE(d.columns[6].on_update_now);
  // Neither quoted, a number nor a now call, so the text is kept whole as an expression, brackets
  // included.
  EXPECT_EQ(d.columns[7].default_value, DefaultValue::expression("(`id` + 1)"));
  // A bit literal keeps its b'' form instead of being unquoted, so it can still be told from the
  // string 101.
  EXPECT_EQ(d.columns[8].default_value, DefaultValue::literal("b'101'"));

  // Four rows make three indexes, since `ix` takes two of them.
  ASSERT_EQ(d.indexes.size(), 3u);
  EXPECT_EQ(d.indexes[0].kind, IndexKind::Primary);
  EXPECT_TRUE(d.indexes[0].visible);
  const IndexDef& ix = d.indexes[1];
  EXPECT_EQ(ix.kind, IndexKind::Index);
  EXPECT_FALSE(ix.visible);
  EXPECT_EQ(ix.comment, "note");
  EXPECT_EQ(ix.parts, (std::vector<IndexPart>{{"name", "", 10, true}, {"l", "", std::nullopt, false}}));
  EXPECT_EQ(d.indexes[2].method, "HASH");

  ASSERT_EQ(d.foreign_keys.size(), 2u);
  // SHOP is the table's own schema in other letters, so it is stored as empty; a key to `other`
  // keeps the name.
  EXPECT_EQ(d.foreign_keys[0].ref_schema, "");
  EXPECT_EQ(d.foreign_keys[0].columns, (std::vector<std::string>{"id", "flag"}));
  EXPECT_EQ(d.foreign_keys[0].ref_columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.foreign_keys[0].on_update, "CASCADE");
  EXPECT_EQ(d.foreign_keys[0].on_delete, "NO ACTION");
  EXPECT_EQ(d.foreign_keys[1].ref_schema, "other");

  // Ids: columns, then indexes, then keys.
  EXPECT_LT(d.columns.back().id, d.indexes.front().id);
  EXPECT_LT(d.indexes.back().id, d.foreign_keys.front().id);
}

// MySQL 8 sends string defaults without quotes and marks expressions with DEFAULT_GENERATED in the
// extra cell, so the reader has to look at two cells to understand one default.
TEST(MySqlRead, MySql8Shapes) {
  const Row options = {"InnoDB", "utf8mb4", "utf8mb4_0900_ai_ci", "", std::nullopt, "Dynamic", ""};
  const auto columns = rows(
      {},
      {
          {"id", "bigint unsigned", "bigint", "NO", std::nullopt, "auto_increment", "", "", "", ""},
          {"v", "varchar(10)", "varchar", "YES", "abc", "", "", "utf8mb4", "utf8mb4_0900_ai_ci", ""},
          {"w", "varchar(10)", "varchar", "YES", "abc", "DEFAULT_GENERATED", "", "utf8mb4", "utf8mb4_0900_ai_ci", ""},
          {"ts", "timestamp", "timestamp", "NO", "CURRENT_TIMESTAMP", "DEFAULT_GENERATED on update CURRENT_TIMESTAMP",
           "", "", "", ""},
          {"virt", "int", "int", "YES", std::nullopt, "VIRTUAL GENERATED", "", "", "", "(`id` * 2)"},
          {"ok", "tinyint(1)", "tinyint", "YES", std::nullopt, "", "", "", "", ""},
      });
  // The functional part has no Column_name; its text comes in the Expression cell instead.
  const auto indexes = rows(kMySqlIndexColumns,
                            {
                                {"t", "0", "PRIMARY", "1", "id", "A", std::nullopt, "BTREE", "", "YES", std::nullopt},
                                {"t", "1", "fx", "1", std::nullopt, "A", std::nullopt, "BTREE", "", "NO", "lower(`v`)"},
                            });
  const TableDesign d = mysql::build_design(kMySql8, "shop", "t", options, columns, indexes, {});
  // Dynamic is merely the format in use. The create options are empty, so the design must not
  // claim that the user chose it.
  EXPECT_EQ(d.options.row_format, "");
  EXPECT_EQ(d.options.auto_increment, std::nullopt);
  EXPECT_EQ(d.columns[1].charset, "");
  EXPECT_EQ(d.columns[1].default_value, DefaultValue::literal("abc"));
  // The cell text is the same `abc` as in the column before; DEFAULT_GENERATED alone makes it an
  // expression.
  EXPECT_EQ(d.columns[2].default_value, DefaultValue::expression("abc"));
  // Carries DEFAULT_GENERATED as well, but a now call is recognised ahead of the general
  // expression.
  EXPECT_EQ(d.columns[3].default_value, DefaultValue::current_timestamp());
  EXPECT_TRUE(d.columns[3].on_update_now);
  EXPECT_EQ(*d.columns[4].generated, (Generated{"(`id` * 2)", GeneratedKind::Virtual}));
  EXPECT_EQ(d.columns[5].ty, type("TINYINT", 1));
  ASSERT_EQ(d.indexes.size(), 2u);
  EXPECT_TRUE(d.indexes[0].visible);
  EXPECT_FALSE(d.indexes[1].visible);
  // A NULL Column_name becomes an empty string, and the expression identifies the part.
  EXPECT_EQ(d.indexes[1].parts, (std::vector<IndexPart>{{"", "lower(`v`)", std::nullopt, false}}));
}

TEST(MySqlRead, CharsetOfAnUnjoinedCollation) {
  // MariaDB 10.10+ uca1400 collations have no row in the applicability join.
  const Row options = {"InnoDB", std::nullopt, "utf8mb4_uca1400_ai_ci", "", std::nullopt, "Dynamic", ""};
  // Stands in for the missing join row: the charset is looked up by collation name. Without the
  // list the charset stays empty instead of being derived from the collation's name.
  const std::vector<Collation> listed = {{"utf8mb4_uca1400_ai_ci", "utf8mb4", false}};
  EXPECT_EQ(mysql::build_design(kMaria, "s", "t", options, {}, {}, {}, listed).options.charset, "utf8mb4");
  EXPECT_EQ(mysql::build_design(kMaria, "s", "t", options, {}, {}, {}).options.charset, "");
}

// The order of decisions matters: a generated column has no default whatever the cell says, then a
// SQL NULL cell is split by nullability, and only then is the text read in the manner of the
// server.
TEST(MySqlRead, Defaults) {
  const mysql::ExtraFlags none{};
  mysql::ExtraFlags generated;
  generated.generated = GeneratedKind::Virtual;
  const struct {
    const char* what;
    // An absent value is SQL NULL, which is not the same as the four letters NULL that MariaDB
    // sends for an explicit DEFAULT NULL.
    Cell value;
    bool nullable;
    const char* data_type;
    mysql::ExtraFlags flags;
    // On kMySql57 no flag marks CURRENT_TIMESTAMP as an expression, so the text and the data type
    // are all there is to go by.
    ServerInfo server;
    DefaultValue want;
  } cases[] = {
      {"generated has none", "1", true, "int", generated, kMaria, DefaultValue::none()},
      {"SQL NULL, nullable", std::nullopt, true, "int", none, kMaria, DefaultValue::null()},
      {"SQL NULL, NOT NULL", std::nullopt, false, "int", none, kMaria, DefaultValue::none()},
      {"MariaDB NULL text", "NULL", true, "int", none, kMaria, DefaultValue::null()},
      {"MariaDB quoted", "'a''b'", true, "varchar", none, kMaria, DefaultValue::literal("a'b")},
      {"MariaDB 0", "0", true, "int", none, kMaria, DefaultValue::literal("0")},
      {"MariaDB now", "current_timestamp()", true, "datetime", none, kMaria, DefaultValue::current_timestamp()},
      {"MariaDB function", "nextval(`s`)", true, "bigint", none, kMaria, DefaultValue::expression("nextval(`s`)")},
      {"MariaDB 10.1 bare text", "abc", true, "varchar", none, kMaria101, DefaultValue::literal("abc")},
      {"MySQL now on timestamp", "CURRENT_TIMESTAMP", true, "timestamp", none, kMySql57,
       DefaultValue::current_timestamp()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mysql::parse_default(c.value, c.nullable, c.data_type, c.flags, c.server), c.want) << c.what;

  EXPECT_EQ(mysql::parse_extra("STORED GENERATED INVISIBLE"),
            (mysql::ExtraFlags{false, false, false, true, GeneratedKind::Stored}));
  // PERSISTENT is MariaDB's other word for STORED and must give the same kind.
  EXPECT_EQ(mysql::parse_extra("PERSISTENT GENERATED"),
            (mysql::ExtraFlags{false, false, false, false, GeneratedKind::Stored}));
  // Words in the extra cell match whole, so a longer word that starts with `invisible` sets
  // nothing.
  EXPECT_EQ(mysql::parse_extra("invisible_thing"), mysql::ExtraFlags{});
  // The explicit length 6 is needed because the expected text holds a NUL after its first letter;
  // without it the string would end there.
  EXPECT_EQ(mysql::unquote("'a\\0\\tb\\'c\\'"), std::string("a\0\tb'c", 6));
}

TEST(MySqlRead, Statements) {
  // The schema name is used as a string, where its quote is doubled, and as an identifier, where
  // it stays single. In the table name the bytes 74, 5c and 31 are `t`, the backslash and `1`.
  const auto maria = mysql::design_statements("sh'op", "t\\1", kMaria);
  ASSERT_EQ(maria.size(), 4u);
  // A backslash goes as a hex literal, which reads the same in any sql_mode.
  EXPECT_NE(maria[0].find("T.TABLE_SCHEMA = 'sh''op' AND T.TABLE_NAME = _utf8mb4 X'745c31'"), std::string::npos);
  EXPECT_NE(maria[1].find("COALESCE(GENERATION_EXPRESSION,'')"), std::string::npos);
  EXPECT_EQ(maria[2], "SHOW INDEX FROM `sh'op`.`t\\1`");
  ServerInfo plain = kMaria;
  // With backslash escapes off, a plain string literal would need other escaping; the statements
  // must still come out identical.
  plain.quoting.backslash_escapes = false;
  EXPECT_EQ(mysql::design_statements("shop", "t\\1", plain), mysql::design_statements("shop", "t\\1", kMaria));
  const auto mysql8 = mysql::design_statements("shop", "t", kMySql8);
  ASSERT_EQ(mysql8.size(), 5u);
  // MySQL 8 caches table statistics in information_schema. Zero turns the cache off for the
  // session, so it has to run before the query that reads the next AUTO_INCREMENT value.
  EXPECT_EQ(mysql8[0], "SET SESSION information_schema_stats_expiry = 0");
  // This version has no generation expression to select. An empty string takes its place, so that
  // the row keeps its number of cells and reading by position still works. Index 1 is the column
  // query again, as the extra SET comes on MySQL 8.
  EXPECT_NE(mysql::design_statements("shop", "t", ServerInfo{5, 7, 5, Flavor::MySql})[1].find("COALESCE('','')"),
            std::string::npos);
  EXPECT_TRUE(mysql::metadata_statements("a'b", plain)[3].ends_with("SCHEMA_NAME = 'a''b'"));
}

// Every statement of the two lists once, the lists at their named places
// and the schema's defaults last, with a table or without.
TEST(MySqlRead, LoadOrder) {
  // The two servers differ in the length of the design list, 4 statements against 5, and the named
  // places must hold for both.
  for (const ServerInfo& server : {kMaria, kMySql8}) {
    const auto meta = mysql::metadata_statements("shop", server);
    const auto design = mysql::design_statements("shop", "t", server);
    const auto with_table = mysql::load_statements("shop", std::string_view("t"), server);
    ASSERT_EQ(with_table.size(), meta.size() + design.size());
    EXPECT_EQ(with_table[mysql::kLoadCollations], meta[1]);
    EXPECT_EQ(with_table[mysql::kLoadCharsets], meta[0]);
    EXPECT_EQ(with_table[mysql::kLoadEngines], meta[2]);
    // The design statements must stay together and in their own order, between `kLoadDesign` and
    // the schema defaults at the end.
    EXPECT_EQ(std::vector<std::string>(with_table.begin() + mysql::kLoadDesign, with_table.end() - 1), design);
    EXPECT_EQ(with_table.back(), meta[3]);
    const auto alone = mysql::load_statements("shop", std::nullopt, server);
    ASSERT_EQ(alone.size(), meta.size());
    // Without a table the schema defaults move up into the place where the design would start, so
    // they are found as the last answer and not at a fixed number.
    EXPECT_EQ(alone[mysql::kLoadDesign], meta[3]);
  }
}

TEST(MySqlRead, Metadata) {
  // The third cell is the bytes per character. An empty, NULL or non-numeric cell falls back to 4,
  // the widest case, and `+3` is still read as 3. The third row stops after three cells, so its
  // description is empty.
  const Result<driver::TextRows> charsets = rows({}, {{"utf8mb4", "utf8mb4_general_ci", "4", "UTF-8"},
                                                      {"x", "x_bin", "", "X"},
                                                      {"y", "y_bin", std::nullopt},
                                                      {"z", "z_bin", "+3", "Z"},
                                                      {"w", "w_bin", "abc", "W"}});
  // The spelling `Yes` marks a default collation; `YES` in the second row does not.
  const Result<driver::TextRows> collations =
      rows({}, {{"utf8mb4_general_ci", "utf8mb4", "Yes"}, {"x_bin", "x", "YES"}});
  // The same failed answer is used twice below: as the engine list it merely leaves that list
  // empty, as the collation list it fails the whole read.
  const Result<driver::TextRows> refused = Error::server("Access denied");
  const Result<driver::TextRows> schema = rows({}, {{"utf8mb4", "utf8mb4_general_ci", "InnoDB"}});
  const auto meta = mysql::server_meta(charsets, collations, refused, schema, kMaria);
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->engines.empty());
  ASSERT_EQ(meta->charsets.size(), 5u);
  EXPECT_EQ(meta->charsets[0].maxlen, 4u);
  EXPECT_EQ(meta->charsets[1].maxlen, 4u);
  EXPECT_EQ(meta->charsets[2].maxlen, 4u);
  EXPECT_EQ(meta->charsets[2].description, "");
  EXPECT_EQ(meta->charsets[3].maxlen, 3u);
  EXPECT_EQ(meta->charsets[4].maxlen, 4u);
  EXPECT_TRUE(meta->collations[0].is_default);
  EXPECT_FALSE(meta->collations[1].is_default);
  EXPECT_EQ(meta->default_engine, "InnoDB");
  EXPECT_EQ(meta->server, kMaria);

  // The comment is NULL and has to become an empty string.
  const Result<driver::TextRows> engines =
      rows({"ENGINE", "SUPPORT", "Comment"}, {{"InnoDB", "DEFAULT", std::nullopt}});
  // A schema answer without rows is no error; the defaults stay empty.
  const auto with_engines = mysql::server_meta(charsets, collations, engines, rows({}, {}), kMaria);
  ASSERT_TRUE(with_engines.ok());
  EXPECT_EQ(with_engines->engines, (std::vector<Engine>{{"InnoDB", "DEFAULT", ""}}));
  EXPECT_EQ(with_engines->default_charset, "");
  // The defaults set afterwards read as if the schema had come with the lists.
  ServerMeta later = with_engines.value();
  // Both paths must end in equal values, because a caller may load the server lists once and apply
  // the schema's defaults later.
  mysql::set_schema_defaults(later, *schema);
  const auto at_once = mysql::server_meta(charsets, collations, engines, schema, kMaria);
  ASSERT_TRUE(at_once.ok());
  EXPECT_EQ(later, *at_once);
  // The server's own message has to come through unchanged.
  const auto failed = mysql::server_meta(charsets, refused, engines, schema, kMaria);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "Access denied");
}

}  // namespace
}  // namespace tavix_core::ddl
