// ALTER TABLE text of PostgreSQL designs: (what, edit, statements).

#include <functional>

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/ddl/postgres.hpp"

namespace tavix_core::ddl {
namespace {

using test::col;
using test::column;
using test::loaded;
using test::type;

// Stands for server 15.4 as major, minor and a zero third part, the same shape the server version
// test builds from a live PostgreSQL.
const ServerInfo kPg15{15, 4, 0, Flavor::Postgres};

// public.items: id BIGINT NOT NULL (key items_pkey), qty INTEGER, note TEXT,
// uid INTEGER; unique uq_qty on qty; fk_u from uid to users(id).
TableDesign base() {
  TableDesign d;
  d.name = "public.items";
  d.columns = {col("id", type("BIGINT"), false), col("qty", type("INTEGER")), col("note", type("TEXT")),
               col("uid", type("INTEGER"))};
  d.indexes = {IndexDef::create("items_pkey", IndexKind::Primary, {"id"}),
               IndexDef::create("uq_qty", IndexKind::Unique, {"qty"})};
  // The name is assigned directly so that the base holds items_pkey whatever create makes of a
  // primary key's name. The cases reach indexes by position, 0 for the primary key and 1 for
  // uq_qty, so this order must stay.
  d.indexes[0].name = "items_pkey";
  auto fk = ForeignKeyDef::create("fk_u", {"uid"}, "users", {"id"});
  // Both actions are spelled out because cases that rebuild fk_u expect them word for word in the
  // ADD CONSTRAINT text.
  fk.on_delete = fk.on_update = "NO ACTION";
  d.foreign_keys = {fk};
  return loaded(d);
}

struct Case {
  const char* what;
  std::function<void(TableDesign&)> edit;
  // Statements in running order, without a closing semicolon. Clauses merged into one ALTER TABLE
  // form a single string with line breaks, and an empty list means that the edit must emit
  // nothing.
  std::vector<std::string> statements;
};

const std::string kT = "ALTER TABLE \"public\".\"items\"";

// Each edit works on a copy of the base, and alter_sql compares the two designs. The expected
// lists therefore fix the order as well as the text: keys and indexes that must go come first,
// then column changes, then rebuilt indexes and foreign keys.
TEST(PostgresAlter, Statements) {
  const Case cases[] = {
      {"identical designs", [](TableDesign&) {}, {}},
      {"ignored differences",
       [](TableDesign& d) {
         d.indexes[1].comment = "x";
         d.indexes[1].visible = false;
         column(d, "note").charset = "utf8";
         column(d, "note").on_update_now = true;
         d.options.engine = "InnoDB";
       },
       {}},
      {"rename, not null and default, index rename",
       [](TableDesign& d) {
         // The rename goes through the column id and takes uq_qty's column along, so no index
         // rebuild is expected. Later lookups need the new name, just as the ALTER COLUMN clauses
         // must follow the RENAME statement and say amount.
         d.rename_column(column(d, "qty").id, "amount");
         column(d, "amount").nullable = false;
         column(d, "amount").default_value = DefaultValue::literal("0");
         d.indexes[1].name = "uq_amount";
       },
       {kT + " RENAME COLUMN \"qty\" TO \"amount\"",
        kT + "\n  ALTER COLUMN \"amount\" SET NOT NULL,\n  ALTER COLUMN \"amount\" SET DEFAULT 0",
        "ALTER INDEX \"public\".\"uq_qty\" RENAME TO \"uq_amount\""}},
      {"retype with a cast, collation case alone ignored",
       [](TableDesign& d) {
         column(d, "qty").ty = type("BIGINT");
         // PostgreSQL changes a collation only through the TYPE clause, so note repeats its
         // unchanged TEXT there. Both columns share one ALTER TABLE.
         column(d, "note").collation = "c";
       },
       {kT + "\n  ALTER COLUMN \"qty\" TYPE BIGINT USING \"qty\"::BIGINT,\n  ALTER COLUMN \"note\" TYPE TEXT COLLATE "
             "\"c\" USING \"note\"::TEXT"}},
      {"drop a, rename b to a",
       [](TableDesign& d) {
         // The removal has to come first, while qty still means the old column. In the SQL, DROP
         // COLUMN likewise frees the name before note takes it. The unique index goes by two
         // statements: PostgreSQL refuses DROP INDEX while a constraint owns the index, and IF
         // EXISTS covers whichever form is absent.
         d.remove_column(column(d, "qty").id);
         d.rename_column(column(d, "note").id, "qty");
       },
       {kT + " DROP CONSTRAINT IF EXISTS \"uq_qty\"", "DROP INDEX IF EXISTS \"public\".\"uq_qty\"",
        kT + "\n  DROP COLUMN \"qty\"", kT + " RENAME COLUMN \"note\" TO \"qty\""}},
      // The index and the key still name qty and uid, now the other columns.
      {"swap two names through a free one",
       [](TableDesign& d) {
         // Assigning name directly bypasses rename_column, so indexes and keys keep their old
         // column names. The end state is qty called uid and uid called qty. The step through uid2
         // leaves no trace in the design, which is why the SQL needs a free name of its own,
         // qty_tmp, and three renames.
         column(d, "qty").name = "uid2";
         column(d, "uid").name = "qty";
         column(d, "uid2").name = "uid";
       },
       {kT + " DROP CONSTRAINT \"fk_u\"", kT + " DROP CONSTRAINT IF EXISTS \"uq_qty\"",
        "DROP INDEX IF EXISTS \"public\".\"uq_qty\"", kT + " RENAME COLUMN \"qty\" TO \"qty_tmp\"",
        kT + " RENAME COLUMN \"uid\" TO \"qty\"", kT + " RENAME COLUMN \"qty_tmp\" TO \"uid\"",
        "CREATE UNIQUE INDEX \"uq_qty\" ON \"public\".\"items\" (\"qty\")",
        kT + " ADD CONSTRAINT \"fk_u\" FOREIGN KEY (\"uid\") REFERENCES \"public\".\"users\" (\"id\") ON DELETE NO "
             "ACTION ON UPDATE NO ACTION"}},
      {"drop the loaded primary key named primary",
       [](TableDesign& d) { d.indexes.erase(d.indexes.begin()); },
       {kT + " DROP CONSTRAINT \"items_pkey\""}},
      {"key kind toggled back keeps its name", [](TableDesign& d) { d.indexes[0].name = "PRIMARY"; }, {}},
      {"new primary key",
       [](TableDesign& d) {
         // A primary key cannot gain a column in place, so it is dropped and added again under its
         // old name. No SET NOT NULL is expected for qty, as ADD PRIMARY KEY implies it.
         d.indexes[0].parts.push_back(IndexPart{"qty", "", {}, false});
       },
       {kT + " DROP CONSTRAINT \"items_pkey\"", kT + " ADD CONSTRAINT \"items_pkey\" PRIMARY KEY (\"id\", \"qty\")"}},
      {"partial index edited",
       [](TableDesign& d) { d.indexes[1].predicate = "qty > 0"; },
       {kT + " DROP CONSTRAINT IF EXISTS \"uq_qty\"", "DROP INDEX IF EXISTS \"public\".\"uq_qty\"",
        "CREATE UNIQUE INDEX \"uq_qty\" ON \"public\".\"items\" (\"qty\") WHERE qty > 0"}},
      {"include column renamed with its column",
       [](TableDesign& d) { d.indexes[1].include = {"note"}; },
       {kT + " DROP CONSTRAINT IF EXISTS \"uq_qty\"", "DROP INDEX IF EXISTS \"public\".\"uq_qty\"",
        "CREATE UNIQUE INDEX \"uq_qty\" ON \"public\".\"items\" (\"qty\") INCLUDE (\"note\")"}},
      {"RESTRICT to NO ACTION rebuilds the key",
       [](TableDesign& d) { d.foreign_keys[0].on_delete = "RESTRICT"; },
       {kT + " DROP CONSTRAINT \"fk_u\"", kT + " ADD CONSTRAINT \"fk_u\" FOREIGN KEY (\"uid\") REFERENCES "
                                               "\"public\".\"users\" (\"id\") ON DELETE RESTRICT ON UPDATE NO ACTION"}},
      {"renamed key column keeps key and index",
       [](TableDesign& d) { d.rename_column(column(d, "uid").id, "user_id"); },
       {kT + " RENAME COLUMN \"uid\" TO \"user_id\""}},
      {"new column with comment, table comment cleared after",
       [](TableDesign& d) {
         auto c = col("n", type("VARCHAR", 40));
         // The quote must be doubled, while the semicolon and line break stay inside the literal.
         // PostgreSQL has no comment clause in ADD COLUMN, so the comment follows as its own
         // statement once the column exists.
         c.comment = "it's;\nhere";
         d.columns.push_back(c);
         d.options.comment = "t";
       },
       {kT + "\n  ADD COLUMN \"n\" VARCHAR(40)", "COMMENT ON COLUMN \"public\".\"items\".\"n\" IS 'it''s;\nhere'",
        "COMMENT ON TABLE \"public\".\"items\" IS 't'"}},
      {"default removed from nullable; none to NULL ignored",
       [](TableDesign& d) { column(d, "note").default_value = DefaultValue::null(); },
       {}},
      {"table renamed in its schema; moved schema ignored",
       [](TableDesign& d) { d.name = "public.items2"; },
       {kT + " RENAME TO \"items2\""}},
      {"a move to another schema emits nothing", [](TableDesign& d) { d.name = "archive.items"; }, {}},
      {"unknown index method left out",
       [](TableDesign& d) { d.indexes[1].method = "gin; DROP TABLE x"; },
       {kT + " DROP CONSTRAINT IF EXISTS \"uq_qty\"", "DROP INDEX IF EXISTS \"public\".\"uq_qty\"",
        "CREATE UNIQUE INDEX \"uq_qty\" ON \"public\".\"items\" (\"qty\")"}},
  };
  for (const auto& c : cases) {
    const TableDesign o = base();
    // Copying the loaded design keeps the column ids equal on both sides, which lets a renamed
    // column be told from a dropped and added one.
    TableDesign d = o;
    c.edit(d);
    EXPECT_EQ(PostgresDialect::alter_sql(o, d, kPg15), c.statements) << c.what;
  }
}

// Edits against an original that differs from the base.
TEST(PostgresAlter, ColumnStates) {
  struct Row {
    const char* what;
    // Both run on qty: before shapes the original, after edits the copy.
    std::function<void(ColumnDef&)> before, after;
    std::vector<std::string> statements;
  };
  // In the last row the default is it's a\b once C++ has read the literal. The SQL doubles both
  // the quote and the backslash, and the E prefix makes PostgreSQL read the backslash pair as one.
  const Row rows[] = {
      {"serial made identity drops its default first",
       [](ColumnDef& c) { c.default_value = DefaultValue::expression("nextval('items_qty_seq'::regclass)"); },
       [](ColumnDef& c) {
         // PostgreSQL refuses identity on a column that still has a default, so DROP DEFAULT has
         // to precede ADD GENERATED.
         c.default_value = DefaultValue::none();
         c.auto_increment = true;
       },
       {kT + "\n  ALTER COLUMN \"qty\" DROP DEFAULT,\n  ALTER COLUMN \"qty\" ADD GENERATED BY DEFAULT AS IDENTITY"}},
      {"identity off",
       [](ColumnDef& c) { c.auto_increment = true; },
       [](ColumnDef& c) { c.auto_increment = false; },
       {kT + "\n  ALTER COLUMN \"qty\" DROP IDENTITY IF EXISTS"}},
      {"identity added with a default changed: no default clause",
       [](ColumnDef&) {},
       [](ColumnDef& c) {
         c.auto_increment = true;
         // Identity and a default exclude each other, so the 5 must not reach the SQL.
         c.default_value = DefaultValue::literal("5");
       },
       {kT + "\n  ALTER COLUMN \"qty\" ADD GENERATED BY DEFAULT AS IDENTITY"}},
      {"stop generating",
       [](ColumnDef& c) {
         c.generated = Generated{"id * 2", GeneratedKind::Stored};
       },
       [](ColumnDef& c) { c.generated.reset(); },
       {kT + "\n  ALTER COLUMN \"qty\" DROP EXPRESSION"}},
      {"changed expression emits nothing",
       [](ColumnDef& c) {
         c.generated = Generated{"id * 2", GeneratedKind::Stored};
       },
       [](ColumnDef& c) { c.generated->expression = "id * 3"; },
       {}},
      {"literal removed from nullable",
       [](ColumnDef& c) { c.default_value = DefaultValue::literal("7"); },
       [](ColumnDef& c) { c.default_value = DefaultValue::none(); },
       {kT + "\n  ALTER COLUMN \"qty\" DROP DEFAULT"}},
      {"text default with quote and backslash",
       [](ColumnDef& c) { c.ty = type("TEXT"); },
       [](ColumnDef& c) { c.default_value = DefaultValue::literal("it's a\\b"); },
       {kT + "\n  ALTER COLUMN \"qty\" SET DEFAULT E'it''s a\\\\b'"}},
  };
  for (const auto& r : rows) {
    TableDesign o = base();
    // This must run before the copy is taken; otherwise its change would count as part of the
    // edit.
    r.before(column(o, "qty"));
    TableDesign d = o;
    r.after(column(d, "qty"));
    EXPECT_EQ(PostgresDialect::alter_sql(o, d, kPg15), r.statements) << r.what;
  }
}

TEST(PostgresAlter, PrimaryNamedPrimaryDropsTablePkey) {
  TableDesign o;
  o.name = "sales.orders";
  o.columns = {col("id", type("INTEGER"), false)};
  // The key carries the name PRIMARY here, yet the expected constraint is orders_pkey, built from
  // the table name without its schema.
  o.indexes = {IndexDef::create("PRIMARY", IndexKind::Primary, {"id"})};
  o = loaded(o);
  TableDesign d = o;
  d.indexes.clear();
  EXPECT_EQ(PostgresDialect::alter_sql(o, d, kPg15),
            std::vector<std::string>{"ALTER TABLE \"sales\".\"orders\" DROP CONSTRAINT \"orders_pkey\""});
}

}  // namespace
}  // namespace tavix_core::ddl
