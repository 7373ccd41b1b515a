/*
 * Lays the library panel over a query tab's right edge and lets the user drag its width. A drag
 * changes the shared preferences and then syncs the sides, so the new width goes through the
 * preferences and not straight to a widget. The container sits outside the tab's layout: it
 * reserves its space as a right margin and follows the tab's size through an event filter.
 */
#include "saved/library_side.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include "query/query_tab_view.hpp"
#include "saved/library_panel.hpp"
#include "saved/library_prefs.hpp"
#include "saved/saved.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::saved::library {

using theme::PaletteEntry;
using widgets::Paint;

ResizeHandle::ResizeHandle(Library& library, QWidget* parent) : QWidget(parent), library_(library) {
  setObjectName("lib-resize");
  setFixedWidth(5);
  setCursor(Qt::SplitHCursor);
}

void ResizeHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = widgets::palette_now();
  if (hover_ || dragging_) {
    QColor accent = Paint(PaletteEntry::Accent).resolve(palette);
    accent.setAlphaF(accent.alphaF() * 0.5F);
    p.fillRect(rect(), accent);
  }
  // Drawn last, so the one-pixel border stays visible over the accent.
  p.fillRect(QRect(0, 0, 1, height()), Paint(PaletteEntry::Border).resolve(palette));
}

void ResizeHandle::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void ResizeHandle::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

void ResizeHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = true;
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  // The pointer moving left by one pixel widens the panel by one.
  const float w = drawn_width(library_.prefs.current().width);
  // The x position is relative to the handle, which moves along with the panel's edge, so each
  // move adds just the remaining offset: at width 320, x = -10 gives 330.
  const float next = drawn_width(w - static_cast<float>(e->position().x()));
  if (next == library_.prefs.current().width) return;
  // Kept current on every move, written when the drag ends: bench/library
  // measures a full-synced write beyond a 120 Hz frame on a busy disk.
  library_.prefs.keep([&](Prefs& p) { p.width = next; });
  library_.sync_sides();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // The empty change makes set() write the width that the moves kept in memory only.
  library_.prefs.set([](Prefs&) {});
  update();
}

LibrarySide::LibrarySide(Saved& saved, query::QueryTabView* tab)
    : QWidget(tab), ref(ref_of(tab)), saved_(saved), tab_(tab), handle_(new ResizeHandle(saved.library, this)) {
  setObjectName("lib-side");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->setAlignment(Qt::AlignTop);
  row->addWidget(handle_);
  // No layout resizes this container, so it watches the tab for size changes.
  tab->installEventFilter(this);
  hide();
}

LibraryPanel* LibrarySide::ensure_panel() {
  if (!panel_) {
    panel_ = new LibraryPanel(saved_, ref, this);
    static_cast<QHBoxLayout*>(layout())->addWidget(panel_, 1);
  }
  return panel_;
}

void LibrarySide::sync() {
  if (!tab_) return;
  const Prefs p = saved_.library.prefs.current();
  QLayout* host = tab_->layout();
  if (!p.open) {
    hide();
    // Gives the reserved strip back to the tab's content.
    if (host) host->setContentsMargins(0, 0, 0, 0);
    return;
  }
  ensure_panel();
  place(p.width);
  panel_->render();
}

void LibrarySide::place(float width) {
  // A tab too narrow for the panel and its own content keeps the content.
  const int w = fitted_width(width, tab_->width());
  // In a tab 1000 wide with a width of 320, the margin is 320 and the container starts at x = 680.
  if (QLayout* host = tab_->layout()) host->setContentsMargins(0, 0, w, 0);
  setVisible(w > 0);
  if (w == 0) return;
  setGeometry(tab_->width() - w, 0, w, tab_->height());
  raise();
}

bool LibrarySide::eventFilter(QObject* watched, QEvent* e) {
  // Before the first opening there is no panel and nothing to place. A resize only moves the
  // container, without a redraw of the panel.
  if (watched == tab_ && e->type() == QEvent::Resize && panel_) {
    const Prefs p = saved_.library.prefs.current();
    if (p.open) place(p.width);
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace tavix::saved::library
