// ALTER TABLE text of SQL Server designs: (what, edit, statements).

#include <functional>

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/ddl/mssql.hpp"

namespace tavix_core::ddl {
namespace {

using test::col;
using test::column;
using test::loaded;
using test::type;

const ServerInfo kMs{16, 0, 0, Flavor::SqlServer};

// shop: dbo.items with id INT NOT NULL (PK_items), qty INT, uid INT; index
// ix_qty on qty; fk_u from uid to users(id).
TableDesign base() {
  // Each case gets its own copy, so edits don't carry over from one case to the next.
  TableDesign d;
  d.schema = "shop";
  d.name = "dbo.items";
  d.columns = {col("id", type("INT"), false), col("qty", type("INT")), col("uid", type("INT"))};
  d.indexes = {IndexDef::create("PK_items", IndexKind::Primary, {"id"}),
               IndexDef::create("ix_qty", IndexKind::Index, {"qty"})};
  d.indexes[0].name = "PK_items";
  auto fk = ForeignKeyDef::create("fk_u", {"uid"}, "users", {"id"});
  // Both rules are set, which is why the expected statements that add fk_u again spell out ON
  // DELETE and ON UPDATE.
  fk.on_delete = fk.on_update = "NO ACTION";
  d.foreign_keys = {fk};
  return loaded(d);
}

const std::string kR = "[shop].[dbo].[items]";
// An index that backs a UNIQUE or primary key constraint can't be removed with DROP INDEX. The
// statement therefore looks at run time whether ix_qty is a constraint and picks the matching
// form.
const std::string kDropIx =
    "IF EXISTS (SELECT 1 FROM sys.key_constraints WHERE name = N'ix_qty' AND parent_object_id = "
    "OBJECT_ID(N'[dbo].[items]'))\n  ALTER TABLE [shop].[dbo].[items] DROP CONSTRAINT [ix_qty]\nELSE\n  DROP INDEX "
    "[ix_qty] ON [shop].[dbo].[items]";
// A default constraint can have a name made by the server, so the text finds it by table and
// column instead of assuming DF_items_ plus the column name.
std::string drop_default(const std::string& c) {
  return "DECLARE @df sysname = (SELECT d.name FROM sys.default_constraints d WHERE d.parent_object_id = "
         "OBJECT_ID(N'[dbo].[items]') AND d.parent_column_id = COLUMNPROPERTY(OBJECT_ID(N'[dbo].[items]'), N'" +
         c +
         "', 'ColumnId'))\nIF @df IS NOT NULL EXEC(N'ALTER TABLE [shop].[dbo].[items] DROP CONSTRAINT ' + "
         "QUOTENAME(@df))";
}

// `before` turns the base into the original design and `edit` changes a copy of that. `statements`
// is the whole expected list in order.
struct Case {
  const char* what;
  std::function<void(TableDesign&)> before, edit;
  std::vector<std::string> statements;
};

// The order of the statements is part of the test. Foreign keys are dropped first, then indexes
// and defaults, so that nothing depends on a column while it changes. Defaults and indexes come
// back after the change, and foreign keys last.
TEST(MssqlAlter, Statements) {
  const auto none = [](TableDesign&) {};
  // An empty list means that the edit gives no SQL. SQL Server can't switch IDENTITY on for an
  // existing column, and it has no RESTRICT rule, so RESTRICT counts as equal to NO ACTION.
  const Case cases[] = {
      {"identical designs", none, none, {}},
      {"identity switched alone", none, [](TableDesign& d) { column(d, "qty").auto_increment = true; }, {}},
      {"widen, NOT NULL and a default: the index around it",
       none,
       [](TableDesign& d) {
         // Type and nullability go into one ALTER COLUMN, which can't carry a default, so that
         // becomes a constraint of its own. The original has no default, so none is dropped first.
         column(d, "qty").ty = type("BIGINT");
         column(d, "qty").nullable = false;
         column(d, "qty").default_value = DefaultValue::literal("0");
       },
       {kDropIx, "ALTER TABLE " + kR + " ALTER COLUMN [qty] BIGINT NOT NULL",
        "ALTER TABLE " + kR + " ADD CONSTRAINT [DF_items_qty] DEFAULT 0 FOR [qty]",
        "CREATE INDEX [ix_qty] ON " + kR + " ([qty])"}},
      {"rename only",
       none,
       [](TableDesign& d) { d.rename_column(column(d, "qty").id, "amount"); },
       {"EXEC sp_rename N'[dbo].[items].[qty]', N'amount', N'COLUMN'"}},
      {"swap two names through a free one",
       none,
       [](TableDesign& d) {
         // The name x only keeps the lookups in this edit apart: the old qty ends as uid and the
         // old uid as qty. The generator doesn't see x and picks its own free name, qty_tmp.
         column(d, "qty").name = "x";
         column(d, "uid").name = "qty";
         column(d, "x").name = "uid";
       },
       // The index and the key still name qty and uid, now the other columns.
       {"ALTER TABLE " + kR + " DROP CONSTRAINT [fk_u]", kDropIx,
        "EXEC sp_rename N'[dbo].[items].[qty]', N'qty_tmp', N'COLUMN'",
        "EXEC sp_rename N'[dbo].[items].[uid]', N'qty', N'COLUMN'",
        "EXEC sp_rename N'[dbo].[items].[qty_tmp]', N'uid', N'COLUMN'", "CREATE INDEX [ix_qty] ON " + kR + " ([qty])",
        "ALTER TABLE " + kR +
            " ADD CONSTRAINT [fk_u] FOREIGN KEY ([uid]) REFERENCES [dbo].[users] ([id]) ON DELETE NO ACTION ON UPDATE "
            "NO ACTION"}},
      {"widened key column: the key around it",
       none,
       [](TableDesign& d) { column(d, "uid").ty = type("BIGINT"); },
       {"ALTER TABLE " + kR + " DROP CONSTRAINT [fk_u]", "ALTER TABLE " + kR + " ALTER COLUMN [uid] BIGINT NULL",
        "ALTER TABLE " + kR +
            " ADD CONSTRAINT [fk_u] FOREIGN KEY ([uid]) REFERENCES [dbo].[users] ([id]) ON DELETE NO ACTION ON UPDATE "
            "NO ACTION"}},
      {"RESTRICT to NO ACTION left alone", none, [](TableDesign& d) { d.foreign_keys[0].on_delete = "RESTRICT"; }, {}},
      {"primary key rename emits nothing; index rename",
       none,
       [](TableDesign& d) {
         // Only the second index gives a statement. It is renamed in place, without the drop and
         // create that a changed index gets.
         d.indexes[0].name = "pk2";
         d.indexes[1].name = "ix_q";
       },
       {"EXEC sp_rename N'[dbo].[items].[ix_qty]', N'ix_q', N'INDEX'"}},
      {"dropped column with a default",
       [](TableDesign& d) { column(d, "qty").default_value = DefaultValue::literal("1"); },
       [](TableDesign& d) { d.remove_column(column(d, "qty").id); },
       {kDropIx, drop_default("qty"), "ALTER TABLE " + kR + " DROP COLUMN [qty]"}},
      {"literal to none on NOT NULL",
       [](TableDesign& d) {
         // Taking the default away leaves type and nullability as they were, so dropping the
         // constraint is enough. In the next case nothing is emitted, since a nullable column
         // without a default already falls back to NULL.
         column(d, "qty").nullable = false;
         column(d, "qty").default_value = DefaultValue::literal("0");
       },
       [](TableDesign& d) { column(d, "qty").default_value = DefaultValue::none(); },
       {drop_default("qty")}},
      {"none to NULL on nullable",
       none,
       [](TableDesign& d) { column(d, "qty").default_value = DefaultValue::null(); },
       {}},
      {"retype under a bound default drops and restores it",
       [](TableDesign& d) { column(d, "uid").default_value = DefaultValue::literal("7"); },
       [](TableDesign& d) { column(d, "uid").nullable = false; },
       {"ALTER TABLE " + kR + " DROP CONSTRAINT [fk_u]", drop_default("uid"),
        "ALTER TABLE " + kR + " ALTER COLUMN [uid] INT NOT NULL",
        "ALTER TABLE " + kR + " ADD CONSTRAINT [DF_items_uid] DEFAULT 7 FOR [uid]",
        "ALTER TABLE " + kR +
            " ADD CONSTRAINT [fk_u] FOREIGN KEY ([uid]) REFERENCES [dbo].[users] ([id]) ON DELETE NO ACTION ON UPDATE "
            "NO ACTION"}},
      {"becoming generated: no ALTER COLUMN; stopping: one with its type",
       [](TableDesign& d) {
         column(d, "uid").generated = Generated{"id * 2", GeneratedKind::Stored};
       },
       [](TableDesign& d) {
         column(d, "uid").generated.reset();
         column(d, "id").generated = Generated{"1", GeneratedKind::Virtual};
       },
       {"ALTER TABLE " + kR + " ALTER COLUMN [uid] INT NULL"}},
      {"new column with a default and a description; cleared table comment",
       [](TableDesign& d) { d.options.comment = "old"; },
       [](TableDesign& d) {
         auto c = col("n", type("NVARCHAR", 20));
         // The default goes inline into ADD under a name built from table and column, DF_items_n.
         // The quote is doubled, so O'B becomes N'O''B'.
         c.default_value = DefaultValue::literal("O'B");
         // A description can't be part of ADD, so it follows as a separate statement.
         c.comment = "Hi";
         d.columns.push_back(c);
         // Clearing the comment still has to produce a statement: the expected one has no column,
         // which stands for the table, and an empty text.
         d.options.comment.clear();
       },
       {"ALTER TABLE " + kR + " ADD [n] NVARCHAR(20) NULL CONSTRAINT [DF_items_n] DEFAULT N'O''B'",
        MssqlDialect::comment_sql("dbo.items", "n", "Hi"), MssqlDialect::comment_sql("dbo.items", std::nullopt, "")}},
      {"table renamed last; moved schema ignored",
       none,
       [](TableDesign& d) { d.name = "dbo.items2"; },
       {"EXEC sp_rename N'[dbo].[items]', N'items2'"}},
      {"a move to another schema emits nothing", none, [](TableDesign& d) { d.name = "sales.items"; }, {}},
      {"unknown rule and method left out",
       none,
       [](TableDesign& d) {
         // The changed rule still makes the key be dropped and added again, but the unknown text
         // must not reach the SQL. Only the ON DELETE clause is missing from the new key; ON
         // UPDATE stays.
         d.foreign_keys[0].on_delete = "DROP TABLE x";
         d.indexes[1].method = "HASH";
         // The direction is the one index change that shows up in CREATE INDEX; the method HASH
         // does not appear.
         d.indexes[1].parts[0].descending = true;
       },
       {"ALTER TABLE " + kR + " DROP CONSTRAINT [fk_u]", kDropIx, "CREATE INDEX [ix_qty] ON " + kR + " ([qty] DESC)",
        "ALTER TABLE " + kR +
            " ADD CONSTRAINT [fk_u] FOREIGN KEY ([uid]) REFERENCES [dbo].[users] ([id]) ON UPDATE NO ACTION"}},
  };
  for (const auto& c : cases) {
    TableDesign o = base();
    c.before(o);
    // Copied after `before` has run, so that its changes are on both sides and don't count as
    // differences.
    TableDesign d = o;
    c.edit(d);
    EXPECT_EQ(MssqlDialect::alter_sql(o, d, kMs), c.statements) << c.what;
  }
}

TEST(MssqlAlter, UnquotedCollationLeftOut) {
  auto c = col("n", type("NVARCHAR", 20));
  c.collation = "Latin1_General_CI_AS";
  EXPECT_EQ(MssqlDialect::column_body(c), "[n] NVARCHAR(20) COLLATE Latin1_General_CI_AS NULL");
  // A collation name stands in the SQL without quotes, so a text that isn't a plain name is left
  // out, and the rest of the column is written as usual.
  c.collation = "Latin1 NULL; DROP TABLE t --";
  EXPECT_EQ(MssqlDialect::column_body(c), "[n] NVARCHAR(20) NULL");
}

}  // namespace
}  // namespace tavix_core::ddl
