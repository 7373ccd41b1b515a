// The Indexes and Foreign keys sections' decisions, without a window.

#include <gtest/gtest.h>

#include "designer/model/key_rules.hpp"
#include "fixtures.hpp"
#include "tavix/catalog/catalog.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using tavix_core::Catalog;
using tavix_core::ColumnInfo;
using tavix_core::Driver;
using tavix_core::ddl::IndexPart;

// Checks the rules behind index and foreign key edits on a Designer alone: kind changes, part
// moves, column pairs, change markers and the columns offered for a reference. The two helpers
// build small in-memory catalogs, which choose_ref_table and ref_columns read. The editing
// functions take an object's id and look it up in the draft, so the tests read results back
// through d.draft. Inputs are keyed by id and part position, and on_drop_inputs reports those that
// an edit has made out of date.
ColumnInfo info(const std::string& name, const std::string& type, const std::string& key = {}) {
  ColumnInfo c;
  c.name = name;
  c.column_type = type;
  c.key = key;
  return c;
}

// Each table goes into the name list and the column map under the same name, even with no columns.
// The argument is taken by value so that its column lists can be moved out.
std::shared_ptr<Catalog> catalog(std::vector<std::pair<std::string, std::vector<ColumnInfo>>> tables) {
  auto c = std::make_shared<Catalog>();
  for (auto& [name, cols] : tables) {
    c->tables.push_back(name);
    c->table_columns[name] = std::move(cols);
  }
  return c;
}

TEST(DesignerIndexes, KindChanges) {
  auto d = designer_with(users());
  std::vector<std::pair<KeyKind, std::uint32_t>> dropped;
  d.on_drop_inputs = [&](KeyKind k, std::uint32_t id) { dropped.emplace_back(k, id); };
  auto& pk = d.draft.indexes[0];
  const auto id = pk.id;
  // PRIMARY is the reserved name of the primary key in MySQL and MariaDB, so leaving that kind
  // forces a new name: ix_ and the column, here ix_id.
  change_kind(d, id, "UNIQUE");
  EXPECT_EQ(d.draft.indexes[0].name, "ix_id");
  EXPECT_EQ(d.draft.indexes[0].kind, IndexKind::Unique);
  // Comparing the whole list fixes that exactly these two drops are reported, in this order. An
  // input that was kept could go on showing text from before the change.
  EXPECT_EQ(dropped,
            (std::vector<std::pair<KeyKind, std::uint32_t>>{{KeyKind::IndexName, id}, {KeyKind::PartPrefix, id}}));
  // MySQL does not allow an invisible primary key, so the change back to PRIMARY has to make the
  // index visible again.
  d.draft.indexes[0].visible = false;
  change_kind(d, id, "PRIMARY");
  EXPECT_EQ(d.draft.indexes[0].name, "PRIMARY");
  EXPECT_TRUE(d.draft.indexes[0].visible);

  auto& ix = d.draft.indexes[1];
  ix.name = "PRIMARY";  // by hand
  // The new name is triggered by the name, not by the old kind: this is not the table's primary
  // key, yet as INDEX it can't stay PRIMARY.
  change_kind(d, ix.id, "INDEX");
  EXPECT_EQ(d.draft.indexes[1].name, "ix_email");
  change_kind(d, ix.id, "SOMETHING");
  EXPECT_EQ(d.draft.indexes[1].kind, IndexKind::Index) << "an unknown label is INDEX";

  // FULLTEXT and SPATIAL must clear the method, the prefix and the descending flag. UNIQUE is the
  // counter-example that keeps all three.
  for (const char* kind : {"FULLTEXT", "SPATIAL", "UNIQUE"}) {
    SCOPED_TRACE(kind);
    auto e = designer_with(users());
    auto& i = e.draft.indexes[1];
    i.method = "BTREE";
    i.parts[0].prefix = 10;
    i.parts[0].descending = true;
    change_kind(e, i.id, kind);
    const bool keeps = std::string(kind) == "UNIQUE";
    EXPECT_EQ(e.draft.indexes[1].method.empty(), !keeps);
    EXPECT_EQ(e.draft.indexes[1].parts[0].prefix.has_value(), keeps);
    EXPECT_EQ(e.draft.indexes[1].parts[0].descending, keeps);
  }
}

TEST(DesignerIndexes, PartMovesAndRemovals) {
  auto d = designer_with(users());
  int drops = 0;
  d.on_drop_inputs = [&](KeyKind, std::uint32_t) { ++drops; };
  auto& ix = d.draft.indexes[1];
  const auto id = ix.id;
  // One part has a prefix, one is an expression and one is plain, so a move that carried only the
  // column name across would be noticed.
  ix.parts = {IndexPart{"email", {}, 10, false}, IndexPart{{}, "lower(name)", std::nullopt, true},
              IndexPart{"id", {}, std::nullopt, false}};
  // This has to be a copy, because ix refers to the live index whose parts the moves rearrange.
  const auto before = ix.parts;
  move_part(d, id, 0, -1);
  move_part(d, id, 2, +1);
  EXPECT_EQ(d.draft.indexes[1].parts, before) << "first up and last down do nothing";
  move_part(d, id, 0, +1);
  EXPECT_EQ(d.draft.indexes[1].parts[1], before[0]) << "a moved part keeps its prefix";
  EXPECT_EQ(d.draft.indexes[1].parts[0], before[1]) << "and its expression";
  // Prefix inputs are keyed by position, so after a move the text typed for one part would
  // otherwise appear on its neighbour.
  EXPECT_GT(drops, 0);
  remove_part(d, id, 0);
  EXPECT_EQ(d.draft.indexes[1].parts.size(), 2u);
  remove_part(d, id, 0);
  remove_part(d, id, 0);
  ASSERT_EQ(d.draft.indexes.size(), 2u) << "the index stays without parts";
  EXPECT_TRUE(d.draft.indexes[1].parts.empty());
  // Position 5 is past the end of a list that is already empty. Nothing is asserted, the call only
  // has to return.
  remove_part(d, id, 5);
}

TEST(DesignerIndexes, AddColumnListAndExpressionOffer) {
  auto d = designer_with(users());
  // The table has id, email and name, and this index already uses email, so the other two are
  // offered in table order.
  EXPECT_EQ(unused_columns(d, d.draft.indexes[1]), (std::vector<std::string>{"id", "name"}));
  add_part_column(d, d.draft.indexes[1].id, "id");
  add_part_column(d, d.draft.indexes[1].id, "name");
  EXPECT_TRUE(unused_columns(d, d.draft.indexes[1]).empty());

  // Functional key parts came with MySQL 8.0.13, hence the rows on both sides of it. The MariaDB
  // row uses the same driver and is told apart by its version string, although 11.4.2 is the
  // higher number. Primary, full-text and spatial indexes get no offer even on a newer server.
  struct Case {
    Driver driver;
    const char* version;
    IndexKind kind;
    bool offered;
  } cases[] = {
      {Driver::Mysql, "8.0.12", IndexKind::Index, false},
      {Driver::Mysql, "8.0.13", IndexKind::Index, true},
      {Driver::Mysql, "8.4.0", IndexKind::Unique, true},
      {Driver::Mysql, "8.4.0", IndexKind::Primary, false},
      {Driver::Mysql, "8.4.0", IndexKind::Fulltext, false},
      {Driver::Mysql, "8.4.0", IndexKind::Spatial, false},
      {Driver::Mysql, "11.4.2-MariaDB", IndexKind::Index, false},
      {Driver::Postgres, "PostgreSQL 16.2", IndexKind::Index, false},
      {Driver::Mssql, "SQL Server 2022 (16.0.4135.4)", IndexKind::Index, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    tavix_core::config::ConnectionConfig p;
    p.driver = c.driver;
    Designer e(p, c.version, "shop", "t");
    auto ix = IndexDef::create("ix", c.kind, {"a"});
    EXPECT_EQ(expression_part_offered(e, ix), c.offered);
  }
  EXPECT_TRUE(method_offered(IndexKind::Unique));
  EXPECT_FALSE(method_offered(IndexKind::Fulltext));
  auto id = d.draft.indexes[1].id;
  add_part_expression(d, id);
  EXPECT_EQ(d.draft.indexes[1].parts.back().expression, "lower(`col`)");
}

TEST(DesignerIndexes, ChipsAndPrefixTexts) {
  // The bytes E2 86 93 are a down arrow in UTF-8 and mark a descending part. An expression gets
  // its own pair of parentheses, as MySQL requires for a functional key part.
  EXPECT_EQ(chip_text(IndexPart{"email", {}, 10, true}), "email(10) \xE2\x86\x93");
  EXPECT_EQ(chip_text(IndexPart{"", "lower(name)", std::nullopt, false}), "(lower(name))");
  EXPECT_EQ(chip_text(IndexPart{"email", "   ", std::nullopt, false}), "email")
      << "a blank expression is a column part";
  auto d = designer_with(users());
  const auto id = d.draft.indexes[1].id;
  // The texts are entered one after another into the same part, so "abc" right after "+10" also
  // shows that text which is no number clears the earlier 10.
  for (auto [text, want] : std::vector<std::pair<const char*, std::optional<std::uint32_t>>>{
           {"+10", 10}, {"abc", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}}) {
    d.edit(Key{KeyKind::PartPrefix, id, 0}, text);
    EXPECT_EQ(d.draft.indexes[1].parts[0].prefix, want) << text;
  }
}

TEST(DesignerKeys, ChangeMarkersAndSelection) {
  auto d = designer_with(users());
  auto& ix = d.draft.indexes[1];
  EXPECT_EQ(index_state(d, ix), RowState::Unchanged);
  ix.name = "ix_other";
  EXPECT_EQ(index_state(d, ix), RowState::Changed);
  // The marker comes from comparing with the loaded index and not from a record of edits, so
  // restoring the name is enough to clear it.
  ix.name = "ix_email";
  EXPECT_EQ(index_state(d, ix), RowState::Unchanged) << "renamed back";
  // Growing the vector can invalidate ix, so the new index is read through back() and ix is not
  // used after this.
  d.add_index(IndexKind::Index);
  EXPECT_EQ(index_state(d, d.draft.indexes.back()), RowState::New);
  auto& fk = d.draft.foreign_keys[0];
  EXPECT_EQ(fk_state(d, fk), RowState::Unchanged);
  fk.on_delete = "CASCADE";
  EXPECT_EQ(fk_state(d, fk), RowState::Changed);
  fk.on_delete = d.original->foreign_keys[0].on_delete;
  EXPECT_EQ(fk_state(d, fk), RowState::Unchanged);
  d.add_fk();
  EXPECT_EQ(fk_state(d, d.draft.foreign_keys.back()), RowState::New);

  std::optional<std::uint32_t> sel;
  // Toggling 4 twice ends with no selection, while 4 and then 5 moves straight to 5.
  toggle_selection(sel, 4);
  EXPECT_EQ(sel, 4u);
  toggle_selection(sel, 4);
  EXPECT_FALSE(sel);
  toggle_selection(sel, 4);
  toggle_selection(sel, 5);
  EXPECT_EQ(sel, 5u);
  d.selected_index = d.draft.indexes[1].id;
  // There are three indexes here, two from the table and one added, so two remain. Code that reads
  // selected_index must allow for an id that is no longer in the draft.
  remove_index(d, d.draft.indexes[1].id);
  EXPECT_TRUE(d.selected_index) << "a stale selection is left";
  EXPECT_EQ(d.draft.indexes.size(), 2u);
}

TEST(DesignerKeys, ReferencedTableDefaultsAndPairs) {
  auto d = designer_with(users());
  // The primary key of owners is its second column, so choosing id proves that the PRI mark
  // decides and not the position.
  d.catalog = catalog({{"owners", {info("code", "varchar(5)"), info("id", "int(11)", "PRI")}},
                       {"bare", {}},
                       {"plain", {info("x", "int")}}});
  auto& fk = d.draft.foreign_keys[0];
  const auto id = fk.id;
  fk.columns = {"name", "email"};
  fk.ref_schema = "elsewhere";
  // The referenced list gets the length of the local one, and only its first entry is filled: two
  // local columns give {"id", ""}.
  choose_ref_table(d, id, "owners");
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns, (std::vector<std::string>{"id", ""}));
  EXPECT_EQ(d.draft.foreign_keys[0].ref_schema, "") << "a loaded schema is emptied";
  choose_ref_table(d, id, "plain");
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns[0], "x") << "no primary key: the first column";
  choose_ref_table(d, id, "bare");
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns, (std::vector<std::string>{"", ""}));
  choose_ref_table(d, id, "unknown");
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns.size(), 2u);
  d.catalog.reset();
  choose_ref_table(d, id, "owners");
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns, (std::vector<std::string>{"", ""})) << "no catalog";
  // With no local columns there is no pair to fill, so the referenced list becomes empty as well.
  d.draft.foreign_keys[0].columns.clear();
  choose_ref_table(d, id, "owners");
  EXPECT_TRUE(d.draft.foreign_keys[0].ref_columns.empty());

  auto& k = d.draft.foreign_keys[0];
  k.columns = {"id"};
  k.ref_columns = {"x"};
  // The list holds one column, so writing to position 2 first fills position 1 with an empty name.
  // The referenced list is not padded, so the two can differ in length and remove_pair has to
  // allow for that.
  set_pair_local(d, id, 2, "name");
  EXPECT_EQ(d.draft.foreign_keys[0].columns, (std::vector<std::string>{"id", "", "name"}));
  remove_pair(d, id, 2);
  EXPECT_EQ(d.draft.foreign_keys[0].columns, (std::vector<std::string>{"id", ""}));
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns, (std::vector<std::string>{"x"})) << "no referenced entry there";
  // One entry is added to each list without evening them out: 2 + 1 = 3 local and 1 + 1 = 2
  // referenced.
  add_pair(d, id);
  EXPECT_EQ(d.draft.foreign_keys[0].columns.size(), 3u);
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns.size(), 2u);
  EXPECT_EQ(rule_label(""), "RESTRICT");
  // The flag picks the rule: true sets ON UPDATE and false sets ON DELETE.
  set_rule(d, id, true, "CASCADE");
  set_rule(d, id, false, "SET NULL");
  EXPECT_EQ(d.draft.foreign_keys[0].on_update, "CASCADE");
  EXPECT_EQ(d.draft.foreign_keys[0].on_delete, "SET NULL");
  remove_fk(d, id);
  EXPECT_TRUE(d.draft.foreign_keys.empty());
}

TEST(DesignerKeys, ReferencedOptionsAndTypes) {
  auto d = designer_with(users());
  d.draft.columns[1].ty = ColumnType::named("VARCHAR", 100);
  // The catalog lists only the column stale for users, so the result shows that a self-reference
  // reads the draft, including its unsaved type change, and not the catalog.
  d.catalog = catalog({{"owners", {info("id", "int(11)", "PRI")}}, {"users", {info("stale", "int")}}});
  auto key = ForeignKeyDef::create("fk", {"email"}, "USERS", {""});
  auto self = ref_columns(d, key, nullptr);
  EXPECT_EQ(self.names, (std::vector<std::string>{"id", "email", "name"})) << "a self-reference in another case";
  EXPECT_EQ(self.types["email"], "varchar(100)");
  key.ref_table = "owners";
  auto owners = ref_columns(d, key, nullptr);
  EXPECT_EQ(owners.names, (std::vector<std::string>{"id"}));
  EXPECT_EQ(owners.types["id"], "int(11)");
  key.ref_table = "missing";
  EXPECT_TRUE(ref_columns(d, key, nullptr).names.empty());
  EXPECT_EQ(local_type(d, "EMAIL"), "varchar(100)");
  EXPECT_EQ(local_type(d, "nope"), "");
}

TEST(DesignerKeys, ReferencedColumnsComeFromTheTablesOwnSchema) {
  // MySQL: a key into another database's same-named table.
  auto d = designer_with(users());
  d.catalog = catalog({{"users", {info("here", "int")}}});
  auto key = ForeignKeyDef::create("fk", {"id"}, "users", {"id"});
  key.ref_schema = "archive";
  EXPECT_FALSE(self_reference(d, key)) << "another database is no self-reference";
  EXPECT_EQ(other_database(d, key), "archive");
  // The design's own catalog also has a users table. Falling back to it would offer the column
  // here, which belongs to the wrong database, so the list stays empty until the other catalog is
  // passed in.
  EXPECT_TRUE(ref_columns(d, key, nullptr).names.empty()) << "none before the other catalog arrives";
  auto archive = catalog({{"users", {info("there", "bigint")}}});
  auto from_archive = ref_columns(d, key, archive.get());
  EXPECT_EQ(from_archive.names, (std::vector<std::string>{"there"}));
  EXPECT_EQ(from_archive.types["there"], "bigint");
  // SHOP matches the design's database shop without regard to case, and naming that database
  // explicitly counts as no other database.
  key.ref_schema = "SHOP";
  EXPECT_TRUE(self_reference(d, key)) << "the design's own database";
  EXPECT_FALSE(other_database(d, key));

  // PostgreSQL: the database's catalog spans schemas; the key is exact.
  tavix_core::config::ConnectionConfig p;
  p.driver = Driver::Postgres;
  Designer pg(p, "PostgreSQL 16.2", "shop", "users");
  pg.on_loaded(loaded(users()));
  // Tables outside public are keyed as schema.table and those in public by their bare name. The
  // schema archive therefore leads to archive.users and public to users, with no second catalog
  // needed.
  pg.catalog = catalog({{"users", {info("here", "integer")}}, {"archive.users", {info("there", "bigint")}}});
  key.ref_schema = "archive";
  EXPECT_FALSE(other_database(pg, key));
  EXPECT_EQ(ref_columns(pg, key, nullptr).names, (std::vector<std::string>{"there"}));
  key.ref_schema = "public";
  EXPECT_EQ(ref_columns(pg, key, nullptr).names, (std::vector<std::string>{"here"}));
}

}  // namespace
}  // namespace tavix::designer
