// Key labels: the macOS symbol form (⌃⌥⇧⌘) and the words of Qt's menus
// elsewhere.
#include <gtest/gtest.h>

#include <QKeySequence>

#include "keys/hints.hpp"
#include "keys/keystroke.hpp"
#include "keys/label.hpp"
#include "keys/qt_keys.hpp"

namespace {

using tavix::keys::label_for;
using tavix_core::platform::Os;

// Modifiers appear in the order ⌃⌥⇧⌘ however they were written. Enter, backspace, up and down have
// symbols here, while "left" or "tab" is just uppercased. "=" is shown as "+", so "cmd-=" and
// "cmd-+" share one label. Unlike parse_keystroke(), label_for() tolerates odd input: a repeated
// modifier counts once, an unknown one is dropped, and empty text stays empty.
TEST(KeyLabel, MacSymbolForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"shift-cmd-d", "⇧⌘D"},
      {"cmd-shift-d", "⇧⌘D"},
      {"alt-cmd-i", "⌥⌘I"},
      {"cmd-enter", "⌘↩"},
      {"shift-cmd-enter", "⇧⌘↩"},
      {"cmd-=", "⌘+"},
      {"cmd-+", "⌘+"},
      {"cmd--", "⌘-"},
      {"cmd-,", "⌘,"},
      {"cmd-backspace", "⌘⌫"},
      {"escape", "ESC"},
      {"enter", "↩"},
      {"ctrl-alt-shift-cmd-k", "⌃⌥⇧⌘K"},
      {"cmd-up", "⌘↑"},
      {"down", "↓"},
      {"f2", "F2"},
      {"pagedown", "PAGEDOWN"},
      {"left", "LEFT"},
      {"", ""},
      {"tab", "TAB"},
      {"cmd-cmd-k", "⌘K"},
      {"hyper-k", "K"},
      {"Enter", "ENTER"},
      {"--", "-"},
      {"cmd-ä", "⌘Ä"},
  };
  for (auto [text, label] : cases) EXPECT_EQ(label_for(text, Os::Mac), label) << text;
}

// Here cmd reads Ctrl and ctrl reads Meta, in the order Meta, Ctrl, Alt, Shift, and "=" keeps its
// own sign.
TEST(KeyLabel, OtherSystemsUseTheMenusWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"shift-cmd-d", "Ctrl+Shift+D"},
      {"cmd-shift-d", "Ctrl+Shift+D"},
      {"alt-cmd-i", "Ctrl+Alt+I"},
      {"cmd-k", "Ctrl+K"},
      {"cmd-enter", "Ctrl+Enter"},
      {"shift-cmd-enter", "Ctrl+Shift+Enter"},
      {"cmd-=", "Ctrl+="},
      {"cmd--", "Ctrl+-"},
      {"cmd-,", "Ctrl+,"},
      {"cmd-backspace", "Ctrl+Backspace"},
      {"escape", "Esc"},
      {"enter", "Enter"},
      {"ctrl-alt-shift-cmd-k", "Meta+Ctrl+Alt+Shift+K"},
      {"cmd-up", "Ctrl+Up"},
      {"f2", "F2"},
      {"pagedown", "PgDown"},
      {"", ""},
      {"tab", "Tab"},
      {"cmd-cmd-k", "Ctrl+K"},
      {"hyper-k", "K"},
      {"cmd-ä", "Ctrl+Ä"},
  };
  for (auto [text, label] : cases) EXPECT_EQ(label_for(text, Os::Other), label) << text;
  // The same words as the menus' shortcuts (Qt calls Enter "Return").
  for (const char* text : {"shift-cmd-d", "alt-cmd-i", "cmd-k", "cmd-,", "cmd-backspace", "escape", "cmd-up", "f2",
                           "pagedown", "tab", "alt-cmd-c", "cmd-0", "ctrl-shift-k", "cmd-delete", "cmd-space"}) {
    // key_sequence() needs a parsed keystroke, so this list can hold only texts the strict parser
    // accepts; "hyper-k" from the table above would fail here.
    auto stroke = tavix::keys::parse_keystroke(text);
    ASSERT_TRUE(stroke) << text;
    EXPECT_EQ(label_for(text, Os::Other),
              tavix::keys::key_sequence(*stroke).toString(QKeySequence::NativeText).toStdString())
        << text;
  }
}

TEST(KeyHints, MacTextsAsWrittenElsewhereTheMenusWords) {
  using namespace tavix::keys;
  EXPECT_EQ(run_placeholder(Os::Mac), "SELECT …   (⌘↩ runs the statement at the cursor)");
  EXPECT_EQ(run_placeholder(Os::Other), "SELECT …   (Ctrl+Enter runs the statement at the cursor)");
  // The Mac hint has a true minus sign in "⌘−", whereas label_for() gives "⌘-" with a hyphen, so
  // building this text from labels would change it. The other form does match the labels, "Ctrl+="
  // included.
  EXPECT_EQ(zoom_hint(Os::Mac), "Query editor, result grid and text results. ⌘+ / ⌘− / ⌘0 anywhere.");
  EXPECT_EQ(zoom_hint(Os::Other), "Query editor, result grid and text results. Ctrl+= / Ctrl+- / Ctrl+0 anywhere.");
  // The joining sign changes too: a hyphen before "scroll" on the Mac, a plus elsewhere.
  EXPECT_EQ(diagram_hint(Os::Mac), "Drag to pan · ⌘-scroll / pinch to zoom · double-click to focus");
  EXPECT_EQ(diagram_hint(Os::Other), "Drag to pan · Ctrl+scroll / pinch to zoom · double-click to focus");
  EXPECT_EQ(connections_hint(Os::Mac), "Set per connection in the Connection Manager (⌥⌘C).");
  EXPECT_EQ(connections_hint(Os::Other), "Set per connection in the Connection Manager (Ctrl+Alt+C).");
}

// The first check compares label() with label_for() under the same kBuildOs, so it would hold even
// with the wrong system chosen. The literal texts below tie that choice to the compiler's
// platform.
TEST(KeyLabel, TheBuildsFormIsChosenAtBuildTime) {
  EXPECT_EQ(tavix::keys::label("shift-cmd-d"), label_for("shift-cmd-d", tavix_core::platform::kBuildOs));
#if defined(__APPLE__)
  EXPECT_EQ(tavix::keys::label("cmd-k"), "⌘K");
#else
  EXPECT_EQ(tavix::keys::label("cmd-k"), "Ctrl+K");
#endif
}

}  // namespace
