/*
 * Paints the run rows by hand and turns mouse positions into row and button names. All geometry
 * comes from row_rect() and buttons(), which painting, hit testing and rect_of() share, so a
 * button is hit where it is drawn. set_rows() fixes the widget's height from the row count, and
 * paintEvent() works out which rows the exposed area touches. Mouse moves keep the hovered
 * button's id in hovered_, which paintEvent() reads back, and a left release over a button emits
 * clicked().
 */
#include "backup/view/history_list.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "widgets/elements.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;

namespace {

constexpr int kRowHeight = 60;
constexpr int kGap = 8;
constexpr int kPad = 14;
constexpr int kTile = 32;
constexpr int kButton = 30;

// Resolved against the current palette on each call, so no colour is kept here from one paint to
// the next.
QColor entry(E e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

QColor with_alpha(QColor c, float a) {
  c.setAlphaF(a);
  return c;
}

widgets::Look text_look(float px, int weight) {
  widgets::Look l;
  l.font_px = px;
  l.weight = weight;
  return l;
}

// Measured by restore_width() and drawn by paintEvent(); both go through fromUtf8() because the
// ellipsis is not ASCII.
const char* const kRestoreLabel = "Restore\u2026";

}  // namespace

QString HistoryList::Hit::id() const { return widgets::element_id(name.toStdString(), position); }

HistoryList::HistoryList(QWidget* parent) : QWidget(parent) {
  setObjectName("h-list");
  // Without tracking, Qt reports moves only while a mouse button is held, and plain hovering would
  // go unnoticed.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(0);
}

void HistoryList::set_rows(std::vector<Row> rows) {
  if (rows == rows_) return;
  rows_ = std::move(rows);
  const int n = static_cast<int>(rows_.size());
  // Gaps lie only between rows: 3 rows need 3 * 60 + 2 * 8 = 196 px. No rows is a case of its own,
  // as the formula would give -8.
  setFixedHeight(n == 0 ? 0 : n * kRowHeight + (n - 1) * kGap);
  update();
}

QRect HistoryList::row_rect(std::size_t position) const {
  return {0, static_cast<int>(position) * (kRowHeight + kGap), width(), kRowHeight};
}

int HistoryList::restore_width() const {
  const QFontMetrics fm(widgets::look_font(text_look(12.5f, 400), this));
  // Left padding, icon, gap, label, right padding. paintEvent() places the label with the same 8 +
  // 14 + 6, so the two have to change together.
  return 8 + 14 + 6 + fm.horizontalAdvance(QString::fromUtf8(kRestoreLabel)) + 8;
}

// Lays the buttons out from the right edge inwards, so an absent one leaves no hole, then reverses
// them so that front() is the leftmost, which paintEvent() takes as the limit of the text. In a
// 400 px wide row the right edge is 386: h-forget starts at 356 and the next button ends at 354.
std::vector<HistoryList::Button> HistoryList::buttons(std::size_t position) const {
  const QRect r = row_rect(position);
  const HistoryButtons& b = rows_[position].buttons;
  std::vector<Button> out;
  // QRect::right() is left + width - 1, hence the 1 added back.
  int right = r.right() + 1 - kPad;
  const int top = r.top() + (kRowHeight - kButton) / 2;
  auto place = [&](const char* name, int w) {
    out.push_back({name, QRect(right - w, top, w, kButton)});
    right -= w + 2;
  };
  place("h-forget", kButton);
  if (b.log) place("h-log", kButton);
  if (b.reveal) place("h-reveal", kButton);
  if (b.restore) place("h-restore", restore_width());
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<HistoryList::Hit> HistoryList::hit(QPoint point) const {
  if (point.y() < 0 || point.x() < 0 || point.x() >= width()) return std::nullopt;
  // Dividing by the 68 px stride names the row, and row_rect() then rejects the gap below it: y =
  // 65 gives row 0, which ends at 59, so nothing is hit.
  const auto position = static_cast<std::size_t>(point.y() / (kRowHeight + kGap));
  if (position >= rows_.size() || !row_rect(position).contains(point)) return std::nullopt;
  for (const auto& b : buttons(position))
    if (b.rect.contains(point)) return Hit{b.name, position};
  return Hit{"hist", position};
}

// Ids carry the position, not the run, so after set_rows() the same id can stand for another run.
QRect HistoryList::rect_of(const QString& id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (id == widgets::element_id("hist", i)) return row_rect(i);
    for (const auto& b : buttons(i))
      if (id == widgets::element_id(b.name.toStdString(), i)) return b.rect;
  }
  return {};
}

void HistoryList::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect exposed = event->rect();
  const int stride = kRowHeight + kGap;
  const auto first = static_cast<std::size_t>(std::max(0, exposed.top() / stride));
  // Exclusive end, capped at the row count. An exposed area from y = 100 to 300 gives first 1 and
  // last 5, so rows 1 to 4 are painted.
  const auto last = std::min(rows_.size(), static_cast<std::size_t>(exposed.bottom() / stride + 1));
  // When the exposed area lies below the rows, first passes last, and the unsigned subtraction
  // would wrap round.
  painted_ = {first, last > first ? last - first : 0};
  const QFont title_font = widgets::look_font(text_look(13, 500), this);
  const QFont second_font = widgets::look_font(text_look(11.5f, 400), this);
  const QFont badge_font = widgets::look_font(text_look(10, 600), this);
  const QFont button_font = widgets::look_font(text_look(12.5f, 400), this);
  for (std::size_t i = first; i < last; ++i) {
    const Row& row = rows_[i];
    const QRect r = row_rect(i);
    const QColor status = entry(row.text.colour);
    QPainterPath frame;
    // The half pixel puts the 1 px border on pixel centres; on whole coordinates antialiasing
    // would smear it over two pixels.
    frame.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.fillPath(frame, entry(E::BgPanel));
    p.setPen(entry(E::Border));
    p.drawPath(frame);

    const QRect tile(r.left() + kPad, r.top() + (kRowHeight - kTile) / 2, kTile, kTile);
    QPainterPath tile_path;
    tile_path.addRoundedRect(tile, 8, 8);
    p.fillPath(tile_path, with_alpha(status, 0.12f));
    widgets::paint_icon(p, QRectF(tile.center().x() - 7.5, tile.center().y() - 7.5, 16, 16),
                        row.backup ? "database-backup" : "archive-restore", status);

    const auto bs = buttons(i);
    const int text_left = tile.right() + 1 + 12;
    const int text_right = (bs.empty() ? r.right() + 1 - kPad : bs.front().rect.left()) - 12;
    const int text_w = std::max(0, text_right - text_left);

    // Title, then the badge right after it (the title gives way first).
    const QFontMetrics bfm(badge_font);
    const int badge_w = bfm.horizontalAdvance(QString::fromStdString(row.text.badge)) + 10;
    const QFontMetrics tfm(title_font);
    // The badge's width and its 8 px gap are taken off first: with 300 px of text and a 60 px
    // badge the title is cut at 232.
    const QString title =
        tfm.elidedText(QString::fromStdString(row.text.title), Qt::ElideRight, std::max(0, text_w - badge_w - 8));
    const int line1 = r.top() + 13;
    p.setFont(title_font);
    p.setPen(entry(E::Text));
    p.drawText(QRect(text_left, line1, text_w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    const int badge_x = text_left + tfm.horizontalAdvance(title) + 8;
    const QRect badge(badge_x, line1 + (tfm.height() - 16) / 2, badge_w, 16);
    QPainterPath badge_path;
    badge_path.addRoundedRect(badge, 4, 4);
    p.fillPath(badge_path, with_alpha(status, 0.16f));
    p.setFont(badge_font);
    p.setPen(status);
    p.drawText(badge, Qt::AlignCenter, QString::fromStdString(row.text.badge));

    const QFontMetrics sfm(second_font);
    p.setFont(second_font);
    p.setPen(entry(row.text.failed ? E::Danger : E::TextDim));
    p.drawText(QRect(text_left, line1 + tfm.height() + 3, text_w, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sfm.elidedText(QString::fromStdString(row.text.second), Qt::ElideRight, text_w));

    for (const auto& b : bs) {
      if (hovered_ && *hovered_ == widgets::element_id(b.name.toStdString(), i)) {
        QPainterPath hover;
        hover.addRoundedRect(b.rect, 6, 6);
        p.fillPath(hover, entry(E::BgHover));
      }
      if (b.name == "h-restore") {
        widgets::paint_icon(p, QRectF(b.rect.left() + 8, b.rect.center().y() - 6.5, 14, 14), "archive-restore",
                            entry(E::Accent));
        p.setFont(button_font);
        p.setPen(entry(E::Text));
        p.drawText(b.rect.adjusted(8 + 14 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(kRestoreLabel));
        continue;
      }
      const char* icon = b.name == "h-reveal" ? "folder-open" : b.name == "h-log" ? "file-text" : "x";
      widgets::paint_icon(p, QRectF(b.rect.center().x() - 7, b.rect.center().y() - 7, 15, 15), icon,
                          entry(E::TextMuted));
    }
  }
}

// QWidget ignores presses by default; accepting this one makes Qt send the matching release here
// instead of to a parent.
void HistoryList::mousePressEvent(QMouseEvent* event) { event->accept(); }

void HistoryList::mouseMoveEvent(QMouseEvent* event) {
  const auto h = hit(event->position().toPoint());
  std::optional<QString> now;
  // The row body counts as no hover, so the hand cursor appears only over buttons.
  if (h && h->name != "hist") now = h->id();
  if (now != hovered_) {
    hovered_ = now;
    setCursor(now ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void HistoryList::leaveEvent(QEvent*) {
  if (!hovered_) return;
  hovered_.reset();
  unsetCursor();
  update();
}

void HistoryList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const auto h = hit(event->position().toPoint()); h && h->name != "hist") Q_EMIT clicked(h->name, h->position);
}

}  // namespace tavix::backup
