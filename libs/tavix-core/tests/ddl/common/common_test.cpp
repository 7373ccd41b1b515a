#include <gtest/gtest.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/design.hpp"
#include "tavix/ddl/server_info.hpp"

namespace tavix_core::ddl {
namespace {

struct VersionCase {
  const char* text;
  Flavor flavor;
  std::uint32_t major, minor, patch;
};

TEST(ServerInfo, Parse) {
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
  };
  for (const auto& c : cases) {
    const ServerInfo s = ServerInfo::parse(c.text);
    EXPECT_EQ(s, (ServerInfo{c.major, c.minor, c.patch, c.flavor})) << c.text << " -> " << s.label();
  }
  EXPECT_EQ(ServerInfo::parse("10.11.6-MariaDB").label(), "MariaDB 10.11.6");
}

TEST(ServerInfo, GeneratedColumns) {
  EXPECT_FALSE(ServerInfo::parse("5.7.5").generated_columns());
  EXPECT_TRUE(ServerInfo::parse("5.7.6").generated_columns());
  EXPECT_TRUE(ServerInfo::parse("5.8.0").generated_columns());
  EXPECT_FALSE(ServerInfo::parse("10.1.48-MariaDB").generated_columns());
  EXPECT_TRUE(ServerInfo::parse("10.2.0-MariaDB").generated_columns());
  EXPECT_FALSE(ServerInfo::parse("PostgreSQL 16.1").generated_columns());
}

TEST(DdlCommon, TextHelpers) {
  EXPECT_EQ(common::norm_rule("  set_default "), "SET DEFAULT");
  EXPECT_EQ(common::norm_rule(""), "NO ACTION");
  EXPECT_EQ(common::norm_rule("Cascade"), "CASCADE");

  const std::pair<const char*, std::optional<std::string>> literals[] = {
      {"N'it''s'", "it's"}, {"'a'b'", std::nullopt}, {"'abc", std::nullopt}, {"E'a\\nb'", "a\\nb"},
      {"x'00'", std::nullopt}, {"''", ""},         {"'", std::nullopt},     {"e'x'", std::nullopt},
  };
  for (const auto& [text, want] : literals) EXPECT_EQ(common::string_literal(text), want) << text;

  const std::pair<const char*, bool> numbers[] = {
      {"-12.5", true}, {"+-3", false}, {"1.2.3", false}, {".", true},
      {"-", false},    {"1e5", false}, {" 42 ", true},  {"", false},
  };
  for (const auto& [text, want] : numbers) EXPECT_EQ(common::is_number(text), want) << text;
  // Unicode white space around a number is trimmed too.
  EXPECT_TRUE(common::is_number("\xC2\xA0 42 \xE3\x80\x80"));
  EXPECT_EQ(common::parse_u32("\u20037\u00A0"), 7u);
}

TEST(DesignModel, IdsAndConstructors) {
  const IndexDef pk = IndexDef::create("anything", IndexKind::Primary, {"id"});
  EXPECT_EQ(pk.name, "PRIMARY");
  const IndexDef uq = IndexDef::create("uq", IndexKind::Unique, {"a", "b"});
  ASSERT_EQ(uq.parts.size(), 2u);
  EXPECT_EQ(uq.parts[1].column, "b");
  EXPECT_FALSE(uq.parts[1].descending);
  EXPECT_GT(uq.id, pk.id);
  const ForeignKeyDef fk = ForeignKeyDef::create("fk", {"a"}, "t", {"id"});
  EXPECT_EQ(fk.on_delete, "RESTRICT");
  EXPECT_EQ(fk.id, uq.id + 1);
  const ColumnDef c = ColumnDef::create("c", ColumnType{"TEXT", {}, {}, {}, false, false});
  EXPECT_TRUE(c.nullable);
  EXPECT_EQ(c.default_value.kind, DefaultValue::Kind::None);
}

}  // namespace
}  // namespace tavix_core::ddl
