/*
 * Paints a scrolling list of statement entries straight onto the viewport and reacts to clicks on
 * a button drawn inside failed ones. set_results measures entries whose status changed, and
 * relayout turns their heights into running tops that painting, hit testing and the scroll bar all
 * read. Those tops are content pixels, so each user subtracts or adds the scroll value to move to
 * or from the viewport. Texts are built afresh at each paint, but heights come from the cache, so
 * the sums in height_of, paintEvent and fix_button must agree.
 */
#include "query/messages_list.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "grid/paint.hpp"
#include "tavix/result/result_set.hpp"
#include "theme/ui.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::query {

using model::MessageEntry;

namespace {

constexpr int kPadX = 12, kPadY = 8, kGap = 4, kRow = 20, kLine = 16, kButton = 26;

// QFont takes whole pixel sizes only, so fractions are rounded: 11.5 becomes 12. The mono family
// falls back to a generic name until the theme is installed.
QFont font_px(bool mono, float px) {
  QFont f = mono ? QFont(theme::ui_installed() ? QString::fromStdString(theme::ui().mono) : QStringLiteral("monospace"))
                 : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(static_cast<int>(std::lround(px)));
  return f;
}

// Counts line feeds plus one, so an empty text still takes one line and "a\nb" takes two.
int error_lines(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

MessagesList::MessagesList(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("messages");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
}

// Works out the height without the width, because no text wraps. A plain entry is 8 + 20 + 8 + 1 =
// 37 pixels and an info line adds 4 + 16, giving 57. A one-line error adds 4 + 16 + 16 + 2 + 4 +
// 26 = 68, giving 105.
int MessagesList::height_of(const MessageEntry& e) const {
  int h = kPadY * 2 + kRow;
  if (!e.error && !e.message.empty()) h += kGap + kLine;
  if (e.error) h += kGap + error_lines(*e.error) * kLine + 16 + 2 + kGap + kButton;
  return h + 1;  // bottom border
}

void MessagesList::set_results(const std::vector<std::shared_ptr<tavix_core::ResultSet>>& results) {
  // A new run replaces the list; the same run only grows.
  const bool replaced =
      results.empty() || results_.empty() || results.front() != results_.front() || results.size() < results_.size();
  // Clearing puts every status back to 0xFF, so the loop below measures each entry of the new run
  // instead of keeping heights from the old one.
  if (replaced) seen_.clear();
  results_ = results;
  const std::size_t n = results_.size();
  seen_.resize(n);
  heights_.resize(n);
  // Tracks the lowest entry that was measured again. It stays n when nothing changed, and relayout
  // then leaves the tops as they are.
  std::size_t first = n;
  const auto now = model::PaneClock::now();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t status = results_[i]->status();
    // The status byte alone decides whether an entry is measured again; a change of text under the
    // same status keeps the cached height.
    if (seen_[i].status == status) continue;
    const MessageEntry e = model::message_entry(*results_[i], i, now);
    seen_[i] = Seen{status, e.error.has_value(), !e.message.empty()};
    heights_[i] = height_of(e);
    first = std::min(first, i);
  }
  relayout(first);
  viewport()->update();
}

// Rebuilds the tops from entry `from` on; those up to and including tops_[from] must already be
// right. Heights 37, 57 and 105 give tops 0, 37, 94 and 199, the last being the total height.
void MessagesList::relayout(std::size_t from) {
  tops_.resize(heights_.size() + 1);
  tops_[0] = 0;
  for (std::size_t i = from; i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
  // A list shorter than the viewport gets the range 0..0, so it cannot scroll.
  verticalScrollBar()->setRange(0, std::max(0, tops_.back() - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(kRow);
}

void MessagesList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Heights do not depend on the width, so starting past the last entry skips the summing and only
  // refreshes the scroll bar's range and page.
  relayout(heights_.size());
}

// Measures up from the entry's bottom edge, past the one-pixel border and the padding, so the
// number of error lines does not matter here. Painting and clicks both use this rectangle.
QRect MessagesList::fix_button(std::size_t index) const {
  if (index >= results_.size() || !seen_[index].error) return {};
  const int bottom = tops_[index + 1] - 1 - kPadY - verticalScrollBar()->value();
  return QRect(kPadX + 16, bottom - kButton, 120, kButton);
}

void MessagesList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const auto& pal = widgets::palette_now();
  using grid::qcolor;
  p.fillRect(viewport()->rect(), qcolor(pal.bg_app()));
  if (results_.empty()) return;
  const int scroll = verticalScrollBar()->value();
  const int view_h = viewport()->height(), view_w = viewport()->width();
  const QFont mono = font_px(true, 12), small = font_px(false, 11), muted = font_px(false, 11.5F);
  const QFontMetricsF mono_fm(mono);
  const auto now = model::PaneClock::now();
  // Finds the last entry whose top is at or above the scroll position. With tops 0, 37, 94, 199
  // and scroll 40 the search stops at 94, and one step back gives entry 1. The total height is
  // left out of the search because it starts no entry.
  auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, scroll) - tops_.begin() - 1;
  for (auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(first, 0)); i < results_.size(); ++i) {
    const int top = tops_[i] - scroll;
    // Tops only grow, so the first entry below the viewport ends the painting.
    if (top >= view_h) break;
    const MessageEntry e = model::message_entry(*results_[i], i, now);
    const int bottom = tops_[i + 1] - scroll;
    p.fillRect(QRect(0, bottom - 1, view_w, 1), qcolor(pal.border()));
    const char* icon = "circle-check";
    QColor color = qcolor(pal.success());
    switch (e.status) {
      case MessageEntry::Status::Failed:
        icon = "circle-x";
        color = qcolor(pal.danger());
        break;
      case MessageEntry::Status::Running:
        icon = "loader";
        color = qcolor(pal.accent());
        break;
      case MessageEntry::Status::Stopped:
        icon = "circle-alert";
        color = qcolor(pal.warning());
        break;
      case MessageEntry::Status::Done:
        break;
    }
    int y = top + kPadY;
    widgets::paint_icon(p, QRectF(kPadX, y + 3, 14, 14), icon, color);
    int x = kPadX + 14 + 8;
    p.setFont(small);
    p.setPen(qcolor(pal.text_dim()));
    const QString number = QString::fromStdString(e.number);
    p.drawText(QRect(x, y, 40, kRow), Qt::AlignVCenter | Qt::AlignLeft, number);
    x += static_cast<int>(QFontMetricsF(small).horizontalAdvance(number)) + 8;
    // Count and time on the right, the summary elided in between.
    const QString time = QString::fromStdString(e.time), count = QString::fromStdString(e.count);
    const QFontMetricsF muted_fm(muted);
    // `right` moves left past each text drawn, and what remains between x and `right` goes to the
    // summary. In a narrow pane that can be negative, hence the clamps to 0 below.
    int right = view_w - kPadX;
    p.setFont(muted);
    const int time_w = static_cast<int>(muted_fm.horizontalAdvance(time)) + 1;
    p.drawText(QRect(right - time_w, y, time_w, kRow), Qt::AlignVCenter | Qt::AlignRight, time);
    right -= time_w + 8;
    if (!count.isEmpty()) {
      p.setPen(qcolor(pal.text_muted()));
      const int count_w = static_cast<int>(muted_fm.horizontalAdvance(count)) + 1;
      p.drawText(QRect(right - count_w, y, count_w, kRow), Qt::AlignVCenter | Qt::AlignRight, count);
      right -= count_w + 8;
    }
    p.setFont(mono);
    p.setPen(qcolor(pal.text()));
    const QString summary =
        mono_fm.elidedText(QString::fromStdString(e.summary), Qt::ElideRight, std::max(right - x, 0));
    p.drawText(QRect(x, y, std::max(right - x, 0), kRow), Qt::AlignVCenter | Qt::AlignLeft, summary);
    y += kRow;
    if (!e.error && !e.message.empty()) {
      p.setFont(muted);
      p.setPen(qcolor(pal.text_dim()));
      p.drawText(QRect(kPadX + 22, y + kGap, view_w - kPadX * 2 - 22, kLine), Qt::AlignVCenter | Qt::AlignLeft,
                 QString::fromStdString(e.message));
    }
    if (e.error) {
      y += kGap;
      // The same sum as in height_of: 16 pixels per line plus 8 of padding above and below. The
      // two extra pixels there are the box's border.
      const int box_h = error_lines(*e.error) * kLine + 16;
      // The half-pixel offsets centre the one-pixel outline on pixel centres, which keeps its
      // straight edges sharp under antialiasing.
      const QRectF box(kPadX + 22 + 0.5, y + 0.5, view_w - kPadX * 2 - 22 - 1, box_h + 1);
      p.setRenderHint(QPainter::Antialiasing);
      QColor fill = qcolor(pal.danger()), line = fill;
      fill.setAlphaF(fill.alphaF() * 0.1F);
      line.setAlphaF(line.alphaF() * 0.35F);
      p.setPen(QPen(line, 1));
      p.setBrush(fill);
      p.drawRoundedRect(box, 6, 6);
      // The painter is shared by all entries, so the brush and the antialiasing hint are put back
      // before the next drawing.
      p.setBrush(Qt::NoBrush);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setFont(mono);
      p.setPen(qcolor(pal.danger()));
      p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(*e.error));
      const QRect button = fix_button(i);
      widgets::paint_icon(p, QRectF(button.x() + 6, button.y() + 6, 14, 14), "sparkles", qcolor(pal.accent()));
      p.setFont(muted);
      p.setPen(qcolor(pal.accent()));
      p.drawText(button.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ask AI to fix"));
    }
  }
}

// Does nothing without a callback. The click is moved into content pixels and matched to an entry
// by the same search as in painting.
void MessagesList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !on_ask_fix) return;
  const int y = event->position().toPoint().y() + verticalScrollBar()->value();
  auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
  // Reached with an empty list, or when the button is released above the first entry.
  if (it == tops_.begin()) return;
  const auto i = static_cast<std::size_t>(it - tops_.begin() - 1);
  // A click below the last entry also resolves to that entry, so the button's rectangle has the
  // final say.
  if (fix_button(i).contains(event->position().toPoint())) on_ask_fix(i);
}

}  // namespace tavix::query
