#pragma once
// The command palette of a workspace: its state while it is open and the
// overlay that draws it, made over the host when first opened. What an item
// does is the owner's (it takes the item's action).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "workspace/palette.hpp"

namespace tavix::app {

class PaletteView;

/// The palette and its overlay. UI thread.
class CommandPalette {
 public:
  /// What the overlay's input asks of the owner.
  struct Handlers {
    /// The query text changed.
    std::function<void()> filter = [] {};
    /// Enter or a row clicked (the selection is on it).
    std::function<void()> confirm = [] {};
    /// Escape or a click outside.
    std::function<void()> close = [] {};
    /// The selection moved.
    std::function<void()> moved = [] {};
  };

  CommandPalette(QWidget* host, Handlers handlers) : host_(host), handlers_(std::move(handlers)) {}

  /// Opens a new palette of the mode over the items, replacing an open one;
  /// its input is cleared and takes the focus.
  void open(PaletteMode mode, std::vector<PItem> items);
  /// Refilters by the input's text; false when closed.
  bool filter();
  /// Closes without running anything.
  void close();
  /// Closes; the palette as it was (none when closed).
  std::optional<Palette> take();
  /// Shows the state on the overlay, or hides the overlay when closed.
  void sync();
  /// Places the overlay over the host's rectangle while open.
  void place();
  /// The overlay is made under `widget` (the HUD).
  void stack_under(QWidget* widget) { under_ = widget; }

  /// The palette while it is open.
  const std::optional<Palette>& state() const { return palette_; }
  std::optional<Palette>& state() { return palette_; }
  /// The overlay; null until the palette first opens.
  PaletteView* view() const { return view_; }

 private:
  PaletteView* made_view();

  QWidget* host_;
  Handlers handlers_;
  QPointer<QWidget> under_;
  std::optional<Palette> palette_;
  PaletteView* view_ = nullptr;
};

}  // namespace tavix::app
