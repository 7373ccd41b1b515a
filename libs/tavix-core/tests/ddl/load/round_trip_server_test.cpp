// ALTER round trips on MariaDB, one table per row: every statement runs, the
// table reads back as the expected design, nothing is left to alter and the
// kept columns keep their values.

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "round_trip_support.hpp"
#include "tavix/ddl/mysql.hpp"

namespace tavix_core::ddl::round_trip {
namespace {

using test::members;
using test::type;
using U = std::optional<std::uint32_t>;

const std::vector<std::string> kBase = {
    "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, a INT, b VARCHAR(20), c INT)",
    "INSERT INTO t VALUES (1, 10, 'x', 100), (2, 20, 'y''s', 200), (3, NULL, NULL, 300)"};

std::vector<std::string> base_with(std::vector<std::string> more) {
  std::vector<std::string> out = kBase;
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// `t` with a parent `p`: t.c references p.id through fk_c.
const std::vector<std::string> kWithFk = {
    "CREATE TABLE p (id INT NOT NULL PRIMARY KEY, code VARCHAR(40) NOT NULL UNIQUE)",
    "INSERT INTO p VALUES (100, 'a'), (200, 'b'), (300, 'c')",
    "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, a INT, b VARCHAR(20), c INT, code VARCHAR(10), "
    "CONSTRAINT fk_c FOREIGN KEY (c) REFERENCES p (id) ON DELETE CASCADE)",
    "INSERT INTO t VALUES (1, 10, 'x', 100, 'a'), (2, 20, 'y''s', 200, 'b'), (3, NULL, NULL, 300, NULL)"};

ColumnType int11() { return type("INT", 11); }

void move_column(TableDesign& d, std::size_t from, std::size_t to) {
  ColumnDef c = d.columns[from];
  d.columns.erase(d.columns.begin() + static_cast<std::ptrdiff_t>(from));
  d.columns.insert(d.columns.begin() + static_cast<std::ptrdiff_t>(to), c);
}

void rename(TableDesign& d, std::string_view from, std::string to) { d.rename_column(column(d, from).id, std::move(to)); }

ColumnDef with_default(ColumnDef c, DefaultValue v) {
  c.default_value = std::move(v);
  return c;
}

std::vector<Row> column_rows() {
  return {
      {"add at the end, after the 2nd and first; drop one", kBase,
       [](TableDesign& d) {
         d.remove_column(column(d, "c").id);
         d.columns.insert(d.columns.begin() + 2, nullable("n2", type("INT")));
         d.columns.insert(d.columns.begin(), nullable("n0", type("BIGINT")));
         d.columns.push_back(nullable("n9", type("VARCHAR", 5)));
       },
       [](TableDesign& d) {
         column(d, "n2").ty.length = 11;
         column(d, "n0").ty.length = 20;
       }},
      {"rename", kBase, [](TableDesign& d) { rename(d, "a", "a2"); }},
      {"rename and widen", kBase,
       [](TableDesign& d) {
         rename(d, "b", "b2");
         column(d, "b2").ty.length = 64;
       }},
      {"move the last first", kBase, [](TableDesign& d) { move_column(d, 3, 0); }},
      {"swap two positions", kBase, [](TableDesign& d) { std::swap(d.columns[1], d.columns[2]); }},
      {"swap two names", kBase,
       [](TableDesign& d) {
         d.columns[1].name = "c";
         d.columns[3].name = "a";
       }},
      {"NOT NULL", kBase,
       [](TableDesign& d) {
         column(d, "c").nullable = false;
         column(d, "c").default_value = DefaultValue::none();
       }},
      {"NULL again", {"CREATE TABLE t (id INT NOT NULL PRIMARY KEY, c INT NOT NULL)", "INSERT INTO t VALUES (1, 5)"},
       [](TableDesign& d) {
         column(d, "c").nullable = true;
         column(d, "c").default_value = DefaultValue::null();
       }},
      {"VIRTUAL and STORED generated; an invisible column", kBase,
       [](TableDesign& d) {
         ColumnDef v = ColumnDef::create("g1", int11());
         v.generated = Generated{"a + 1", GeneratedKind::Virtual};
         ColumnDef s = ColumnDef::create("g2", int11());
         s.generated = Generated{"`c` * 2", GeneratedKind::Stored};
         ColumnDef h = nullable("h", int11());
         h.invisible = true;
         d.columns.push_back(v);
         d.columns.push_back(s);
         d.columns.push_back(h);
       },
       [](TableDesign& d) {
         column(d, "g1").generated->expression = "`a` + 1";
         column(d, "g1").default_value = DefaultValue::none();
       }},
      {"names with backticks, blanks, dots, non-ASCII", kBase,
       [](TableDesign& d) {
         rename(d, "a", "a`b c.d ü");
         d.columns.push_back(nullable("x``y z", int11()));
         d.name = "t`1 .é";
       },
       [](TableDesign&) {}, "t`1 .é"},
  };
}

std::vector<Row> default_rows() {
  return {
      {"defaults", kBase,
       [](TableDesign& d) {
         d.columns.push_back(with_default(ColumnDef::create("n007", type("INT")), DefaultValue::literal("007")));
         d.columns.push_back(with_default(ColumnDef::create("v", type("VARCHAR", 40)),
                                          DefaultValue::literal("q'u\\o\nte \xC3\xBC %_")));
         d.columns.push_back(with_default(ColumnDef::create("bits", type("BIT", 3)), DefaultValue::literal("b'101'")));
         d.columns.push_back(with_default(ColumnDef::create("e", type("INT")), DefaultValue::expression("(a + 1)")));
         ColumnDef stamp = with_default(ColumnDef::create("s", type("DATETIME", 3)), DefaultValue::current_timestamp());
         stamp.nullable = false;
         stamp.on_update_now = true;
         d.columns.push_back(stamp);
         column(d, "b").comment = "it's a \\ comment\nwith lines";
       },
       [](TableDesign& d) {
         column(d, "n007").ty.length = 11;
         column(d, "n007").default_value.text = "7";
         column(d, "e").ty.length = 11;
         column(d, "e").default_value.text = "(`a` + 1)";
       }},
      {"ENUM and SET values", kBase,
       [](TableDesign& d) {
         d.columns.push_back(
             with_default(ColumnDef::create("en", members("ENUM", {"it's", "x,y", "a\\b"})), DefaultValue::literal("x,y")));
         d.columns.push_back(
             with_default(ColumnDef::create("st", members("SET", {"r", "w", "x"})), DefaultValue::literal("r,w")));
       }},
  };
}

class MariaRoundTrip : public RoundTripTest {};

TEST_P(MariaRoundTrip, Columns) {
  for (const Row& row : column_rows()) {
    run(row);
    TearDown();
    SetUp();
  }
}

TEST_P(MariaRoundTrip, Defaults) {
  for (const Row& row : default_rows()) {
    run(row);
    TearDown();
    SetUp();
  }
}

TEST_P(MariaRoundTrip, DefaultsWithoutBackslashEscapes) {
  for (const Row& row : default_rows()) {
    run(row, true);
    TearDown();
    SetUp();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, MariaRoundTrip, testing::Values(Driver::Mysql), session_test::engine_param_name);

}  // namespace
}  // namespace tavix_core::ddl::round_trip
