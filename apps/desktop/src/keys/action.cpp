/*
 * Maps actions to their registered names and back, and converts between theme actions and theme
 * indexes. An enumerator's value is its position in the name array, so both lists must keep the
 * same order. Going from action to name is a plain array read; going from name to action uses a
 * hash map built from the same array on first use. The theme helpers do arithmetic on enumerator
 * values, so they depend on Theme0 to Theme15 standing together in ascending order.
 */
#include "keys/action.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace tavix::keys {
namespace {

// Names in the order of the enumeration.
constexpr std::array<std::string_view, kActionCount> kNames = {
    "tavix::NewQuery",
    "tavix::CloseTab",
    "tavix::SelectTab1",
    "tavix::SelectTab2",
    "tavix::SelectTab3",
    "tavix::SelectTab4",
    "tavix::SelectTab5",
    "tavix::SelectTab6",
    "tavix::SelectTab7",
    "tavix::SelectTab8",
    "tavix::SelectTab9",
    "tavix::OpenPalette",
    "tavix::OpenTable",
    "tavix::SwitchDatabase",
    "tavix::ToggleSidebar",
    "tavix::ToggleInspector",
    "tavix::TogglePerfHud",
    "tavix::ZoomIn",
    "tavix::ZoomOut",
    "tavix::ZoomReset",
    "tavix::OpenSettings",
    "tavix::Refresh",
    "tavix::CommitEdits",
    "tavix::InsertRow",
    "tavix::Find",
    "tavix::RunStatement",
    "tavix::RunAll",
    "tavix::StopQuery",
    "tavix::FormatSql",
    "tavix::Explain",
    "tavix::ToggleComment",
    "tavix::GridUp",
    "tavix::GridDown",
    "tavix::GridLeft",
    "tavix::GridRight",
    "tavix::GridSelUp",
    "tavix::GridSelDown",
    "tavix::GridSelLeft",
    "tavix::GridSelRight",
    "tavix::GridPageUp",
    "tavix::GridPageDown",
    "tavix::GridSelPageUp",
    "tavix::GridSelPageDown",
    "tavix::GridFirstRow",
    "tavix::GridLastRow",
    "tavix::GridFirstCol",
    "tavix::GridLastCol",
    "tavix::GridTab",
    "tavix::GridShiftTab",
    "tavix::GridSelectAll",
    "tavix::GridCopy",
    "tavix::GridCopyHeaders",
    "tavix::GridCopyValue",
    "tavix::GridEdit",
    "tavix::GridEditLong",
    "tavix::ValueApply",
    "tavix::ValueCancel",
    "tavix::TextCopy",
    "tavix::TextSelectAll",
    "tavix::ExportConfirm",
    "tavix::GridDelete",
    "tavix::GridSetNull",
    "tavix::GridEscape",
    "tavix::MenuUp",
    "tavix::MenuDown",
    "tavix::MenuConfirm",
    "tavix::MenuCancel",
    "tavix::NewConnection",
    "tavix::ToggleTheme",
    "tavix_menu::About",
    "tavix_menu::OpenWebsite",
    "tavix_menu::ShowConnections",
    "tavix_menu::Minimize",
    "tavix_menu::Zoom",
    "tavix_menu::Quit",
    "tavix_menu::Hide",
    "tavix_menu::HideOthers",
    "tavix_menu::ShowAll",
    "tavix_menu::ThemeModeDark",
    "tavix_menu::ThemeModeLight",
    "tavix_menu::ThemeModeSystem",
    "tavix_menu::Theme0",
    "tavix_menu::Theme1",
    "tavix_menu::Theme2",
    "tavix_menu::Theme3",
    "tavix_menu::Theme4",
    "tavix_menu::Theme5",
    "tavix_menu::Theme6",
    "tavix_menu::Theme7",
    "tavix_menu::Theme8",
    "tavix_menu::Theme9",
    "tavix_menu::Theme10",
    "tavix_menu::Theme11",
    "tavix_menu::Theme12",
    "tavix_menu::Theme13",
    "tavix_menu::Theme14",
    "tavix_menu::Theme15",
    "tavix_ai::ToggleAi",
    "tavix_saved::SaveQuery",
    "tavix_saved::ToggleLibrary",
};

// The casts work because the enumerators carry no explicit values and so run from 0 without gaps.
// kActionCount is derived from ToggleLibrary, which therefore has to stay the last enumerator.
constexpr std::array<Action, kActionCount> make_all() {
  std::array<Action, kActionCount> out{};
  for (std::size_t i = 0; i < kActionCount; ++i) out[i] = static_cast<Action>(i);
  return out;
}
constexpr std::array<Action, kActionCount> kAll = make_all();

// The registry by name, built once; a name used twice stops the program.
const std::unordered_map<std::string_view, Action>& registry() {
  // The first lookup builds the map, so a duplicate name shows up then, not at compile time. The
  // keys are views of the string literals in the name array, which live as long as the program.
  static const auto map = [] {
    std::unordered_map<std::string_view, Action> m;
    for (Action a : kAll) {
      if (!m.emplace(action_name(a), a).second) {
        // The explicit length is needed because a string_view does not promise a terminating null.
        std::fprintf(stderr, "[tavix] duplicate action name %.*s\n", static_cast<int>(action_name(a).size()),
                     action_name(a).data());
        std::abort();
      }
    }
    return m;
  }();
  return map;
}

}  // namespace

// The value indexes the array directly, so the argument must be a declared enumerator.
std::string_view action_name(Action action) { return kNames[static_cast<std::size_t>(action)]; }

std::optional<Action> action_by_name(std::string_view name) {
  const auto& map = registry();
  auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::span<const Action> all_actions() { return kAll; }

Action theme_action(std::size_t index) {
  // Clamps to the last theme slot: 3 gives Theme3, while 15 and 40 both give Theme15.
  std::size_t n = index < 15 ? index : 15;
  return static_cast<Action>(static_cast<std::size_t>(Action::Theme0) + n);
}

std::optional<std::size_t> theme_number(Action action) {
  auto v = static_cast<std::size_t>(action);
  auto first = static_cast<std::size_t>(Action::Theme0);
  // Both bounds matter, since ThemeModeSystem sits just before Theme0 and ToggleAi just after
  // Theme15. Theme7 yields 7, and index 40 sent through theme_action comes back as 15.
  if (v < first || v > static_cast<std::size_t>(Action::Theme15)) return std::nullopt;
  return v - first;
}

}  // namespace tavix::keys
