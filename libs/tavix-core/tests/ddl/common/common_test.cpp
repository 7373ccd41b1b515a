/*
 * Checks the engine-independent helpers of the DDL library: reading a server's version text,
 * looking up engines, charsets and collations, parsing literals and numbers, and turning catalogue
 * rows into a TableDesign. Where many inputs share one check they sit in a table that a loop
 * walks, and the input is streamed into the failure message so that a broken row can be found. The
 * catalogue test builds one design in steps: columns first, then index rows added to that same
 * object. The last test relies on ids being drawn from one shared counter, so the order in which
 * it creates its objects matters.
 */
#include <gtest/gtest.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/design.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/ddl/server_meta.hpp"

namespace tavix_core::ddl {
namespace {

// One version text and its expected reading. The flavor stands second here but last in ServerInfo,
// so the loop below reorders the fields when it builds the expected value.
struct VersionCase {
  const char* text;
  Flavor flavor;
  std::uint32_t major, minor, patch;
};

TEST(ServerInfo, Parse) {
  // Text that does not start with a digit and names no known server reads as MySQL 8.0.0, and so
  // does " 8.0.1", because leading blanks are not skipped. A missing part counts as 0: "5.7" gives
  // 5.7.0. MariaDB may put "5.5.5-" before its real version, so "5.5.5-10.6.12-MariaDB" must give
  // 10.6.12. For SQL Server the number in parentheses counts, not the product year.
  const VersionCase cases[] = {
      {"8.0.36", Flavor::MySql, 8, 0, 36},
      {"8.0.36-0ubuntu0.22.04.1", Flavor::MySql, 8, 0, 36},
      {"10.11.6-MariaDB-log", Flavor::MariaDb, 10, 11, 6},
      {"5.5.5-10.6.12-MariaDB", Flavor::MariaDb, 10, 6, 12},
      {"", Flavor::MySql, 8, 0, 0},
      {"abc", Flavor::MySql, 8, 0, 0},
      {" 8.0.1", Flavor::MySql, 8, 0, 0},
      {"5.7", Flavor::MySql, 5, 7, 0},
      {"PostgreSQL 16.2", Flavor::Postgres, 16, 2, 0},
      {"PostgreSQL 16.2 (Debian 16.2-1.pgdg120+2)", Flavor::Postgres, 16, 2, 0},
      {"PostgreSQL", Flavor::Postgres, 0, 0, 0},
      {"POSTGRESQL 15.4", Flavor::Postgres, 15, 4, 0},
      {"SQL Server 2022 (16.0.4135.4)", Flavor::SqlServer, 16, 0, 4135},
      {"Azure SQL 12.0.2000.8", Flavor::SqlServer, 12, 0, 2000},
      {"azure sql", Flavor::SqlServer, 0, 0, 0},
      {"SQL Server 2019 (15.0.2000.5)", Flavor::SqlServer, 15, 0, 2000},
      // The two test servers' texts, a distribution suffix after the version.
      {"PostgreSQL 15.18 (Debian 15.18-0+deb12u1)", Flavor::Postgres, 15, 18, 0},
      {"10.11.19-MariaDB-0+deb12u1", Flavor::MariaDb, 10, 11, 19},
  };
  for (const auto& c : cases) {
    const ServerInfo s = ServerInfo::parse(c.text);
    // The parentheses around the braced value keep the macro from splitting it at its commas.
    EXPECT_EQ(s, (ServerInfo{c.major, c.minor, c.patch, c.flavor})) << c.text << " -> " << s.label();
  }
  EXPECT_EQ(ServerInfo::parse("10.11.6-MariaDB").label(), "MariaDB 10.11.6");
}

TEST(ServerInfo, GeneratedColumns) {
  // The limits are 5.7.6 for MySQL and 10.2.0 for MariaDB. 5.8.0 passes although its patch 0 is
  // below 6, so the patch may only decide when major and minor are equal. PostgreSQL 16.1 has a
  // higher number than either limit and still answers no.
  EXPECT_FALSE(ServerInfo::parse("5.7.5").generated_columns());
  EXPECT_TRUE(ServerInfo::parse("5.7.6").generated_columns());
  EXPECT_TRUE(ServerInfo::parse("5.8.0").generated_columns());
  EXPECT_FALSE(ServerInfo::parse("10.1.48-MariaDB").generated_columns());
  EXPECT_TRUE(ServerInfo::parse("10.2.0-MariaDB").generated_columns());
  EXPECT_FALSE(ServerInfo::parse("PostgreSQL 16.1").generated_columns());
}

TEST(ServerMeta, Lookups) {
  // The support text is compared without regard to letter case but is not trimmed: " YES" with a
  // leading blank does not count as usable.
  const std::pair<const char*, bool> support[] = {
      {"YES", true}, {"yes", true}, {"Default", true}, {"DEFAULT", true}, {"NO", false}, {"", false}, {" YES", false},
  };
  for (const auto& [text, want] : support) EXPECT_EQ((Engine{"InnoDB", text, ""}.usable()), want) << text;

  // With no charsets loaded, maxlen answers from built-in values; a name it does not know, such as
  // "ucs2" or the empty one, gets 4, the widest of these answers.
  ServerMeta none;
  const std::pair<const char*, std::uint32_t> fallback[] = {
      {"UTF8MB4", 4}, {"Latin1", 1}, {"utf8", 3}, {"UTF8MB3", 3}, {"ascii", 1}, {"binary", 1}, {"", 4}, {"ucs2", 4},
  };
  for (const auto& [name, want] : fallback) EXPECT_EQ(none.maxlen(name), want) << name;

  ServerMeta meta;
  meta.charsets = {{"latin1", "latin1_swedish_ci", 2, "cp1252"}, {"utf8mb4", "utf8mb4_general_ci", 4, ""}};
  meta.collations = {
      {"latin1_bin", "latin1", false}, {"utf8mb4_bin", "utf8mb4", false}, {"latin1_swedish_ci", "LATIN1", true}};
  // A loaded row wins over the built-in answer, in any letter case.
  EXPECT_EQ(meta.maxlen("LATIN1"), 2u);
  // No row is loaded for utf8. The row for utf8mb4 must not match by its beginning, so the
  // built-in 3 is still the answer.
  EXPECT_EQ(meta.maxlen("utf8"), 3u);
  // The charset is matched in any letter case on both sides: "Latin1" finds the rows that say
  // "latin1" and "LATIN1". The results point to the collations in their loaded order.
  const auto latin = meta.collations_for("Latin1");
  ASSERT_EQ(latin.size(), 2u);
  EXPECT_EQ(latin[0]->name, "latin1_bin");
  EXPECT_EQ(latin[1]->name, "latin1_swedish_ci");
  EXPECT_TRUE(meta.collations_for("koi8r").empty());
  EXPECT_EQ(meta.default_collation_for("UTF8MB4"), "utf8mb4_general_ci");
  // An unknown charset gives an empty name, not an error.
  EXPECT_EQ(meta.default_collation_for("koi8r"), "");
  // A copy is a deep copy.
  ServerMeta copy = meta;
  copy.charsets[0].maxlen = 9;
  EXPECT_EQ(meta.maxlen("latin1"), 2u);
}

TEST(DdlCommon, TextHelpers) {
  // Blanks around the rule go, an underscore becomes a blank and the letters become capitals; no
  // rule at all means NO ACTION.
  EXPECT_EQ(common::norm_rule("  set_default "), "SET DEFAULT");
  EXPECT_EQ(common::norm_rule(""), "NO ACTION");
  EXPECT_EQ(common::norm_rule("Cascade"), "CASCADE");

  // A literal may carry an N or E prefix in capitals, and a doubled quote inside stands for one. A
  // single quote in the middle or a missing closing quote gives nullopt, and so does a lone quote,
  // which cannot both open and close. Backslashes are handed back as written, even after E.
  const std::pair<const char*, std::optional<std::string>> literals[] = {
      {"N'it''s'", "it's"},  {"'a'b'", std::nullopt}, {"'abc", std::nullopt},
      {"E'a\\nb'", "a\\nb"}, {"x'00'", std::nullopt}, {"''", ""},
      {"'", std::nullopt},   {"e'x'", std::nullopt},
  };
  for (const auto& [text, want] : literals) EXPECT_EQ(common::string_literal(text), want) << text;

  // One sign at most, directly before the number, and no exponent; blanks are allowed only at the
  // ends.
  const std::pair<const char*, bool> numbers[] = {
      {"-12.5", true},
      {"+-3", false},
      {"1.2.3", false},
      {".", true},
      {"-", false},
      {"1e5", false},
      {" 42 ", true},
      {"", false},
      // "--" would start a comment where the number is written bare.
      {"--5", false},
      {"-+5", false},
      {"+5", true},
      {"- 5", false},
  };
  for (const auto& [text, want] : numbers) EXPECT_EQ(common::is_number(text), want) << text;
  // Unicode white space around a number is trimmed too.
  EXPECT_TRUE(common::is_number("\xC2\xA0 42 \xE3\x80\x80"));
  EXPECT_EQ(common::parse_u32("\u20037\u00A0"), 7u);
}

TEST(DdlCommon, UnsignedNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> u32;
    std::optional<std::uint64_t> u64;
  };
  // 4294967295 is the largest 32-bit value; one more is refused by parse_u32 and still read by
  // parse_u64. The same step at 18446744073709551615 makes both refuse. An overflow gives nullopt
  // and never a wrapped number.
  const Case cases[] = {
      {"42", 42u, 42u},
      {" +7 ", 7u, 7u},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", std::nullopt, 4294967296u},
      {"18446744073709551615", std::nullopt, 18446744073709551615u},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"++1", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::parse_u32(c.text), c.u32) << c.text;
    EXPECT_EQ(common::parse_u64(c.text), c.u64) << c.text;
  }
}

TEST(DdlCommon, DesignFromCatalogueRows) {
  // A query result cut down to its rows member. The helper has to accept this local type, so it
  // cannot depend on one concrete result class.
  struct Rows {
    std::vector<std::string> rows;
  };
  // No column rows means that the table does not exist, which is an error and not a table without
  // columns.
  EXPECT_EQ(common::design_with_columns("shop", "gone", Rows{}, [](std::size_t) { return ColumnDef(); }).error().text(),
            "Table gone not found in shop");

  const Rows cols{{"id", "name"}};
  auto loaded = common::design_with_columns(
      "shop", "t", cols, [&](std::size_t r) { return ColumnDef::create(cols.rows[r], ColumnType::named("INT")); });
  ASSERT_TRUE(loaded);
  // A reference into the result, so the index rows added below land in the design that was just
  // checked.
  TableDesign& d = *loaded;
  EXPECT_EQ(d.schema, "shop");
  EXPECT_EQ(d.original_name, std::optional<std::string>("t"));
  ASSERT_EQ(d.columns.size(), 2u);
  EXPECT_EQ(d.columns[1].original_name, std::optional<std::string>("name"));

  // The first row of an index says what it is; later rows only add columns.
  const auto part = [](std::string column, std::string expression, bool descending) {
    return IndexPart{std::move(column), std::move(expression), std::nullopt, descending};
  };
  // The last flag marks an included column, which goes to include instead of parts. The three
  // by_name rows thus give one index with the parts name (descending) and lower(name), and id as
  // its include. Rows three and four contradict the first on kind, method, visibility and
  // predicate to show that those values are ignored.
  const common::IndexRow rows[] = {
      {"pk", IndexKind::Primary, "", true, "", part("id", "", false), false},
      {"by_name", IndexKind::Unique, "hash", false, "id > 0", part("name", "", true), false},
      {"by_name", IndexKind::Index, "", true, "", part("id", "", false), true},
      {"by_name", IndexKind::Index, "", true, "", part("", "lower(name)", false), false},
  };
  for (const auto& row : rows) common::add_index_row(d, row);
  ASSERT_EQ(d.indexes.size(), 2u);
  const IndexDef& ix = d.indexes[1];
  EXPECT_EQ(ix.kind, IndexKind::Unique);
  EXPECT_EQ(ix.method, "hash");
  EXPECT_FALSE(ix.visible);
  EXPECT_EQ(ix.predicate, "id > 0");
  EXPECT_EQ(ix.original_name, std::optional<std::string>("by_name"));
  EXPECT_EQ(ix.include, std::vector<std::string>{"id"});
  ASSERT_EQ(ix.parts.size(), 2u);
  EXPECT_TRUE(ix.parts[0].descending);
  EXPECT_EQ(ix.parts[1].expression, "lower(name)");
  EXPECT_EQ(d.indexes[0].kind, IndexKind::Primary);
}

TEST(DesignModel, IdsAndConstructors) {
  // A primary key is always called PRIMARY; the name passed in is dropped.
  const IndexDef pk = IndexDef::create("anything", IndexKind::Primary, {"id"});
  EXPECT_EQ(pk.name, "PRIMARY");
  const IndexDef uq = IndexDef::create("uq", IndexKind::Unique, {"a", "b"});
  ASSERT_EQ(uq.parts.size(), 2u);
  EXPECT_EQ(uq.parts[1].column, "b");
  EXPECT_FALSE(uq.parts[1].descending);
  EXPECT_GT(uq.id, pk.id);
  const ForeignKeyDef fk = ForeignKeyDef::create("fk", {"a"}, "t", {"id"});
  EXPECT_EQ(fk.on_delete, "RESTRICT");
  // Indexes and foreign keys share one id counter, so nothing that draws an id may be created
  // between uq and fk.
  EXPECT_EQ(fk.id, uq.id + 1);
  const ColumnDef c = ColumnDef::create("c", ColumnType{"TEXT", {}, {}, {}, false, false});
  EXPECT_TRUE(c.nullable);
  EXPECT_EQ(c.default_value.kind, DefaultValue::Kind::None);
}

}  // namespace
}  // namespace tavix_core::ddl
