#pragma once
// The key map: every key binding in registration order, and the rule that
// orders the bindings one keystroke matches. Plain data; no Qt.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keys/action.hpp"
#include "keys/keystroke.hpp"

namespace tavix::keys {

/// A binding as written in code: keystroke text, action, key context.
/// The context is a name ("QueryTab"), "!Name" (anywhere no element on the
/// focus path declares Name), or empty for a global binding.
struct BindingSpec {
  std::string_view keys;
  Action action;
  std::string_view context;
};

struct Binding {
  Keystroke stroke;
  Action action;
  std::string context;
  /// Position in the key map; later registration means a higher index.
  std::size_t index = 0;
};

class Keymap {
 public:
  /// Appends the bindings in the given order. A text that does not parse is a
  /// programmer error: it prints the text and aborts.
  void add(std::span<const BindingSpec> specs);
  void add(std::initializer_list<BindingSpec> specs) { add(std::span<const BindingSpec>(specs.begin(), specs.size())); }

  /// The actions of every binding that `typed` matches on the focus path
  /// (context names from the root down to the focused element), in the order
  /// they are to be tried: deepest matching context first, and at equal depth
  /// the later registration. A global or negated binding counts at the
  /// focused element's own depth; a binding whose context is not on the path
  /// is left out.
  std::vector<Action> resolve(const Keystroke& typed, std::span<const std::string> path) const;

  /// The keystroke shown beside a menu item of `action`: its latest binding.
  std::optional<Keystroke> shortcut_for(Action action) const;

  const std::vector<Binding>& bindings() const { return bindings_; }
  void clear() { bindings_.clear(); }

 private:
  std::vector<Binding> bindings_;
};

/// The process-wide key map, filled at start-up. UI thread only.
Keymap& keymap();

}  // namespace tavix::keys
