#include "keys/label.hpp"

#include <QString>

#include <array>
#include <utility>

namespace tavix::keys {

std::string label(std::string_view text) {
  std::string_view key;
  std::string_view mods;
  if (text.size() >= 2 && text.substr(text.size() - 2) == "--") {
    key = "-";
    mods = text.substr(0, text.size() - 2);
  } else {
    size_t dash = text.rfind('-');
    key = dash == std::string_view::npos ? text : text.substr(dash + 1);
    mods = dash == std::string_view::npos ? std::string_view() : text.substr(0, dash);
  }
  bool ctrl = false, alt = false, shift = false, cmd = false;
  while (true) {
    size_t dash = mods.find('-');
    std::string_view piece = mods.substr(0, dash);
    ctrl = ctrl || piece == "ctrl";
    alt = alt || piece == "alt";
    shift = shift || piece == "shift";
    cmd = cmd || piece == "cmd";
    if (dash == std::string_view::npos) break;
    mods.remove_prefix(dash + 1);
  }

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kGlyphs = {{
      {"=", "+"},
      {"up", "\u2191"},
      {"down", "\u2193"},
      {"enter", "\u21A9"},
      {"escape", "Esc"},
      {"backspace", "\u232B"},
  }};
  std::string shown(key);
  for (auto [name, glyph] : kGlyphs)
    if (key == name) shown = glyph;

  std::string out;
  if (ctrl) out += "\u2303";
  if (alt) out += "\u2325";
  if (shift) out += "\u21E7";
  if (cmd) out += "\u2318";
  out += QString::fromStdString(shown).toUpper().toStdString();
  return out;
}

}  // namespace tavix::keys
