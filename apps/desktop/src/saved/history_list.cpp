/*
 * Lays out and paints history entries in one widget instead of one widget per row. set_rows gives
 * each row its top and height, and painting, hit testing and tooltips all rely on those numbers.
 * Mouse events are turned into a row by row_at and passed on through the owner's callbacks.
 */
#include "saved/history_list.hpp"
#include "saved/dialog_parts.hpp"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "saved/library_text.hpp"
#include "theme/ui.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::saved::library {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

constexpr int kPadY = 6;
constexpr int kPadX = 10;
constexpr int kMetaH = 14;
constexpr int kGap = 3;
constexpr int kLineH = 16;

QColor color(PaletteEntry e) { return Paint(e).resolve(widgets::palette_now()); }

}  // namespace

HistoryList::HistoryList(QWidget* parent) : QWidget(parent) {
  setObjectName("lib-history-rows");
  // Without tracking, move events would arrive only while a button is held, and the hover would
  // not follow the pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HistoryList::set_rows(std::vector<HistoryRow> rows) {
  int top = 0;
  for (auto& r : rows) {
    // The line count must match the loop in paintEvent. One line gives 6 + 14 + 3 + 16 + 6 + 1 =
    // 46 px, two lines give 62; the last pixel is the separator.
    const int lines = 1 + static_cast<int>(std::count(r.preview.begin(), r.preview.end(), '\n'));
    r.top = top;
    r.height = kPadY + kMetaH + kGap + lines * kLineH + kPadY + 1;
    top += r.height;
  }
  rows_ = std::move(rows);
  // The old index could point at another row, or past the end of a shorter list.
  hover_ = -1;
  setFixedHeight(top);
  update();
}

int HistoryList::row_at(QPoint p) const {
  // The ranges are half open, so a point on a boundary belongs to the lower row only. A point
  // below the last row, or in an empty list, gives -1.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (p.y() >= rows_[i].top && p.y() < rows_[i].top + rows_[i].height) return static_cast<int>(i);
  return -1;
}

QSize HistoryList::sizeHint() const { return {240, height()}; }

bool HistoryList::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = row_at(help->pos());
    // Returning here keeps QWidget::event from showing the text left over from the row hovered
    // before.
    if (i < 0) {
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    // The widget has a single tooltip, so it is swapped for this row's text just before the base
    // class shows it.
    setToolTip(QString::fromStdString(rows_[static_cast<std::size_t>(i)].tooltip));
  }
  return QWidget::event(e);
}

void HistoryList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect clip = e->rect();
  const QFont meta_font = font_px(10.5F, this, false);
  const QFont sql_font = font_px(11.5F, this, true);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const HistoryRow& r = rows_[i];
    const QRect box(0, r.top, width(), r.height);
    // Rows outside the exposed area are skipped, so scrolling a long history does not colour every
    // preview again.
    if (!box.intersects(clip)) continue;
    if (static_cast<int>(i) == hover_) p.fillRect(box, color(PaletteEntry::BgHover));
    p.fillRect(QRect(0, r.top + r.height - 1, width(), 1), color(PaletteEntry::Border));
    int x = kPadX;
    const int meta_y = r.top + kPadY;
    p.setFont(meta_font);
    if (r.entry.error) {
      const QColor danger = color(PaletteEntry::Danger);
      QColor back = danger;
      back.setAlphaF(0.16F);
      // The badge has 5 px of padding on each side of its text; x then moves past it, and the meta
      // line is elided to the width that is left.
      const int w = QFontMetrics(meta_font).horizontalAdvance("ERROR") + 10;
      p.setPen(Qt::NoPen);
      p.setBrush(back);
      p.drawRoundedRect(QRectF(x, meta_y, w, kMetaH), 3, 3);
      p.setPen(danger);
      p.drawText(QRect(x, meta_y, w, kMetaH), Qt::AlignCenter, "ERROR");
      x += w + 6;
    }
    p.setPen(color(PaletteEntry::TextDim));
    const QString meta =
        QFontMetrics(meta_font).elidedText(QString::fromStdString(r.meta), Qt::ElideRight, width() - x - kPadX);
    p.drawText(QRect(x, meta_y, width() - x - kPadX, kMetaH), Qt::AlignVCenter | Qt::AlignLeft, meta);

    // The preview, line by line, coloured by `colored`: its byte ranges
    // become UTF-16 pieces for Qt.
    p.setFont(sql_font);
    const QFontMetrics fm(sql_font);
    const auto spans = colored(r.preview);
    std::size_t start = 0;
    int y = meta_y + kMetaH + kGap;
    // The comparison includes the end, so an empty preview or one ending in a newline still takes
    // its last, empty line, as set_rows counted it.
    while (start <= r.preview.size()) {
      std::size_t end = r.preview.find('\n', start);
      if (end == std::string::npos) end = r.preview.size();
      int cx = kPadX;
      std::size_t at = start;
      // Draws one piece in one colour and moves cx past it. Empty ranges are dropped, so callers
      // need not test for gaps.
      auto draw = [&](std::size_t from, std::size_t to, const QColor& c) {
        if (from >= to) return;
        const QString piece = QString::fromUtf8(r.preview.data() + from, static_cast<qsizetype>(to - from));
        p.setPen(c);
        p.drawText(QPoint(cx, y + fm.ascent() + (kLineH - fm.height()) / 2), piece);
        cx += fm.horizontalAdvance(piece);
      };
      // Each span is clipped to the current line, so one that crosses a newline is drawn in parts.
      // In "SELECT 1\nFROM t" the second line is bytes 9 to 15: a span 9 to 13 draws "FROM", and
      // the rest is drawn as plain text after the loop. Spans have to come in ascending order,
      // because `at` only marks how far the line is drawn.
      for (const auto& s : spans) {
        if (s.to <= start || s.from >= end) continue;
        const std::size_t from = std::max(s.from, start);
        draw(at, from, color(PaletteEntry::Text));
        draw(from, std::min(s.to, end), color(s.color));
        at = std::min(s.to, end);
      }
      draw(at, end, color(PaletteEntry::Text));
      y += kLineH;
      start = end + 1;
    }
  }
}

void HistoryList::mousePressEvent(QMouseEvent* e) {
  const int i = row_at(e->position().toPoint());
  if (i < 0) return;
  // A reference into rows_: it is good only until set_rows replaces the rows, so a callback that
  // needs the entry later must copy from it.
  const auto& entry = rows_[static_cast<std::size_t>(i)].entry;
  if (e->button() == Qt::RightButton) {
    if (on_menu) on_menu(entry, e->globalPosition().toPoint());
  } else if (e->button() == Qt::LeftButton) {
    if (on_click) on_click(entry);
  }
}

// Qt delivers the first press of a double click as an ordinary press, so on_click has already run
// for this row when on_double_click is called.
void HistoryList::mouseDoubleClickEvent(QMouseEvent* e) {
  const int i = row_at(e->position().toPoint());
  if (i < 0 || e->button() != Qt::LeftButton) return;
  if (on_double_click) on_double_click(rows_[static_cast<std::size_t>(i)].entry);
}

void HistoryList::mouseMoveEvent(QMouseEvent* e) {
  const int i = row_at(e->position().toPoint());
  if (i != hover_) {
    hover_ = i;
    update();
  }
}

void HistoryList::leaveEvent(QEvent*) {
  hover_ = -1;
  update();
}

}  // namespace tavix::saved::library
