/*
 * Keeps the palette's state in palette_ and mirrors it on an overlay that is made once and then
 * reused. User input reaches the overlay first, which signals it here; this class updates the
 * selection and leaves filtering, confirming and closing to the owner's handlers.
 */
#include "workspace/command_palette.hpp"

#include <QLineEdit>

#include "workspace/palette_view.hpp"

namespace tavix::app {

PaletteView* CommandPalette::made_view() {
  // Returning early also keeps the signals below from being connected twice.
  if (view_) return view_;
  view_ = new PaletteView(host_);
  QObject::connect(view_, &PaletteView::query_changed, host_, [this] { handlers_.filter(); });
  QObject::connect(view_, &PaletteView::confirm_requested, host_, [this] { handlers_.confirm(); });
  QObject::connect(view_, &PaletteView::close_requested, host_, [this] { handlers_.close(); });
  QObject::connect(view_, &PaletteView::move_requested, host_, [this](int delta) {
    if (palette_ && palette_->move(delta)) {
      palette_->scroll_reset = false;
      view_->show_palette(*palette_);
      view_->list()->reveal_selection();
    }
    handlers_.moved();
  });
  QObject::connect(view_, &PaletteView::row_clicked, host_, [this](int row) {
    if (!palette_ || row < 0) return;
    // The selection must be set before confirm, which acts on the selected row.
    palette_->selection = static_cast<std::size_t>(row);
    handlers_.confirm();
  });
  // Where it stood when the workspace was built: under the HUD.
  if (under_) view_->stackUnder(under_);
  return view_;
}

void CommandPalette::open(PaletteMode mode, std::vector<PItem> items) {
  palette_ = open_palette_model(mode, std::move(items));
  // The input exists only after made_view, so that call has to come first.
  made_view()->input()->clear();
  view_->show_palette(*palette_);
  view_->input()->setFocus();
}

bool CommandPalette::filter() {
  if (!palette_) return false;
  filter_palette(*palette_, view_->input()->text().toStdString());
  view_->show_palette(*palette_);
  return true;
}

void CommandPalette::close() {
  palette_.reset();
  if (view_) view_->dismiss();
}

std::optional<Palette> CommandPalette::take() {
  std::optional<Palette> closed = std::move(palette_);
  // Moving from an optional leaves it holding a value, so without this reset the palette would
  // still count as open.
  palette_.reset();
  if (closed && view_) view_->dismiss();
  return closed;
}

void CommandPalette::sync() {
  if (palette_)
    made_view()->show_palette(*palette_);
  else if (view_ && view_->isVisible())
    view_->dismiss();
}

void CommandPalette::place() {
  if (palette_ && view_) view_->setGeometry(host_->rect());
}

}  // namespace tavix::app
