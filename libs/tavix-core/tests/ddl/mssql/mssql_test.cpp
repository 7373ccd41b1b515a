/*
 * Checks the SQL Server code in both directions: type names, stored defaults and catalog rows are
 * parsed into ColumnType, DefaultValue and TableDesign, and designs are written back as CREATE,
 * ALTER and comment statements. The builders column() and rows() make the inputs. Expected SQL is
 * mostly compared as whole strings, so spacing, clause order and bracket quoting all count. The
 * last test joins both directions: a design read from rows is written, edited and compared with
 * its former self.
 */
#include "tavix/ddl/mssql.hpp"

#include <gtest/gtest.h>

#include "../column_type_support.hpp"

namespace tavix_core::ddl {
namespace {

using test::type;

TEST(MssqlDialect, ParseAndWriteTypes) {
  // Sizes equal to the SQL Server default are dropped on parsing, so datetime2(7) and float(53)
  // come back bare while datetime2(3) keeps its 3. decimal(10) gains its implied scale 0. For
  // nvarchar(max) the suffix stays in the type name and no length is set.
  const std::pair<const char*, ColumnType> cases[] = {
      {"nvarchar(max)", type("NVARCHAR(MAX)")},
      {"decimal(10)", type("DECIMAL", 10, 0)},
      {"datetime2(7)", type("DATETIME2")},
      {"datetime2(3)", type("DATETIME2", 3)},
      {"float(53)", type("FLOAT")},
      {"integer", type("INTEGER")},
      {"decimal(18,2)", type("DECIMAL", 18, 2)},
      {"", type("")},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(MssqlDialect::parse_type(text), want) << text;
  // A scale cannot be written without a precision, so the missing length is filled with 18, the
  // server's default precision.
  EXPECT_EQ(MssqlDialect::type_sql(type("NUMERIC", {}, 4)), "NUMERIC(18,4)");
  // NVARCHAR takes a single size, so the scale 2 is dropped. CUSTOM below keeps both numbers.
  EXPECT_EQ(MssqlDialect::type_sql(type("NVARCHAR", 50, 2)), "NVARCHAR(50)");
  EXPECT_EQ(MssqlDialect::type_sql(type("CUSTOM", 5, 2)), "CUSTOM(5,2)");
  EXPECT_NE(MssqlDialect::type_spec("varchar(max)"), nullptr);
}

TEST(MssqlText, Helpers) {
  EXPECT_EQ(mssql::two_part("sales.orders"), "[sales].[orders]");
  EXPECT_EQ(mssql::two_part("orders"), "[dbo].[orders]");
  // The first dot splits schema from table; later dots belong to the table name.
  EXPECT_EQ(mssql::two_part("a.b.c"), "[a].[b.c]");
  // With nothing before the dot there is no schema to split off, so the whole text, dot included,
  // becomes a table name under dbo.
  EXPECT_EQ(mssql::two_part(".x"), "[dbo].[.x]");
  // A closing bracket is doubled inside brackets; a single one would end the name after the o.
  EXPECT_EQ(mssql::two_part("o]x"), "[dbo].[o]]x]");
  // The catalog counts bytes and NVARCHAR uses two for each character, so 100 becomes 50. The -1
  // below is the catalog's mark for max.
  EXPECT_EQ(mssql::type_text("NVARCHAR", 100, 0, 0), "nvarchar(50)");
  EXPECT_EQ(mssql::type_text("varchar", -1, 0, 0), "varchar(max)");
  // Each type picks the numbers it needs: decimal uses precision and scale and ignores the 9
  // bytes, datetime2 uses the scale alone, and int uses none.
  EXPECT_EQ(mssql::type_text("decimal", 9, 18, 2), "decimal(18,2)");
  EXPECT_EQ(mssql::type_text("datetime2", 8, 27, 7), "datetime2(7)");
  EXPECT_EQ(mssql::type_text("float", 8, 53, 0), "float");
  EXPECT_EQ(mssql::type_text("int", 4, 10, 0), "int");
  // A pair of parentheses is removed when the first one is closed by the last one. In (1)+(2) the
  // outer characters belong to different pairs, so the text stays whole, and ((1)+(2)) loses one
  // pair and then stops for the same reason.
  const std::pair<const char*, const char*> unwrap[] = {
      {"((0))", "0"},
      {"(getdate())", "getdate()"},
      {"('(a)')", "'(a)'"},
      {"((1)+(2))", "(1)+(2)"},
      {"(1)+(2)", "(1)+(2)"},
      {"()", ""},
      {"  ", ""},
  };
  for (const auto& [in, out] : unwrap) EXPECT_EQ(mssql::unwrap_default(in), out) << in;
  // Classification follows the unwrapping: ((0)) is first cut to 0. Numbers and quoted strings
  // become literals, the latter without the N prefix and with doubled quotes halved. A bare NULL
  // has its own kind, and a call such as getdate() is an expression.
  const std::pair<const char*, DefaultValue> defaults[] = {
      {"((0))", DefaultValue::literal("0")},
      {"('abc')", DefaultValue::literal("abc")},
      {"(N'it''s')", DefaultValue::literal("it's")},
      {"(getdate())", DefaultValue::expression("getdate()")},
      {"(NULL)", DefaultValue::null()},
  };
  for (const auto& [in, want] : defaults) EXPECT_EQ(mssql::parse_default(in), want) << in;
}

// Without d the column gets an empty DefaultValue, for which create_sql writes no DEFAULT clause,
// as the id column of CreateSqlExample shows.
ColumnDef column(std::string name, ColumnType t, bool nullable, DefaultValue d = {}) {
  ColumnDef c = ColumnDef::create(std::move(name), std::move(t));
  c.nullable = nullable;
  c.default_value = std::move(d);
  return c;
}

TEST(MssqlDialect, DefaultSql) {
  struct Case {
    const char* type;
    DefaultValue value;
    std::optional<std::string> want;
  };
  // The column type decides how a literal is written. BIT maps TRUE and False to 1 and 0 despite
  // their letter case, but t and a word with a trailing space are quoted as strings. For DECIMAL,
  // 12.5 is a number and stays bare, while 12,5 is not and is quoted. Expressions end up in one
  // pair of parentheses, whether or not they came with one.
  const Case cases[] = {
      {"BIT", DefaultValue::literal("1"), "1"},
      {"BIT", DefaultValue::literal("TRUE"), "1"},
      {"BIT", DefaultValue::literal("False"), "0"},
      {"BIT", DefaultValue::literal("t"), "N't'"},
      {"BIT", DefaultValue::literal("true "), "N'true '"},
      {"NVARCHAR", DefaultValue::literal("O'Brien"), "N'O''Brien'"},
      {"DECIMAL", DefaultValue::literal("12.5"), "12.5"},
      {"DECIMAL", DefaultValue::literal("12,5"), "N'12,5'"},
      {"INT", DefaultValue::expression("getdate()"), "(getdate())"},
      {"INT", DefaultValue::expression("(getdate())"), "(getdate())"},
      {"DATETIME2", DefaultValue::current_timestamp(), "SYSDATETIME()"},
      {"datetime", DefaultValue::current_timestamp(), "SYSDATETIME()"},
      {"DATE", DefaultValue::current_timestamp(), "CAST(GETDATE() AS date)"},
      // Two signs would start a comment if written bare.
      {"INT", DefaultValue::literal("--5"), "N'--5'"},
      {"INT", DefaultValue::literal("-5"), "-5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MssqlDialect::default_sql(column("c", type(c.type), true, c.value)), c.want) << c.value.text;
}

TEST(MssqlDialect, CreateSqlExample) {
  TableDesign d;
  // The design's schema is the database on SQL Server: shop becomes the first of three name parts,
  // and dbo is put in between because the table name carries no schema of its own.
  d.schema = "shop";
  d.name = "orders";
  ColumnDef id = column("id", type("BIGINT"), false);
  id.auto_increment = true;
  ColumnDef status = column("status", type("INT"), false, DefaultValue::literal("0"));
  ColumnDef note = column("note", type("NVARCHAR(MAX)"), true);
  note.collation = "Latin1_General_CI_AS";
  // NOT NULL and the default 3 are set to show that they are left out. A computed column is
  // written with its trimmed expression alone, plus PERSISTED for the stored kind.
  ColumnDef calc = column("twice", type("INT"), false, DefaultValue::literal("3"));
  calc.generated = Generated{" status*2 ", GeneratedKind::Stored};
  d.columns = {id, status, note, calc};
  // The key has no name, so it is written under one made from the table, PK_orders.
  d.indexes.push_back(IndexDef::create("", IndexKind::Primary, {"id"}));
  IndexDef ix = IndexDef::create("ix_status", IndexKind::Index, {"status"});
  // The method is written in upper case. A plain index is no part of the CREATE TABLE text but a
  // statement of its own after it.
  ix.method = "nonclustered";
  d.indexes.push_back(ix);
  ForeignKeyDef fk = ForeignKeyDef::create("fk_u", {"status"}, "users", {"id"});
  // ref_schema names a database too, so the target reads [otherdb].[dbo].[users].
  fk.ref_schema = "otherdb";
  // An empty rule still gives a clause, ON UPDATE NO ACTION, which is what the server would do by
  // default.
  fk.on_update = "";
  d.foreign_keys.push_back(fk);
  // The default of status gets an explicit constraint name, DF_orders_status. SQL Server would
  // otherwise make one up, and dropping the default later needs that name.
  EXPECT_EQ(MssqlDialect::create_sql(d, ServerInfo::parse("SQL Server 2022 (16.0.1000.6)")),
            "CREATE TABLE [shop].[dbo].[orders] (\n"
            "  [id] BIGINT IDENTITY(1,1) NOT NULL,\n"
            "  [status] INT NOT NULL CONSTRAINT [DF_orders_status] DEFAULT 0,\n"
            "  [note] NVARCHAR(MAX) COLLATE Latin1_General_CI_AS NULL,\n"
            "  [twice] AS (status*2) PERSISTED,\n"
            "  CONSTRAINT [PK_orders] PRIMARY KEY ([id]),\n"
            "  CONSTRAINT [fk_u] FOREIGN KEY ([status]) REFERENCES [otherdb].[dbo].[users] ([id]) ON DELETE NO "
            "ACTION ON UPDATE NO ACTION\n"
            ");\n"
            "CREATE NONCLUSTERED INDEX [ix_status] ON [shop].[dbo].[orders] ([status])");
  // SQL Server keeps comments as extended properties, with separate procedures to add and to
  // update. Adding an existing property fails, as does updating an absent one, so the statement
  // looks first and then picks one.
  EXPECT_EQ(MssqlDialect::comment_sql("orders", std::string_view("note"), "Hi"),
            "IF EXISTS (SELECT 1 FROM sys.extended_properties WHERE class = 1 AND name = N'MS_Description' AND "
            "major_id = OBJECT_ID(N'[dbo].[orders]') AND minor_id = COLUMNPROPERTY(OBJECT_ID(N'[dbo].[orders]'), "
            "N'note', 'ColumnId')) EXEC sys.sp_updateextendedproperty @name = N'MS_Description', @value = N'Hi', "
            "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'orders', "
            "@level2type = N'COLUMN', @level2name = N'note'\nELSE EXEC sys.sp_addextendedproperty @name = "
            "N'MS_Description', @value = N'Hi', @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = "
            "N'TABLE', @level1name = N'orders', @level2type = N'COLUMN', @level2name = N'note'");
  EXPECT_EQ(MssqlDialect::pk_name("pk_orders_id", "dbo.orders"), "pk_orders_id");
  // Primary counts as no real name despite its letter case, so the name is built from the table
  // without its schema.
  EXPECT_EQ(MssqlDialect::pk_name("Primary", "dbo.orders"), "PK_orders");
}

// Fills the cells and leaves the other member empty, so a reader has to find its values by
// position in the row.
driver::TextRows rows(std::vector<std::vector<std::optional<std::string>>> r) { return {{}, std::move(r)}; }

TEST(MssqlRead, DesignFromRows) {
  const auto statements = mssql::design_statements("sales.o'x");
  ASSERT_EQ(statements.size(), 4u);
  // The name stands inside an N'...' string here, so its quote must be doubled on top of the
  // bracket quoting.
  EXPECT_NE(statements[0].find("OBJECT_ID(N'[sales].[o''x]')"), std::string::npos);
  EXPECT_NE(statements[3].find("ep.major_id = OBJECT_ID(N'[sales].[o''x]')"), std::string::npos);

  // A table has at least one column, so no column rows means no such table, and the result is an
  // error instead of an empty design.
  const auto none = rows({});
  EXPECT_EQ(mssql::design_from_rows("shop", "t", none, none, none, none).error().text(), "Table t not found in shop");

  // Cells in order: name, type, byte length, precision, scale, nullable, identity, default,
  // collation, computed expression, persisted, comment, and the collation against which the
  // column's own is compared.
  const auto cols = rows({
      {"id", "int", "4", "10", "0", "0", "1", "", "", "", "0", "", "SQL_Latin1"},
      {"name", "nvarchar", "100", "0", "0", "1", "0", "(N'x')", "SQL_Latin1", "", "0", "a name", "SQL_Latin1"},
      {"big", "nvarchar", "-1", "0", "0", "1", "0", "", "Other_CI", "", "0", "", "SQL_Latin1"},
      {"twice", "int", "4", "10", "0", "1", "0", "", "", "([id]*(2))", "1", "", "SQL_Latin1"},
  });
  // After the name come the primary and unique flags and the column. The two ones behind "name"
  // make that part descending and the index not visible.
  const auto idx = rows({
      {"PK_t", "1", "1", "id", "0", "0", "CLUSTERED"},
      {"ix", "0", "0", "name", "1", "1", "NONCLUSTERED"},
  });
  // The update rule comes before the delete rule, so swapping the last two cells would swap the
  // actions.
  const auto fks = rows({{"fk", "id", "sales", "customers", "id", "NO_ACTION", "CASCADE"}});
  const auto d = mssql::design_from_rows("shop", "t", cols, idx, fks, rows({{"desc"}}));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->columns[0].ty, type("INT"));
  EXPECT_TRUE(d->columns[0].auto_increment);
  EXPECT_EQ(d->columns[1].ty, type("NVARCHAR", 50));
  EXPECT_EQ(d->columns[1].default_value, DefaultValue::literal("x"));
  // The collation equals the last cell of its row and is read as empty, so writing the column
  // again adds no COLLATE. Other_CI differs and is kept.
  EXPECT_EQ(d->columns[1].collation, "");
  EXPECT_EQ(d->columns[2].ty, type("NVARCHAR(MAX)"));
  EXPECT_EQ(d->columns[2].collation, "Other_CI");
  EXPECT_EQ(d->columns[3].generated, (Generated{"[id]*(2)", GeneratedKind::Stored}));
  EXPECT_EQ(d->indexes[0].kind, IndexKind::Primary);
  EXPECT_FALSE(d->indexes[1].visible);
  EXPECT_TRUE(d->indexes[1].parts[0].descending);
  // The schema goes into ref_table, since ref_schema stands for a database on SQL Server.
  EXPECT_EQ(d->foreign_keys[0].ref_table, "sales.customers");
  // The catalog spells the rule with an underscore, which SQL does not accept, so it becomes a
  // space.
  EXPECT_EQ(d->foreign_keys[0].on_update, "NO ACTION");
  EXPECT_EQ(d->foreign_keys[0].on_delete, "CASCADE");
  EXPECT_EQ(d->options.comment, "desc");
}

// A filtered index with INCLUDE columns reads back with both and writes
// them again; an edit of the filter rebuilds it.
TEST(MssqlRead, FilteredIndexKeepsItsTail) {
  const auto cols = rows({
      {"id", "int", "4", "10", "0", "0", "0", "", "", "", "0", "", "C"},
      {"a", "int", "4", "10", "0", "1", "0", "", "", "", "0", "", "C"},
      {"b", "int", "4", "10", "0", "1", "0", "", "", "", "0", "", "C"},
  });
  // Rows with the same index name merge into one index. The last cell marks an INCLUDE column, so
  // a and id become key parts in row order and b goes to include.
  const auto idx = rows({
      {"uq_a", "0", "1", "a", "0", "0", "NONCLUSTERED", "([a]>(0))", "0"},
      {"uq_a", "0", "1", "id", "0", "0", "NONCLUSTERED", "([a]>(0))", "0"},
      {"uq_a", "0", "1", "b", "0", "0", "NONCLUSTERED", "([a]>(0))", "1"},
  });
  const auto none = rows({});
  auto d = mssql::design_from_rows("shop", "dbo.t", cols, idx, none, none);
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(d->indexes.size(), 1u);
  const IndexDef& ix = d->indexes[0];
  EXPECT_EQ(ix.column_names(), (std::vector<std::string>{"a", "id"}));
  EXPECT_EQ(ix.include, std::vector<std::string>{"b"});
  EXPECT_EQ(ix.predicate, "([a]>(0))");
  EXPECT_EQ(MssqlDialect::index_sql(ix, "[shop].[dbo].[t]", "dbo.t"),
            "CREATE UNIQUE INDEX [uq_a] ON [shop].[dbo].[t] ([a], [id]) INCLUDE ([b]) WHERE ([a]>(0))");
  TableDesign edited = *d;
  edited.indexes[0].predicate = "([a]>(1))";
  const auto sql = MssqlDialect::alter_sql(*d, edited, ServerInfo{16, 0, 0, Flavor::SqlServer});
  // The CREATE has to come second, as the name uq_a is taken until the old index is gone.
  ASSERT_EQ(sql.size(), 2u);
  EXPECT_EQ(sql[1], "CREATE UNIQUE INDEX [uq_a] ON [shop].[dbo].[t] ([a], [id]) INCLUDE ([b]) WHERE ([a]>(1))");
  // Comparing the design with itself gives no statements, so nothing kept from the rows looks like
  // a change.
  EXPECT_EQ(MssqlDialect::alter_sql(*d, *d, ServerInfo{16, 0, 0, Flavor::SqlServer}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavix_core::ddl
