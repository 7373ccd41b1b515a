/*
 * Draws a shared grid from a snapshot taken anew for each frame and turns wheel input into
 * scrolling. The wheel handler changes the offsets held by the grid, clamps them against the
 * metrics in its Geom, then schedules a repaint. Focus changes repaint too, since the snapshot
 * carries the focus flag.
 */
#include "grid/view/grid_view.hpp"

#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

#include "grid/data_grid.hpp"
#include "grid/view/paint.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "theme/ui.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::grid {

GridView::GridView(std::shared_ptr<DataGrid> grid, QWidget* parent) : QWidget(parent), grid_(std::move(grid)) {
  setObjectName("data-grid");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  keys::declare_context(this, keys::kDataGrid);
  QPointer<GridView> self(this);
  // The grid is shared and may outlive this widget, so its callback holds a QPointer, which turns
  // null when the widget is destroyed.
  grid_->on_repaint = [self] {
    if (self) self->update();
  };
}

GridView::~GridView() { grid_->on_repaint = nullptr; }

Snapshot GridView::snapshot() const {
  static const std::string fallback_mono = "monospace";
  const bool ui = theme::ui_installed();
  return snapshot_of(*grid_, widgets::palette_now(), ui ? theme::ui().zoom : 1.0F,
                     ui ? theme::ui().mono : fallback_mono, hasFocus());
}

void GridView::paintEvent(QPaintEvent*) {
  grid_->ensure_poll();
  QPainter p(this);
  paint_grid(p, QRectF(0, 0, width(), height()), snapshot());
}

// Limits each offset to the content that overflows the view, less 10 px for the thumb strip. 100
// rows of 20 px with 510 px below the header give 2000 - 500 = 1500 at most.
void GridView::clamp_scroll() {
  const Geom& g = *grid_->geom();
  const float aw = std::max(g.width - g.gutter_width - 10, 0.0F);
  const float ah = std::max(g.height - g.header_height - 10, 0.0F);
  const float content_h = static_cast<float>(grid_->total_rows()) * g.row_height;
  const float content_w = g.edges.empty() ? 0.0F : g.edges.back();
  auto& [x, y] = grid_->scroll;
  x = std::clamp(x, 0.0F, std::max(content_w - aw, 0.0F));
  y = std::clamp(y, 0.0F, std::max(content_h - ah, 0.0F));
}

void GridView::wheelEvent(QWheelEvent* event) {
  QPointF d = event->pixelDelta();
  // Without a pixel delta, one wheel notch (120 units) scrolls three rows.
  if (d.isNull()) d = QPointF(event->angleDelta()) / 120.0 * 3 * grid_->geom()->row_height;
  if (event->modifiers() & Qt::ShiftModifier && d.x() == 0) d = QPointF(d.y(), 0);
  grid_->scroll.first -= static_cast<float>(d.x());
  grid_->scroll.second -= static_cast<float>(d.y());
  clamp_scroll();
  update();
  event->accept();
}

void GridView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void GridView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace tavix::grid
