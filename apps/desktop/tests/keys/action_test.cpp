// The action set: names, namespaces and lookups.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "keys/action.hpp"

using tavix::keys::Action;
namespace keys = tavix::keys;

// The counts are pinned on purpose: 69 + 28 + 1 + 2 = 100, so adding or moving an action means
// updating both the total and its namespace.
TEST(Actions, HundredUniqueNamesInFourNamespaces) {
  ASSERT_EQ(keys::kActionCount, 100u);
  std::set<std::string> names;
  std::map<std::string, int> per_namespace;
  for (Action a : keys::all_actions()) {
    std::string name(keys::action_name(a));
    // `insert` reports false in `second` for a name already in the set, which is how two actions
    // sharing a name are found.
    EXPECT_TRUE(names.insert(name).second) << name;
    per_namespace[name.substr(0, name.find("::"))]++;
    EXPECT_EQ(keys::action_by_name(name), a) << name;
  }
  EXPECT_EQ(per_namespace,
            (std::map<std::string, int>{{"tavix", 69}, {"tavix_menu", 28}, {"tavix_ai", 1}, {"tavix_saved", 2}}));
}

TEST(Actions, NamesAndLookups) {
  const std::pair<Action, const char*> cases[] = {
      {Action::NewQuery, "tavix::NewQuery"},
      {Action::SelectTab9, "tavix::SelectTab9"},
      {Action::GridEscape, "tavix::GridEscape"},
      {Action::ToggleTheme, "tavix::ToggleTheme"},
      {Action::ShowConnections, "tavix_menu::ShowConnections"},
      {Action::Theme12, "tavix_menu::Theme12"},
      {Action::ToggleAi, "tavix_ai::ToggleAi"},
      {Action::ToggleLibrary, "tavix_saved::ToggleLibrary"},
  };
  for (auto [action, name] : cases) {
    EXPECT_EQ(keys::action_name(action), name);
    EXPECT_EQ(keys::action_by_name(name), action);
  }
  // 11 characters for `tavix_saved`, 2 for the colons and 13 for `ToggleLibrary`, so the name has
  // its exact length.
  EXPECT_EQ(keys::action_name(Action::ToggleLibrary).size(), 26u);
  // Lookup is exact: the namespace is required, case matters, and a number past `Theme15` or an
  // empty name gives no action.
  for (const char* unknown : {"tavix::Nothing", "NewQuery", "tavix::newquery", "tavix_menu::Theme16", ""})
    EXPECT_FALSE(keys::action_by_name(unknown).has_value()) << unknown;
}

// An index past the last theme is clamped, so 40 gives `Theme15`. The reverse lookup has a number
// only for the numbered themes; `ThemeModeDark` gives none.
TEST(Actions, ThemeActionsByIndex) {
  const std::pair<std::size_t, Action> cases[] = {
      {0, Action::Theme0},   {8, Action::Theme8},   {11, Action::Theme11},
      {14, Action::Theme14}, {15, Action::Theme15}, {40, Action::Theme15},
  };
  for (auto [index, action] : cases) EXPECT_EQ(keys::theme_action(index), action) << index;
  EXPECT_EQ(keys::theme_number(Action::Theme9), 9u);
  EXPECT_FALSE(keys::theme_number(Action::ThemeModeDark).has_value());
  EXPECT_FALSE(keys::theme_number(Action::ToggleAi).has_value());
}
