// Key labels with the ⌃⌥⇧⌘ glyphs.
#include <gtest/gtest.h>

#include "keys/label.hpp"

TEST(KeyLabel, SymbolForms) {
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
  for (auto [text, label] : cases) EXPECT_EQ(tavix::keys::label(text), label) << text;
}
