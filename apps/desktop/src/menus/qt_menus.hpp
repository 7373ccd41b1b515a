#pragma once
// Turns the menu model into Qt menus.

#include <vector>

#include "keys/keymap.hpp"
#include "menus/model.hpp"

class QMenuBar;

namespace tavix::menus {

/// Replaces the whole content of `bar` with `menus`. Action items dispatch
/// their action to the focused widget (keys::dispatch); Edit commands call the
/// focused text input's own slot (undo, redo, cut, copy, paste, selectAll).
/// Each item shows the key of its action's latest binding in `map`, for
/// display only: the key map, not the menu, handles the key press. A menu's
/// items are made when it is about to show (at once if it is open); the bar's
/// menus stay the same objects while their number does. `map` outlives `bar`.
void fill_menu_bar(QMenuBar& bar, const std::vector<Menu>& menus, const keys::Keymap& map);

}  // namespace tavix::menus
