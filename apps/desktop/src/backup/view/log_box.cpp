/*
 * Keeps a window of log lines as measured rows and paints just those that cross the area to
 * repaint. set_lines() matches the new window against the old rows, moves the unchanged ones over
 * with their layouts, then calls measure() and asks for a partial or full repaint. measure() fills
 * tops_ with the content y of the rows, and row_at(), paintEvent() and content_height() rely on
 * tops_ and rows_ having equal length. Heights hold for measured_width_ alone, so a resize that
 * alters the text width measures again.
 */
#include "backup/view/log_box.hpp"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "backup/model/job_facts.hpp"
#include "backup/render.hpp"
#include "theme/registry.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
using job::LogLevel;

namespace {

QColor colour(E e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

E level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return E::TextMuted;
    case LogLevel::Warning:
      return E::Warning;
    // Levels other than Info and Warning share the danger colour, including one added later.
    default:
      return E::Danger;
  }
}

}  // namespace

LogBox::LogBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("log");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  font_ = QFont(QString::fromStdString(theme::toolkit().mono_family));
  font_.setStyleHint(QFont::Monospace);
  // Turns 11.5 px into points for the logical DPI: at 96 dpi this is 11.5 * 72 / 96 = 8.625 pt. A
  // lower DPI counts as 96.
  font_.setPointSizeF(11.5 * 72.0 / std::max(96, logicalDpiY()));
  viewport()->setAutoFillBackground(false);
  setFixedHeight(2 * kPad);
}

void LogBox::set_lines(const std::deque<job::LogLine>& log) {
  const std::size_t first = log.size() > kLogRows ? log.size() - kLogRows : 0;
  // The window slides as lines come: keep the measured heights of the lines
  // shown before, found by their time and text.
  std::size_t offset = rows_.size();
  if (first < log.size())
    for (std::size_t j = 0; j < rows_.size(); ++j)
      if (rows_[j].elapsed == log[first].elapsed && rows_[j].raw == log[first].text) {
        offset = j;
        break;
      }
  const std::size_t old_size = rows_.size();
  int dropped = 0;
  // With rows A, B, C and a new window B, C, D, offset is 1, dropped is A's height and first_new
  // ends as 2. Without a match offset equals the old size, so no row is reused.
  for (std::size_t j = 0; j < offset && j < old_size; ++j) dropped += rows_[j].height;
  std::size_t first_new = log.size() - first;
  std::vector<Row> next;
  next.reserve(log.size() - first);
  bool changed = offset != 0 || log.size() - first != rows_.size();
  for (std::size_t i = first; i < log.size(); ++i) {
    const auto& line = log[i];
    const std::size_t old = offset + (i - first);
    if (old < rows_.size() && rows_[old].elapsed == line.elapsed && rows_[old].level == line.level &&
        rows_[old].raw == line.text) {
      // Moving the row takes its layout and height along. Each old index is visited once, so no
      // moved-from row is compared.
      next.push_back(std::move(rows_[old]));
      continue;
    }
    changed = true;
    first_new = std::min(first_new, i - first);
    Row row{QStaticText(QString::fromStdString(log_time(line.elapsed))),
            QString::fromStdString(line.text),
            line.text,
            line.level,
            line.elapsed,
            -1,
            nullptr};
    row.time.setTextFormat(Qt::PlainText);
    row.time.setPerformanceHint(QStaticText::AggressiveCaching);
    next.push_back(std::move(row));
  }
  rows_ = std::move(next);
  // Equal count and equal content leave tops_ valid, so nothing has to be measured.
  if (!changed) return;
  // Taken before measure(), which may clamp the scroll value or change the width.
  const int scroll_before = verticalScrollBar()->value();
  const int width_before = measured_width_;
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, backdrop().has_value());
  measure();
  if (offset < old_size || old_size == 0)
    repaint_changed(offset < old_size ? dropped : 0, first_new, scroll_before, width_before);
  else
    viewport()->update();
}

std::optional<QColor> LogBox::backdrop() const {
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (const auto* box = qobject_cast<const render::Box*>(w)) {
      const QColor c = box->current_background();
      if (c.alpha() == 255) return c;
      // A fully transparent box is skipped and the search goes on to its parents; a
      // half-transparent one ends it, as the colour behind it would show through.
      if (c.alpha() != 0) return std::nullopt;
    }
  return std::nullopt;
}

void LogBox::repaint_changed(int dropped, std::size_t first_new, int scroll_before, int width_before) {
  QWidget* port = viewport();
  const int scroll = verticalScrollBar()->value();
  // The copy below is right only if the kept rows moved by exactly `dropped` px, which needs the
  // same scroll value and the same wrapping width.
  if (scroll != scroll_before || measured_width_ != width_before ||
      (dropped && !port->testAttribute(Qt::WA_OpaquePaintEvent))) {
    port->update();
    return;
  }
  const int w = port->width();
  const int h = port->height();
  if (dropped) {
    // The kept rows moved up: copy them inside the panel's straight part,
    // draw the rounded bands and what the copy uncovered.
    port->scroll(0, -dropped, QRect(0, kPad, w, h - 2 * kPad));
    port->update(QRect(0, 0, w, kPad));
    port->update(QRect(0, h - kPad, w, kPad));
  }
  if (first_new < rows_.size()) {
    const int top = std::max(0, tops_[first_new] - scroll);
    if (top < h) port->update(QRect(0, top, w, h - top));
  }
}

int LogBox::text_width() const { return std::max(1, viewport()->width() - 2 * kPad - kTimeWidth - kGap); }

void LogBox::measure() {
  const int w = text_width();
  const QFontMetrics fm(font_);
  const bool all = w != measured_width_;
  measured_width_ = w;
  tops_.resize(rows_.size());
  int y = kPad;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& r = rows_[i];
    if (all || r.height < 0) {
      r.layout = std::make_unique<QTextLayout>(r.text, font_);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      r.layout->setTextOption(option);
      r.layout->setCacheEnabled(true);
      r.layout->beginLayout();
      qreal y = 0;
      for (QTextLine line = r.layout->createLine(); line.isValid(); line = r.layout->createLine()) {
        line.setLineWidth(w);
        line.setPosition(QPointF(0, y));
        y += line.height();
      }
      r.layout->endLayout();
      // The line heights are summed as qreal and rounded up; a row is at least one font line high,
      // plus 2 px of space before the next.
      r.height = std::max(fm.height(), static_cast<int>(std::ceil(y))) + 2;
    }
    tops_[i] = y;
    y += r.height;
  }
  const int content = y + kPad;
  const int shown = std::min(content, kMaxHeight);
  // A new height or a scroll bar that appears can resize the viewport and lead into resizeEvent().
  // measured_width_ is already set, so that measures again only if the text width differs.
  if (height() != shown) setFixedHeight(shown);
  verticalScrollBar()->setPageStep(viewport()->height());
  // setRange keeps the value the user scrolled to while it fits.
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

int LogBox::content_height() const { return (tops_.empty() ? kPad : tops_.back() + rows_.back().height) + kPad; }

int LogBox::row_at(QPoint point) const {
  const int y = point.y() + verticalScrollBar()->value();
  // The last top not beyond y is the candidate row. With tops 8 and 26 and heights of 18, y = 30
  // gives row 1, while y = 5 and y = 44 fall in the padding and give -1.
  auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  if (it == tops_.begin()) return -1;
  const auto i = static_cast<std::size_t>(it - tops_.begin() - 1);
  return y < tops_[i] + rows_[i].height ? static_cast<int>(i) : -1;
}

QString LogBox::id_at(QPoint point) const {
  const int i = row_at(point);
  return i < 0 ? QString() : QStringLiteral("log-%1").arg(i);
}

QSize LogBox::sizeHint() const { return {400, height()}; }

void LogBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (text_width() != measured_width_) measure();
}

void LogBox::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  frame_.paint(p, viewport()->rect(), viewport()->devicePixelRatioF(), backdrop().value_or(Qt::transparent));
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font_);
  const int scroll = verticalScrollBar()->value();
  // Only the rows across the part to paint.
  const QRect area = event->rect();
  // Starts at the row that the area's top edge cuts through, or at row 0 when the edge lies in the
  // top padding.
  auto it = std::upper_bound(tops_.begin(), tops_.end(), scroll + area.top());
  std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin() - 1);
  for (; i < rows_.size(); ++i) {
    const int top = tops_[i] - scroll;
    if (top > area.bottom()) break;
    const Row& r = rows_[i];
    p.setPen(colour(E::TextDim));
    p.drawStaticText(QPointF(kPad, top), r.time);
    p.setPen(colour(level_colour(r.level)));
    r.layout->draw(&p, QPointF(kPad + kTimeWidth + kGap, top));
  }
}

}  // namespace tavix::backup
