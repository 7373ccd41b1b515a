/*
 * Builds display labels from keystroke text in two steps: split takes the text apart into a key
 * and modifier flags, then one of two formatters puts them together for the chosen system. The
 * flags carry no order, so the order in the input does not affect the label. Nothing here rejects
 * a text; whatever is recognised is shown.
 */
#include "keys/label.hpp"

#include <QString>

#include <array>
#include <utility>

namespace tavix::keys {
namespace {

struct Pieces {
  // A view into the text given to split, so a Pieces must not outlive that text.
  std::string_view key;
  bool ctrl = false, alt = false, shift = false, cmd = false;
};

Pieces split(std::string_view text) {
  Pieces p;
  std::string_view mods;
  if (text.size() >= 2 && text.substr(text.size() - 2) == "--") {
    p.key = "-";
    mods = text.substr(0, text.size() - 2);
  } else {
    size_t dash = text.rfind('-');
    p.key = dash == std::string_view::npos ? text : text.substr(dash + 1);
    mods = dash == std::string_view::npos ? std::string_view() : text.substr(0, dash);
  }
  // Runs at least once, even without modifiers; the empty piece then equals no name and sets no
  // flag. A repeated modifier sets the same flag again, so it is shown once.
  while (true) {
    size_t dash = mods.find('-');
    std::string_view piece = mods.substr(0, dash);
    p.ctrl = p.ctrl || piece == "ctrl";
    p.alt = p.alt || piece == "alt";
    p.shift = p.shift || piece == "shift";
    p.cmd = p.cmd || piece == "cmd";
    if (dash == std::string_view::npos) break;
    mods.remove_prefix(dash + 1);
  }
  return p;
}

std::string upper(std::string_view text) {
  // Goes through QString so that letters outside ASCII are upper-cased as well.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

std::string mac_label(const Pieces& p) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kGlyphs = {{
      {"=", "+"},
      {"up", "\u2191"},
      {"down", "\u2193"},
      {"enter", "\u21A9"},
      {"escape", "Esc"},
      {"backspace", "\u232B"},
  }};
  // A key without a glyph keeps its name and is upper-cased below: "cmd-left" ends in "LEFT".
  std::string_view shown = p.key;
  for (auto [name, glyph] : kGlyphs)
    if (p.key == name) shown = glyph;
  std::string out;
  if (p.ctrl) out += "\u2303";
  if (p.alt) out += "\u2325";
  if (p.shift) out += "\u21E7";
  if (p.cmd) out += "\u2318";
  return out + upper(shown);
}

// Qt's own key names (QKeySequence::NativeText) for the named keys, with
// Enter for the key the menus call Return.
std::string other_label(const Pieces& p) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kNames = {{
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"pageup", "PgUp"},
      {"pagedown", "PgDown"},
      {"home", "Home"},
      {"end", "End"},
      {"tab", "Tab"},
      {"enter", "Enter"},
      {"escape", "Esc"},
      {"backspace", "Backspace"},
      {"delete", "Del"},
      {"space", "Space"},
      {"insert", "Ins"},
  }};
  std::string out;
  if (p.ctrl) out += "Meta+";
  if (p.cmd) out += "Ctrl+";
  if (p.alt) out += "Alt+";
  if (p.shift) out += "Shift+";
  for (auto [name, shown] : kNames)
    if (p.key == name) return out + std::string(shown);
  // A text that ends in its separator has no key. "cmd-" has built "Ctrl+" by now, and dropping
  // the last character leaves "Ctrl"; an empty text stays empty.
  if (p.key.empty()) return out.empty() ? out : out.substr(0, out.size() - 1);
  // Single characters and function keys are not in the table: "k" gives "K" and "f5" gives "F5".
  return out + upper(p.key);
}

}  // namespace

std::string label_for(std::string_view text, tavix_core::platform::Os os) {
  const Pieces p = split(text);
  return os == tavix_core::platform::Os::Mac ? mac_label(p) : other_label(p);
}

std::string label(std::string_view text) { return label_for(text, tavix_core::platform::kBuildOs); }

}  // namespace tavix::keys
