/*
 * Stores bindings in the order they were added and resolves a typed keystroke against the focus
 * path. Matches are ranked by how deep their context lies, then by how late they were added.
 */
#include "keys/keymap.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavix::keys {
namespace {

// Depth at which `context` holds on `path`, or none when it holds nowhere.
std::optional<std::size_t> depth_of(const std::string& context, std::span<const std::string> path) {
  if (context.empty()) return path.size();
  if (context.front() == '!') {
    std::string_view name = std::string_view(context).substr(1);
    bool present = std::any_of(path.begin(), path.end(), [&](const std::string& c) { return c == name; });
    if (present) return std::nullopt;
    return path.size();
  }
  // Searches from the innermost entry, so a repeated context counts at its deepest place. Depth is
  // one-based: in Workspace, QueryTab, DataGrid, QueryTab gives 2.
  for (std::size_t n = path.size(); n >= 1; --n)
    if (path[n - 1] == context) return n;
  return std::nullopt;
}

}  // namespace

void Keymap::add(std::span<const BindingSpec> specs) {
  for (const BindingSpec& spec : specs) {
    auto stroke = parse_keystroke(spec.keys);
    if (!stroke) {
      std::fprintf(stderr, "[tavix] invalid key binding \"%.*s\"\n", static_cast<int>(spec.keys.size()),
                   spec.keys.data());
      std::abort();
    }
    // The index is the size before insertion, so it keeps rising across calls and later tables win
    // ties.
    bindings_.push_back(Binding{*stroke, spec.action, std::string(spec.context), bindings_.size()});
  }
}

std::vector<Action> Keymap::resolve(const Keystroke& typed, std::span<const std::string> path) const {
  struct Match {
    std::size_t depth;
    std::size_t index;
    Action action;
  };
  std::vector<Match> matches;
  for (const Binding& b : bindings_) {
    if (!stroke_matches(b.stroke, typed)) continue;
    auto depth = depth_of(b.context, path);
    if (depth) matches.push_back({*depth, b.index, b.action});
  }
  // Indexes are unique, so the order is fully determined. With GridValueEditor at depth 4 and
  // DataGrid at 3, escape gives ValueCancel, then GridEscape.
  std::sort(matches.begin(), matches.end(),
            [](const Match& a, const Match& b) { return a.depth != b.depth ? a.depth > b.depth : a.index > b.index; });
  std::vector<Action> out;
  out.reserve(matches.size());
  for (const Match& m : matches) out.push_back(m.action);
  return out;
}

std::optional<Keystroke> Keymap::shortcut_for(Action action) const {
  // Walks backwards so the latest binding wins, whatever its context.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->action == action) return it->stroke;
  return std::nullopt;
}

Keymap& keymap() {
  static Keymap map;
  return map;
}

}  // namespace tavix::keys
