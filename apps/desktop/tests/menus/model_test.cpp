// The menu model: items, enable and check rules over the menu state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/model.hpp"

using tavix::keys::Action;
namespace menus = tavix::menus;

namespace {

// The twelve built-in themes: nine dark, then three light.
menus::Appearance appearance(std::uint8_t mode, bool is_dark, std::size_t dark, std::size_t light) {
  // dark and light are both indices into the one theme list, so dark should be 0 to 8 and light 9
  // to 11. Both are stored in every mode, and is_dark tells which of them is in use.
  menus::Appearance a;
  a.mode = mode;
  a.is_dark = is_dark;
  a.dark = dark;
  a.light = light;
  const char* names[] = {"Tavix Dark", "True Dark", "Burnt Black", "Graphite",    "Dim",   "Midnight",
                         "Forest",     "Aubergine", "Ocean",       "Tavix Light", "Paper", "Fog"};
  for (int i = 0; i < 12; ++i) a.themes.push_back({names[i], i < 9});
  return a;
}

// nth picks among equal labels, starting at 0. It is counted down only on a label match, because
// && skips the decrement otherwise. The result points into bar, so bar has to outlive it, and it
// is null when nothing matches; several checks below dereference it directly.
const menus::MenuItem* find(const std::vector<menus::Menu>& bar, const std::string& menu, const std::string& label,
                            int nth = 0) {
  for (const menus::Menu& m : bar) {
    if (m.title != menu) continue;
    for (const menus::MenuItem& item : m.items)
      if (item.label == label && nth-- == 0) return &item;
  }
  return nullptr;
}

// Separators become "-", so that one comparison covers the order of the items and the grouping as
// well.
std::vector<std::string> labels(const std::vector<menus::MenuItem>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& i : items) out.push_back(i.kind == menus::MenuItem::Kind::Separator ? "-" : i.label);
  return out;
}

}  // namespace

TEST(MenuModel, EightMenusPerPlatform) {
  auto mac = menus::build_menus({}, appearance(0, true, 0, 9), menus::Platform::Mac);
  auto other = menus::build_menus({}, appearance(0, true, 0, 9), menus::Platform::Other);
  std::vector<std::string> titles;
  titles.reserve(other.size());
  for (const auto& m : other) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Tavix", "File", "Edit", "View", "Query", "Database", "Window", "Help"}));
  // Mac has twelve entries against eight elsewhere: Services with its separator, Hide Others and
  // Show All are extra.
  EXPECT_EQ(labels(mac[0].items),
            (std::vector<std::string>{"About Tavix", "-", "Settings…", "Theme", "-", "Services", "-", "Hide Tavix",
                                      "Hide Others", "Show All", "-", "Quit Tavix"}));
  EXPECT_EQ(labels(other[0].items),
            (std::vector<std::string>{"About Tavix", "-", "Settings…", "Theme", "-", "Hide Tavix", "-", "Quit Tavix"}));
  EXPECT_EQ(labels(other[2].items), (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All",
                                                              "-", "Find…", "Command Palette…"}));
  // Clipboard items carry an edit command in place of an action. An item with both would have two
  // ways to be carried out, so Paste must have no action.
  EXPECT_EQ(find(other, "Edit", "Paste")->edit, menus::EditCommand::Paste);
  EXPECT_FALSE(find(other, "Edit", "Paste")->action.has_value());
  EXPECT_EQ(find(other, "File", "New Connection…")->action, Action::NewConnection);
  EXPECT_EQ(find(other, "View", "Toggle Light / Dark")->action, Action::ToggleTheme);
  // The state is empty, so many items are disabled, but the menus that hold them must still open.
  for (const auto& m : other) EXPECT_FALSE(m.disabled) << m.title;
}

TEST(MenuModel, EnableAndCheckRulesFollowTheState) {
  struct Case {
    const char* name;
    menus::MenuState state;
    bool sidebar_checked, inspector_checked, hud_checked;
  };
  // The flags and the ticks differ on purpose. Sidebar and Inspector are ticked only when their
  // flag is set and there is a connection, so at start-up the sidebar flag is true and the item
  // unticked. The HUD follows its flag alone, as the last row shows.
  const Case cases[] = {
      {"start-up", {true, false, false, false}, false, false, false},
      {"connected with sidebar", {true, false, false, true}, true, false, false},
      {"connected with inspector, no sidebar", {false, true, false, true}, false, true, false},
      {"hud while not connected", {true, true, true, false}, false, false, true},
  };
  // Items that need a connection. Open Table… and Refresh each appear in two menus, so the menu is
  // part of the key and both copies are checked.
  const std::pair<const char*, const char*> gated[] = {
      {"File", "New Query Tab"},   {"File", "Open Table…"}, {"File", "Close Tab"},
      {"View", "Sidebar"},         {"View", "Inspector"},   {"View", "Refresh"},
      {"Query", "Run Statement"},  {"Query", "Run All"},    {"Query", "Stop"},
      {"Query", "Explain"},        {"Query", "Format SQL"}, {"Query", "Toggle Comment"},
      {"Query", "Save Changes"},   {"Query", "Insert Row"}, {"Database", "Switch Database…"},
      {"Database", "Open Table…"}, {"Database", "Refresh"},
  };
  // Items that stay enabled in each of the states above, connected or not.
  const std::pair<const char*, const char*> always[] = {
      {"Tavix", "About Tavix"},        {"File", "New Connection…"},
      {"File", "Connection Manager"},  {"View", "Performance HUD"},
      {"View", "Toggle Light / Dark"}, {"View", "Increase Text Size"},
      {"Window", "Minimize"},          {"Window", "Zoom"},
      {"Help", "Tavix Website"},       {"Edit", "Find…"},
  };
  for (const Case& c : cases) {
    auto bar = menus::build_menus(c.state, appearance(0, true, 0, 9), menus::Platform::Other);
    for (auto [menu, label] : gated) {
      // Stops the test on a renamed or missing item before the next line dereferences the pointer.
      ASSERT_NE(find(bar, menu, label), nullptr) << menu << " " << label;
      EXPECT_EQ(find(bar, menu, label)->disabled, !c.state.connected) << c.name << ": " << label;
    }
    for (auto [menu, label] : always) EXPECT_FALSE(find(bar, menu, label)->disabled) << c.name << ": " << label;
    EXPECT_EQ(find(bar, "View", "Sidebar")->checked, c.sidebar_checked) << c.name;
    EXPECT_EQ(find(bar, "View", "Inspector")->checked, c.inspector_checked) << c.name;
    EXPECT_EQ(find(bar, "View", "Performance HUD")->checked, c.hud_checked) << c.name;
  }
}

TEST(MenuModel, ThemeSubmenuChecksModeAndThemeInUse) {
  struct Case {
    const char* name;
    menus::Appearance appearance;
    std::vector<std::string> checked;
  };
  // Exactly one mode and one theme are ticked. In the second row dark = 3 (Graphite) is remembered
  // but not in use, so only Paper, index 10, gets a tick. In the last row the mode is 2 and the
  // platform light, so "Match System" is ticked together with light index 11, Fog.
  const Case cases[] = {
      {"dark default", appearance(0, true, 0, 9), {"Dark", "Tavix Dark"}},
      {"light with Paper", appearance(1, false, 3, 10), {"Light", "Paper"}},
      {"dark with Ocean", appearance(0, true, 8, 10), {"Dark", "Ocean"}},
      {"system, light platform", appearance(2, false, 3, 11), {"Match System", "Fog"}},
  };
  for (const Case& c : cases) {
    auto bar = menus::build_menus({}, c.appearance, menus::Platform::Other);
    // The submenu appears in two menus, and both copies must show the same ticks.
    for (const char* where : {"Tavix", "View"}) {
      const menus::MenuItem* theme = find(bar, where, "Theme");
      ASSERT_NE(theme, nullptr);
      ASSERT_EQ(theme->kind, menus::MenuItem::Kind::Submenu);
      EXPECT_EQ(labels(theme->items),
                (std::vector<std::string>{"Dark", "Light", "Match System", "-", "Tavix Dark", "True Dark",
                                          "Burnt Black", "Graphite", "Dim", "Midnight", "Forest", "Aubergine", "Ocean",
                                          "-", "Tavix Light", "Paper", "Fog"}));
      // Collected in menu order, so the mode comes before the theme, as in the expected lists.
      std::vector<std::string> checked;
      for (const auto& item : theme->items)
        if (item.checked) checked.push_back(item.label);
      EXPECT_EQ(checked, c.checked) << c.name << " in " << where;
      // Three modes and a separator come first, so dark theme i sits at 4 + i, and 12 is theme 8,
      // Ocean. The second separator moves the light themes on by one more: 16 is theme 11, Fog.
      EXPECT_EQ(theme->items[12].action, Action::Theme8);
      EXPECT_EQ(theme->items[16].action, Action::Theme11);
    }
  }
}

TEST(MenuModel, ThemesPastFifteenShareTheLastAction) {
  menus::Appearance a = appearance(0, true, 0, 9);
  // Six more light themes make eighteen, with indices 12 to 17. Indices 15, 16 and 17 all get
  // Theme15, as there is no higher action; 14 still has its own.
  for (int i = 0; i < 6; ++i) a.themes.push_back({"Extra " + std::to_string(i), false});
  auto items = menus::theme_items(a);
  EXPECT_EQ(items.back().label, "Extra 5");
  EXPECT_EQ(items.back().action, Action::Theme15);
  // The light themes end the list, so counting back from the end gives the theme index: the last
  // is 17, and the third from the end is 15.
  EXPECT_EQ(items[items.size() - 3].action, Action::Theme15);  // index 15
  EXPECT_EQ(items[items.size() - 4].action, Action::Theme14);  // index 14

  menus::Appearance empty;
  // Both separators stay even when there are no themes to put between or after them.
  EXPECT_EQ(labels(menus::theme_items(empty)), (std::vector<std::string>{"Dark", "Light", "Match System", "-", "-"}));
}
