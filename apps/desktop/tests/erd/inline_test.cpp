// Inline editors: seeds, commit rules, placement, replacement and Escape,
// and the type suggestions per dialect and server.

#include <gtest/gtest.h>

#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "home_environment.hpp"
#include "tavix/ddl/dialects.hpp"

namespace {

using erd_test::Laid;
using tavix::erd::EditTarget;
using K = EditTarget::Kind;

// The pointer itself is not used. Its initializer registers the environment before the tests run,
// and GoogleTest then owns the object.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// A laid-out diagram with the notes and groups that the cases address by index. Note 0 has text
// and note 1 is empty; group 0 has the placed table users, while group 1 names just a table the
// model lacks. Changing the order changes what the targets below mean.
struct Scene : erd_test::Placed {
  explicit Scene(bool designer = false) : Placed(designer, 0) {
    l->saved.notes = {{"old text", 10, 300, 100, "#EAB308"}, {"", 300, 300, 200, "#EAB308"}};
    l->saved.groups = {{"people", "#3B82F6", {"users"}}, {"ghosts", "#3B82F6", {"gone"}}};
  }
  // Replaces the editor's text directly, as if typed. An editor must be open, so start_inline
  // comes first.
  void type(const std::string& text) { l->inline_edit->text = text; }
  // Picks the toast texts out of the recorded events in their order and skips the other kinds of
  // event.
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& e : l.h.events)
      if (auto* t = std::get_if<tavix::app::tab_event::Toast>(&e)) out.push_back(t->text);
    return out;
  }
};

TEST(Inline, SeedsAndPlaceholders) {
  struct Case {
    EditTarget target;
    const char* text;
    const char* placeholder;
  };
  // The third case finds email through "EMAIL", so the column lookup ignores case. An unknown
  // column and note index 9, past the end, still open an editor, but with an empty text.
  const Case cases[] = {
      {{K::Table, 0, "users", {}, false}, "users", "name"},
      {{K::ColumnName, 0, "users", "email", true}, "email", "name"},
      {{K::ColumnType, 0, "users", "EMAIL", false}, "varchar(100)", "type, e.g. varchar(64)"},
      {{K::ColumnType, 0, "users", "nope", false}, "", "type, e.g. varchar(64)"},
      {{K::Note, 0, {}, {}, false}, "old text", "Note\xE2\x80\xA6"},
      {{K::Note, 9, {}, {}, false}, "", "Note\xE2\x80\xA6"},
      {{K::Group, 0, {}, {}, false}, "people", "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scene s;
    s.l->start_inline(c.target);
    ASSERT_TRUE(s.l->inline_edit);
    EXPECT_EQ(s.l->inline_edit->text, c.text);
    EXPECT_EQ(s.l->inline_edit->placeholder, c.placeholder);
  }
}

TEST(Inline, CommitRules) {
  // One edit from start to commit. The designer flag selects the scene with the fake designer;
  // checks that read s.fake belong to cases where it is true.
  struct Case {
    const char* name;
    bool designer;
    EditTarget target;
    std::string text;
    std::function<void(Scene&)> check;
  };
  const Case cases[] = {
      {"an empty new note is removed",
       false,
       {K::Note, 1, {}, {}, false},
       "  ",
       [](Scene& s) {
         // Blank text removes this note because it was empty when the editor opened. Note 0 in the
         // next case had text, and there the same commit keeps the note.
         EXPECT_EQ(s.l->saved.notes.size(), 1u);
         EXPECT_EQ(s.l.h.stored.size(), 1u);
       }},
      {"an emptied note stays",
       false,
       {K::Note, 0, {}, {}, false},
       "",
       [](Scene& s) {
         ASSERT_EQ(s.l->saved.notes.size(), 2u);
         EXPECT_EQ(s.l->saved.notes[0].text, "");
       }},
      {"a note's text is trimmed",
       false,
       {K::Note, 0, {}, {}, false},
       "  new  ",
       [](Scene& s) { EXPECT_EQ(s.l->saved.notes[0].text, "new"); }},
      {"an empty group name is ignored",
       false,
       {K::Group, 0, {}, {}, false},
       "",
       [](Scene& s) {
         EXPECT_EQ(s.l->saved.groups[0].name, "people");
         // The commit still stores the layout once, although the name was left as it was.
         EXPECT_EQ(s.l.h.stored.size(), 1u);
       }},
      {"a duplicate table name is refused",
       true,
       {K::Table, 0, "users", {}, false},
       "orders",
       [](Scene& s) {
         EXPECT_EQ(s.toasts(), std::vector<std::string>{"A table named orders already exists"});
         EXPECT_TRUE(s.fake->calls.empty());
         // The refusal has to come before the re-keying, or the layout would be filed under a name
         // that belongs to another table.
         EXPECT_TRUE(s.l->saved.positions.count("users"));
       }},
      {"renaming to the same name does nothing",
       true,
       {K::Table, 0, "users", {}, false},
       "users",
       [](Scene& s) {
         EXPECT_TRUE(s.toasts().empty());
         EXPECT_TRUE(s.fake->calls.empty());
       }},
      {"a rename re-keys and stages",
       true,
       {K::Table, 0, "users", {}, false},
       "people",
       [](Scene& s) {
         // Positions, group members and the selection refer to tables by name, so a rename has to
         // carry over each of them. Otherwise the table would lose its place, its group and its
         // selection.
         EXPECT_EQ(s.l->saved.positions["people"], (std::pair<float, float>{0, 0}));
         EXPECT_FALSE(s.l->saved.positions.count("users"));
         EXPECT_EQ(s.l->saved.groups[0].tables, std::vector<std::string>{"people"});
         EXPECT_EQ(s.l->selection, std::vector<std::string>{"people"});
         EXPECT_EQ(s.fake->calls, std::vector<std::string>{"rename_table users people"});
         // The rename is staged in the designer, so the commit does not store the re-keyed layout.
         EXPECT_TRUE(s.l.h.stored.empty());
       }},
      {"a column name chains into its type",
       true,
       {K::ColumnName, 0, "users", "email", true},
       "mail",
       [](Scene& s) {
         EXPECT_EQ(s.fake->calls, std::vector<std::string>{"rename_column users email mail"});
         ASSERT_TRUE(s.l->inline_edit);
         // The true flag in the case's target asks for this second editor. It opens on the new
         // name mail, since email is no longer the column's name in the staged design, and its own
         // flag is false so the chain ends there.
         EXPECT_EQ(s.l->inline_edit->target, (EditTarget{K::ColumnType, 0, "users", "mail", false}));
       }},
      {"a bad type is refused",
       true,
       {K::ColumnType, 0, "users", "email", false},
       "foo",
       [](Scene& s) {
         // The message gives the type in upper case: the typed foo is reported as FOO.
         EXPECT_EQ(s.toasts(), std::vector<std::string>{"Unknown type FOO"});
         EXPECT_TRUE(s.fake->calls.empty());
       }},
      {"a good type is staged",
       true,
       {K::ColumnType, 0, "users", "email", false},
       " text ",
       [](Scene& s) { EXPECT_EQ(s.fake->calls, std::vector<std::string>{"retype users email text"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(c.designer);
    // Selected before the commit so that the rename case can see the selection follow the table.
    s.l->selection = {"users"};
    s.l->start_inline(c.target);
    s.type(c.text);
    s.l->commit_inline();
    c.check(s);
  }
}

TEST(Inline, ReplacementAndEscapeNeverCommit) {
  Scene s;
  s.l->start_inline({K::Note, 0, {}, {}, false});
  s.type("typed");
  // A new serial tells a replaced editor from the same one still open, even if both had the same
  // text.
  auto first = s.l->inline_edit->serial;
  s.l->start_inline({K::Group, 0, {}, {}, false});
  EXPECT_NE(s.l->inline_edit->serial, first);
  EXPECT_EQ(s.l->saved.notes[0].text, "old text");
  s.type("renamed");
  s.l->on_key({"escape"}, tavix::erd::KeyPlace::Editor);
  EXPECT_FALSE(s.l->inline_edit);
  EXPECT_EQ(s.l->saved.groups[0].name, "people");
  // Neither the replaced note editor nor the cancelled group editor has led to a write.
  EXPECT_TRUE(s.l.h.stored.empty());
  // A press on the canvas commits.
  s.l->start_inline({K::Note, 0, {}, {}, false});
  s.type("pressed");
  s.l->on_down({700, 700});
  EXPECT_EQ(s.l->saved.notes[0].text, "pressed");
}

TEST(Inline, Placement) {
  struct Case {
    const char* name;
    EditTarget target;
    std::optional<tavix::erd::canvas::RectF> place;
  };
  Scene probe;
  // The column where types start is computed by the layout, so the expected width below is taken
  // from a real scene instead of a fixed number.
  float tx = (*probe.l->geoms)[0].type_x;
  // At zoom 2 positions and widths double while the editor heights stay fixed. The note at (10,
  // 300) and 100 wide gives (20, 600) and 200. The column editor's y is 2 * (34 + 22) = 112 for
  // the header and one row, plus (44 - 26) / 2 = 9 to centre a 26 high field in a 44 high row, so
  // 121. Its width never drops below 150.
  const Case cases[] = {
      {"a note", {K::Note, 0, {}, {}, false}, tavix::erd::canvas::RectF{20, 600, 200, 30}},
      {"a table", {K::Table, 0, "orders", {}, false}, tavix::erd::canvas::RectF{806, 20, 388, 28}},
      {"a group", {K::Group, 0, {}, {}, false}, tavix::erd::canvas::RectF{-44, 2 * (-18 - 26) - 2, 220, 28}},
      {"a column name",
       {K::ColumnName, 0, "users", "EMAIL", false},
       tavix::erd::canvas::RectF{44, 2 * (34 + 22) + (44 - 26) / 2.0f, std::max(2 * (tx - 26), 150.0f), 26}},
      {"a group without a placed member", {K::Group, 1, {}, {}, false}, std::nullopt},
      {"a missing table", {K::Table, 0, "gone", {}, false}, std::nullopt},
      {"a missing column", {K::ColumnType, 0, "users", "gone", false}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.l->zoom = 2;
    s.l->start_inline(c.target);
    auto got = s.l->inline_place();
    // An editor can be open and yet have no place, when its table, column or group members are not
    // in the diagram.
    ASSERT_EQ(got.has_value(), c.place.has_value());
    if (!got) continue;
    EXPECT_FLOAT_EQ(got->x, c.place->x);
    EXPECT_FLOAT_EQ(got->y, c.place->y);
    EXPECT_FLOAT_EQ(got->w, c.place->w);
    EXPECT_FLOAT_EQ(got->h, c.place->h);
  }
}

TEST(Inline, TypeSuggestionsPerDialectAndServer) {
  using tavix_core::ddl::ServerInfo;
  struct Case {
    const char* name;
    tavix_core::Driver driver;
    const char* version;
    std::string text;
    std::function<void(const std::vector<std::string>&)> check;
  };
  auto has = [](const std::vector<std::string>& v, const char* n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  // MariaDB is tested with the Mysql driver, so the server kind comes from the version text. Typed
  // text matches as a prefix without regard to case: js finds JSON.
  const Case cases[] = {
      {"a typed length hides the list", tavix_core::Driver::Mysql, "8.0.13", "varchar(64)",
       [](const auto& v) { EXPECT_TRUE(v.empty()); }},
      {"common types on MySQL 8.0.13", tavix_core::Driver::Mysql, "8.0.13", "",
       [&](const auto& v) {
         EXPECT_LE(v.size(), 8u);
         EXPECT_TRUE(has(v, "INT"));
         EXPECT_TRUE(has(v, "VARCHAR"));
       }},
      {"JSON hidden before MySQL 5.7.8", tavix_core::Driver::Mysql, "5.7.7", "js",
       [&](const auto& v) { EXPECT_FALSE(has(v, "JSON")); }},
      {"JSON offered on MySQL 8.0.12", tavix_core::Driver::Mysql, "8.0.12", "js",
       [&](const auto& v) { EXPECT_TRUE(has(v, "JSON")); }},
      {"dat lists the date types", tavix_core::Driver::Mysql, "10.11.6-MariaDB", "dat",
       [&](const auto& v) {
         EXPECT_TRUE(has(v, "DATE"));
         EXPECT_TRUE(has(v, "DATETIME"));
       }},
      {"date no longer lists date", tavix_core::Driver::Mysql, "10.11.6-MariaDB", "date",
       [&](const auto& v) {
         // A type that is already typed in full is not offered again, but longer names that begin
         // with it are.
         EXPECT_FALSE(has(v, "DATE"));
         EXPECT_TRUE(has(v, "DATETIME"));
       }},
      {"UUID on MariaDB 10.11", tavix_core::Driver::Mysql, "10.11.6-MariaDB", "uu",
       [&](const auto& v) { EXPECT_TRUE(has(v, "UUID")); }},
      {"PostgreSQL 15", tavix_core::Driver::Postgres, "15.4", "tim",
       [&](const auto& v) {
         ASSERT_FALSE(v.empty());
         // rfind with position 0 is a prefix test. The ASSERT above is needed because this loop
         // would pass on an empty list.
         for (const auto& n : v) EXPECT_EQ(n.rfind("TIM", 0), 0u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the tab so that it is destroyed after it; the tab's environment comes from
    // this harness.
    erd_test::Harness h;
    auto env = h.env();
    env.dialect = &tavix_core::ddl::dialect_for(c.driver);
    env.server = ServerInfo::parse(c.version);
    tavix::erd::ErdTabInit init;
    init.schema = "shop";
    tavix::erd::ErdTab tab(std::move(init), std::move(env));
    tab.load(false);
    // load leaves its callback in pending. Calling it here delivers the catalog at once, with no
    // event loop or server.
    h.pending.back()(erd_test::shop());
    tab.start_inline({K::ColumnType, 0, "users", "id", false});
    tab.inline_edit->text = c.text;
    std::vector<std::string> names;
    for (const auto& [n, d] : tab.type_suggestions()) names.push_back(n);
    c.check(names);
  }
  erd_test::Harness h;
  auto env = h.env();
  env.dialect = &tavix_core::ddl::dialect_for(tavix_core::Driver::Mysql);
  tavix::erd::ErdTab tab({}, std::move(env));
  // A completion is the lower-case name, with a default argument for types listed with one:
  // VARCHAR gives varchar(255) but INT gives int. An unknown name is lower-cased and otherwise
  // unchanged. No catalog is loaded, as the dialect is enough.
  EXPECT_EQ(tab.type_completion("VARCHAR"), "varchar(255)");
  EXPECT_EQ(tab.type_completion("CHAR"), "char(1)");
  EXPECT_EQ(tab.type_completion("DECIMAL"), "decimal(10,2)");
  EXPECT_EQ(tab.type_completion("ENUM"), "enum('a','b')");
  EXPECT_EQ(tab.type_completion("INT"), "int");
  EXPECT_EQ(tab.type_completion("NOPE"), "nope");
}

}  // namespace
