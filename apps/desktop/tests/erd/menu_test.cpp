// Context menus: the entries per object and mode, and what their actions do.

#include <gtest/gtest.h>

#include "erd/model/canvas/routes.hpp"
#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "home_environment.hpp"

namespace {

using erd_test::Laid;
using tavix::erd::EditTarget;
using tavix::erd::Menu;
using tavix::erd::MenuAct;
using tavix::erd::canvas::Pt;
using A = MenuAct::Kind;

// The initialiser exists for its side effect: it registers the temporary home during static
// initialisation, before the tests run. GoogleTest takes ownership of the environment, so nothing
// here deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Copies the open inline editor's target so that a test can compare kind, index and names in one
// step. With no editor open the result is nullopt, which equals no EditTarget.
std::optional<EditTarget> target(const tavix::erd::ErdTab& tab) {
  if (!tab.inline_edit) return std::nullopt;
  return tab.inline_edit->target;
}

/// The shop tables at fixed places, zoom 1, window = world + 100.
struct Scene : erd_test::Placed {
  // The -100 and the + 100 in win() belong together: world (10, 10) is window (110, 110). Changing
  // one without the other makes every click land beside its object.
  explicit Scene(bool designer = false) : Placed(designer, -100) {}
  Pt win(float x, float y) const { return {x + 100, y + 100}; }
  // Flattens the open menu into strings, with "-" for a separator, so one comparison checks the
  // entries, their order and their grouping. A menu must be open, since it is dereferenced
  // unchecked.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& i : l.tab->menu->items) out.push_back(i.separator() ? "-" : i.label);
    return out;
  }
  // The reference points into the open menu and is valid only as long as that menu is. An unknown
  // label throws, which fails the test with the label in the message.
  const MenuAct& act(const std::string& label) const {
    for (const auto& i : l.tab->menu->items)
      if (i.label == label) return *i.act;
    throw std::runtime_error("no entry " + label);
  }
  // Runs an entry as a click would. The value stands for what the user picked in the entry, such
  // as a swatch; nullopt on "Colour" is the reset swatch.
  void choose(const std::string& label, std::optional<std::string> value = std::nullopt) {
    // The action is copied first because running it closes the menu that owns it.
    MenuAct a = act(label);
    l->run_menu(a, value);
  }
};

TEST(Menus, EntriesByObjectAndMode) {
  struct Case {
    const char* name;
    bool designer;
    // Runs on the finished scene just before the right-click; null leaves the scene as it is.
    std::function<void(Scene&)> prepare;
    // World coordinates; the loop below converts them with win().
    Pt at;
    std::vector<std::string> labels;
  };
  // The entries that end a table's menu when it is in no group and no larger selection. The
  // grouped case spells out its own ending because "New Group" changes there.
  const std::vector<std::string> table_tail = {"-", "Colour", "New Group", "Copy Name"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A header is 34 high and a row 22. On the orders card y = 40 is therefore 6 into the first row,
  // id, and y = 34 + 22 + 5 = 61 is 5 into the second row, user_id. An x of 10 is on users, 410 on
  // orders.
  const Case cases[] = {
      {"a table", false, nullptr, {10, 10}, join({"Focus Neighbours", "Open Data", "Open Structure"}, table_tail)},
      {"the focused table",
       false,
       [](Scene& s) { s.l->focus = "users"; },
       {10, 10},
       join({"Clear Focus", "Open Data", "Open Structure"}, table_tail)},
      {"a foreign key column",
       false,
       nullptr,
       {410, 34 + 22 + 5},
       join({"Go to users", "Copy \xE2\x80\x9Cuser_id\xE2\x80\x9D", "-", "Focus Neighbours", "Open Data",
             "Open Structure"},
            table_tail)},
      {"a key column",
       false,
       nullptr,
       {410, 40},
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split where the hex escape ends
       join({"Copy \xE2\x80\x9C"
             "id\xE2\x80\x9D",
             "-", "Focus Neighbours", "Open Data", "Open Structure"},
            table_tail)},
      {"a nullable column in designer mode",
       true,
       nullptr,
       {410, 34 + 22 + 5},
       join({"Rename \xE2\x80\x9Cuser_id\xE2\x80\x9D", "Change Type\xE2\x80\xA6", "Make NOT NULL", "Set as Primary Key",
             "Drop Column", "-", "Focus Neighbours", "Open Data", "Open Structure", "-", "Add Column", "Rename Table"},
            table_tail)},
      {"a key column in designer mode",
       true,
       nullptr,
       {410, 40},
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split where the hex escape ends
       join({"Rename \xE2\x80\x9C"
             "id\xE2\x80\x9D",
             "Change Type\xE2\x80\xA6", "Allow NULL", "Drop Column", "-", "Focus Neighbours", "Open Data",
             "Open Structure", "-", "Add Column", "Rename Table"},
            table_tail)},
      {"a staged new table",
       true,
       [](Scene& s) {
         // Marking orders as New takes away "Open Data" and "Open Structure" and adds "Discard
         // Changes to Table".
         auto ov = std::make_shared<tavix::erd::Overlay>();
         ov->tables["orders"] = tavix::erd::St::New;
         s.l->overlay = ov;
       },
       {410, 10},
       join({"Focus Neighbours", "-", "Add Column", "Rename Table", "Discard Changes to Table"}, table_tail)},
      {"a grouped table in a selection",
       false,
       [](Scene& s) {
         // The clicked table is part of the selection, so both stay selected and the entry reads
         // "Group Selection". "Remove Group" appears because orders is in a group.
         s.l->selection = {"users", "orders"};
         s.l->saved.groups = {{"g", "#3B82F6", {"orders"}}};
       },
       {410, 10},
       {"Focus Neighbours", "Open Data", "Open Structure", "-", "Colour", "Group Selection", "Remove Group",
        "Copy Name"}},
      {"empty canvas", false, nullptr, {300, 500}, {"Add Note Here", "-", "Zoom to Fit", "Auto Layout"}},
      {"empty canvas in designer mode",
       true,
       nullptr,
       {300, 500},
       {"New Table Here", "Add Note Here", "-", "Zoom to Fit", "Auto Layout"}},
      {"a note",
       false,
       [](Scene& s) {
         // The note's corner is (300, 400), so the click at (310, 410) is 10 inside it.
         s.l->saved.notes = {{"n", 300, 400, 200, "#EAB308"}};
       },
       {310, 410},
       {"Edit Note", "Delete Note"}},
      {"a group tab",
       false,
       [](Scene& s) {
         // The click at y = -30 is above the card's top edge, where the group's tab sits, and so
         // hits the group and not the table.
         s.l->saved.groups = {{"g", "#3B82F6", {"orders"}}};
       },
       {400, -30},
       {"Rename Group", "Colour", "Remove Group"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case keeps notes, groups and overlays from leaking into the next.
    Scene s(c.designer);
    if (c.prepare) c.prepare(s);
    s.l->on_right(s.win(c.at.first, c.at.second));
    // Must be an ASSERT: labels() dereferences the menu.
    ASSERT_TRUE(s.l->menu);
    EXPECT_EQ(s.labels(), c.labels);
  }
}

TEST(Menus, RelationshipEntries) {
  for (bool designer : {false, true}) {
    SCOPED_TRACE(designer);
    Scene s(designer);
    // Computes the routes from the tab's own model, geometry, cards and visible set, so the click
    // point follows the router instead of being written down here.
    auto rs = tavix::erd::canvas::routes(*s.l->model, *s.l->geoms, s.l->cards, *s.l->visible);
    const auto& p = rs[0]->points;
    // The middle of the first segment, which is horizontal, hence the single y.
    float x = (p[0].first + p[1].first) / 2, y = p[0].second;
    s.l->on_right(s.win(x, y));
    std::vector<std::string> want = {"Go to users", "Go to orders", "Copy Constraint Name"};
    if (designer) want.insert(want.end(), {"-", "Drop Relationship"});
    EXPECT_EQ(s.labels(), want);
    // The right-click also selects the relationship it hits.
    EXPECT_EQ(s.l->selected_edge, 0u);
    if (designer) {
      s.choose("Drop Relationship");
      EXPECT_EQ(s.fake->calls, std::vector<std::string>{"drop_fk orders orders_user"});
    }
  }
}

TEST(Menus, SelectionOnRightClick) {
  Scene s;
  // users is not in this selection, so right-clicking it replaces the whole selection, including
  // "gone", which names no table.
  s.l->selection = {"orders", "order_items", "gone"};
  s.l->on_right(s.win(10, 10));
  EXPECT_EQ(s.l->selection, std::vector<std::string>{"users"});
  // orders is in this selection, so the right-click keeps all three tables and "Colour" applies to
  // each of them.
  s.l->selection = {"users", "orders", "order_items"};
  s.l->on_right(s.win(410, 10));
  EXPECT_EQ(s.l->selection.size(), 3u);
  EXPECT_EQ(s.act("Colour").targets, s.l->selection);
  // The menu stays inside the canvas.
  Menu m;
  m.items.resize(5);
  // Near the bottom right corner the menu is pushed back inside: x becomes 1200 - 240 = 960, and y
  // becomes 800 - 28 * 5 - 12 = 648, at 28 per entry.
  m.at = {1190, 790};
  EXPECT_EQ(tavix::erd::menu_place(m, {0, 0, 1200, 800}), (Pt{960, 800 - 28 * 5 - 12}));
  // Off the top left, both coordinates are raised to the margin of 4.
  m.at = {-50, -50};
  EXPECT_EQ(tavix::erd::menu_place(m, {0, 0, 1200, 800}), (Pt{4, 4}));
}

TEST(Menus, ColoursAndGroups) {
  Scene s;
  s.l->saved.groups = {{"a", "#111111", {"users", "orders"}}, {"b", "#222222", {"order_items"}}};
  s.l->selection = {"users", "order_items"};
  s.l->on_right(s.win(10, 10));
  EXPECT_EQ(s.act("Colour").targets, (std::vector<std::string>{"users", "order_items"}));
  s.choose("Colour", std::string("#EC4899"));
  EXPECT_EQ(s.l->saved.colors["users"], "#EC4899");
  EXPECT_EQ(s.l->saved.colors["order_items"], "#EC4899");
  EXPECT_TRUE(s.l->needs_layout);
  // Colouring two tables stores the layout once, not once per table.
  EXPECT_EQ(s.l.h.stored.size(), 1u);
  s.l->on_right(s.win(10, 10));
  s.choose("Colour");  // the reset swatch
  EXPECT_FALSE(s.l->saved.colors.count("users"));
  // Grouping moves the tables out of their groups; an emptied group goes.
  s.l->on_right(s.win(10, 10));
  // users leaves "a", which keeps orders; order_items leaves "b", which is then empty and removed.
  // One group remains, so the new one has index 1, the name "Group 2" and the second palette
  // colour.
  s.choose("Group Selection");
  ASSERT_EQ(s.l->saved.groups.size(), 2u);
  EXPECT_EQ(s.l->saved.groups[0].tables, std::vector<std::string>{"orders"});
  EXPECT_EQ(s.l->saved.groups[1].name, "Group 2");
  EXPECT_EQ(s.l->saved.groups[1].color, "#8B5CF6");
  EXPECT_EQ(s.l->saved.groups[1].tables, (std::vector<std::string>{"users", "order_items"}));
  // Grouping also opens the name editor on the new group.
  EXPECT_EQ(target(*s.l.tab), (EditTarget{EditTarget::Kind::Group, 1, {}, {}}));
  // A group's reset swatch changes nothing; a colour does.
  MenuAct group_colour;
  group_colour.kind = A::Colour;
  // A group is addressed as \x01 followed by its index, here group 1. The literal is split because
  // a digit straight after \x01 would be read as part of the hex escape.
  group_colour.targets = {
      "\x01"
      "1"};
  s.l->run_menu(group_colour);
  EXPECT_EQ(s.l->saved.groups[1].color, "#8B5CF6");
  s.l->run_menu(group_colour, "#14B8A6");
  EXPECT_EQ(s.l->saved.groups[1].color, "#14B8A6");
  // Index 9 is past the end, so the action is ignored.
  group_colour.targets = {
      "\x01"
      "9"};
  s.l->run_menu(group_colour, "#14B8A6");
  EXPECT_EQ(s.l->saved.groups.size(), 2u);
}

TEST(Menus, NewGroupColourIsThePaletteAtTheGroupCount) {
  Scene s;
  // order_items is in none of the three groups, so none is emptied. The count stays 3 and the new
  // group is "Group 4" with palette[3].
  s.l->saved.groups = {{"a", "#111111", {"users"}}, {"b", "#222222", {"orders"}}, {"c", "#333333", {"x"}}};
  MenuAct g;
  g.kind = A::Group;
  g.targets = {"order_items"};
  s.l->run_menu(g);
  ASSERT_EQ(s.l->saved.groups.size(), 4u);
  EXPECT_EQ(s.l->saved.groups[3].name, "Group 4");
  EXPECT_EQ(s.l->saved.groups[3].color, "#F97316");
  // With two groups left the new one is Group 3 in palette[2].
  Scene t;
  t.l->saved.groups = {{"a", "#111111", {"users"}}, {"b", "#222222", {"orders", "order_items"}}};
  MenuAct h;
  h.kind = A::Group;
  h.targets = {"order_items"};
  t.l->run_menu(h);
  EXPECT_EQ(t.l->saved.groups[2].name, "Group 3");
  EXPECT_EQ(t.l->saved.groups[2].color, "#EC4899");
}

TEST(Menus, NotesOpenAndCopy) {
  Scene s;
  s.l->on_right(s.win(300, 500));
  s.choose("Add Note Here");
  ASSERT_EQ(s.l->saved.notes.size(), 1u);
  // The note is empty and sits at the clicked world point, with a width of 200.
  EXPECT_EQ(s.l->saved.notes[0], (tavix_core::erd::ErdNote{"", 300, 500, 200, "#EAB308"}));
  EXPECT_EQ(target(*s.l.tab), (EditTarget{EditTarget::Kind::Note, 0, {}, {}}));
  EXPECT_FALSE(s.l->menu);
  s.l->on_right(s.win(310, 510));
  s.choose("Delete Note");
  EXPECT_TRUE(s.l->saved.notes.empty());

  // Each choice closes the menu, so every action needs its own right-click.
  s.l->on_right(s.win(410, 10));
  s.choose("Open Structure");
  s.l->on_right(s.win(410, 10));
  s.choose("Open Data");
  s.l->on_right(s.win(410, 10));
  s.choose("Copy Name");
  std::vector<tavix::app::tab_event::OpenTable> opens;
  std::vector<std::string> toasts;
  // The harness keeps all events in one list; get_if gives null for the other types, which splits
  // them while keeping their order.
  for (const auto& e : s.l.h.events) {
    if (auto* o = std::get_if<tavix::app::tab_event::OpenTable>(&e)) opens.push_back(*o);
    if (auto* t = std::get_if<tavix::app::tab_event::Toast>(&e)) toasts.push_back(t->text);
  }
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].database, "shop");
  EXPECT_EQ(opens[0].table, "orders");
  EXPECT_EQ(opens[0].section, tavix::app::TableSection::Structure);
  // "Open Data" names no section, unlike "Open Structure".
  EXPECT_FALSE(opens[1].section);
  EXPECT_EQ(toasts, std::vector<std::string>{"Copied orders"});
  EXPECT_EQ(s.l.h.clipboard, std::vector<std::string>{"orders"});

  s.l->filter_text = "users";
  // Applies the filter, leaving only users, table index 0. The copied text must then equal an
  // export of that one table: Mermaid for true, DBML for false.
  s.l->update_visible();
  s.l->copy_text(true);
  EXPECT_EQ(s.l.h.clipboard.back(), s.l->model->to_mermaid(std::set<std::size_t>{0}));
  s.l->copy_text(false);
  EXPECT_EQ(s.l.h.clipboard.back(), s.l->model->to_dbml(std::set<std::size_t>{0}));
}

TEST(Menus, DesignerActionsGoThroughTheDesigner) {
  Scene s(true);
  s.l->on_right(s.win(410, 34 + 22 + 5));
  // The fake designer only records calls, so user_id is still on the card after "Drop Column" and
  // can be clicked again.
  s.choose("Make NOT NULL");
  s.l->on_right(s.win(410, 34 + 22 + 5));
  s.choose("Set as Primary Key");
  s.l->on_right(s.win(410, 34 + 22 + 5));
  s.choose("Drop Column");
  s.l->on_right(s.win(410, 34 + 22 + 5));
  s.choose("Change Type\xE2\x80\xA6");
  // "Change Type" opens an editor instead of calling the designer, which is why the list of calls
  // below has no entry for it.
  EXPECT_EQ(target(*s.l.tab), (EditTarget{EditTarget::Kind::ColumnType, 0, "orders", "user_id"}));
  s.l->on_right(s.win(300, 500));
  s.choose("New Table Here");
  EXPECT_EQ(s.fake->calls, (std::vector<std::string>{"toggle_null orders user_id", "set_primary orders user_id",
                                                     "drop_column orders user_id", "new_table 300 500"}));
  // Escape closes the menu first, then the editor.
  s.l->on_right(s.win(300, 500));
  // The type editor is still open beneath the menu, so it takes two presses to close both.
  s.l->on_key({"escape"});
  EXPECT_FALSE(s.l->menu);
  EXPECT_TRUE(s.l->inline_edit);
  s.l->on_key({"escape"});
  EXPECT_FALSE(s.l->inline_edit);
}

// Builds a staged table. Without a server name it is new; with one that differs from the edited
// name it is a rename.
tavix::erd::designer::Draft draft(std::string name, std::optional<std::string> server) {
  tavix::erd::designer::Draft d;
  d.edited.name = std::move(name);
  if (server) {
    d.server = tavix_core::ddl::TableDesign{};
    d.server->name = *server;
  }
  return d;
}

TEST(Menus, DiscardingANewTableAndARename) {
  Scene s(true);
  s.fake->map["fresh"] = draft("fresh", std::nullopt);
  // Brings the draft into the model, so that the discard has a table to remove.
  s.l->rebuild();
  s.l->saved.positions["fresh"] = {50, 50};
  s.l->selection = {"fresh", "users"};
  MenuAct d;
  d.kind = A::Discard;
  d.text = "fresh";
  s.l->run_menu(d);
  EXPECT_FALSE(s.l->saved.positions.count("fresh"));
  EXPECT_EQ(s.l->selection, std::vector<std::string>{"users"});
  EXPECT_FALSE(s.l->model->table("fresh"));

  // users staged as people: what moved to the new name comes back.
  s.fake->map["users"] = draft("people", "users");
  s.l->rebuild();
  // Puts the layout in the state after a rename, with position, colour, group and selection all
  // under people.
  s.l->saved.positions.erase("users");
  s.l->saved.positions["people"] = {7, 8};
  s.l->saved.colors["people"] = "#EC4899";
  s.l->saved.groups = {{"g", "#3B82F6", {"people", "orders"}}};
  s.l->selection = {"people"};
  // The action carries the name shown in the diagram, not the draft's key.
  d.text = "people";
  s.l->run_menu(d);
  EXPECT_EQ(s.l->saved.positions["users"], (std::pair<float, float>{7, 8}));
  EXPECT_FALSE(s.l->saved.positions.count("people"));
  EXPECT_EQ(s.l->saved.colors["users"], "#EC4899");
  // The name is replaced in place, so users keeps its spot before orders.
  EXPECT_EQ(s.l->saved.groups[0].tables, (std::vector<std::string>{"users", "orders"}));
  EXPECT_EQ(s.l->selection, std::vector<std::string>{"users"});
}

}  // namespace
