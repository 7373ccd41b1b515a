/*
 * Builds interface texts that mention shortcuts, with fixed symbols for macOS and labels from
 * label_for elsewhere. The keystrokes are written out here and not looked up in the key map, so a
 * changed default binding needs the same change in both branches.
 */
#include "keys/hints.hpp"

#include <fmt/format.h>

#include "keys/label.hpp"

namespace tavix::keys {

std::string run_placeholder(Os os) {
  if (os == Os::Mac) return "SELECT …   (⌘↩ runs the statement at the cursor)";
  return fmt::format("SELECT …   ({} runs the statement at the cursor)", label_for("cmd-enter", os));
}

std::string zoom_hint(Os os) {
  if (os == Os::Mac) return "Query editor, result grid and text results. ⌘+ / ⌘− / ⌘0 anywhere.";
  return fmt::format("Query editor, result grid and text results. {} / {} / {} anywhere.", label_for("cmd-=", os),
                     label_for("cmd--", os), label_for("cmd-0", os));
}

std::string connections_hint(Os os) {
  if (os == Os::Mac) return "Set per connection in the Connection Manager (⌥⌘C).";
  return fmt::format("Set per connection in the Connection Manager ({}).", label_for("alt-cmd-c", os));
}

std::string diagram_hint(Os os) {
  // Scrolling is not a key binding, so both variants are plain literals.
  if (os == Os::Mac) return "Drag to pan · ⌘-scroll / pinch to zoom · double-click to focus";
  return "Drag to pan · Ctrl+scroll / pinch to zoom · double-click to focus";
}

}  // namespace tavix::keys
