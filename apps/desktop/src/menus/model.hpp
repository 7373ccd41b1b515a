#pragma once
// The menu bar as plain data: the eight menus with their items, checks and
// enabled states, built from the menu-bar state and the appearance. No Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/appearance.hpp"
#include "keys/action.hpp"

namespace tavix::menus {

/// The menu bar's four flags. The workspace keeps them current.
struct MenuState {
  bool sidebar = true;
  bool inspector = false;
  bool hud = false;
  bool connected = false;
  friend bool operator==(const MenuState&, const MenuState&) = default;
};

using app::Appearance;
using app::ThemeEntry;

/// The text-input commands of the Edit menu, carried out by the focused input.
enum class EditCommand { None, Undo, Redo, Cut, Copy, Paste, SelectAll };

struct Menu;

struct MenuItem {
  enum class Kind { Action, Separator, Submenu, SystemServices };
  Kind kind = Kind::Action;
  std::string label;
  /// The dispatched action (action items other than the Edit commands).
  std::optional<keys::Action> action;
  EditCommand edit = EditCommand::None;
  bool checked = false;
  bool disabled = false;
  /// Items of a submenu.
  std::vector<MenuItem> items;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  bool disabled = false;
};

/// Where the menus are shown. Items that mean nothing outside macOS (the
/// Services menu, Hide Others, Show All) are left out of the Other form.
enum class Platform { Mac, Other };

/// The platform this build runs on.
Platform current_platform();

/// The eight menus, "Tavix", "File", "Edit", "View", "Query", "Database",
/// "Window", "Help", built from the flags and the appearance alone.
std::vector<Menu> build_menus(const MenuState& state, const Appearance& appearance,
                              Platform platform = current_platform());

/// The Theme submenu: the three modes, then the dark themes, then the light ones.
std::vector<MenuItem> theme_items(const Appearance& appearance);

}  // namespace tavix::menus
