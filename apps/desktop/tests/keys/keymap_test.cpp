// The default key map and its resolution rule on synthetic focus paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/defaults.hpp"
#include "keys/keymap.hpp"

using tavix::keys::Action;
namespace keys = tavix::keys;

namespace {

using Path = std::vector<std::string>;

// The map as start-up and the menus fill it, in their order.
keys::Keymap full_map() {
  // The order counts: it sets each binding's index, and at equal depth the later binding is tried
  // first.
  keys::Keymap map;
  keys::bind(map);
  map.add(keys::saved_bindings());
  map.add(keys::ai_bindings());
  map.add(keys::app_bindings());
  return map;
}

// Compares as names so that a failure prints readable actions instead of raw enum values.
std::vector<std::string> names(const std::vector<Action>& actions) {
  std::vector<std::string> out;
  out.reserve(actions.size());
  for (Action a : actions) out.emplace_back(keys::action_name(a));
  return out;
}

}  // namespace

TEST(Keymap, RuleOrdersByDepthThenLaterRegistration) {
  keys::Keymap map;
  // One key bound five ways. A binding counts at the depth of its context's deepest match in the
  // path; one with no context, or with a negated one that holds, counts at the full path length.
  // Deeper goes first, then later registration.
  map.add({{"cmd-x", Action::NewQuery, "A"},
           {"cmd-x", Action::CloseTab, "B"},
           {"cmd-x", Action::Refresh, ""},
           {"cmd-x", Action::Find, "A"},
           {"cmd-x", Action::Explain, "!B"}});
  struct Case {
    Path path;
    std::vector<Action> expected;
  };
  // For `A, B`, `Refresh` and `CloseTab` both have depth 2 and `Refresh` was added later; `Find`
  // and `NewQuery` follow at depth 1, and `!B` drops `Explain`. In `A, B, A` the second `A`
  // counts, so `Find` and `NewQuery` move up to depth 3, ahead of `CloseTab` at 2.
  const Case cases[] = {
      {{"A", "B"}, {Action::Refresh, Action::CloseTab, Action::Find, Action::NewQuery}},
      {{"A"}, {Action::Explain, Action::Find, Action::Refresh, Action::NewQuery}},
      {{"B", "A"}, {Action::Find, Action::Refresh, Action::NewQuery, Action::CloseTab}},
      {{"A", "B", "A"}, {Action::Find, Action::Refresh, Action::NewQuery, Action::CloseTab}},
      {{}, {Action::Explain, Action::Refresh}},
      {{"C"}, {Action::Explain, Action::Refresh}},
  };
  // `parse_keystroke` returns an optional, dereferenced directly because the text is a fixed valid
  // stroke.
  auto typed = *keys::parse_keystroke("cmd-x");
  for (const Case& c : cases)
    EXPECT_EQ(names(map.resolve(typed, c.path)), names(c.expected)) << ::testing::PrintToString(c.path);
  EXPECT_TRUE(map.resolve(*keys::parse_keystroke("cmd-y"), Path{"A"}).empty());
}

TEST(Keymap, DefaultsEnterInTheirOrder) {
  keys::Keymap map = full_map();
  // The 71 defaults come first, so rows 72 to 79 are the 8 bindings from the other three lists.
  // Inserting a default shifts the numbers after it.
  ASSERT_EQ(map.bindings().size(), 79u);
  ASSERT_EQ(keys::default_bindings().size(), 71u);
  struct Row {
    std::size_t number;  // 1-based registration number
    const char* keys;
    Action action;
    const char* context;
  };
  const Row rows[] = {
      {1, "cmd-t", Action::NewQuery, "Workspace"},
      {19, "cmd-+", Action::ZoomIn, "Workspace"},
      {20, "cmd--", Action::ZoomOut, "Workspace"},
      {24, "cmd-s", Action::CommitEdits, "Workspace"},
      {25, "cmd-n", Action::InsertRow, "TableTab"},
      {33, "cmd-/", Action::ToggleComment, "QueryTab"},
      {55, "alt-cmd-c", Action::GridCopyValue, "DataGrid"},
      {59, "cmd-enter", Action::ValueApply, "GridValueEditor"},
      {62, "enter", Action::ExportConfirm, "ExportDialog"},
      {67, "escape", Action::GridEscape, "DataGrid"},
      {71, "escape", Action::MenuCancel, "Overlay"},
      {72, "shift-cmd-s", Action::SaveQuery, "QueryTab"},
      {74, "cmd-j", Action::ToggleAi, "QueryTab"},
      {75, "cmd-q", Action::Quit, ""},
      {79, "alt-cmd-c", Action::ShowConnections, "!DataGrid"},
  };
  for (const Row& r : rows) {
    const keys::Binding& b = map.bindings()[r.number - 1];
    // The stored index counts from 0 and the table from 1, so row 79 is the binding with index 78.
    EXPECT_EQ(b.index, r.number - 1);
    EXPECT_EQ(b.stroke.text(), r.keys) << r.number;
    EXPECT_EQ(b.action, r.action) << r.number;
    EXPECT_EQ(b.context, r.context) << r.number;
  }
  for (Action unbound : {Action::NewConnection, Action::ToggleTheme, Action::About, Action::OpenWebsite, Action::Zoom,
                         Action::ShowAll, Action::ThemeModeDark, Action::Theme0, Action::Theme15})
    EXPECT_FALSE(map.shortcut_for(unbound)) << keys::action_name(unbound);
  // An action can have several keys, but a menu-style lookup gets a single one: `GridEdit` reports
  // `f2`, although Enter in a grid starts editing too.
  EXPECT_EQ(map.shortcut_for(Action::ZoomIn)->text(), "cmd-+");
  EXPECT_EQ(map.shortcut_for(Action::GridEdit)->text(), "f2");
}

TEST(Keymap, DefaultResolutionByFocusPath) {
  // Each path runs from the outermost context to the focused one, so the last entry is the
  // deepest.
  const Path W = {"Workspace"}, WQ = {"Workspace", "QueryTab"}, WT = {"Workspace", "TableTab"},
             WQG = {"Workspace", "QueryTab", "DataGrid"}, WTG = {"Workspace", "TableTab", "DataGrid"},
             WQGV = {"Workspace", "QueryTab", "DataGrid", "GridValueEditor"}, WO = {"Workspace", "Overlay"},
             WOE = {"Workspace", "Overlay", "ExportDialog"}, WOG = {"Workspace", "Overlay", "DataGrid"},
             WQR = {"Workspace", "QueryTab", "TextResult"}, none = {};
  struct Case {
    const char* typed;
    Path path;
    std::vector<Action> expected;
  };
  // The whole list is compared, not just its head, because the filter tries the next action when a
  // handler propagates. Enter in the export dialog gives `ExportConfirm` at depth 3, then
  // `MenuConfirm` at depth 2. An empty list means that the key is unbound on that path, as `cmd-j`
  // is outside a query tab.
  const Case cases[] = {
      {"cmd-t", W, {Action::NewQuery}},
      {"cmd-t", none, {}},
      {"cmd-n", WT, {Action::InsertRow}},
      {"cmd-n", WQ, {}},
      {"cmd-f", WT, {Action::Find}},
      {"cmd-f", WQ, {Action::Find}},
      {"cmd-=", W, {Action::ZoomIn}},
      {"shift-cmd-+", W, {Action::ZoomIn}},
      {"cmd--", W, {Action::ZoomOut}},
      {"cmd-s", WQ, {Action::CommitEdits}},
      {"cmd-enter", WQ, {Action::RunStatement}},
      {"cmd-enter", WQGV, {Action::ValueApply, Action::RunStatement}},
      {"enter", WOE, {Action::ExportConfirm, Action::MenuConfirm}},
      {"enter", WO, {Action::MenuConfirm}},
      {"enter", WQG, {Action::GridEdit}},
      {"escape", WQGV, {Action::ValueCancel, Action::GridEscape}},
      {"escape", WOG, {Action::GridEscape, Action::MenuCancel}},
      {"escape", WO, {Action::MenuCancel}},
      {"up", WQG, {Action::GridUp}},
      {"up", WO, {Action::MenuUp}},
      {"cmd-c", WQG, {Action::GridCopy}},
      {"cmd-c", WQR, {Action::TextCopy}},
      {"cmd-a", WQR, {Action::TextSelectAll}},
      {"shift-cmd-s", WQ, {Action::SaveQuery}},
      {"cmd-y", WQ, {Action::ToggleLibrary}},
      {"cmd-j", WQ, {Action::ToggleAi}},
      {"cmd-j", W, {}},
      {"cmd-q", WQG, {Action::Quit}},
      {"cmd-q", none, {Action::Quit}},
      {"cmd-m", WOG, {Action::Minimize}},
      // The grid keeps alt-cmd-c for copying the value; elsewhere it shows the connections.
      {"alt-cmd-c", WQG, {Action::GridCopyValue}},
      {"alt-cmd-c", WTG, {Action::GridCopyValue}},
      {"alt-cmd-c", WQGV, {Action::GridCopyValue}},
      {"alt-cmd-c", WQ, {Action::ShowConnections}},
      {"alt-cmd-c", none, {Action::ShowConnections}},
  };
  // The negated context looks at the entire path: inside the value editor `DataGrid` is not the
  // last entry, yet `!DataGrid` still fails and `alt-cmd-c` gives only `GridCopyValue`.
  keys::Keymap map = full_map();
  for (const Case& c : cases) {
    EXPECT_EQ(names(map.resolve(*keys::parse_keystroke(c.typed), c.path)), names(c.expected))
        << c.typed << " in " << ::testing::PrintToString(c.path);
  }
}
