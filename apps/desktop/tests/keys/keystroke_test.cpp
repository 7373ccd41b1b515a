// Keystroke texts, matching, and the mapping from and to Qt's key events.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "keys/keystroke.hpp"
#include "keys/qt_keys.hpp"

namespace keys = tavix::keys;

// Each pair goes through parse_keystroke() and back out through text(), which writes modifiers in
// the fixed order ctrl, alt, shift, cmd: "cmd-shift-d" returns as "shift-cmd-d". In "cmd--" the
// last dash is the key itself, not a separator.
TEST(Keystroke, ParsesBindingTexts) {
  const std::pair<const char*, const char*> valid[] = {
      {"cmd-t", "cmd-t"},
      {"shift-cmd-d", "shift-cmd-d"},
      {"cmd-shift-d", "shift-cmd-d"},
      {"cmd--", "cmd--"},
      {"cmd-+", "cmd-+"},
      {"cmd-.", "cmd-."},
      {"alt-cmd-c", "alt-cmd-c"},
      {"ctrl-alt-shift-cmd-f2", "ctrl-alt-shift-cmd-f2"},
      {"shift-pageup", "shift-pageup"},
      {"escape", "escape"},
  };
  for (auto [text, canonical] : valid) {
    auto stroke = keys::parse_keystroke(text);
    ASSERT_TRUE(stroke) << text;
    EXPECT_EQ(stroke->text(), canonical);
  }
  // Parsing is strict and case-sensitive: a modifier needs a key, an unknown modifier fails the
  // whole text, and the key is named "enter", so "cmd-return" is refused.
  for (const char* bad : {"", "-", "cmd-", "hyper-k", "cmd-K", "cmd-return", "Cmd-k", "cmd-fx"})
    EXPECT_FALSE(keys::parse_keystroke(bad)) << bad;
}

// The first argument acts as the binding, the second as the key pressed. Extra shift is forgiven
// for "+" and "/", which some layouts type with shift, but not for letters or digits, where it
// makes a different shortcut.
TEST(Keystroke, ShiftedSymbolsMatchTheirBinding) {
  // Dereferences without a check, so pass only texts that parse.
  auto s = [](const char* t) { return *keys::parse_keystroke(t); };
  EXPECT_TRUE(keys::stroke_matches(s("cmd-+"), s("shift-cmd-+")));
  EXPECT_TRUE(keys::stroke_matches(s("cmd-/"), s("shift-cmd-/")));
  EXPECT_FALSE(keys::stroke_matches(s("cmd-d"), s("shift-cmd-d")));
  EXPECT_FALSE(keys::stroke_matches(s("shift-cmd-d"), s("cmd-d")));
  EXPECT_FALSE(keys::stroke_matches(s("cmd-1"), s("shift-cmd-1")));
  EXPECT_FALSE(keys::stroke_matches(s("cmd-="), s("cmd-+")));
}

// Qt's ControlModifier becomes cmd and MetaModifier becomes ctrl. Return and keypad Enter both
// give "enter", the keypad flag is dropped, and Backtab is folded back into "shift-tab".
TEST(Keystroke, FromQtKeyEvents) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
  };
  const Case cases[] = {
      {Qt::Key_T, Qt::ControlModifier, "cmd-t"},
      {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "shift-cmd-d"},
      {Qt::Key_K, Qt::MetaModifier, "ctrl-k"},
      {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, "alt-cmd-c"},
      {Qt::Key_Return, Qt::ControlModifier, "cmd-enter"},
      {Qt::Key_Enter, Qt::KeypadModifier, "enter"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "shift-tab"},
      {Qt::Key_Minus, Qt::ControlModifier, "cmd--"},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "shift-cmd-+"},
      {Qt::Key_Period, Qt::ControlModifier, "cmd-."},
      {Qt::Key_F2, Qt::NoModifier, "f2"},
      {Qt::Key_PageDown, Qt::ShiftModifier, "shift-pagedown"},
      {Qt::Key_Backspace, Qt::ControlModifier, "cmd-backspace"},
      {Qt::Key_Escape, Qt::NoModifier, "escape"},
  };
  for (const Case& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
    auto stroke = keys::keystroke_of(event);
    ASSERT_TRUE(stroke) << c.text;
    EXPECT_EQ(stroke->text(), c.text);
  }
  // Pressing a modifier alone gives no keystroke, even though the event carries that modifier.
  QKeyEvent modifier_only(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_FALSE(keys::keystroke_of(modifier_only));
}

// The way back to Qt: "enter" must become Key_Return, not the keypad's Key_Enter.
TEST(Keystroke, MenuKeySequences) {
  const std::pair<const char*, QKeySequence> cases[] = {
      {"cmd-t", QKeySequence(Qt::CTRL | Qt::Key_T)},
      {"shift-cmd-enter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)},
      {"alt-cmd-c", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
      {"ctrl-k", QKeySequence(Qt::META | Qt::Key_K)},
      {"cmd--", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
      {"cmd-,", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {"f2", QKeySequence(Qt::Key_F2)},
  };
  for (const auto& [text, sequence] : cases)
    EXPECT_EQ(keys::key_sequence(*keys::parse_keystroke(text)), sequence) << text;
}
