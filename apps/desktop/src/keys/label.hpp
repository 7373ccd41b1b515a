#pragma once
// Display labels of keystrokes for tooltips, key chips and lists.

#include <string>
#include <string_view>

#include "tavix/platform/texts.hpp"

namespace tavix::keys {

/// The label of one keystroke text in this build's form (`label_for`).
std::string label(std::string_view keystroke);

/// The label of one keystroke text on `os`. macOS: the symbol form,
/// "shift-cmd-d" gives "⇧⌘D" (modifiers in the order ⌃⌥⇧⌘, each at most
/// once; a few keys have glyphs: "enter" ↩, "=" +, "escape" Esc; then the key
/// is upper-cased). Elsewhere the words Qt's menus show: "Ctrl+Shift+D",
/// "Ctrl+Enter", modifiers in Qt's order Meta, Ctrl, Alt, Shift ("cmd" is
/// Ctrl, "ctrl" is Meta). Unknown modifier names are dropped. Never fails; pure.
std::string label_for(std::string_view keystroke, tavix_core::platform::Os os);

}  // namespace tavix::keys
