// Validation of PostgreSQL designs, the shared rules included: each row a
// design and the findings in order.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/postgres.hpp"

namespace tavix_core::ddl {
namespace {

using test::col;
using test::type;

// Leaves everything but the name and columns at its default, so original_name is unset and each
// test adds only what its case needs. The name carries no schema, and later tests refer back to
// this table as "orders" or "ORDERS".
TableDesign table(std::vector<ColumnDef> columns) {
  TableDesign d;
  d.name = "orders";
  d.columns = std::move(columns);
  return d;
}

// Flattens findings to text so that one vector comparison checks wording, order, count and
// severity together. Target and field are dropped here, so tests that care about them assert on
// the issues directly.
std::vector<std::string> messages(const std::vector<Issue>& issues) {
  std::vector<std::string> out;
  out.reserve(issues.size());
  for (const auto& i : issues) out.push_back(i.message + (i.severity == Severity::Warning ? " (warning)" : ""));
  return out;
}

// One design with the findings expected from each engine; an empty list means the design must pass
// there. The design is a function, built when the row is run, and std::function lets a row capture
// a local such as n64.
struct Row {
  const char* what;
  std::function<TableDesign()> design;
  std::vector<std::string> postgres, mssql;
};

const ServerMeta kMeta{};

TEST(EngineValidation, FindingsInOrder) {
  // One byte over PostgreSQL's limit of 63; SQL Server is expected to accept it. A row captures
  // this string by reference, so it has to be declared outside the table and outlive the loop that
  // calls the rows.
  const std::string n64(64, 'a');
  const Row rows[] = {
      {"a valid table; INTEGER is PostgreSQL's",
       [] { return table({col("id", type("INTEGER"), false)}); },
       {},
       {"INTEGER isn't a type Tavix knows for SQL Server; it's passed through as written (warning)"}},
      {"schema part checked alone; empty table",
       [] { return table({}); },
       {"A table needs at least one column"},
       {"A table needs at least one column"}},
      {"name ending in a full stop",
       [] {
         // The part after the dot is empty, so "sales." counts as having a schema but no table
         // name.
         auto d = table({col("a", type("INTEGER"))});
         d.name = "sales.";
         return d;
       },
       {"Table name is required"},
       {"Table name is required",
        "INTEGER isn't a type Tavix knows for SQL Server; it's passed through as written (warning)"}},
      {"64-byte column name",
       [&] { return table({col(n64, type("BIGINT"))}); },
       {"Column names are limited to 63 characters"},
       {}},
      {"duplicate names ignoring case",
       [] {
         // The second spelling, "ID", is the one reported. SQL Server's list shows the order
         // within a column: the duplicate name comes before that column's own type warning, so it
         // lands between the two INTEGER warnings.
         return table({col("Id", type("INTEGER")), col("ID", type("INTEGER"))});
       },
       {"Duplicate column name \"ID\""},
       {"INTEGER isn't a type Tavix knows for SQL Server; it's passed through as written (warning)",
        "Duplicate column name \"ID\"",
        "INTEGER isn't a type Tavix knows for SQL Server; it's passed through as written (warning)"}},
      {"arrays and spaced types pass; made-up type warns; empty type",
       [] {
         // An unknown type is a warning because it is still passed through, while an empty type is
         // an error. INT[] and DOUBLE PRECISION are expected to raise nothing on either engine.
         return table(
             {col("a", type("INT[]")), col("b", type("DOUBLE PRECISION")), col("c", type("FOO")), col("d", type(""))});
       },
       {"FOO isn't a type Tavix knows for PostgreSQL; it's passed through as written (warning)", "Pick a type"},
       {"FOO isn't a type Tavix knows for SQL Server; it's passed through as written (warning)", "Pick a type"}},
      {"VARCHAR length 0 names the lower bound 1",
       [] { return table({col("a", type("VARCHAR", 0))}); },
       {"VARCHAR length must be 1–10485760"},
       {"VARCHAR length must be 1–8000"}},
      {"DECIMAL identity with scale; DECIMAL(10,0) passes",
       [] {
         // Scale 2 rules this column out as an identity on both engines.
         auto a = col("a", type("NUMERIC", 10, 2), false);
         a.auto_increment = true;
         // Scale 0 makes NUMERIC(10,0) a whole number, which SQL Server takes as an identity type
         // and PostgreSQL doesn't. SQL Server then reports the second identity instead, so the
         // rejected first column still counts towards its limit of one.
         auto b = col("b", type("NUMERIC", 10, 0), false);
         b.auto_increment = true;
         return table({a, b});
       },
       {"Identity needs an integer type (not NUMERIC)", "Identity needs an integer type (not NUMERIC)"},
       {"Identity needs an integer type (not NUMERIC)", "SQL Server allows one identity column per table"}},
      {"identity with a literal default; NULL default passes",
       [] {
         auto a = col("a", type("BIGINT"), false);
         a.auto_increment = true;
         a.default_value = DefaultValue::literal("1");
         // An explicit NULL default doesn't clash with identity, so this column adds no default
         // finding. SQL Server's extra message comes from it being the table's second identity
         // column.
         auto b = col("b", type("BIGINT"), false);
         b.auto_increment = true;
         b.default_value = DefaultValue::null();
         return table({a, b});
       },
       {"An identity column can't also have a default"},
       {"An identity column can't also have a default", "SQL Server allows one identity column per table"}},
      {"nullable primary key column; FULLTEXT index",
       [] {
         // The column is left nullable on purpose: SQL Server demands NOT NULL for a primary key
         // column, while PostgreSQL is expected to accept the design.
         auto d = table({col("id", type("BIGINT"))});
         d.indexes = {IndexDef::create("PRIMARY", IndexKind::Primary, {"id"}),
                      IndexDef::create("ft", IndexKind::Fulltext, {"id"})};
         return d;
       },
       {"FULLTEXT indexes aren't supported on PostgreSQL"},
       {"Primary key column \"id\" must be NOT NULL", "FULLTEXT indexes aren't supported on SQL Server"}},
      {"index checks: duplicate before length, missing column, no parts",
       [] {
         auto d = table({col("id", type("BIGINT"), false)});
         // "IX" repeats "ix" in other letters and also has no columns, so it yields two findings,
         // the duplicate first. The unnamed index has a valid column and yields only the missing
         // name.
         d.indexes = {IndexDef::create("ix", IndexKind::Index, {"nope"}), IndexDef::create("IX", IndexKind::Index, {}),
                      IndexDef::create("", IndexKind::Unique, {"id"})};
         return d;
       },
       {"Column \"nope\" doesn't exist", "Duplicate index name \"IX\"", "Add at least one column",
        "Index name is required"},
       {"Column \"nope\" doesn't exist", "Duplicate index name \"IX\"", "Add at least one column",
        "Index name is required"}},
      {"foreign key with a blank column and SET NULL on NOT NULL columns",
       [] {
         auto d = table({col("x", type("BIGINT"), false), col("y", type("BIGINT"), false)});
         // Two referencing and two referenced columns, so the counts agree and only the blank and
         // the unknown column are reported, the blank one first although it stands second.
         auto fk = ForeignKeyDef::create("fk", {"a", ""}, "users", {"id", "k"});
         fk.on_delete = "set_null";
         auto fk2 = ForeignKeyDef::create("fk2", {"x", "y"}, "users", {"id"});
         // Rules are recognised whatever their case, and with an underscore for the space: neither
         // "set_null" nor "Set Null" is reported as unknown. This one also meets NOT NULL columns
         // x and y, and its two columns face a single referenced one, giving the last two
         // findings.
         fk2.on_delete = "Set Null";
         fk2.on_update = "NO ACTION";
         d.foreign_keys = {fk, fk2};
         return d;
       },
       {"Pick the referencing column(s)", "Column \"a\" doesn't exist",
        "Referenced columns must match the referencing columns one to one", "SET NULL needs nullable columns"},
       {"Pick the referencing column(s)", "Column \"a\" doesn't exist",
        "Referenced columns must match the referencing columns one to one", "SET NULL needs nullable columns"}},
      {"time precision, Now on text",
       [] {
         // 7 is within the shared 0–7 range but over PostgreSQL's 6, so it gets one finding; 8
         // breaks both limits and gets two. The shared finding for 8 precedes both PostgreSQL
         // ones, which is why the list doesn't follow column order.
         auto a = col("a", type("TIMESTAMP", 7));
         auto b = col("b", type("TIMESTAMP", 8));
         auto c = col("c", type("TEXT"));
         c.default_value = DefaultValue::current_timestamp();
         return table({a, b, c});
       },
       {"Fractional seconds must be 0–7", "Precision must be 0–6", "Precision must be 0–6",
        "\"Now\" needs a date/time type"},
       {"TIMESTAMP isn't a type Tavix knows for SQL Server; it's passed through as written (warning)",
        "TIMESTAMP isn't a type Tavix knows for SQL Server; it's passed through as written (warning)",
        "TIMESTAMP is ROWVERSION on SQL Server; use DATETIME2 for dates",
        "TIMESTAMP is ROWVERSION on SQL Server; use DATETIME2 for dates", "\"Now\" needs a date/time type"}},
      {"schema move after the shared findings",
       [] {
         auto d = table({});
         // The original name has no schema, so it stands for the engine's default one, and
         // "archive" counts as a move on both engines.
         d.original_name = "orders";
         d.name = "archive.orders";
         return d;
       },
       {"A table needs at least one column",
        "Moving a table to another schema isn't supported here (use ALTER TABLE … SET SCHEMA)"},
       {"A table needs at least one column",
        "Moving a table to another schema isn't supported here (use ALTER SCHEMA … TRANSFER)"}},
      {"same schema in other letters passes",
       [] {
         // The schemas differ only in case and the table part changes, so this is a plain rename.
         // DATE is known to both engines, which keeps type warnings out of the result.
         auto d = table({col("a", type("DATE"))});
         d.original_name = "dbo.orders";
         d.name = "DBO.orders2";
         return d;
       },
       {},
       {}},
      {"unquoted words: method, collation, rule",
       [] {
         auto c = col("a", type("NVARCHAR", 20));
         // Expected to be reported for SQL Server only, as is the ref_schema below; the index
         // method and the delete rule are reported for both engines.
         c.collation = "Latin1; DROP";
         auto d = table({c});
         d.indexes = {IndexDef::create("ix", IndexKind::Index, {"a"})};
         d.indexes[0].method = "gist) x";
         auto fk = ForeignKeyDef::create("fk", {"a"}, "users", {"id"});
         fk.on_delete = "EXPLODE";
         fk.on_update = "NO ACTION";
         fk.ref_schema = "otherdb";
         d.foreign_keys = {fk};
         return d;
       },
       {"NVARCHAR isn't a type Tavix knows for PostgreSQL; it's passed through as written (warning)",
        "Unknown index method gist) x", "Unknown rule EXPLODE"},
       {"Unknown collation Latin1; DROP", "Unknown index method gist) x",
        "SQL Server can't reference a table in another database", "Unknown rule EXPLODE"}},
  };
  // Each design is built once and given to both engines. The null catalog keeps references to
  // "users" from being looked up, and with no loaded design the edit checks covered by the next
  // test don't run.
  for (const auto& r : rows) {
    const TableDesign d = r.design();
    EXPECT_EQ(messages(PostgresDialect::validate(d, {kMeta, nullptr})), r.postgres) << r.what;
    EXPECT_EQ(messages(MssqlDialect::validate(d, {kMeta, nullptr})), r.mssql) << r.what;
  }
}

// Column edits the ALTER generators can't make in place are findings, given
// the loaded design.
TEST(EngineValidation, EditsThatCantBeMadeInPlace) {
  auto loaded = table({col("a", type("INTEGER")), col("g", type("INTEGER")), col("n", type("BIGINT"), false)});
  loaded.columns[1].generated = Generated{"a * 2", GeneratedKind::Stored};
  // Giving every column its own name as original_name marks it as already existing, so a later
  // difference is an edit and not a new column. This must precede the copy below, so that the
  // draft differs from the loaded design by its three edits alone.
  for (auto& c : loaded.columns) c.original_name = c.name;
  auto draft = loaded;
  draft.columns[0].generated = Generated{"1", GeneratedKind::Stored};
  draft.columns[1].generated->expression = "a * 3";
  // The third edit adds no finding: PostgreSQL can add identity to an existing column, so two
  // messages are expected for three edits.
  draft.columns[2].auto_increment = true;
  const std::string pg = "PostgreSQL can't change this in place: drop the column and add it again";
  const auto issues = PostgresDialect::validate(draft, {kMeta, nullptr, &loaded});
  EXPECT_EQ(messages(issues), (std::vector<std::string>{pg, pg}));
  // Both messages have the same text, so field and target tell which edit each belongs to. The
  // size is asserted first because indexing a shorter vector would be undefined.
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].field, IssueField::Generated);
  EXPECT_EQ(issues[1].target.id, draft.columns[1].id);
  // Stopping a generation and identity are made in place; without the
  // loaded design nothing is compared.
  auto stop = loaded;
  // This is the sole difference from the loaded design, so an empty result speaks for this edit
  // alone.
  stop.columns[1].generated.reset();
  EXPECT_TRUE(PostgresDialect::validate(stop, {kMeta, nullptr, &loaded}).empty());
  // The same draft gave two findings above; leaving out the third context member is what removes
  // them.
  EXPECT_TRUE(messages(PostgresDialect::validate(draft, {kMeta, nullptr})).empty());

  auto ms_loaded = table({col("a", type("INT")), col("n", type("BIGINT"), false)});
  for (auto& c : ms_loaded.columns) c.original_name = c.name;
  auto ms_draft = ms_loaded;
  ms_draft.columns[0].generated = Generated{"n + 1", GeneratedKind::Virtual};
  // Unlike on PostgreSQL, adding identity to an existing column is a finding here, so both edits
  // are reported.
  ms_draft.columns[1].auto_increment = true;
  const auto ms = MssqlDialect::validate(ms_draft, {kMeta, nullptr, &ms_loaded});
  const std::string sq = "SQL Server can't change this in place: drop the column and add it again";
  EXPECT_EQ(messages(ms), (std::vector<std::string>{sq, sq}));
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].field, IssueField::Generated);
  EXPECT_EQ(ms[1].field, IssueField::AutoIncrement);
}

TEST(EngineValidation, CatalogChecksReferencedTables) {
  Catalog catalog;
  catalog.database = "shop";
  // Spelled with a capital while the foreign keys say "users", so f1 passes only if table names
  // match regardless of case; its "ID" against "id" tests the same for columns.
  catalog.tables = {"Users"};
  ColumnInfo id;
  id.name = "id";
  id.column_type = id.data_type = "integer";
  // Marks the column as a primary key, so f1 refers to a key and stays free of findings.
  id.key = "PRI";
  catalog.table_columns["Users"] = {id};
  auto d = table({col("a", type("INTEGER")), col("b", type("INTEGER"))});
  // f4 refers to the design's own table, which the catalog doesn't list, so it has to be resolved
  // from the draft. This primary key on "a" is what makes its target valid.
  d.indexes = {IndexDef::create("orders_pkey", IndexKind::Primary, {"a"})};
  d.foreign_keys = {
      ForeignKeyDef::create("f1", {"a"}, "users", {"ID"}), ForeignKeyDef::create("f2", {"a"}, "users", {"nope"}),
      ForeignKeyDef::create("f3", {"b"}, "gone", {"id"}), ForeignKeyDef::create("f4", {"b"}, "ORDERS", {"a"})};
  for (auto& fk : d.foreign_keys) fk.on_delete = fk.on_update = "NO ACTION";
  const auto issues = PostgresDialect::validate(d, {kMeta, &catalog});
  EXPECT_EQ(messages(issues), (std::vector<std::string>{"\"users\" has no column \"nope\"",
                                                        "Table \"gone\" isn't in this database's catalog (warning)"}));
  ASSERT_EQ(issues.size(), 2u);
  // Index 2 is f3: a missing table is a warning tied to the foreign key and its table field,
  // whereas f2's missing column is an error.
  EXPECT_EQ(issues[1].target, (IssueTarget{IssueTarget::Kind::ForeignKey, d.foreign_keys[2].id}));
  EXPECT_EQ(issues[1].field, IssueField::RefTable);
  // Without a catalog no referenced table is looked up.
  EXPECT_TRUE(PostgresDialect::validate(d, {kMeta, nullptr}).empty());
}

TEST(EngineValidation, ReferencedColumnsMustBeAKeyOfTheirTable) {
  // "items": id the primary key, sku unique, (shelf, slot) a unique pair whose
  // first column alone is marked, weight plainly indexed, note bare.
  Catalog catalog;
  catalog.database = "shop";
  catalog.tables = {"items"};
  // The key codes are the per-column marks PRI, UNI and MUL, or empty for none. Nothing in them
  // says which columns form a key together.
  auto info = [](const char* name, const char* key) {
    ColumnInfo c;
    c.name = name;
    c.column_type = c.data_type = "integer";
    c.key = key;
    return c;
  };
  // Since slot is unmarked, the pair (slot, shelf) has to pass on shelf's mark alone, while (note,
  // slot) has no marked column and must fail. MUL on weight doesn't count as a key.
  catalog.table_columns["items"] = {info("id", "PRI"), info("sku", "UNI"),    info("shelf", "UNI"),
                                    info("slot", ""),  info("weight", "MUL"), info("note", "")};
  auto d = table({col("id", type("INTEGER"), false), col("a", type("INTEGER")), col("b", type("INTEGER"))});
  // References to "orders" are checked against these indexes, where the full column set is known.
  // So {"b", "a"} matches the pair in any order, but "a" by itself is refused.
  d.indexes = {IndexDef::create("orders_pkey", IndexKind::Primary, {"id"}),
               IndexDef::create("orders_ab", IndexKind::Unique, {"a", "b"})};
  struct Case {
    const char* what;
    const char* table;
    std::vector<std::string> refs;
    const char* message;  // empty: no finding
  } cases[] = {
      {"the primary key", "items", {"id"}, ""},
      {"a unique column", "items", {"sku"}, ""},
      {"a unique pair", "items", {"slot", "shelf"}, ""},
      {"a plain index", "items", {"weight"}, "\"items\" has no primary or unique key on \"weight\""},
      {"two bare columns", "items", {"note", "slot"}, "\"items\" has no primary or unique key on \"note\", \"slot\""},
      {"its own primary key", "orders", {"id"}, ""},
      {"its own unique pair, reordered", "orders", {"b", "a"}, ""},
      {"half of its own unique pair", "orders", {"a"}, "\"orders\" has no primary or unique key on \"a\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the referencing columns as many as the referenced ones, so the one-to-one finding
    // can't appear; two references use the distinct columns a and b.
    std::vector<std::string> from(c.refs.size(), "a");
    if (c.refs.size() == 2) from = {"a", "b"};
    TableDesign t = d;
    t.foreign_keys = {ForeignKeyDef::create("fk", from, c.table, c.refs)};
    t.foreign_keys[0].on_delete = t.foreign_keys[0].on_update = "NO ACTION";
    const auto issues = PostgresDialect::validate(t, {kMeta, &catalog});
    std::vector<std::string> want;
    // Tests the first character, which is the terminator for an empty message, so passing cases
    // expect an empty list.
    if (*c.message) want.push_back(c.message);
    EXPECT_EQ(messages(issues), want);
    // Passing cases have no first issue to look at. For the others the finding must sit on the
    // referenced columns, not on the table as for a missing one.
    if (!issues.empty()) {
      EXPECT_EQ(issues[0].severity, Severity::Error);
      EXPECT_EQ(issues[0].target, (IssueTarget{IssueTarget::Kind::ForeignKey, t.foreign_keys[0].id}));
      EXPECT_EQ(issues[0].field, IssueField::RefColumns);
    }
  }
}

}  // namespace
}  // namespace tavix_core::ddl
