/*
 * Maps Qt key events to keystrokes and keystrokes back to Qt key sequences, with one table of
 * named keys serving both directions. Several Qt codes share a name, so the way back has to pick
 * one of them. Function keys and printable characters are computed from their codes instead.
 */
#include "keys/qt_keys.hpp"

#include <QKeyEvent>

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace tavix::keys {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 17> kNamed = {{
    {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},
    {Qt::Key_Left, "left"},
    {Qt::Key_Right, "right"},
    {Qt::Key_PageUp, "pageup"},
    {Qt::Key_PageDown, "pagedown"},
    {Qt::Key_Home, "home"},
    {Qt::Key_End, "end"},
    {Qt::Key_Tab, "tab"},
    {Qt::Key_Backtab, "tab"},
    {Qt::Key_Return, "enter"},
    {Qt::Key_Enter, "enter"},
    {Qt::Key_Escape, "escape"},
    {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"},
    {Qt::Key_Space, "space"},
    {Qt::Key_Insert, "insert"},
}};

}  // namespace

std::optional<Keystroke> keystroke_of(const QKeyEvent& event) {
  int key = event.key();
  Qt::KeyboardModifiers mods = event.modifiers();
  Keystroke stroke;
  stroke.cmd = mods.testFlag(Qt::ControlModifier);
  stroke.ctrl = mods.testFlag(Qt::MetaModifier);
  stroke.alt = mods.testFlag(Qt::AltModifier);
  // Qt reports Shift+Tab as Key_Backtab. Setting the flag from the key as well makes it equal to
  // "shift-tab" whatever the modifiers say.
  stroke.shift = mods.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab;
  for (auto [code, name] : kNamed) {
    if (code == key) {
      stroke.key = name;
      return stroke;
    }
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
    // Qt numbers the function keys consecutively, so Key_F1 + 4 gives "f5".
    stroke.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
    return stroke;
  }
  // In this range Qt's codes equal the ASCII characters, with letters in upper case: 0x4B is 'K'
  // and becomes "k".
  if (key > 0x20 && key < 0x7f) {
    stroke.key = std::string(1, static_cast<char>(std::tolower(key)));
    return stroke;
  }
  return std::nullopt;
}

QKeySequence key_sequence(const Keystroke& stroke) {
  int key = 0;
  for (auto [code, name] : kNamed) {
    // "tab" and "enter" occur twice in the table; skipping these two codes yields Key_Tab and
    // Key_Return.
    if (name == stroke.key && code != Qt::Key_Backtab && code != Qt::Key_Enter) {
      key = code;
      break;
    }
  }
  // stoi throws unless a digit follows the 'f', so the key must be one that parse_keystroke
  // accepts. A lone "f" is too short for this branch and is treated as a character below.
  if (key == 0 && stroke.key.size() >= 2 && stroke.key[0] == 'f')
    key = Qt::Key_F1 + std::stoi(stroke.key.substr(1)) - 1;
  if (key == 0 && stroke.key.size() == 1) key = std::toupper(static_cast<unsigned char>(stroke.key[0]));
  if (key == 0) return {};
  Qt::KeyboardModifiers mods;
  if (stroke.cmd) mods |= Qt::ControlModifier;
  if (stroke.ctrl) mods |= Qt::MetaModifier;
  if (stroke.alt) mods |= Qt::AltModifier;
  if (stroke.shift) mods |= Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

}  // namespace tavix::keys
