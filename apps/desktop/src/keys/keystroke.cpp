/*
 * Converts keystrokes between text and struct, and decides whether a typed stroke triggers a bound
 * one. Parsing takes the modifiers in any order while text() writes a fixed one, so a round trip
 * normalises: "cmd-shift-d" comes back as "shift-cmd-d". Code that compares strokes as text
 * depends on that order.
 */
#include "keys/keystroke.hpp"

#include <array>
#include <cctype>

namespace tavix::keys {
namespace {

constexpr std::array<std::string_view, 15> kNamedKeys = {
    "up",  "down",  "left",   "right",     "pageup", "pagedown", "home",   "end",
    "tab", "enter", "escape", "backspace", "delete", "space",    "insert",
};

bool is_named_key(std::string_view key) {
  if (key.size() >= 2 && key[0] == 'f') {  // f1 .. f35
    bool digits = true;
    for (char c : key.substr(1)) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  for (std::string_view name : kNamedKeys)
    if (name == key) return true;
  return false;
}

bool is_symbol(std::string_view key) { return key.size() == 1 && !std::isalnum(static_cast<unsigned char>(key[0])); }

}  // namespace

std::string Keystroke::text() const {
  std::string out;
  if (ctrl) out += "ctrl-";
  if (alt) out += "alt-";
  if (shift) out += "shift-";
  if (cmd) out += "cmd-";
  out += key;
  return out;
}

std::optional<Keystroke> parse_keystroke(std::string_view text) {
  Keystroke stroke;
  std::string_view mods = text;
  // A key of "-" collides with the separator. For "cmd--" the search for the last dash would leave
  // an empty key, so this case takes "-" as the key and "cmd" as the modifiers.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "--") {
    stroke.key.assign(1, '-');
    mods = text.substr(0, text.size() - 2);
  } else {
    size_t dash = text.rfind('-');
    stroke.key = std::string(dash == std::string_view::npos ? text : text.substr(dash + 1));
    mods = dash == std::string_view::npos ? std::string_view() : text.substr(0, dash);
  }
  // A bare key such as "k" has no modifiers; entering the loop would look up an empty name and
  // reject it.
  if (!mods.empty()) {
    while (true) {
      size_t dash = mods.find('-');
      std::string_view piece = mods.substr(0, dash);
      if (piece == "ctrl")
        stroke.ctrl = true;
      else if (piece == "alt")
        stroke.alt = true;
      else if (piece == "shift")
        stroke.shift = true;
      else if (piece == "cmd")
        stroke.cmd = true;
      else
        return std::nullopt;
      if (dash == std::string_view::npos) break;
      mods.remove_prefix(dash + 1);
    }
  }
  if (stroke.key.empty()) return std::nullopt;
  if (stroke.key.size() == 1) {
    unsigned char c = static_cast<unsigned char>(stroke.key[0]);
    // Upper case is refused because Shift is a flag of its own: "shift-k" parses, "K" does not.
    if (c <= 0x20 || c >= 0x7f || std::isupper(c)) return std::nullopt;
  } else if (!is_named_key(stroke.key)) {
    return std::nullopt;
  }
  return stroke;
}

bool stroke_matches(const Keystroke& bound, const Keystroke& typed) {
  if (bound == typed) return true;
  // Just the typed Shift is forgiven, and for symbols alone. Bound "cmd-+" accepts typed
  // "shift-cmd-+", but bound "cmd-k" rejects "shift-cmd-k", which can then carry its own binding.
  if (!is_symbol(bound.key) || bound.shift || !typed.shift) return false;
  Keystroke unshifted = typed;
  unshifted.shift = false;
  return bound == unshifted;
}

}  // namespace tavix::keys
