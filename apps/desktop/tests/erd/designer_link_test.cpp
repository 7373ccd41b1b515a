// Drawing relationships without a window: which column references which,
// the proposed names, the key type check, the popover's place and the edit
// "Add relationship" stages.

#include <gtest/gtest.h>

#include "erd/model/designer/link.hpp"
#include "erd_fixture.hpp"
#include "tavix/ddl/dialects.hpp"

namespace {

namespace ddl = tavix_core::ddl;
using erd_test::col;
using tavix::erd::designer::FkPop;
using tavix::erd::designer::NameLimit;
using tavix_core::erd::ErdModel;

const ddl::Dialect& mysql() { return ddl::dialect_for(tavix_core::Driver::Mysql); }
const ddl::Dialect& postgres() { return ddl::dialect_for(tavix_core::Driver::Postgres); }

// Each table stands for one case. users has a single-column primary key and a unique column,
// posts.owner is nullable with no key, posts.author_id already has an index, pairs has a
// two-column primary key and notes has none. The one foreign key belongs to accounts, but its name
// occupies, in upper case, the name a posts.user_id link would get, so proposals for that link
// have to step to a suffix.
ErdModel blog() {
  auto cat = erd_test::catalog(
      {{"users", {col("id", "int", "PRI"), col("email", "varchar(100)", "UNI")}},
       {"posts", {col("id", "int", "PRI"), col("owner", "int", "", true), col("author_id", "int", "MUL")}},
       {"authors", {col("id", "int", "PRI")}},
       {"accounts", {col("user_ref", "int", "UNI")}},
       {"pairs", {col("a", "int", "PRI"), col("b", "int", "PRI")}},
       {"notes", {col("x", "int")}}},
      {{"FK_POSTS_USER_ID", "accounts", "user_ref", "users", "id"}});
  return ErdModel::from_catalog(*cat);
}

// The name must be a table of the model: the optional is dereferenced without a check.
std::size_t t(const ErdModel& m, const char* name) { return *m.table(name); }
std::size_t c(const ErdModel& m, const char* table, const char* column) {
  const auto& cols = m.tables[t(m, table)].columns;
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (cols[i].name == column) return i;
  // An unknown column marks the test as failed but doesn't stop it; the caller goes on with column
  // 0.
  ADD_FAILURE() << column;
  return 0;
}

TEST(ErdLink, TheSidesFollowTheKeys) {
  const ErdModel m = blog();
  // The link is drawn from st.sc to tt.tc; the last four fields are the sides expected in the
  // popover. A null tc means the link ends on the table as a whole, not on one of its columns.
  struct Row {
    const char* what;
    const char *st, *sc, *tt, *tc;
    const char *child, *child_column, *parent, *parent_column;
  };
  // The drawn direction is turned round only where a key is dropped onto a plain column or onto a
  // table: users.id drawn to posts.owner makes posts.owner the child. Between two keyed columns,
  // or two plain ones, the start stays the child, so users.id drawn to accounts.user_ref
  // references user_ref.
  const Row rows[] = {
      {"key onto a plain column", "users", "id", "posts", "owner", "posts", "owner", "users", "id"},
      {"plain column onto a key", "posts", "author_id", "authors", "id", "posts", "author_id", "authors", "id"},
      {"key onto a unique column", "users", "id", "accounts", "user_ref", "users", "id", "accounts", "user_ref"},
      {"plain onto plain", "posts", "owner", "notes", "x", "posts", "owner", "notes", "x"},
      {"plain column onto a table", "posts", "author_id", "authors", nullptr, "posts", "author_id", "authors", "id"},
      {"key onto a table adds a column", "users", "id", "posts", nullptr, "posts", "user_id", "users", "id"},
      {"self reference through a column", "users", "email", "users", "id", "users", "email", "users", "id"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto tc = r.tc ? std::optional<std::size_t>(c(m, r.tt, r.tc)) : std::nullopt;
    auto got = tavix::erd::designer::open_link(m, mysql(), t(m, r.st), c(m, r.st, r.sc), t(m, r.tt), tc, {5, 6});
    // open_link gives either the popover or a refusal text. The streamed std::get runs only when
    // the assertion fails, so it can't throw on the popover.
    ASSERT_TRUE(std::holds_alternative<FkPop>(got)) << std::get<std::string>(got);
    const auto& p = std::get<FkPop>(got);
    EXPECT_EQ(p.child_table, r.child);
    EXPECT_EQ(p.child_column, r.child_column);
    EXPECT_EQ(p.parent_table, r.parent);
    EXPECT_EQ(p.parent_column, r.parent_column);
    EXPECT_EQ(p.anchor, (std::pair<float, float>{5, 6}));
  }
  // A new column: its rules, its type and its index.
  auto added = std::get<FkPop>(
      tavix::erd::designer::open_link(m, mysql(), t(m, "users"), c(m, "users", "id"), t(m, "posts"), {}, {0, 0}));
  // The proposal joins the stem of the table and its key column: users gives user, and with id
  // that is user_id. posts has no such column, so no suffix follows.
  EXPECT_EQ(added.column_to_add, std::optional<std::string>("user_id"));
  EXPECT_EQ(added.child_type, "int");
  EXPECT_EQ(added.on_delete, "RESTRICT");
  EXPECT_EQ(added.on_update, "CASCADE");
  EXPECT_TRUE(added.add_index);
  EXPECT_EQ(added.name, "fk_posts_user_id_2") << "FK_POSTS_USER_ID is taken";
  // A nullable referencing column starts with SET NULL; an indexed one unticks the index.
  auto owner = std::get<FkPop>(
      tavix::erd::designer::open_link(m, mysql(), t(m, "posts"), c(m, "posts", "owner"), t(m, "authors"), {}, {0, 0}));
  // posts.owner is the column blog() marks nullable, so clearing it on delete is possible; the new
  // column above starts with RESTRICT instead.
  EXPECT_EQ(owner.on_delete, "SET NULL");
  EXPECT_TRUE(owner.add_index);
  auto author = std::get<FkPop>(tavix::erd::designer::open_link(m, mysql(), t(m, "posts"), c(m, "posts", "author_id"),
                                                                t(m, "authors"), {}, {0, 0}));
  // The catalog lists author_id with a MUL key, so an index already covers it.
  EXPECT_FALSE(author.add_index);
}

TEST(ErdLink, ATableWithoutASingleKeyColumnIsRefused) {
  const ErdModel m = blog();
  // pairs has two primary key columns and notes has none. Both end in the same refusal, because a
  // drop onto a table needs exactly one key column to reference.
  for (const char* target : {"pairs", "notes"}) {
    auto got =
        tavix::erd::designer::open_link(m, mysql(), t(m, "posts"), c(m, "posts", "owner"), t(m, target), {}, {0, 0});
    ASSERT_TRUE(std::holds_alternative<std::string>(got)) << target;
    EXPECT_EQ(std::get<std::string>(got), std::string(target) +
                                              " needs a single-column primary key to be referenced; drop onto a "
                                              "column instead");
  }
}

TEST(ErdLink, Stems) {
  struct Row {
    const char *table, *stem;
  };
  // categories turns its ending into y, addresses loses two letters, and class keeps its double s.
  // Only the spelling counts, so status becomes statu. USERS stays whole because the ending is
  // matched in lower case, and a lone s leaves an empty stem.
  for (const auto& r :
       {Row{"categories", "category"}, Row{"addresses", "address"}, Row{"class", "class"}, Row{"status", "statu"},
        Row{"USERS", "USERS"}, Row{"s", ""}, Row{"users", "user"}, Row{"person", "person"}})
    EXPECT_EQ(tavix::erd::designer::stem(r.table), r.stem) << r.table;
  // User_Id blocks user_id because names are compared ignoring case, and user_id_2 is taken as
  // well, so the count goes on to 3.
  tavix_core::erd::ErdTable posts{"posts", {{"User_Id", "int"}, {"user_id_2", "int"}}};
  EXPECT_EQ(tavix::erd::designer::column_proposal("users", "id", posts), "user_id_3");
}

TEST(ErdLink, ConstraintNamesAvoidTakenOnesAndFitTheServer) {
  const ErdModel m = blog();
  using tavix::erd::designer::constraint_name;
  EXPECT_EQ(constraint_name("posts", "user_id", m, {64, false}), "fk_posts_user_id_2") << "taken in any case";
  const std::string long_table(70, 't');
  // The prefix takes 3 of the 64 characters, so 61 letters of the table name remain and the column
  // part is cut off entirely.
  EXPECT_EQ(constraint_name(long_table, "c", m, {64, false}), "fk_" + std::string(61, 't'));
  // Taken after the cut: the suffix still fits.
  auto taken = erd_test::catalog({{"a", {col("id", "int", "PRI")}}, {"b", {col("id", "int")}}},
                                 {{"fk_" + std::string(61, 't'), "b", "id", "a", "id"}});
  const ErdModel tm = ErdModel::from_catalog(*taken);
  // The cut name itself is taken here. The stem gives up two more letters to make room for the
  // suffix: 3 + 59 + 2 = 64. Appending after the cut would give 66 and break the limit.
  const std::string suffixed = constraint_name(long_table, "c", tm, {64, false});
  EXPECT_EQ(suffixed, "fk_" + std::string(59, 't') + "_2");
  // PostgreSQL counts bytes: a two-byte letter is never cut in half.
  std::string wide;
  // 40 letters of two bytes each make 80 bytes, which is over a limit counted in bytes but well
  // under 64 characters.
  for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";
  const std::string pg = constraint_name(wide, "c", m, tavix::erd::designer::name_limit(postgres()));
  EXPECT_LE(pg.size(), 63u);
  // 3 bytes of prefix and 30 whole letters of two bytes fill the 63 bytes exactly.
  EXPECT_EQ(pg, "fk_" + wide.substr(0, 60));
  EXPECT_EQ(tavix::erd::designer::name_limit(mysql()).max, 64u);
  // Three characters are six bytes here, since the last argument turns byte counting off.
  EXPECT_EQ(tavix::erd::designer::cut_name(wide, 3, false), wide.substr(0, 6)) << "characters on MySQL";
}

TEST(ErdLink, KeyTypes) {
  // A null mismatch means the pair is accepted. key marks a referencing column that is itself part
  // of a key: the mismatch is still reported, but no new type is offered for it. fix tells whether
  // one is offered.
  struct Row {
    const ddl::Dialect* dialect;
    const char *child, *parent;
    bool key;
    const char* mismatch;
    bool fix;
  };
  const auto& my = mysql();
  const auto& pg = postgres();
  // Integers must agree in size and sign, and decimals in precision and scale, while the lengths
  // of strings and the fraction digits of datetime may differ. Aliases count as the same type,
  // such as integer and int, or decimal and numeric. An unknown type is refused even against
  // itself, so equal spelling is not enough.
  const Row rows[] = {
      {&my, "int", "int unsigned", false,
       "int \xE2\x86\x92 int unsigned: integer key columns need the same size and sign", true},
      {&my, "int", "int unsigned", true,
       "int \xE2\x86\x92 int unsigned: integer key columns need the same size and sign", false},
      {&my, "int", "bigint", false, "int \xE2\x86\x92 bigint: integer key columns need the same size and sign", true},
      {&my, "integer", "int", false, nullptr, false},
      {&my, "decimal(10,2)", "decimal(12,2)", false,
       "decimal(10,2) can't reference decimal(12,2): the types are incompatible", true},
      {&my, "decimal(10,2)", "numeric(10,2)", false, nullptr, false},
      {&my, "varchar(20)", "char(36)", false, nullptr, false},
      {&my, "int", "varchar(20)", false, "int can't reference varchar(20): the types are incompatible", true},
      {&my, "datetime", "datetime(3)", false, nullptr, false},
      {&my, "date", "datetime", false, "date can't reference datetime: the types are incompatible", true},
      {&my, "foo", "foo", false, "foo can't reference foo: the types are incompatible", true},
      {&pg, "varchar(20)", "text", false, "varchar(20) can't reference text: the types are incompatible", true},
      {&pg, "integer", "int4", false, nullptr, false},
  };
  for (const auto& r : rows) {
    auto k = tavix::erd::designer::key_check(*r.dialect, r.child, r.parent, r.key);
    EXPECT_EQ(k.mismatch, r.mismatch ? std::optional<std::string>(r.mismatch) : std::nullopt)
        << r.child << " / " << r.parent;
    EXPECT_EQ(k.fix.has_value(), r.fix) << r.child << " / " << r.parent;
    if (r.fix) {
      // The offered type is the parent's text unchanged, since the fix changes the referencing
      // side.
      EXPECT_EQ(*k.fix, r.parent);
    }
  }
}

TEST(ErdLink, ThePopoverStaysInsideTheCanvas) {
  using tavix::erd::designer::popover_place;
  using P = std::pair<float, float>;
  // A canvas at (100, 50) of 1000 × 600.
  EXPECT_EQ(popover_place({400, 300}, 100, 50, 1000, 600), (P{316, 210}));
  // Unclamped this would be (1006, 550). The lower limit is 600 - 330 - 12 = 258, for a popover
  // 330 high and a margin of 12.
  EXPECT_EQ(popover_place({1090, 640}, 100, 50, 1000, 600), (P{608, 258})) << "right and bottom edges";
  EXPECT_EQ(popover_place({90, 40}, 100, 50, 1000, 600), (P{12, 12})) << "left and top edges";
  // A taller popover (a type fix, an index to add) keeps its buttons inside.
  EXPECT_EQ(popover_place({1090, 640}, 100, 50, 1000, 600, 420), (P{608, 168}));
  EXPECT_EQ(popover_place({400, 300}, 100, 50, 1000, 600, 200), (P{316, 210})) << "never placed for less than 330";
}

// Both columns are NOT NULL and there are no indexes or keys, so whatever the edit adds or relaxes
// shows up. owner sits at index 1, which the test below relies on. The locals t and c hide the
// helper functions of the same names.
ddl::TableDesign posts_design() {
  const auto& d = mysql();
  ddl::TableDesign t;
  t.name = "posts";
  for (const char* n : {"id", "owner"}) {
    auto c = ddl::ColumnDef::create(n, d.parse_type("int"));
    c.nullable = false;
    t.columns.push_back(c);
  }
  return t;
}

TEST(ErdLink, AddingTheRelationship) {
  tavix::erd::ErdTab* none = nullptr;
  // add names a column to create; without it the existing owner column is used. nullable and
  // indexes are the state expected after the edit, not the input.
  struct Row {
    const char* what;
    std::optional<std::string> add;
    const char* on_delete;
    bool led_by_index;
    bool nullable;
    std::size_t indexes;
  };
  // The delete rule decides whether the column allows NULL: SET NULL needs a nullable column, so
  // an existing NOT NULL one is relaxed. The lower-case row shows that the rule is recognised in
  // any case.
  for (const auto& r : {Row{"RESTRICT makes a NOT NULL new column", "user_id", "RESTRICT", false, false, 1},
                        Row{"SET NULL a nullable new column", "user_id", "SET NULL", false, true, 1},
                        Row{"SET NULL makes an existing column nullable", std::nullopt, "set null", false, true, 1},
                        Row{"no second index on a leading column", std::nullopt, "CASCADE", true, false, 1}}) {
    SCOPED_TRACE(r.what);
    FkPop p;
    p.child_table = "posts";
    p.child_column = r.add.value_or("owner");
    p.column_to_add = r.add;
    p.parent_table = "users";
    p.parent_column = "id";
    p.parent_type = "bigint";
    p.on_delete = r.on_delete;
    // The blanks around the name must be gone from the staged key.
    p.name = "  fk_posts_x  ";
    auto d = posts_design();
    // An index that starts with owner already serves the key, even with id behind it, so the count
    // stays at 1.
    if (r.led_by_index) d.indexes.push_back(ddl::IndexDef::create("owner_ix", ddl::IndexKind::Index, {"owner", "id"}));
    auto edit = tavix::erd::designer::link_edit(p, mysql());
    EXPECT_TRUE(edit(*none, d));
    // A new column is appended, so it is the last one.
    const auto* c = &d.columns.back();
    if (!r.add) c = &d.columns[1];
    EXPECT_EQ(c->name, p.child_column);
    EXPECT_EQ(c->nullable, r.nullable);
    if (r.add) {
      // The new column takes the type of the parent column, bigint, not the int of its neighbours.
      EXPECT_EQ(c->ty.name, "BIGINT");
    }
    ASSERT_EQ(d.indexes.size(), r.indexes);
    if (!r.led_by_index) {
      EXPECT_EQ(d.indexes[0].name, "idx_posts_" + p.child_column);
    }
    ASSERT_EQ(d.foreign_keys.size(), 1u);
    EXPECT_EQ(d.foreign_keys[0].name, "fk_posts_x");
    EXPECT_EQ(d.foreign_keys[0].on_delete, r.on_delete);
    EXPECT_EQ(d.foreign_keys[0].ref_table, "users");
  }
  // An accepted fix retypes the referencing column; a declined one can't be added.
  FkPop p;
  p.child_table = "posts";
  p.child_column = "owner";
  p.parent_table = "users";
  p.parent_column = "id";
  p.mismatch = "m";
  p.type_fix = "bigint unsigned";
  p.apply_fix = true;
  // A mismatch alone blocks adding. It takes both an offered type and its acceptance to lift the
  // block, as the two refusals further down show.
  EXPECT_TRUE(p.can_add());
  auto d = posts_design();
  tavix::erd::designer::link_edit(p, mysql())(*none, d);
  // owner started as a signed int, so the unsigned flag proves that the whole offered type was
  // applied.
  EXPECT_TRUE(d.columns[1].ty.is_unsigned);
  p.apply_fix = false;
  EXPECT_FALSE(p.can_add());
  p.type_fix.reset();
  p.apply_fix = true;
  EXPECT_FALSE(p.can_add()) << "no fix offered on a key column";
}

}  // namespace
