/*
 * Paints a result as a boxed text table into a cached image and turns mouse and key input into a
 * selection, scroll position and copied text. Scroll and selection live in the shared TextView, so
 * they outlast a rebind of this widget. A paint measures the table and sets the line height and
 * character width; the mouse handlers and clamp() then use these to turn pixels into lines and
 * columns. Input handlers change the view and call update(), and the next paint decides how much
 * of the cached image it can keep.
 */
#include "query/text_result.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstring>

#include "app/spawn.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/mono_text.hpp"
#include "grid/paint.hpp"
#include "keys/action.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "query/model/text_view.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/text/utf8.hpp"
#include "theme/ui.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::query {

namespace {
std::shared_ptr<const grid::RowSubset> order_of(const grid::DataGrid* g) { return g ? g->row_order() : nullptr; }
}  // namespace

TextResult::TextResult(QWidget* parent) : QWidget(parent) {
  setObjectName("text-result");
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background with this attribute, so each path through paintEvent has to
  // cover the whole widget, the early returns included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  keys::declare_context(this, keys::kTextResult);
  keys::on_action(this, keys::Action::TextCopy, [this] { copy_selection(); });
  keys::on_action(this, keys::Action::TextSelectAll, [this] { select_all(); });
}

// Null pointers are valid and leave an empty pane. The cached frame needs no reset here, because
// the next paint compares its key with the new result and order.
void TextResult::bind(std::shared_ptr<tavix_core::ResultSet> result, std::shared_ptr<grid::DataGrid> grid,
                      std::shared_ptr<model::TextView> view) {
  result_ = std::move(result);
  grid_ = std::move(grid);
  view_ = std::move(view);
  update();
}

std::uint64_t TextResult::lines() const {
  return result_ ? model::text_rows(*result_, order_of(grid_.get()).get()) + 5 : 0;
}

// Keeps the scroll within the content plus its margins, 12 px at each side and 8 px above and
// below. Call it after a change to the scroll.
void TextResult::clamp() {
  if (!view_) return;
  std::size_t w = 0;
  if (view_->table) {
    w = 1;
    // Each column takes its width plus three characters, and one more closes the box: widths 4 and
    // 10 give 1 + 7 + 13 = 21 characters.
    for (std::size_t cw : view_->table->widths) w += cw + 3;
  }
  auto& [x, y] = view_->scroll;
  x = std::clamp(x, 0.0F, std::max(0.0F, char_w_ * static_cast<float>(w) + 24 - static_cast<float>(width())));
  y = std::clamp(y, 0.0F, std::max(0.0F, line_h_ * static_cast<float>(lines()) + 16 - static_cast<float>(height())));
}

namespace {
// Moves an image's rows up by `rows` device pixels (down when negative).
void shift_rows(QImage& image, int rows) {
  const auto line = static_cast<std::size_t>(image.bytesPerLine());
  const auto keep = static_cast<std::size_t>(image.height() - std::abs(rows));
  uchar* bits = image.bits();
  if (rows > 0)
    std::memmove(bits, bits + static_cast<std::size_t>(rows) * line, keep * line);
  else if (rows < 0)
    std::memmove(bits + static_cast<std::size_t>(-rows) * line, bits, keep * line);
}
}  // namespace

void TextResult::paintEvent(QPaintEvent*) {
  QPainter out(this);
  const auto& pal = widgets::palette_now();
  const QColor bg = grid::qcolor(pal.bg_app());
  if (!result_ || !view_) {
    out.fillRect(rect(), bg);
    return;
  }
  // Measuring comes first because the column widths and measured row count go into the frame key
  // below.
  view_->measure(*result_);
  const float z = theme::ui_installed() ? theme::ui().zoom : 1.0F;
  QFont font(theme::ui_installed() ? QString::fromStdString(theme::ui().mono) : QStringLiteral("monospace"));
  font.setPixelSize(static_cast<int>(std::round(12 * z)));
  const QFontMetricsF fm(font);
  char_w_ = static_cast<float>(fm.horizontalAdvance(QLatin1Char('m')));
  if (!(char_w_ > 0)) char_w_ = 7.2F;
  line_h_ = std::round(18 * z);
  if (!view_->table) {
    out.fillRect(rect(), bg);
    return;
  }
  const auto order_held = order_of(grid_.get());
  const auto* order = order_held.get();
  const std::uint64_t n = model::text_rows(*result_, order);
  std::optional<std::pair<model::TextPos, model::TextPos>> sel = view_->selection;
  // Only this copy is put in order. The stored pair keeps its anchor first, so a drag can go back
  // over its starting point.
  if (sel && sel->second < sel->first) std::swap(sel->first, sel->second);
  const std::array<QRgb, 6> colors{bg.rgba(),
                                   grid::qcolor(pal.text()).rgba(),
                                   grid::qcolor(pal.text_dim()).rgba(),
                                   grid::qcolor(pal.sql_keyword()).rgba(),
                                   grid::qcolor(pal.text_muted()).rgba(),
                                   grid::qcolor(pal.selection()).rgba()};
  FrameKey key{result_.get(),
               order,
               order ? order->size() : 0,
               n,
               view_->measured_rows,
               view_->table->widths,
               view_->scroll.first,
               sel,
               colors,
               font,
               line_h_,
               char_w_};
  // The last frame serves again when only the vertical scroll moved, by
  // whole device pixels: its rows move, and only the uncovered band paints.
  const qreal dpr = devicePixelRatioF();
  const QSize px(qRound(width() * dpr), qRound(height() * dpr));
  const double sy = view_->scroll.second;
  QRectF band = rect();
  // A fractional pixel ratio takes the full repaint. With ratio 2, scrolling down by 54 px gives a
  // shift of 108 image rows and leaves a 54 px band at the bottom to paint. A shift of 0 leaves no
  // band, and the old frame is shown as it is. If the shift isn't whole, the image is kept but the
  // band stays the full widget.
  if (frame_.size() == px && key == frame_key_ && dpr == std::floor(dpr)) {
    const double dy = (sy - frame_sy_) * dpr;
    const auto shift = static_cast<int>(std::lround(dy));
    if (std::abs(dy - shift) < 1e-6 && std::abs(shift) < px.height()) {
      shift_rows(frame_, shift);
      const double h = std::abs(shift) / dpr;
      band = shift == 0 ? QRectF() : QRectF(0, shift > 0 ? height() - h : 0, width(), h);
    }
  } else {
    frame_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(dpr);
    frame_key_ = std::move(key);
    // Held so that no other result or order takes their addresses meanwhile.
    frame_result_ = result_;
    frame_order_ = order_held;
  }
  // Must follow each frame change, since the next shift is measured from the position the image
  // now shows.
  frame_sy_ = sy;
  if (!band.isEmpty()) {
    QPainter p(&frame_);
    p.setClipRect(band);
    p.fillRect(band, bg);
    p.setFont(font);
    mono_.set_font(font);
    const double sx = view_->scroll.first;
    // One spare line on either side covers lines cut by the band's edges. For a band from 0 to
    // 600, a scroll of 180 and 18 px lines, first is 9 - 1 = 8 and end is 43 + 1 = 44, exclusive.
    const auto first = static_cast<std::uint64_t>(std::max(0.0, std::floor((band.top() - 8 + sy) / line_h_) - 1));
    const std::uint64_t end = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max(0.0, std::ceil((band.bottom() - 8 + sy) / line_h_))) + 1, n + 5);
    const auto first_col = static_cast<std::size_t>(std::floor(sx / char_w_));
    // The two extra columns fill the parts of characters cut off at the left and right edges.
    const auto cols = static_cast<std::size_t>(std::ceil(static_cast<float>(width()) / char_w_)) + 2;
    const double baseline = (line_h_ - fm.height()) / 2 + fm.ascent();
    auto rows = result_->rows();
    for (std::uint64_t l = first; l < end; ++l) {
      const std::string line = model::text_line(*view_->table, *result_, *rows, order, n, l);
      const double x0 = 12 - sx, top = 8 - sy + static_cast<double>(l) * line_h_;
      if (sel && l >= sel->first.line && l <= sel->second.line) {
        const std::uint64_t c = tavix_core::chars::count_chars(line);
        // Columns count characters, not bytes, and are cut to the line's length, which also tames
        // the huge end column of a whole-line selection. Lines before the last get one cell more,
        // so an empty line inside a selection still shows.
        const std::uint64_t a = l == sel->first.line ? std::min(sel->first.col, c) : 0;
        const std::uint64_t b = l == sel->second.line ? std::min(sel->second.col, c) : c + 1;
        if (b > a)
          p.fillRect(QRectF(x0 + static_cast<double>(a) * char_w_, top, static_cast<double>(b - a) * char_w_, line_h_),
                     QColor::fromRgba(colors[5]));
      }
      std::size_t color = 1;
      if (l == 0 || l == 2 || l == n + 3) color = 2;
      if (l == 1) color = 3;
      if (l >= n + 4) color = 4;
      p.setPen(QColor::fromRgba(colors[color]));
      mono_.draw(p, QPointF(x0 + static_cast<double>(first_col) * char_w_, top + baseline), line, first_col, cols,
                 char_w_);
    }
  }
  out.setCompositionMode(QPainter::CompositionMode_Source);
  out.drawImage(QPointF(0, 0), frame_);
}

// Starts a selection at the mouse, or takes the whole line. A whole line doesn't set `selecting`,
// so moving the mouse after a double click leaves it alone.
void TextResult::press(QMouseEvent* e, bool whole_line) {
  if (!view_) return;
  setFocus();
  const std::uint64_t count = lines();
  const double raw = std::floor((e->position().y() - 8 + view_->scroll.second) / line_h_);
  const auto line =
      count == 0 ? 0 : static_cast<std::uint64_t>(std::clamp<double>(raw, 0, static_cast<double>(count - 1)));
  if (whole_line) {
    view_->selection = std::pair{model::TextPos{line, 0}, model::TextPos{line, UINT64_MAX / 2}};
  } else {
    // Rounds to the nearest gap between characters: x = 45 at 7.2 px per character gives 33 / 7.2
    // = 4.58, so column 5.
    const auto col =
        static_cast<std::uint64_t>(std::max(0.0, std::round((e->position().x() - 12 + view_->scroll.first) / char_w_)));
    const model::TextPos at{line, col};
    // Shift moves only the end and keeps the anchor of the existing selection.
    if (e->modifiers() & Qt::ShiftModifier && view_->selection) {
      view_->selection->second = at;
    } else {
      view_->selection = std::pair{at, at};
    }
    view_->selecting = true;
  }
  update();
}

void TextResult::mousePressEvent(QMouseEvent* e) { press(e, false); }

void TextResult::mouseDoubleClickEvent(QMouseEvent* e) { press(e, true); }

void TextResult::mouseMoveEvent(QMouseEvent* e) {
  if (!view_ || !view_->selecting) return;
  // The release may have gone elsewhere; without this check the selection would follow the mouse
  // with no button held.
  if (!(e->buttons() & Qt::LeftButton)) {
    view_->selecting = false;
    return;
  }
  const std::uint64_t count = lines();
  const double raw = std::floor((e->position().y() - 8 + view_->scroll.second) / line_h_);
  const auto line =
      count == 0 ? 0 : static_cast<std::uint64_t>(std::clamp<double>(raw, 0, static_cast<double>(count - 1)));
  const auto col =
      static_cast<std::uint64_t>(std::max(0.0, std::round((e->position().x() - 12 + view_->scroll.first) / char_w_)));
  if (view_->selection) view_->selection->second = {line, col};
  // Past the top or bottom edge, each move event scrolls by one line, so scrolling stops when the
  // mouse rests.
  if (e->position().y() < 8) view_->scroll.second -= line_h_;
  if (e->position().y() > height() - 8) view_->scroll.second += line_h_;
  clamp();
  update();
}

void TextResult::mouseReleaseEvent(QMouseEvent*) {
  if (view_) view_->selecting = false;
}

void TextResult::wheelEvent(QWheelEvent* e) {
  if (!view_) return;
  QPointF d = e->pixelDelta();
  // Without pixel deltas, a notch of 120 units moves the system's line count: 3 lines of 18 px
  // make 54 px.
  if (d.isNull()) d = QPointF(e->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * line_h_;
  if (e->modifiers() & Qt::ShiftModifier && d.x() == 0) d = QPointF(d.y(), 0);
  view_->scroll.first -= static_cast<float>(d.x());
  view_->scroll.second -= static_cast<float>(d.y());
  clamp();
  update();
  e->accept();
}

void TextResult::select_all() {
  if (!view_) return;
  const std::uint64_t count = lines();
  // The end column lies beyond any real line, so the last line is taken in full.
  view_->selection = std::pair{model::TextPos{0, 0}, model::TextPos{count == 0 ? 0 : count - 1, UINT64_MAX / 2}};
  update();
}

void TextResult::copy_selection() {
  if (!view_ || !view_->selection || !result_) return;
  auto [a, b] = *view_->selection;
  if (b < a) std::swap(a, b);
  // Exactly the selected lines; a large selection is assembled off the UI thread.
  const auto order = order_of(grid_.get());
  // The text goes where the grid's own copies go.
  auto clipboard = grid_ ? grid_->services().clipboard : nullptr;
  if (!clipboard) return;
  // The swap above keeps this unsigned difference from wrapping.
  if (b.line - a.line <= 20000) {
    clipboard(model::selected_text(*view_, *result_, order.get()));
    return;
  }
  // A copy, because the user may change the selection while the background work reads it. The
  // result and order are held by shared pointers for the same span.
  auto view = std::make_shared<model::TextView>(*view_);
  ui::spawn_background(
      this, [view, result = result_, order] { return model::selected_text(*view, *result, order.get()); }, clipboard);
}

}  // namespace tavix::query
