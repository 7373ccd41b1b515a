#pragma once
// One keystroke of a key binding: modifiers and a key, written "shift-cmd-d".
// "cmd" is the primary modifier (Qt's Control; Command on macOS) and "ctrl"
// the secondary one (Qt's Meta).

#include <optional>
#include <string>
#include <string_view>

namespace tavix::keys {

struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool cmd = false;
  /// Lower-case key name: a single character ("k", "=", "/") or a named key
  /// ("enter", "escape", "up", "pageup", "f2", ...).
  std::string key;

  friend bool operator==(const Keystroke&, const Keystroke&) = default;

  /// The canonical text, modifiers in the order ctrl, alt, shift, cmd.
  std::string text() const;
};

/// Parses one stroke: modifier names ("ctrl", "alt", "shift", "cmd") and a key
/// joined by "-"; "cmd--" has the key "-". None for an unknown modifier, an
/// empty key or an unknown key name.
std::optional<Keystroke> parse_keystroke(std::string_view text);

/// Whether a typed stroke triggers a bound one. Exact match, except that a
/// binding whose key is a symbol character also matches when Shift was needed
/// to type that symbol ("cmd-+" is typed as Shift+Ctrl+= on many layouts).
bool stroke_matches(const Keystroke& bound, const Keystroke& typed);

}  // namespace tavix::keys
