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

// Every c is filled while a and b hold a NULL in row 3, so edits that make c NOT NULL or part of
// the primary key can run on these rows. The c values 100, 200 and 300 are also the ids in the
// parent tables of the foreign key rows.
const std::vector<std::string> kBase = {
    "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, a INT, b VARCHAR(20), c INT)",
    "INSERT INTO t VALUES (1, 10, 'x', 100), (2, 20, 'y''s', 200), (3, NULL, NULL, 300)"};

// Works on a copy, so kBase stays the same for the other rows. The extra statements run after t
// exists and is filled.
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

// The key is added to a filled table, so 'a' and 'b' in t.code must already be in p.code; the NULL
// in row 3 is exempt from the check.
std::vector<std::string> with_fk_code() {
  std::vector<std::string> out = kWithFk;
  out.push_back("ALTER TABLE t ADD CONSTRAINT fk_code FOREIGN KEY (code) REFERENCES p (code)");
  return out;
}

// INT with the display width MariaDB reports. A column added with it reads back unchanged, while
// one added as plain INT needs an expect step that sets the length to 11.
ColumnType int11() { return type("INT", 11); }

// `to` counts positions after the column has been taken out. With id, a, b, c a move from 3 to 0
// gives c, id, a, b. The copy has to be made before the erase, which destroys the element.
void move_column(TableDesign& d, std::size_t from, std::size_t to) {
  ColumnDef c = d.columns[from];
  d.columns.erase(d.columns.begin() + static_cast<std::ptrdiff_t>(from));
  d.columns.insert(d.columns.begin() + static_cast<std::ptrdiff_t>(to), c);
}

void rename(TableDesign& d, std::string_view from, std::string to) { d.rename_column(column(d, from).id, to); }

ColumnDef with_default(ColumnDef c, DefaultValue v) {
  c.default_value = std::move(v);
  return c;
}

// Expect steps run on a copy of the edited design, so they look columns up by their new names.
std::vector<Row> column_rows() {
  return {
      {"add at the end, after the 2nd and first; drop one", kBase,
       [](TableDesign& d) {
         // The order goes from id, a, b, c to id, a, b, then id, a, n2, b, then n0, id, a, n2, b,
         // and ends as n0, id, a, n2, b, n9. As id is no longer the first column, data() has to
         // find it by name.
         d.remove_column(column(d, "c").id);
         d.columns.insert(d.columns.begin() + 2, nullable("n2", type("INT")));
         d.columns.insert(d.columns.begin(), nullable("n0", type("BIGINT")));
         d.columns.push_back(nullable("n9", type("VARCHAR", 5)));
       },
       [](TableDesign& d) {
         // The draft gives no display width, but MariaDB reports INT as INT(11) and BIGINT as
         // BIGINT(20).
         column(d, "n2").ty.length = 11;
         column(d, "n0").ty.length = 20;
       }},
      {"rename", kBase, [](TableDesign& d) { rename(d, "a", "a2"); }},
      {"rename and widen", kBase,
       [](TableDesign& d) {
         // The rename comes first, so the next lookup must use b2; looking for b would fail the
         // test.
         rename(d, "b", "b2");
         column(d, "b2").ty.length = 64;
       }},
      {"move the last first", kBase, [](TableDesign& d) { move_column(d, 3, 0); }},
      {"swap two positions", kBase, [](TableDesign& d) { std::swap(d.columns[1], d.columns[2]); }},
      {"swap two names", kBase,
       [](TableDesign& d) {
         // Goes by position because after this line two columns are named c and a lookup by name
         // would find the first. The original names stay, so the value check compares the new c
         // with the old a: 10 in row 1.
         d.columns[1].name = "c";
         d.columns[3].name = "a";
       }},
      {"NOT NULL", kBase,
       [](TableDesign& d) {
         column(d, "c").nullable = false;
         // A NOT NULL column can't have DEFAULT NULL, so the default has to go together with the
         // nullability.
         column(d, "c").default_value = DefaultValue::none();
       }},
      {"NULL again",
       {"CREATE TABLE t (id INT NOT NULL PRIMARY KEY, c INT NOT NULL)", "INSERT INTO t VALUES (1, 5)"},
       [](TableDesign& d) {
         column(d, "c").nullable = true;
         column(d, "c").default_value = DefaultValue::null();
       }},
      {"VIRTUAL and STORED generated; an invisible column", kBase,
       [](TableDesign& d) {
         ColumnDef v = ColumnDef::create("g1", int11());
         // Written without backticks on purpose of the comparison below: MariaDB reads it back as
         // `a` + 1, so the expect step respells it. The expression of g2 already has the server's
         // spelling and needs no such step.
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
         // The backtick inside the name has to be doubled when quoted, and the dot must not split
         // it into two names.
         rename(d, "a", "a`b c.d ü");
         d.columns.push_back(nullable("x``y z", int11()));
         // The last field of this row repeats the name, since run() reloads the table and reads
         // its data under Row::table. The empty expect step is there only to reach that field.
         d.name = "t`1 .é";
       },
       [](TableDesign&) {}, "t`1 .é"},
  };
}

// These rows run twice, with and without backslash escapes, and must read back the same both
// times. The backslashes in the values below are what tells the two quoting modes apart.
std::vector<Row> default_rows() {
  return {
      {"defaults", kBase,
       [](TableDesign& d) {
         // The server stores the number, not its spelling: 007 comes back as 7, which the expect
         // step writes out.
         d.columns.push_back(with_default(ColumnDef::create("n007", type("INT")), DefaultValue::literal("007")));
         // The value holds a quote, a backslash, a line break, a two-byte UTF-8 letter and the
         // LIKE wildcards, and has no expect entry, so it must come back byte for byte.
         d.columns.push_back(with_default(ColumnDef::create("v", type("VARCHAR", 40)),
                                          DefaultValue::literal("q'u\\o\nte \xC3\xBC %_")));
         d.columns.push_back(with_default(ColumnDef::create("bits", type("BIT", 3)), DefaultValue::literal("b'101'")));
         // The default refers to another column of the same row; MariaDB returns it with the name
         // in backticks.
         d.columns.push_back(with_default(ColumnDef::create("e", type("INT")), DefaultValue::expression("(a + 1)")));
         ColumnDef stamp = with_default(ColumnDef::create("s", type("DATETIME", 3)), DefaultValue::current_timestamp());
         // NOT NULL works on a table that already has rows because the current time fills them.
         stamp.nullable = false;
         stamp.on_update_now = true;
         d.columns.push_back(stamp);
         // Column b already exists, so this text goes through a change of a column and not through
         // an added one.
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
         // The comma belongs to the member x,y, so the default names one member. In the SET below
         // the comma separates members, and the default r,w means both r and w.
         d.columns.push_back(with_default(ColumnDef::create("en", members("ENUM", {"it's", "x,y", "a\\b"})),
                                          DefaultValue::literal("x,y")));
         d.columns.push_back(
             with_default(ColumnDef::create("st", members("SET", {"r", "w", "x"})), DefaultValue::literal("r,w")));
       }},
  };
}

// An empty prefix indexes the whole column.
IndexPart part(std::string column, U prefix = {}, bool desc = false) {
  return IndexPart{std::move(column), "", prefix, desc};
}

std::vector<Row> type_rows() {
  return {
      {"type gates and canonical forms", kBase,
       [](TableDesign& d) {
         // The added columns are nullable so that the three existing rows can take them.
         d.columns.push_back(nullable("u", type("UUID")));
         d.columns.push_back(nullable("i6", type("INET6")));
         d.columns.push_back(nullable("i4", type("INET4")));
         d.columns.push_back(nullable("j", type("JSON")));
         // BOOL is only an alias on the server. No expect entry corrects it, so parse_type must
         // already give the type that MariaDB reports.
         d.columns.push_back(nullable("bo", MySqlDialect::parse_type("BOOL")));
         // 65 is the largest precision MariaDB accepts for DECIMAL.
         d.columns.push_back(nullable("de", type("DECIMAL", 65, 30)));
         d.columns.push_back(nullable("do", type("DOUBLE", 8, 3)));
         d.columns.push_back(nullable("y", type("YEAR")));
       },
       [](TableDesign& d) {
         // JSON is LONGTEXT in utf8mb4_bin; YEAR reads as YEAR(4).
         ColumnDef& j = column(d, "j");
         j.ty = type("LONGTEXT");
         j.charset = "utf8mb4";
         j.collation = "utf8mb4_bin";
         column(d, "y").ty.length = 4;
       }},
      // A NOT NULL column without a default can't be added to a table with rows.
      {"POINT NOT NULL with SPATIAL",
       {"CREATE TABLE t (id INT NOT NULL PRIMARY KEY)"},
       [](TableDesign& d) {
         ColumnDef pt = ColumnDef::create("pt", type("POINT"));
         // A SPATIAL index accepts only NOT NULL columns. That is why the table starts without
         // rows, and the value check compares two empty results.
         pt.nullable = false;
         d.columns.push_back(pt);
         d.indexes.push_back(IndexDef::create("sp", IndexKind::Spatial, {"pt"}));
       },
       // MariaDB reports a key length of 32 on the SPATIAL part.
       [](TableDesign& d) { index(d, "sp").parts[0].prefix = 32; }},
  };
}

std::vector<Row> index_rows() {
  return {
      {"UNIQUE and a prefix + DESC composite", kBase,
       [](TableDesign& d) {
         // Column a holds 10, 20 and NULL, so the unique index can be built.
         d.indexes.push_back(IndexDef::create("u", IndexKind::Unique, {"a"}));
         // Created without columns because the parts need a prefix and a direction: the first five
         // characters of b descending, then c.
         IndexDef p = IndexDef::create("p", IndexKind::Index, {});
         p.parts = {part("b", 5, true), part("c")};
         p.comment = "it's";
         d.indexes.push_back(p);
       }},
      {"index rename", base_with({"CREATE INDEX ib ON t (b)"}), [](TableDesign& d) { index(d, "ib").name = "ib2"; }},
      {"IGNORED", base_with({"CREATE INDEX ib ON t (b)"}), [](TableDesign& d) { index(d, "ib").visible = false; }},
      {"NOT IGNORED", base_with({"CREATE INDEX ib ON t (b) IGNORED"}),
       [](TableDesign& d) { index(d, "ib").visible = true; }},
      {"new primary key", kBase,
       [](TableDesign& d) {
         // Primary key columns must be NOT NULL, so c changes in the same edit. The key becomes
         // (id, c), and id alone still tells the rows apart for data().
         column(d, "c").nullable = false;
         column(d, "c").default_value = DefaultValue::none();
         index(d, "PRIMARY").parts.push_back(part("c"));
       }},
      {"drop a FK's only covering index", kWithFk,
       [](TableDesign& d) { std::erase_if(d.indexes, [](const IndexDef& i) { return i.name == "fk_c"; }); },
       [](TableDesign& d) {
         // MariaDB adds an index of the constraint's name again.
         IndexDef again = IndexDef::create("fk_c", IndexKind::Index, {"c"});
         d.indexes.push_back(again);
       }},
  };
}

// The setup creates no index on c itself; MariaDB makes one named after the constraint. The row
// that drops the key has no expect step, so that index must still be there afterwards.
std::vector<Row> fk_rows() {
  return {
      {"FK ON DELETE CASCADE to SET NULL", kWithFk, [](TableDesign& d) { fk(d, "fk_c").on_delete = "SET NULL"; }},
      {"FK rename", kWithFk, [](TableDesign& d) { fk(d, "fk_c").name = "fk_c2"; },
       // MariaDB renames the index it made for the key.
       [](TableDesign& d) { index(d, "fk_c").name = "fk_c2"; }},
      {"drop a FK", kWithFk, [](TableDesign& d) { d.foreign_keys.clear(); }},
      {"widen a FK's column", with_fk_code(), [](TableDesign& d) { column(d, "code").ty.length = 30; }},
      {"FK into another database",
       base_with({"CREATE DATABASE `{db}_o`", "CREATE TABLE `{db}_o`.q (id INT NOT NULL PRIMARY KEY)",
                  "INSERT INTO `{db}_o`.q VALUES (100), (200), (300)"}),
       [](TableDesign& d) {
         ForeignKeyDef f = ForeignKeyDef::create("fk_q", {"c"}, "q", {"id"});
         // Must give the same name as `{db}_o` in the setup. The teardown drops t before that
         // database, because q can't be dropped while a key of t references it.
         f.ref_schema = d.schema + "_o";
         d.foreign_keys.push_back(f);
       },
       [](TableDesign& d) { d.indexes.push_back(IndexDef::create("fk_q", IndexKind::Index, {"c"})); },
       "t",
       {"DROP TABLE IF EXISTS `{db}`.t", "DROP DATABASE IF EXISTS `{db}_o`"}},
      {"new FK on a widened column", kWithFk,
       [](TableDesign& d) {
         // The new key needs the widened column in the same edit, and 30 still fits the values
         // that p.code with its 40 characters can hold.
         column(d, "code").ty.length = 30;
         d.foreign_keys.push_back(ForeignKeyDef::create("fk_code", {"code"}, "p", {"code"}));
       },
       [](TableDesign& d) {
         fk(d, "fk_code").on_delete = "RESTRICT";
         // The draft asks only for the key; MariaDB adds this index for it.
         d.indexes.push_back(IndexDef::create("fk_code", IndexKind::Index, {"code"}));
       }},
      {"table rename plus a new FK", kWithFk,
       [](TableDesign& d) {
         // The key refers to the table under its new name while the rename is in the same edit.
         // Row::table is t2 so that the reload finds it.
         d.name = "t2";
         d.foreign_keys.push_back(ForeignKeyDef::create("fk_code", {"code"}, "p", {"code"}));
       },
       [](TableDesign& d) { d.indexes.push_back(IndexDef::create("fk_code", IndexKind::Index, {"code"})); }, "t2"},
  };
}

std::vector<Row> option_rows() {
  return {
      {"comment with a quote, engine Aria", kBase,
       [](TableDesign& d) {
         d.options.comment = "it's \\ here";
         d.options.engine = "Aria";
       },
       [](TableDesign&) {}},
      {"AUTO_INCREMENT 1000",
       {"CREATE TABLE t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, a INT)", "INSERT INTO t (a) VALUES (1), (2)"},
       [](TableDesign& d) { d.options.auto_increment = 1000; }},
      {"ROW_FORMAT COMPRESSED", kBase, [](TableDesign& d) { d.options.row_format = "COMPRESSED"; }},
      {"ROW_FORMAT cleared",
       {"CREATE TABLE t (id INT NOT NULL PRIMARY KEY, b VARCHAR(20)) ROW_FORMAT=COMPRESSED",
        "INSERT INTO t VALUES (1, 'x')"},
       [](TableDesign& d) { d.options.row_format.clear(); }},
      {"collation without convert", kBase,
       [](TableDesign& d) {
         // Without convert only the default for later columns changes, so b must come back with
         // its old character set spelled out.
         d.options.charset = "utf8mb4";
         d.options.collation = "utf8mb4_bin";
       },
       [](TableDesign& d) {
         // The text column keeps the old character set.
         column(d, "b").charset = "latin1";
         column(d, "b").collation = "latin1_swedish_ci";
       }},
      {"collation with convert", kBase,
       [](TableDesign& d) {
         d.options.charset = "utf8mb4";
         d.options.collation = "utf8mb4_bin";
         // With convert the existing text columns follow the table, so no expect step corrects b.
         d.options.convert = true;
       }},
  };
}

class MariaRoundTrip : public RoundTripTest {
 protected:
  // Each row in a fresh database of its own.
  void run_all(const std::vector<Row>& rows, bool no_backslash_escapes = false) {
    // A failed ASSERT leaves only run(), so the remaining rows still run.
    for (const Row& row : rows) {
      run(row, no_backslash_escapes);
      // The fixture is reset by hand between rows. The last SetUp() leaves it ready for the
      // TearDown() that GoogleTest calls itself. The row's own teardown has already run by then,
      // at the end of run().
      TearDown();
      SetUp();
    }
  }
};

TEST_P(MariaRoundTrip, Columns) { run_all(column_rows()); }

TEST_P(MariaRoundTrip, Types) { run_all(type_rows()); }

TEST_P(MariaRoundTrip, Indexes) { run_all(index_rows()); }

TEST_P(MariaRoundTrip, ForeignKeys) { run_all(fk_rows()); }

TEST_P(MariaRoundTrip, Options) { run_all(option_rows()); }

TEST_P(MariaRoundTrip, Defaults) { run_all(default_rows()); }

// In this mode a backslash is an ordinary character, so doubling it in a literal would change the
// stored value.
TEST_P(MariaRoundTrip, DefaultsWithoutBackslashEscapes) { run_all(default_rows(), true); }

INSTANTIATE_TEST_SUITE_P(Engines, MariaRoundTrip, testing::Values(Driver::Mysql), session_test::engine_param_name);

}  // namespace
}  // namespace tavix_core::ddl::round_trip
