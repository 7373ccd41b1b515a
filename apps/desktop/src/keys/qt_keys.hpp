#pragma once
// Keystrokes to and from Qt's key events and key sequences.

#include <QKeySequence>

#include <optional>

#include "keys/keystroke.hpp"

class QKeyEvent;

namespace tavix::keys {

/// The keystroke of a key event: Control is "cmd", Meta is "ctrl"; a lone
/// modifier key or an unknown key gives none.
std::optional<Keystroke> keystroke_of(const QKeyEvent& event);

/// The Qt key sequence that shows `stroke` in a menu.
QKeySequence key_sequence(const Keystroke& stroke);

}  // namespace tavix::keys
