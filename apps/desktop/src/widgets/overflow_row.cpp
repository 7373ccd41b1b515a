#include "widgets/overflow_row.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

#include "widgets/elements.hpp"
#include "widgets/widgets.hpp"

namespace tavix::widgets {

OverflowRow::OverflowRow(const QString& more_id, QWidget* parent) : QWidget(parent) {
  clip_ = new QScrollArea(this);
  clip_->setFrameShape(QFrame::NoFrame);
  clip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clip_->setWidgetResizable(true);
  // Only a frame around the row: keys stay with the view.
  clip_->setFocusPolicy(Qt::NoFocus);
  strip_ = new QWidget(clip_);
  clip_->setWidget(strip_);
  row_ = new QHBoxLayout(strip_);
  // Buttons added or shown later change the strip's width.
  strip_->installEventFilter(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(clip_, 1);
  more_ = ibtn(more_id, "icons/ellipsis.svg", this);
  more_->setToolTip("More");
  more_->hide();
  outer->addWidget(more_, 0, Qt::AlignVCenter);
  connect(more_, &QAbstractButton::clicked, this, [this] { open_more_menu(); });
}

void OverflowRow::track(Button* button) { tracked_.push_back(button); }

QSize OverflowRow::sizeHint() const {
  QSize hint = strip_->sizeHint();
  return {hint.width(), std::max(hint.height(), more_->sizeHint().height())};
}

QSize OverflowRow::minimumSizeHint() const { return {more_->sizeHint().width(), more_->sizeHint().height()}; }

void OverflowRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update_overflow();
}

bool OverflowRow::eventFilter(QObject* watched, QEvent* event) {
  // Both come after the strip's layout has placed the controls.
  if (watched == strip_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
    update_overflow();
  return QWidget::eventFilter(watched, event);
}

void OverflowRow::update_overflow() {
  more_->setVisible(strip_->sizeHint().width() > width());
  // A control the edge would cut in two is not drawn at all: the row ends
  // before the first one that does not fit whole.
  const int edge = shown_edge();
  const QRect whole = strip_->rect();
  if (edge < whole.width())
    strip_->setMask(QRegion(0, 0, edge, whole.height()));
  else if (!strip_->mask().isEmpty())
    strip_->clearMask();
}

int OverflowRow::shown_edge() const {
  const int shown = more_->isHidden() ? strip_->width() : clip_->viewport()->width();
  int edge = shown;
  for (int i = 0; i < row_->count(); ++i) {
    QWidget* w = row_->itemAt(i)->widget();
    if (!w || w->isHidden()) continue;
    const QRect g = w->geometry();
    if (g.right() >= shown) edge = std::min(edge, g.left());
  }
  return edge;
}

std::vector<Button*> OverflowRow::cut_off() const {
  std::vector<Button*> out;
  if (more_->isHidden()) return out;
  const int edge = shown_edge();
  for (Button* b : tracked_) {
    if (!b->isVisibleTo(strip_)) continue;
    // Buttons inside a group of the row count by their place in the row.
    if (b->mapTo(strip_, QPoint(b->width(), 0)).x() > edge) out.push_back(b);
  }
  return out;
}

QWidget* OverflowRow::anchor_for(QWidget* button) const {
  const auto cut = cut_off();
  return std::find(cut.begin(), cut.end(), button) != cut.end() ? static_cast<QWidget*>(more_) : button;
}

QMenu* OverflowRow::open_more_menu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(more_->objectName() + "-menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (Button* b : cut_off()) {
    QAction* a = menu->addAction(b->text().isEmpty() ? b->toolTip() : b->text());
    a->setToolTip(b->toolTip());
    a->setEnabled(b->isEnabled());
    QPointer<Button> target(b);
    // Queued: the menu closes first, so a menu the button opens is no child of it.
    connect(a, &QAction::triggered, this, [this, target] {
      QTimer::singleShot(0, this, [target] {
        if (target) target->click();
      });
    });
  }
  menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
  return menu;
}

}  // namespace tavix::widgets
