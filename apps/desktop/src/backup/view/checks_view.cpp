/*
 * Paints the table of per-table row counts and wraps it in a block with a collapsible header.
 * ChecksBlock::sync() gets the summary, badge, open state and row order from checks_facts() and
 * hands the rows to ChecksTable only while the block is open. The table copies them, sizes itself
 * and draws the visible ones in paintEvent(). relayout(), row_at() and paintEvent() share one
 * geometry, a 1 px inset, then the header, then rows of fixed height, and must be changed
 * together.
 */
#include "backup/view/checks_view.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include "tavix/fmt/fmt.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
using tavix_core::backup::types::TableCheck;

namespace {

// Resolved on each call and not stored, so the next paint uses the palette then in force.
QColor colour(E e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

QFont font_px(const QWidget* w, float px, int weight = 400) {
  widgets::Look l;
  l.font_px = px;
  l.weight = weight;
  return widgets::look_font(l, w);
}

// Pixel widths shared by the header and the rows: the side padding, the space between columns and
// the width of one count column.
constexpr int kPadX = 10;
constexpr int kGap = 10;
constexpr int kCount = 96;

}  // namespace

ChecksTable::ChecksTable(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("checks");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without rows the table is just its header; relayout() sets the real height.
  setFixedHeight(kHeaderHeight);
}

QString ChecksTable::dump_cell(const TableCheck& c) {
  return c.expected ? QString::fromStdString(tavix_core::fmt::count(*c.expected)) : QStringLiteral("?");
}

QString ChecksTable::restored_cell(const TableCheck& c) {
  return c.found ? QString::fromStdString(tavix_core::fmt::count(*c.found)) : QStringLiteral("\u2014");
}

// Copies the rows in display order, so the caller's vector may change afterwards. The indices in
// order are not checked and must all be valid for checks.
void ChecksTable::set_rows(const std::vector<TableCheck>& checks, const std::vector<std::size_t>& order, bool restore) {
  rows_.clear();
  rows_.reserve(order.size());
  for (std::size_t i : order) rows_.push_back(checks[i]);
  restore_ = restore;
  relayout();
  viewport()->update();
}

// Grows with the rows up to kMaxHeight and scrolls beyond that. Five rows need 26 + 5 * 28 + 2 =
// 168 px and fit. Twenty need 588, so the height stops at 264, and with a viewport that tall the
// scroll range ends at 588 - 264 = 324. The 2 is one pixel each for the top and bottom edge.
void ChecksTable::relayout() {
  const int content = kHeaderHeight + static_cast<int>(rows_.size()) * kRowHeight + 2;
  setFixedHeight(std::min(content, kMaxHeight));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(kRowHeight);
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

// Reverses the row position used in paintEvent(). At y 60 with a scroll of 28 the offset is 60 +
// 28 - 1 - 26 = 61, and 61 / 28 gives row 2.
int ChecksTable::row_at(QPoint point) const {
  const int y = point.y() + verticalScrollBar()->value() - 1 - kHeaderHeight;
  // Tested before the division, which rounds towards zero: -5 / 28 would be 0 and count as the
  // first row.
  if (y < 0) return -1;
  const int i = y / kRowHeight;
  return i < static_cast<int>(rows_.size()) ? i : -1;
}

// The number in the id is the displayed position, not the index in the checks passed to
// set_rows().
QString ChecksTable::id_at(QPoint point) const {
  const int i = row_at(point);
  return i < 0 ? QString() : widgets::element_id("chk", static_cast<std::size_t>(i));
}

QSize ChecksTable::sizeHint() const { return {400, height()}; }

void ChecksTable::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  frame_.paint(p, viewport()->rect(), viewport()->devicePixelRatioF());
  p.setRenderHint(QPainter::Antialiasing);
  const int w = viewport()->width();
  // Keeps the rows and the header off the outermost pixel, so they do not cover the edge of the
  // frame painted before.
  p.setClipRect(viewport()->rect().adjusted(1, 1, -1, -1));

  const int scroll = verticalScrollBar()->value();
  const int cells = restore_ ? 2 : 1;
  const int name_left = kPadX + 14 + kGap;
  // The name column gets what the icon and the count columns leave. At a width of 600 that is 344
  // px with two count columns and 450 px with one.
  const int name_width = std::max(0, w - 2 * kPadX - 14 - kGap - cells * (kCount + kGap));
  // Count columns are placed from the right edge, with k = 0 the leftmost. At a width of 600 with
  // two columns they start at 388 and 494.
  auto count_rect = [&](int k, int top, int h) {
    return QRect(w - kPadX - (cells - k) * kCount - (cells - 1 - k) * kGap, top, kCount, h);
  };

  const QFont body = font_px(this, 12);
  const QFont name = font_px(this, 12.5f);
  const QFontMetrics body_m(body);
  // Skips rows that have scrolled out completely. With a scroll of 100 this is (100 - 26) / 28 =
  // 2, and row 1 ends at 27 + 56 - 100 = -17. A row partly under the header is still painted.
  const int first = std::max(0, (scroll - kHeaderHeight) / kRowHeight);
  for (int i = first; i < static_cast<int>(rows_.size()); ++i) {
    const int top = 1 + kHeaderHeight + i * kRowHeight - scroll;
    if (top > viewport()->height()) break;
    const TableCheck& c = rows_[static_cast<std::size_t>(i)];
    p.setPen(QPen(colour(E::GridLine), 1));
    // The half pixel centres the line on the row's last pixel line; on a whole coordinate
    // antialiasing would smear it over two.
    p.drawLine(QPointF(1, top + kRowHeight - 0.5), QPointF(w - 1, top + kRowHeight - 0.5));
    const QRectF icon(kPadX, top + (kRowHeight - 14) / 2.0, 14, 14);
    if (restore_)
      widgets::paint_icon(p, icon, c.ok ? "circle-check" : "circle-x", colour(c.ok ? E::Success : E::Danger));
    else
      widgets::paint_icon(p, icon, "table", colour(E::TextDim));
    // schema (at most 240 px) · table
    p.setFont(body);
    // The schema may take at most half of the name column, so a long one leaves room for the table
    // name. With 344 px the limit is 172; the 240 applies from 480 px on.
    const QString schema =
        body_m.elidedText(QString::fromStdString(c.schema), Qt::ElideRight, std::min(240, name_width / 2));
    // Measured after shortening, so the dot and the table name follow directly behind the visible
    // text.
    const int sw = body_m.horizontalAdvance(schema);
    p.setPen(colour(E::TextDim));
    p.drawText(QRect(name_left, top, sw, kRowHeight), Qt::AlignVCenter, schema);
    const int dot_left = name_left + sw + 6;
    p.drawText(QRect(dot_left, top, 10, kRowHeight), Qt::AlignVCenter, QStringLiteral("\u00b7"));
    const int table_left = dot_left + body_m.horizontalAdvance(QStringLiteral("\u00b7")) + 6;
    p.setFont(name);
    p.setPen(colour(E::Text));
    p.drawText(QRect(table_left, top, std::max(0, name_left + name_width - table_left), kRowHeight), Qt::AlignVCenter,
               QFontMetrics(name).elidedText(QString::fromStdString(c.table), Qt::ElideRight,
                                             std::max(0, name_left + name_width - table_left)));
    p.setFont(body);
    p.setPen(colour(E::TextMuted));
    p.drawText(count_rect(0, top, kRowHeight), Qt::AlignRight | Qt::AlignVCenter, dump_cell(c));
    if (restore_) {
      p.setPen(colour(c.ok ? E::TextMuted : E::Danger));
      p.drawText(count_rect(1, top, kRowHeight), Qt::AlignRight | Qt::AlignVCenter, restored_cell(c));
    }
  }

  // The header row stays on top of the scrolled rows.
  p.fillRect(QRect(1, 1, w - 2, kHeaderHeight), colour(E::BgInput));
  p.setPen(QPen(colour(E::Border), 1));
  p.drawLine(QPointF(1, kHeaderHeight + 0.5), QPointF(w - 1, kHeaderHeight + 0.5));
  p.setFont(font_px(this, 11, 600));
  p.setPen(colour(E::TextDim));
  p.drawText(QRect(name_left, 1, name_width, kHeaderHeight), Qt::AlignVCenter, QStringLiteral("TABLE"));
  p.drawText(count_rect(0, 1, kHeaderHeight), Qt::AlignRight | Qt::AlignVCenter,
             restore_ ? QStringLiteral("DUMP") : QStringLiteral("ROWS"));
  if (restore_)
    p.drawText(count_rect(1, 1, kHeaderHeight), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("RESTORED"));
}

// A click on the header only calls on_header. The block does not open itself; the owner changes
// its state and passes it back through sync().
ChecksBlock::ChecksBlock(bool restore, std::function<void()> on_header, QWidget* parent)
    : QWidget(parent), restore_(restore) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  row_ = render::hrow(this);
  row_->box_layout()->setSpacing(8);
  header_ = render::disclosure("checks-h", restore ? "Verification" : "Contents", QString(), false);
  row_->add(header_, true);
  col->addWidget(row_);
  table_ = new ChecksTable(this);
  col->addWidget(table_);
  connect(header_, &render::Box::clicked, this, [on_header = std::move(on_header)] {
    // An empty callback is allowed and makes the click do nothing.
    if (on_header) on_header();
  });
}

void ChecksBlock::sync(const std::vector<TableCheck>& checks, bool checks_open) {
  const ChecksFacts f = checks_facts(checks, restore_, checks_open);
  header_->set_summary(QString::fromStdString(f.summary));
  if (header_->open() != f.open) header_->set_open(f.open);
  // The badge is recreated only when its text or colour changes, so a pointer from badge() is
  // valid only until then. No badge at all is also a state and removes the old one.
  if (f.badge != badge_shown_) {
    delete badge_;
    badge_ = nullptr;
    if (f.badge) {
      badge_ = widgets::badge(QString::fromStdString(f.badge->first), f.badge->second);
      row_->add(badge_);
    }
    badge_shown_ = f.badge;
  }
  table_->setVisible(f.open);
  // Rows are filled only while open. If the checks change while the block is closed, shown_ keeps
  // the old ones and the next open sync sees the difference. filled_ covers the first time, when
  // an empty list would equal the empty shown_.
  if (f.open && (!filled_ || checks != shown_)) {
    table_->set_rows(checks, f.order, restore_);
    shown_ = checks;
    filled_ = true;
  }
}

}  // namespace tavix::backup
