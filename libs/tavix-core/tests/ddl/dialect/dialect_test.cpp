/*
 * Runs the MySQL, SQL Server and PostgreSQL dialects through the common Dialect interface, as
 * picked by dialect_for() from the connection's driver. The first tests compare the fixed tables
 * and lists: types, families, index kinds, rules and quoting. The later ones follow a table's
 * path: starter_table() gives a new design, create_sql() and validate() take it, and alter_sql()
 * and alter_statements() compare two versions of a loaded one. A design counts as loaded once the
 * table and its objects carry original names, so the tests set those by hand before they ask for
 * an ALTER.
 */
#include "tavix/ddl/dialects.hpp"

#include <gtest/gtest.h>

#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/ddl/postgres.hpp"

namespace tavix_core::ddl {
namespace {

using F = Family;

// Copies the views into strings, because a span has no equality operator of its own.
std::vector<std::string> strings(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

TEST(Dialects, ChosenByDriver) {
  struct Case {
    Driver driver;
    const Dialect* dialect;
    const char* name;
    // Size of the engine's type table; adding or removing a type means changing this number too.
    std::size_t types;
  };
  const Case cases[] = {
      {Driver::Mysql, &kMySqlDialect, "MySQL", 40},
      {Driver::Mssql, &kMssqlDialect, "SQL Server", 36},
      {Driver::Postgres, &kPostgresDialect, "PostgreSQL", 30},
  };
  for (const auto& c : cases) {
    const Dialect& d = dialect_for(c.driver);
    // Compares addresses: the driver must lead to the one shared dialect object, not to an equal
    // copy.
    EXPECT_EQ(&d, c.dialect) << c.name;
    EXPECT_EQ(d.name(), c.name);
    EXPECT_EQ(d.types().size(), c.types) << c.name;
    // Through the interface the engine's own table is handed out.
    EXPECT_EQ(d.types().data(), c.dialect->types().data()) << c.name;
  }
  // A MariaDB server is a MySQL connection.
  EXPECT_EQ(dialect_for(Driver::Mysql).name(), "MySQL");
}

TEST(Dialects, Families) {
  // The order counts as well as the content, and it differs: PostgreSQL lists Other before Json,
  // MySQL after Spatial. SQL Server has no Json or EnumSet family here, PostgreSQL no Binary.
  const std::pair<Driver, std::vector<Family>> cases[] = {
      {Driver::Mysql,
       {F::Integer, F::FixedPoint, F::FloatingPoint, F::Bit, F::String, F::Text, F::Binary, F::Blob, F::DateTime,
        F::EnumSet, F::Json, F::Spatial, F::Other}},
      {Driver::Mssql,
       {F::Integer, F::FixedPoint, F::FloatingPoint, F::Bit, F::String, F::Text, F::Binary, F::Blob, F::DateTime,
        F::Other, F::Spatial}},
      {Driver::Postgres,
       {F::Integer, F::FixedPoint, F::FloatingPoint, F::Bit, F::String, F::Text, F::Blob, F::DateTime, F::Other,
        F::Json, F::Spatial}},
  };
  for (const auto& [driver, want] : cases) EXPECT_EQ(dialect_for(driver).families(), want);
  EXPECT_EQ(family_label(F::DateTime), "Date & time");
  EXPECT_EQ(family_label(F::EnumSet), "Enum & set");
  EXPECT_EQ(family_label(F::Json), "JSON");
}

TEST(Dialects, ChoiceLists) {
  using K = IndexKind;
  const auto kinds = [](Driver d) {
    const auto k = dialect_for(d).index_kinds();
    return std::vector<IndexKind>(k.begin(), k.end());
  };
  EXPECT_EQ(kinds(Driver::Mysql), (std::vector<K>{K::Primary, K::Unique, K::Index, K::Fulltext, K::Spatial}));
  EXPECT_EQ(kinds(Driver::Mssql), (std::vector<K>{K::Primary, K::Unique, K::Index}));
  EXPECT_EQ(kinds(Driver::Postgres), (std::vector<K>{K::Primary, K::Unique, K::Index}));
  using S = std::vector<std::string>;
  // Each engine has its own order: MySQL starts with RESTRICT, the other two with NO ACTION, and
  // SQL Server does not offer RESTRICT at all.
  EXPECT_EQ(strings(dialect_for(Driver::Mysql).fk_rules()),
            (S{"RESTRICT", "CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT"}));
  EXPECT_EQ(strings(dialect_for(Driver::Mssql).fk_rules()), (S{"NO ACTION", "CASCADE", "SET NULL", "SET DEFAULT"}));
  EXPECT_EQ(strings(dialect_for(Driver::Postgres).fk_rules()),
            (S{"NO ACTION", "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT"}));
  // The first choice is empty, which matches the empty row_format that a starter table has.
  EXPECT_EQ(strings(dialect_for(Driver::Mysql).row_formats()),
            (S{"", "DYNAMIC", "COMPACT", "COMPRESSED", "REDUNDANT", "FIXED"}));
  // One empty choice, not an empty list.
  EXPECT_EQ(strings(dialect_for(Driver::Mssql).row_formats()), S{""});
  EXPECT_EQ(strings(dialect_for(Driver::Postgres).row_formats()), S{""});
}

TEST(Dialects, QuoteIdent) {
  struct Case {
    Driver driver;
    const char* name;
    const char* want;
  };
  // Only the character that closes the name is doubled: "a]]b" becomes "[a]]]]b]", while the
  // opening bracket in "[x" stays single. The quote characters of the other engines pass through
  // unchanged, and an empty name still gets its pair of quotes.
  const Case cases[] = {
      {Driver::Mysql, "", "``"},
      {Driver::Mysql, "a``b", "`a````b`"},
      {Driver::Mysql, "a\"]", "`a\"]`"},
      {Driver::Mssql, "", "[]"},
      {Driver::Mssql, "a]]b", "[a]]]]b]"},
      {Driver::Mssql, "[x", "[[x]"},
      {Driver::Postgres, "", "\"\""},
      {Driver::Postgres, "a\"\"b", "\"a\"\"\"\"b\""},
      {Driver::Postgres, "`a]", "\"`a]\""},
  };
  for (const auto& c : cases) EXPECT_EQ(dialect_for(c.driver).quote_ident(c.name), c.want) << c.name;
}

TEST(Dialects, ListAndNameQuoters) {
  // Holds one name for each engine's closing quote, so every list below must double exactly one
  // character and leave the other two alone.
  const std::vector<std::string> names{"a", "x\"y", "p]q", "b`c"};
  EXPECT_EQ(mysql::ident_list(names), "`a`, `x\"y`, `p]q`, `b``c`");
  EXPECT_EQ(postgres::qlist(names), "\"a\", \"x\"\"y\", \"p]q\", \"b`c\"");
  EXPECT_EQ(mssql::qlist(names), "[a], [x\"y], [p]]q], [b`c]");
  // The name is split at the dot and each half is quoted by itself, so a bracket in the schema
  // cannot run into the table name.
  EXPECT_EQ(mssql::two_part("s]x.t]y"), "[s]]x].[t]]y]");
  // Nothing follows the dot, so there is no table part to split off: the whole text, dot included,
  // is the table name under dbo.
  EXPECT_EQ(mssql::two_part("orders."), "[dbo].[orders.]");

  // Pieces that are not unsigned 32-bit numbers are skipped and the next good one moves up: in "x,
  // 5" the 5 becomes the length, and so does the 7 after 4294967296, which is one too large. The
  // second good number is the scale, and a third is ignored.
  const std::pair<const char*, ColumnType> args[] = {
      {"10, 2", ColumnType::named("", 10, 2)},
      {"x, 5", ColumnType::named("", 5)},
      {"+3,4,9", ColumnType::named("", 3, 4)},
      {"-1, 2", ColumnType::named("", 2)},
      {"", ColumnType::named("")},
      {"4294967296,7", ColumnType::named("", 7)},
  };
  for (const auto& [text, want] : args) EXPECT_EQ(postgres::parse_args(text), want) << text;
}

TEST(Dialects, TypeSpecLookup) {
  struct Case {
    Driver driver;
    const char* name;
    const char* found;  // nullptr: nothing
  };
  // The whole name must match, in any letter case. Arguments are not cut off, so "VARCHAR(255)"
  // finds nothing, while "varchar(max)" is an entry of its own. Synonyms such as INTEGER on SQL
  // Server are not resolved either.
  const Case cases[] = {
      {Driver::Mysql, "Varchar", "VARCHAR"},
      {Driver::Mysql, "VARCHAR(255)", nullptr},
      {Driver::Mysql, "", nullptr},
      {Driver::Mysql, "inet4", "INET4"},
      {Driver::Mssql, "varchar(max)", "VARCHAR(MAX)"},
      {Driver::Mssql, "nvarchar(max)", "NVARCHAR(MAX)"},
      {Driver::Mssql, "INTEGER", nullptr},
      {Driver::Postgres, "double precision", "DOUBLE PRECISION"},
      {Driver::Postgres, "int", nullptr},
  };
  for (const auto& c : cases) {
    const TypeSpec* spec = dialect_for(c.driver).type_spec(c.name);
    if (!c.found) {
      EXPECT_EQ(spec, nullptr) << c.name;
      // Nothing was expected, so there is no entry whose name could be compared.
      continue;
    }
    // Stops the test here when the entry is missing, since the next line reads through the
    // pointer.
    ASSERT_NE(spec, nullptr) << c.name;
    EXPECT_EQ(spec->name, c.found);
  }
  const TypeSpec* dec = kMySqlDialect.type_spec("decimal");
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ((std::array{dec->a, dec->b, dec->c}), (std::array{65u, 30u, 10u}));
  EXPECT_EQ(kMySqlDialect.type_spec("SET")->a, 64u);
  // SQL Server reads NVARCHAR without a length as a single character in a column definition, so
  // the length has to be given. PostgreSQL takes VARCHAR without one as unlimited.
  EXPECT_TRUE(kMssqlDialect.type_spec("nvarchar")->needs_length);
  EXPECT_FALSE(kPostgresDialect.type_spec("varchar")->needs_length);
}

TEST(Dialects, TypeAvailableThroughTheInterface) {
  // An old version of a foreign flavor: these two dialects offer all their types whatever the
  // server says.
  const ServerInfo old_maria = ServerInfo::parse("10.4.1-MariaDB");
  for (const Dialect* d : {&dialect_for(Driver::Mssql), &dialect_for(Driver::Postgres)})
    for (const auto& spec : d->types()) EXPECT_TRUE(d->type_available(spec, old_maria)) << spec.name;
  const Dialect& my = dialect_for(Driver::Mysql);
  std::vector<std::string> missing;
  for (const auto& spec : my.types())
    if (!my.type_available(spec, ServerInfo::parse("5.7.7"))) missing.emplace_back(spec.name);
  // JSON came to MySQL with 5.7.8, one patch later than the version asked for. The other three are
  // MariaDB types and stay unavailable on MySQL. The names come in the order of the type table.
  EXPECT_EQ(missing, (std::vector<std::string>{"JSON", "UUID", "INET6", "INET4"}));
}

TEST(Dialects, NewColumn) {
  const std::pair<Driver, ColumnType> cases[] = {
      {Driver::Mysql, ColumnType::named("VARCHAR", 255)},
      {Driver::Mssql, ColumnType::named("NVARCHAR", 255)},
      {Driver::Postgres, ColumnType::named("TEXT")},
  };
  for (const auto& [driver, type] : cases) {
    // Two columns from the same call, to show below that the id is fresh each time and not part of
    // a shared template.
    const ColumnDef a = dialect_for(driver).new_column("note");
    const ColumnDef b = dialect_for(driver).new_column("note");
    EXPECT_EQ(a.ty, type) << type.name;
    EXPECT_EQ(a.name, "note");
    EXPECT_TRUE(a.nullable);
    EXPECT_EQ(a.default_value, DefaultValue::none());
    // Without an original name the column counts as new and not as one the server already has.
    EXPECT_FALSE(a.original_name);
    EXPECT_FALSE(a.auto_increment || a.on_update_now || a.invisible || a.generated);
    EXPECT_NE(a.id, b.id);
  }
}

// Columns of a starter table as "name TYPE [NOT NULL] [AI] [NOW] [ONUPD]".
std::vector<std::string> outline(const TableDesign& d, const Dialect& dialect) {
  std::vector<std::string> out;
  for (const auto& c : d.columns) {
    // The type goes through the dialect's own type_sql(), so the expected lines also fix how
    // lengths and UNSIGNED are written.
    std::string s = c.name + " " + dialect.type_sql(c.ty);
    if (!c.nullable) s += " NOT NULL";
    if (c.auto_increment) s += " AI";
    if (c.default_value.kind == DefaultValue::Kind::CurrentTimestamp) s += " NOW";
    if (c.on_update_now) s += " ONUPD";
    // Covers the attributes that the outline has no word for; without this check, a stray comment
    // or charset would go unnoticed. EXPECT does not end the helper, so the outline is still
    // completed.
    EXPECT_TRUE(c.charset.empty() && c.collation.empty() && c.comment.empty() && !c.generated) << c.name;
    out.push_back(s);
  }
  return out;
}

TEST(Dialects, StarterTables) {
  using S = std::vector<std::string>;
  // Only MySQL gets updated_at, the one column that uses ON UPDATE. All three start with a BIGINT
  // key that counts up by itself.
  const std::pair<Driver, S> cases[] = {
      {Driver::Mysql,
       {"id BIGINT UNSIGNED NOT NULL AI", "name VARCHAR(255)", "created_at TIMESTAMP NOT NULL NOW",
        "updated_at TIMESTAMP NOT NULL NOW ONUPD"}},
      {Driver::Mssql, {"id BIGINT NOT NULL AI", "name NVARCHAR(255)", "created_at DATETIME2(3) NOT NULL NOW"}},
      {Driver::Postgres, {"id BIGINT NOT NULL AI", "name TEXT", "created_at TIMESTAMPTZ NOT NULL NOW"}},
  };
  for (const auto& [driver, want] : cases) {
    const Dialect& dialect = dialect_for(driver);
    // An empty schema and a ServerMeta with nothing loaded must still give a complete table.
    const TableDesign d = dialect.starter_table("", ServerMeta{});
    EXPECT_EQ(d.schema, "");
    EXPECT_EQ(d.name, "new_table");
    EXPECT_FALSE(d.original_name);
    EXPECT_TRUE(d.foreign_keys.empty());
    EXPECT_EQ(outline(d, dialect), want) << dialect.name();
    // Asserted, because the checks after it read the first index.
    ASSERT_EQ(d.indexes.size(), 1u);
    EXPECT_EQ(d.indexes[0].name, "PRIMARY");
    EXPECT_EQ(d.indexes[0].kind, IndexKind::Primary);
    EXPECT_EQ(d.indexes[0].column_names(), S{"id"});
    // Fresh ids for every column and the index, in order.
    for (std::size_t i = 1; i < d.columns.size(); ++i) EXPECT_GT(d.columns[i].id, d.columns[i - 1].id);
    // The index is created after the columns, so its id is above that of the last one.
    EXPECT_GT(d.indexes[0].id, d.columns.back().id);
  }
  ServerMeta meta;
  // These defaults are filled in to prove that they are not used: PostgreSQL and SQL Server must
  // leave the table options empty.
  meta.default_engine = "Aria";
  meta.default_charset = "latin1";
  meta.default_collation = "latin1_bin";
  const TableDesign pg = dialect_for(Driver::Postgres).starter_table("sales", meta);
  EXPECT_EQ(pg.schema, "sales");
  EXPECT_EQ(pg.options, TableOptions{});
  EXPECT_EQ(dialect_for(Driver::Mssql).starter_table("db", meta).options, TableOptions{});
}

TEST(Dialects, MySqlStarterOptions) {
  // The engine list and the two defaults are what the server reports; the last three fields are
  // what the starter table should get from them.
  struct Case {
    const char* what;
    std::vector<Engine> engines;
    const char* default_charset;
    const char* default_collation;
    const char* engine;
    const char* charset;
    const char* collation;
  };
  // InnoDB is chosen when no engine list is loaded or when any of its rows is usable, even a
  // second one after a row that says NO. It is then written "InnoDB", however the server spells
  // it. Only when InnoDB is listed but switched off does the server's default engine, Aria, step
  // in. An empty charset becomes utf8mb4, while an empty collation stays empty.
  const Case cases[] = {
      {"no engine list", {}, "latin1", "latin1_bin", "InnoDB", "latin1", "latin1_bin"},
      {"usable InnoDB in other letters",
       {{"MyISAM", "DEFAULT", ""}, {"innodb", "YES", ""}},
       "",
       "",
       "InnoDB",
       "utf8mb4",
       ""},
      {"InnoDB switched off", {{"InnoDB", "NO", ""}, {"Aria", "DEFAULT", ""}}, "utf8", "", "Aria", "utf8", ""},
      {"a later usable InnoDB row counts",
       {{"InnoDB", "NO", ""}, {"INNODB", "yes", ""}},
       "",
       "utf8mb4_bin",
       "InnoDB",
       "utf8mb4",
       "utf8mb4_bin"},
  };
  for (const auto& c : cases) {
    ServerMeta meta;
    meta.engines = c.engines;
    // The same in all cases, so a result of InnoDB shows that it was preferred to the server's
    // default.
    meta.default_engine = "Aria";
    meta.default_charset = c.default_charset;
    meta.default_collation = c.default_collation;
    const TableDesign d = kMySqlDialect.starter_table("shop", meta);
    EXPECT_EQ(d.schema, "shop");
    EXPECT_EQ(d.options.engine, c.engine) << c.what;
    EXPECT_EQ(d.options.charset, c.charset) << c.what;
    EXPECT_EQ(d.options.collation, c.collation) << c.what;
    // Everything else in the options stays unset, so the CREATE statement has nothing more to
    // state.
    EXPECT_TRUE(d.options.comment.empty() && d.options.row_format.empty() && !d.options.auto_increment &&
                !d.options.convert)
        << c.what;
  }
}

// Every engine writes CREATE and ALTER and validates through the interface;
// an unchanged design gives no ALTER statement.
TEST(Dialects, GeneratorsThroughTheInterface) {
  const ServerMeta meta;
  for (const Driver driver : {Driver::Mysql, Driver::Postgres, Driver::Mssql}) {
    const Dialect& dialect = dialect_for(driver);
    const TableDesign d = dialect.starter_table("s", meta);
    const std::string create = dialect.create_sql(d, meta.server);
    EXPECT_TRUE(create.starts_with("CREATE TABLE ")) << dialect.name();
    // The text of a single column must appear unchanged inside the CREATE statement, so both calls
    // have to format columns the same way.
    EXPECT_NE(create.find(dialect.column_sql(d.columns[1], meta.server)), std::string::npos) << dialect.name();
    // Marks the starter table as if it had come from the server. Without original names its
    // columns and index would look new.
    TableDesign loaded = d;
    loaded.original_name = loaded.name;
    for (auto& c : loaded.columns) c.original_name = c.name;
    for (auto& i : loaded.indexes) i.original_name = i.name;
    // The same design on both sides: any statement here would be a change that nobody asked for.
    EXPECT_EQ(dialect.alter_sql(loaded, loaded, meta.server), std::vector<std::string>{}) << dialect.name();
    const auto issues = dialect.validate(d, ValidationContext{meta, nullptr});
    // Issues come back inside a result, so it must hold a value before the list is read.
    ASSERT_TRUE(issues.has_value()) << dialect.name();
    // For MySQL the test only asks that validation runs, not that the list is empty.
    if (driver != Driver::Mysql) {
      EXPECT_EQ(*issues, std::vector<Issue>{}) << dialect.name();
    }
  }
}

// A loaded table: id key, a referencing column and one foreign key.
TableDesign loaded_child(const Dialect& d) {
  TableDesign t;
  t.schema = "shop";
  t.name = "orders";
  t.original_name = t.name;
  for (const char* n : {"id", "user_id", "note"}) {
    // "int" is parsed by the dialect under test, so one builder serves all three engines with
    // their own type.
    auto c = ColumnDef::create(n, d.parse_type("int"));
    c.original_name = n;
    t.columns.push_back(c);
  }
  auto fk = ForeignKeyDef::create("orders_user", {"user_id"}, "users", {"id"});
  // Makes the key one that exists on the server, so leaving it out of the target design must lead
  // to a DROP.
  fk.original_name = fk.name;
  t.foreign_keys.push_back(fk);
  return t;
}

TEST(Dialects, AlterStatementsCarryTheirKind) {
  using K = StatementKind;
  struct Case {
    const char* what;
    bool rename;
  };
  // The casts bring the three pointers to one type, which a loop over a braced list needs.
  for (const Dialect* d : {static_cast<const Dialect*>(&kMySqlDialect), static_cast<const Dialect*>(&kPostgresDialect),
                           static_cast<const Dialect*>(&kMssqlDialect)}) {
    for (const auto& c : {Case{"in place", false}, Case{"renamed", true}}) {
      SCOPED_TRACE(std::string(d->name()) + " " + c.what);
      const TableDesign from = loaded_child(*d);
      TableDesign to = from;
      to.foreign_keys.clear();
      // Removes note, the one column besides id that the foreign key does not use. This gives the
      // ALTER an ordinary change to place between the drop and the addition.
      to.columns.erase(to.columns.begin() + 2);
      // This key has no original name and so counts as new, although it links the same columns as
      // the one just removed.
      to.foreign_keys.push_back(ForeignKeyDef::create("orders_user_2", {"user_id"}, "users", {"id"}));
      if (c.rename) to.name = "purchases";
      // Both calls get the same input: alter_sql() must return exactly the texts of
      // alter_statements(), in the same order.
      const auto kinded = d->alter_statements(from, to, {}).value();
      const auto texts = d->alter_sql(from, to, {}).value();
      ASSERT_EQ(kinded.size(), texts.size());
      // At least the dropped key, the dropped column and the added key. It also makes front() and
      // back() below refer to different statements.
      ASSERT_GE(kinded.size(), 3u);
      for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(kinded[i].sql, texts[i]);
      // The drop first, the addition last; everything else between.
      EXPECT_EQ(kinded.front().kind, K::DropForeignKey) << kinded.front().sql;
      EXPECT_NE(kinded.front().sql.find("orders_user"), std::string::npos);
      EXPECT_EQ(kinded.back().kind, K::AddForeignKey) << kinded.back().sql;
      EXPECT_NE(kinded.back().sql.find("orders_user_2"), std::string::npos);
      // Written as i + 1 < size so that the last statement is left out without subtracting from an
      // unsigned size.
      for (std::size_t i = 1; i + 1 < kinded.size(); ++i) EXPECT_EQ(kinded[i].kind, K::Change) << kinded[i].sql;
      // After a rename the addition names the table by its new name.
      EXPECT_EQ(kinded.back().sql.find("purchases") != std::string::npos, c.rename) << kinded.back().sql;
    }
  }
}

}  // namespace
}  // namespace tavix_core::ddl
