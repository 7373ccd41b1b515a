/*
 * Checks the text-level parts of the MySQL dialect: reading and printing column types, gating
 * types by server version, recognising literals and now calls, quoting and finding names, and
 * deciding whether a foreign key changed. The tests are mostly tables of input and expected
 * result, walked by one loop that labels a failure with its input or case. They need no server,
 * and each test builds its own data, so cases can be added or reordered freely.
 */
#include "tavix/ddl/mysql.hpp"

#include <gtest/gtest.h>

#include "../column_type_support.hpp"

namespace tavix_core::ddl {
namespace {

using test::flags;
using test::members;
using test::type;

// Type names match in any case and synonyms collapse to one base name, so `fixed` and `numeric`
// both give DECIMAL and `bool` gives TINYINT(1) unless it brings its own width. Unreadable
// arguments are dropped one by one: `decimal(10,x)` keeps 10 and loses the scale. Brackets and
// commas inside quoted members do not end the list, and an unknown name survives in upper case
// with its arguments.
TEST(MySqlDialect, ParseType) {
  const std::pair<const char*, ColumnType> cases[] = {
      {"int(11) unsigned zerofill", flags(type("INT", 11), true, true)},
      {"bigint unsigned", flags(type("BIGINT"), true)},
      {"BIGINT UNSIGNED\u00A0ZEROFILL", flags(type("BIGINT"), true, true)},
      {"decimal(10, 2)", type("DECIMAL", 10, 2)},
      {"numeric", type("DECIMAL")},
      {"fixed(5,1)", type("DECIMAL", 5, 1)},
      {"boolean", type("TINYINT", 1)},
      {"BOOL", type("TINYINT", 1)},
      {"bool(3)", type("TINYINT", 3)},
      {"integer", type("INT")},
      {"real", type("DOUBLE")},
      {"double precision(8,3)", type("DOUBLE", 8, 3)},
      {"double precision", type("DOUBLE")},  // one word without arguments
      {"varchar(abc)", type("VARCHAR")},
      {"varchar(255", type("VARCHAR", 255)},
      {"decimal(10,x)", type("DECIMAL", 10)},
      {"decimal(+10,-2)", type("DECIMAL", 10)},
      {"float(7,4,9) unsigned", flags(type("FLOAT", 7, 4), true)},
      {"  datetime(6)  ", type("DATETIME", 6)},
      {"enum('a','it''s')", members("ENUM", {"a", "it's"})},
      {"set('x,y','(z)') DEFAULT", members("SET", {"x,y", "(z)"})},
      {"enum('a)') unsigned", flags(members("ENUM", {"a)"}), true)},
      {"enum()", type("ENUM")},
      {"geometrycollection", type("GEOMETRYCOLLECTION")},
      {"mystery(4)", type("MYSTERY", 4)},
      {"unsignedint", type("UNSIGNEDINT")},
      {"", type("")},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(MySqlDialect::parse_type(text), want) << text;
}

// Printing keeps just what the type takes. TEXT(100) loses its length, VARCHAR(20,3) its scale,
// and a DECIMAL scale without a precision is left out. UNSIGNED and ZEROFILL vanish on VARCHAR and
// BIT but stay on the unknown MYSTERY, which is passed through. Quotes and backslashes in members
// are doubled.
TEST(MySqlDialect, TypeSql) {
  const std::pair<ColumnType, const char*> cases[] = {
      {flags(type("int", 11), true, true), "INT(11) UNSIGNED ZEROFILL"},
      {type("DECIMAL", 10, 2), "DECIMAL(10,2)"},
      {type("DECIMAL", {}, 2), "DECIMAL"},
      {type("DOUBLE", 8), "DOUBLE(8)"},
      {members("ENUM", {"a", "it's"}), "ENUM('a','it''s')"},
      {members("SET", {"back\\slash"}), "SET('back\\\\slash')"},
      {type("ENUM"), "ENUM()"},
      {type("TEXT", 100), "TEXT"},
      {type("VARCHAR", 20, 3), "VARCHAR(20)"},
      {flags(type("VARCHAR", 20), true, true), "VARCHAR(20)"},
      {flags(type("MYSTERY", 5), true), "MYSTERY(5) UNSIGNED"},
      {flags(type("FLOAT", 7, 4), true), "FLOAT(7,4) UNSIGNED"},
      {flags(type("BIT", 8), true), "BIT(8)"},
      {type("DATETIME", 3), "DATETIME(3)"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(MySqlDialect::type_sql(t), want) << want;
}

// The pairs sit on both sides of a version limit, such as JSON on 5.7.7 and 5.7.8. The `-MariaDB`
// suffix picks a separate set of limits: JSON is available on 5.5.60-MariaDB although that number
// is below 5.7.8, and UUID is missing on MySQL 8.4.0 although 10.9.2-MariaDB has it.
TEST(MySqlDialect, TypeAvailable) {
  struct Case {
    const char* type;
    const char* version;
    bool available;
  };
  const Case cases[] = {
      {"JSON", "5.7.7", false},           {"JSON", "5.7.8", true},
      {"JSON", "5.5.60-MariaDB", true},   {"UUID", "10.9.2-MariaDB", true},
      {"INET6", "10.9.2-MariaDB", true},  {"INET4", "10.9.2-MariaDB", false},
      {"INET4", "11.0.1-MariaDB", true},  {"UUID", "10.6.12-MariaDB", false},
      {"INET6", "10.4.0-MariaDB", false}, {"UUID", "8.4.0", false},
      {"INET6", "9.0.0", false},          {"INET4", "8.0.36", false},
      {"VARCHAR", "5.0.0", true},         {"GEOMETRY", "3.23", true},
  };
  for (const auto& c : cases) {
    const TypeSpec* spec = MySqlDialect::type_spec(c.type);
    // Must stop the test here, because the next check dereferences the pointer.
    ASSERT_NE(spec, nullptr) << c.type;
    EXPECT_EQ(MySqlDialect::type_available(*spec, ServerInfo::parse(c.version)), c.available)
        << c.type << " on " << c.version;
  }
}

// Stricter than `strtod`, which would also take `0x1F`, `Infinity` and `nan`. Spaces around the
// number are allowed, spaces inside it are not, and an exponent needs whole digits.
TEST(MySqlText, Numbers) {
  const std::pair<const char*, bool> cases[] = {
      {"1e5", true},    {"-0.5", true},      {"+3", true},   {"5.", true},     {" .5 ", true},
      {"1.5E-3", true}, {"0x1F", false},     {"1,5", false}, {"1e", false},    {"", false},
      {".", false},     {"Infinity", false}, {"nan", false}, {"-NaN", false},  {"--5", false},
      {"+-5", false},   {"1.2.3", false},    {"5 5", false}, {"1e5.5", false}, {"- 5", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(mysql::is_number(text), want) << text;
}

// The whole text has to be the call. Outer brackets, spaces and a precision argument are accepted,
// but anything computed from it, as in `now(3) - 1`, makes it an ordinary expression.
TEST(MySqlText, NowExpressions) {
  const std::pair<const char*, bool> cases[] = {
      {"now()", true},
      {"CURRENT_TIMESTAMP(3)", true},
      {"(current_timestamp())", true},
      {"  LOCALTIMESTAMP  ", true},
      {"now", true},
      {"localtime( 6 )", true},
      {"CURRENT_DATE", false},
      {"NOW() + INTERVAL 1 DAY", false},
      {"now(3) - 1", false},
      {"nowish()", false},
      {"", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(mysql::is_now_expr(text), want) << text;
}

// The quoted forms may be empty, so `x''` passes, while `0x` and `0b` need at least one digit.
TEST(MySqlText, BitLiterals) {
  const std::pair<const char*, bool> cases[] = {
      {"0x1F", true},
      {"X'1F'", true},
      {" b'1010' ", true},
      {"0b101", true},
      {"x''", true},
      {"b", false},
      {"b'10", false},
      {"0x", false},
      {"0b", false},
      // Only digits of the literal's base: anything else would go into DDL bare.
      {"0x1, DROP TABLE t", false},
      {"0x1G", false},
      {"0b102", false},
      {"x'1' OR '1'", false},
      {"b'12'", false},
      {"0b1 -- c", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(mysql::is_bit_literal(text), want) << text;
}

TEST(MySqlText, NamesAndMentions) {
  // A backtick inside a name is doubled, and an empty name still takes its place as an empty pair
  // of backticks.
  EXPECT_EQ(mysql::ident_list({"a", "b`c", ""}), "`a`, `b``c`, ``");
  EXPECT_EQ(mysql::ident_list({}), "");
  struct Case {
    const char* expression;
    const char* name;
    bool found;
  };
  // Names match as whole words in any case, so `price` is not found in `price_total`. `$` and
  // non-ASCII letters count as part of a word, which is why `prix_` is not found in `prix_é`. A
  // match inside a string literal counts too, so the answer leans towards reporting a use.
  const Case cases[] = {
      {"`Price` * qty", "price", true},    {"price+1", "PRICE", true}, {"price_total + 1", "price", false},
      {"`my col` || 'x'", "my col", true}, {"a.$b", "$b", true},       {"prix_é + 1", "prix_", false},
      {"prix_é + 1", "prix_é", true},      {"'price'", "price", true}, {"", "price", false},
      {"price2", "price", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mysql::mentions(c.expression, c.name), c.found) << c.expression << " / " << c.name;
}

IndexDef index_on(std::vector<std::string> columns) { return IndexDef::create("ix", IndexKind::Index, columns); }

TEST(MySqlDialect, SameFk) {
  // Column `a` becomes `b` and `c` keeps its name, so the original key on (a, c) is expected as
  // (b, c) in the draft.
  const common::RenameMap map{{"a", "b"}, {"c", "c"}};
  ForeignKeyDef original = ForeignKeyDef::create("fk", {"a", "c"}, "users", {"id", "k"});
  original.on_delete = "restrict";
  original.on_update = "CASCADE";
  // Covers the key on (a, c) through its leading columns; letter case and the extra `z` do not
  // matter.
  const std::vector<IndexDef> original_ix{index_on({"A", "c", "z"})};
  const std::vector<IndexDef> draft_ix{index_on({"b", "C"})};
  // Builds the draft key from the original with the renamed columns in place, then applies the
  // change last, so that a case can also overwrite the columns.
  const auto draft = [&](auto&& change) {
    ForeignKeyDef fk = original;
    fk.columns = {"b", "c"};
    change(fk);
    return fk;
  };
  struct Case {
    const char* what;
    ForeignKeyDef draft;
    std::vector<IndexDef> draft_indexes;
    // A column listed here makes the keys differ even when names, rules and indexes all agree.
    std::unordered_set<std::string> retyped;
    bool same;
  };
  const auto same = [](ForeignKeyDef&) {};
  const Case cases[] = {
      {"renamed columns, index follows", draft(same), draft_ix, {}, true},
      {"own schema in other letters equals the empty one",
       draft([](ForeignKeyDef& fk) { fk.ref_schema = "SHOP"; }),
       draft_ix,
       {},
       true},
      {"another schema", draft([](ForeignKeyDef& fk) { fk.ref_schema = "other"; }), draft_ix, {}, false},
      {"empty rule reads as RESTRICT", draft([](ForeignKeyDef& fk) { fk.on_delete = ""; }), draft_ix, {}, true},
      {"rules are not trimmed", draft([](ForeignKeyDef& fk) { fk.on_update = " CASCADE"; }), draft_ix, {}, false},
      {"NO ACTION is not RESTRICT", draft([](ForeignKeyDef& fk) { fk.on_delete = "NO ACTION"; }), draft_ix, {}, false},
      {"retyped column", draft(same), draft_ix, {"c"}, false},
      {"supporting index lost", draft(same), {index_on({"c", "b"})}, {}, false},
      {"no draft index at all", draft(same), {}, {}, false},
      {"referenced table in other letters",
       draft([](ForeignKeyDef& fk) { fk.ref_table = "USERS"; }),
       draft_ix,
       {},
       true},
      {"referenced columns exactly",
       draft([](ForeignKeyDef& fk) {
         // Only the case of `k` differs. Referenced columns are compared letter by letter, unlike
         // the referenced table, where `USERS` equals `users`.
         fk.ref_columns = {"id", "K"};
       }),
       draft_ix,
       {},
       false},
      {"old column name",
       draft([](ForeignKeyDef& fk) {
         // Undoes the rename made by `draft`: the map expects `b` where this key still says `a`.
         fk.columns = {"a", "c"};
       }),
       draft_ix,
       {},
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MySqlDialect::same_fk(original, c.draft, map, "shop", original_ix, c.draft_indexes, c.retyped), c.same)
        << c.what;

  // Without an index on the original side no index can be lost.
  EXPECT_TRUE(MySqlDialect::same_fk(original, draft(same), map, "shop", {}, {}, {}));
  // A functional first part covers nothing.
  IndexDef fn = index_on({});
  // The part carries the column name `b` next to its expression, so a check that looked at names
  // alone would wrongly accept this index.
  fn.parts.push_back(IndexPart{"b", "lower(b)", std::nullopt, false});
  fn.parts.push_back(IndexPart{"c", "", std::nullopt, false});
  EXPECT_FALSE(MySqlDialect::same_fk(original, draft(same), map, "shop", original_ix, {fn}, {}));
  // Keys without columns match each other only; any index covers them, so
  // losing every index still counts.
  ForeignKeyDef empty = original;
  empty.columns.clear();
  EXPECT_TRUE(MySqlDialect::same_fk(empty, empty, map, "shop", original_ix, draft_ix, {}));
  EXPECT_FALSE(MySqlDialect::same_fk(empty, empty, map, "shop", original_ix, {}, {}));
  // A key without columns against one with two: the indexes are fine, the columns are not.
  EXPECT_FALSE(MySqlDialect::same_fk(empty, draft(same), map, "shop", original_ix, draft_ix, {}));
}

}  // namespace
}  // namespace tavix_core::ddl
