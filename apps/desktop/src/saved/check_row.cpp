/*
 * Paints a check box and its label by hand and reports a left click, without flipping the mark
 * itself. The owner answers the signal by passing new values to set, which stores them and
 * schedules the repaint.
 */
#include "saved/check_row.hpp"

#include "saved/dialog_parts.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/elements.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::saved {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

constexpr int kHeight = 26;
constexpr int kBox = 16;
constexpr int kGap = 8;
constexpr float kTextPx = 12.5F;

QFont row_font(const QWidget* w) { return font_px(kTextPx, w); }

}  // namespace

CheckRowView::CheckRowView(const QString& id, const QString& label, bool checked, bool dimmed, QWidget* parent)
    : QWidget(parent), label_(label), checked_(checked), dimmed_(dimmed) {
  setObjectName(id);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CheckRowView::set(const QString& label, bool checked, bool dimmed) {
  label_ = label;
  checked_ = checked;
  dimmed_ = dimmed;
  // The size hint depends on the label's width, so the layout has to ask again; a repaint alone
  // would keep the old width.
  updateGeometry();
  update();
}

QSize CheckRowView::sizeHint() const {
  return {kBox + kGap + QFontMetrics(row_font(this)).horizontalAdvance(label_) + 2, kHeight};
}

void CheckRowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = widgets::palette_now();
  if (dimmed_) p.setOpacity(0.6);
  // The half-pixel offset centres the 1 px outline on whole pixels: the box starts at (0.5, 5.5)
  // with a side of 15, so its stroke fills exactly 16 px.
  const QRectF box(0.5, (kHeight - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
  if (checked_) {
    const QColor accent = Paint(PaletteEntry::Accent).resolve(palette);
    p.setPen(QPen(accent, 1));
    p.setBrush(accent);
    p.drawRoundedRect(box, 4, 4);
    const QRectF mark(box.center().x() - 6, box.center().y() - 6, 12, 12);
    widgets::paint_icon(p, mark, "check", Qt::white);
  } else {
    p.setPen(QPen(Paint(PaletteEntry::BorderStrong).resolve(palette), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
  }
  p.setFont(row_font(this));
  p.setPen(Paint(dimmed_ ? PaletteEntry::TextDim : PaletteEntry::Text).resolve(palette));
  p.drawText(QRectF(kBox + kGap, 0, width() - kBox - kGap, kHeight), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

void CheckRowView::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that took the press, even with the pointer elsewhere, so
  // letting go outside the row cancels the click. A dimmed row still emits.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

CheckRowView* check_row(const QString& id, const QString& label, bool checked, bool dimmed, QWidget* parent) {
  return new CheckRowView(id, label, checked, dimmed, parent);
}

}  // namespace tavix::saved
