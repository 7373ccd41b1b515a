#pragma once
// Display labels of keystrokes for tooltips, key chips and lists.

#include <string>
#include <string_view>

namespace tavix::keys {

/// The symbol form of one keystroke text: "shift-cmd-d" gives "⇧⌘D". Modifier
/// symbols always in the order ⌃⌥⇧⌘, each at most once; unknown modifier
/// names are dropped; a few keys have glyphs ("enter" ↩, "=" +, "escape" Esc),
/// then the key is upper-cased. Never fails; pure.
std::string label(std::string_view keystroke);

}  // namespace tavix::keys
