/*
 * Paints the grid from a Snapshot that snapshot_of() gathers from the model. paint_grid() derives
 * the frame's metrics through grid_metrics(), stores them in the shared geom for the input
 * handlers, and then draws in layers: row colours, selection, lines, cells and cursor, followed by
 * header, gutter and scroll thumbs. Later layers cover earlier ones, so the order of the steps is
 * part of the result. The snapshot borrows the grid's staged edits by pointer, so the grid must
 * stay alive and its edits unchanged until painting ends.
 */
#include "grid/paint.hpp"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/model/data_grid.hpp"
#include "tavix/lib/dev_env.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::grid {

using tavix_core::CellRef;
using tavix_core::ResultSet;

QColor qcolor(const theme::Hsla& c) {
  const auto b = theme::rgba8(c);
  return QColor(b.r, b.g, b.b, b.a);
}

QColor qcolor(const theme::Hsla& c, float alpha) { return qcolor(theme::with_alpha(c, alpha)); }

// An order may list fewer rows than the result holds, so its size wins over the stored row count.
std::uint64_t Snapshot::view_rows() const {
  if (order) return order->size();
  return result ? result->row_count() : 0;
}

// Staged inserts come after all rows of the order, so a view row r >= view_rows() is inserted[r -
// view_rows()].
std::uint64_t Snapshot::total_rows() const { return view_rows() + (edits ? edits->inserted.size() : 0); }

Snapshot snapshot_of(const DataGrid& grid, const theme::Palette& palette, float zoom, const std::string& mono,
                     bool focused) {
  auto& g = const_cast<DataGrid&>(grid);  // the accessors of the view state are not const
  Snapshot s;
  s.hover_link = grid.hover_link;
  if (const auto& editor = grid.cell_editor()) s.editing = CellPos{editor->row, editor->col};
  s.widths = g.col_widths();
  s.sel = grid.sel;
  s.link_cols.reserve(g.col_refs().size());
  for (const auto& ref : g.col_refs()) s.link_cols.push_back(ref.has_value());
  if (grid.owner_kind() == OwnerKind::Table) {
    if (grid.result()) {
      const auto& cols = grid.result()->columns();
      for (const auto& [name, asc] : grid.sort_list) {
        // sort_list holds names, while the header needs indices. A name the result lacks is left
        // out, so the markers number only the columns found: of a, b and c with b missing, c is
        // shown as 2.
        auto it = std::find_if(cols.begin(), cols.end(), [&name = name](const auto& c) { return c.name == name; });
        if (it != cols.end()) s.sort.emplace_back(static_cast<std::size_t>(it - cols.begin()), asc);
      }
    }
  } else if (grid.sort_asc) {
    s.sort.emplace_back(grid.sort_col, *grid.sort_asc);
  }
  // Otherwise check_cols stays empty, and paint_grid() reads a missing index as a column without
  // check boxes.
  if (grid.editable) {
    s.check_cols.resize(grid.col_edits.size());
    for (std::size_t i = 0; i < grid.col_edits.size(); ++i)
      s.check_cols[i] = grid.col_edits[i].value_class == kValueClassBoolean;
  }
  // Borrowed, not copied; null stands for a grid without staged editing.
  s.edits = grid.edits ? &*grid.edits : nullptr;
  s.mono = mono;
  s.empty_text = grid.empty_text;
  s.geom = grid.geom();
  s.result = grid.result();
  s.order = grid.row_order();
  s.scroll = grid.scroll;
  s.palette = palette;
  s.zoom = zoom;
  s.focused = focused;
  return s;
}

namespace {

float rnd(float v) { return std::round(v); }  // halves away from zero

// std::max with a NaN depends on the order of its arguments. Here the other operand wins, and the
// result is NaN only if both are.
float max_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// A resolved font with its metrics; text goes on a baseline inside a line box.
struct Face {
  QFont font;
  QFontMetricsF fm;
  explicit Face(const QFont& f) : font(f), fm(f) {}
  float width(const QString& text) const { return static_cast<float>(fm.horizontalAdvance(text)); }
  // Centres the font's height in the box and goes down by the ascent. With top 0, height 26, font
  // height 16 and ascent 12 the baseline is at 5 + 12 = 17.
  float baseline(float top, float height) const {
    return top + static_cast<float>((height - fm.height()) / 2 + fm.ascent());
  }
};

QFont pixel_font(const QString& family, int px, int weight, bool italic) {
  QFont f(family);
  // QFont does not accept a pixel size of zero or less, which a small zoom could round to.
  f.setPixelSize(std::max(px, 1));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(italic);
  return f;
}

// An unrounded pixel size through points at the device's resolution.
QFont ui_font(float px, int weight, int dpi) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // QFont takes pixel sizes as whole numbers only, hence the points: 12 px at 96 dpi are 12 * 72 /
  // 96 = 9 points.
  f.setPointSizeF(std::max(px, 1.0F) * 72.0F / static_cast<float>(dpi > 0 ? dpi : 96));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

void text_at(QPainter& p, const Face& face, const QString& text, float x, float top, float height,
             const QColor& color) {
  p.setFont(face.font);
  p.setPen(color);
  p.drawText(QPointF(x, face.baseline(top, height)), text);
}

void fill(QPainter& p, float x, float y, float w, float h, const QColor& c) {
  // Callers pass computed extents that can go below zero, such as the gutter height in a view
  // lower than the header; those draw nothing.
  if (w <= 0 || h <= 0) return;
  p.fillRect(QRectF(x, y, w, h), c);
}

void rounded(QPainter& p, const QRectF& r, float radius, const QColor& fill_color) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill_color);
  p.drawRoundedRect(r, radius, radius);
  // The brush is cleared because the outline of an unchecked box is drawn later with
  // drawRoundedRect and would otherwise be filled.
  p.setBrush(Qt::NoBrush);
}

// Four filled strips inside the rectangle, so the border never reaches beyond `r` as a stroked pen
// would.
void outline(QPainter& p, const QRectF& r, float w, const QColor& c) {
  fill(p, static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()), w, c);
  fill(p, static_cast<float>(r.x()), static_cast<float>(r.bottom()) - w, static_cast<float>(r.width()), w, c);
  fill(p, static_cast<float>(r.x()), static_cast<float>(r.y()), w, static_cast<float>(r.height()), c);
  fill(p, static_cast<float>(r.right()) - w, static_cast<float>(r.y()), w, static_cast<float>(r.height()), c);
}

struct ProfileWindow {
  double sum = 0, max = 0;
  int count = 0;
};

bool profiling() {
  // Read once per process; a later change of the variable has no effect.
  static const bool on = tavix_core::dev_env("TAVIX_DEV_PROFILE") == "1";
  return on;
}

void add_sample(std::chrono::steady_clock::time_point start) {
  thread_local ProfileWindow window;
  const auto end = std::chrono::steady_clock::now();
  const double ms = end < start ? 0.0 : std::chrono::duration<double, std::milli>(end - start).count();
  window.sum += ms;
  window.max = std::max(window.max, ms);
  // Samples are collected until there are 240, then one line is printed and the window starts
  // again from zero.
  if (++window.count < 240) return;
  std::fprintf(stderr, "[tavix] grid paint mean %.2f ms, max %.2f ms\n", window.sum / 240, window.max);
  window = {};
}

// What one cell shows. `bytes` is a view into the staged edits or into the locked rows, so a Value
// must not outlive either.
struct Value {
  enum Kind : std::uint8_t { Null, Default, Text } kind = Null;
  std::string_view bytes;
};

// Tests one axis only: with `by_row` the column is ignored, without it the row is. The header and
// the gutter use this to highlight whatever a rectangle touches.
bool in_any(const std::vector<SelRect>& rects, std::uint64_t row, std::size_t col, bool by_row) {
  for (const auto& r : rects)
    if (by_row ? (row >= r.from.row && row <= r.to.row) : (col >= r.from.col && col <= r.to.col)) return true;
  return false;
}

}  // namespace

float gutter_width(std::uint64_t rows, float advance, float zoom) {
  int digits = 0;
  // Zero rows count as one, so the loop finds at least one digit, and room is kept for two. With
  // advance 7.2 and zoom 1, 12345 rows give 5 * 7.2 * 0.8333 + 20 = 50, while 99 rows give 32 and
  // fall back to the minimum of 40.
  for (std::uint64_t n = std::max<std::uint64_t>(rows, 1); n > 0; n /= 10) ++digits;
  digits = std::max(digits, 2);
  return rnd(max_ignoring_nan(static_cast<float>(digits) * advance * 0.8333333F + 20.0F, 40.0F * zoom));
}

Geom grid_metrics(const QRectF& bounds, const Snapshot& s, float advance) {
  Geom g;
  const float z = s.zoom;
  g.row_height = rnd(26 * z);
  g.header_height = rnd(30 * z);
  g.char_advance = advance;
  g.zoom = z;
  g.gutter_width = gutter_width(s.total_rows(), advance, z);
  const std::size_t ncols = s.result ? s.result->columns().size() : 0;
  // Running sums, one entry more than there are columns: column c spans edges[c] to edges[c + 1].
  // Each width is rounded before it is added, so the edges are whole pixels. Widths of 100 and 80
  // at zoom 1.25 give 0, 125, 225.
  g.edges.assign(ncols + 1, 0.0F);
  for (std::size_t i = 0; i < ncols; ++i) {
    const float w = i < s.widths.size() ? s.widths[i] : 100.0F;
    g.edges[i + 1] = g.edges[i] + rnd(z * w);
  }
  g.x = static_cast<float>(bounds.x());
  g.y = static_cast<float>(bounds.y());
  g.width = static_cast<float>(bounds.width());
  g.height = static_cast<float>(bounds.height());
  return g;
}

void paint_grid(QPainter& p, const QRectF& bounds, const Snapshot& s) {
  const auto started = std::chrono::steady_clock::now();
  const float z = s.zoom;
  const auto& pal = s.palette;
  const QString mono = QString::fromStdString(s.mono);
  const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
  const Face cell(pixel_font(mono, static_cast<int>(rnd(12 * z)), 400, false));
  const Face small(pixel_font(mono, static_cast<int>(rnd(10 * z)), 400, false));
  const Face null_face(pixel_font(mono, static_cast<int>(rnd(12 * z)), 400, true));
  const Face header(ui_font(12 * z, 600, dpi));
  float advance = cell.width(QStringLiteral("m"));
  // Written as a negation so that NaN is caught as well; the advance is a divisor further down.
  if (!(advance > 0)) advance = 7.2F;

  // 1. Metrics, shared with the input handlers until the next frame.
  const Geom geom = grid_metrics(bounds, s, advance);
  // Stored before the early return below, so the input handlers have current metrics even without
  // a result.
  if (s.geom) *s.geom = geom;
  const float ox = geom.x, oy = geom.y, width = geom.width, height = geom.height;
  const float rh = geom.row_height, hh = geom.header_height, gw = geom.gutter_width;
  const std::vector<float>& edges = geom.edges;

  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // 2. Background.
  fill(p, ox, oy, width, height, qcolor(pal.bg_app()));

  // 3. No result.
  if (!s.result) {
    const Face plain(ui_font(13 * z, 400, dpi));
    const QString text = QString::fromStdString(s.empty_text ? *s.empty_text : std::string());
    text_at(p, plain, text, ox + (width - plain.width(text)) / 2, oy + height / 2 - 10, 20, qcolor(pal.text_dim()));
    p.restore();
    if (profiling()) add_sample(started);
    return;
  }

  const ResultSet& result = *s.result;
  const auto& columns = result.columns();
  const std::size_t ncols = columns.size();
  // Counted once here, so that step 9 does not have to ask the result for its row count while
  // holding the read lock.
  const std::uint64_t view_rows = s.view_rows();
  const std::uint64_t total = view_rows + (s.edits ? s.edits->inserted.size() : 0);

  // 4. Areas and the visible range.
  const float cl = ox + gw, ct = oy + hh;
  // The 10 pixels left free at the right and at the bottom hold the scroll thumbs of step 16.
  const float aw = std::max(width - gw - 10, 0.0F), ah = std::max(height - hh - 10, 0.0F);
  const float sx = rnd(s.scroll.first), sy = rnd(s.scroll.second);
  // With rows of 26, a scroll of 60 and an area height of 500, rows floor(60 / 26) = 2 up to but
  // not including ceil(560 / 26) = 22 are drawn. The clamp to zero comes before the cast because
  // converting a negative float to an unsigned type is undefined.
  const auto first_row = static_cast<std::uint64_t>(std::max(0.0F, std::floor(s.scroll.second / rh)));
  const auto end_row = std::min<std::uint64_t>(
      total, static_cast<std::uint64_t>(std::max(0.0F, std::ceil((ah + s.scroll.second) / rh))));
  // ncols means "no such column": the view is scrolled past the last one, or the last one still
  // begins inside it. Three columns of 100 with scroll 20 and area width 150 give first_col 0 and
  // end_col 2.
  std::size_t first_col = ncols, end_col = ncols;
  for (std::size_t i = 0; i < ncols; ++i)
    if (edges[i + 1] > s.scroll.first) {
      first_col = i;
      break;
    }
  for (std::size_t i = 0; i < ncols; ++i)
    if (edges[i] >= s.scroll.first + aw) {
      end_col = i;
      break;
    }
  auto y_of = [&](std::uint64_t r) {
    // The row offset is computed in double: a float holds whole numbers exactly only up to
    // 16,777,216, which rows of 26 pixels pass after about 645,000 rows.
    return static_cast<float>(static_cast<double>(ct) + static_cast<double>(r) * rh - sy);
  };
  auto x_of = [&](std::size_t c) { return cl + edges[c] - sx; };
  // Valid only for r < view_rows; inserted rows have no entry in the order, so callers test for
  // them first.
  auto data_row = [&](std::uint64_t r) -> std::uint64_t { return s.order ? (*s.order)[r] : r; };
  const auto rects = s.sel.rects();

  // 5. Cell area clip.
  p.save();
  p.setClipRect(QRectF(cl, ct, aw, ah), Qt::IntersectClip);

  // 6. Row backgrounds.
  const auto* edits = s.edits;
  for (std::uint64_t r = first_row; r < end_row; ++r) {
    const float y = y_of(r);
    if (r >= view_rows) {
      fill(p, cl, y, aw, rh, qcolor(pal.edit_inserted()));
      continue;
    }
    const std::uint64_t d = data_row(r);
    if (edits && edits->deleted.contains(d)) {
      fill(p, cl, y, aw, rh, qcolor(pal.edit_deleted()));
    } else if (r % 2 == 1) {
      // Striped by view row, not data row, so the stripes keep alternating under any sort or
      // filter.
      fill(p, cl, y, aw, rh, qcolor(pal.grid_zebra()));
    }
    if (!edits) continue;
    if (!edits->updated(d)) continue;
    // Drawn over the stripe or the deleted colour, so a staged cell stays visible in a row that is
    // also marked as deleted.
    for (std::size_t c : edits->staged_columns(d))
      if (c >= first_col && c < end_col) fill(p, x_of(c), y, edges[c + 1] - edges[c], rh, qcolor(pal.edit_modified()));
  }

  // 7. Selection.
  const QColor sel_color = s.focused ? qcolor(pal.selection()) : qcolor(pal.selection(), 0.6F);
  for (const auto& r : rects) {
    // Rectangles include their last row and column, hence the + 1 for the exclusive end. The
    // emptiness test has to precede the fill, since r1 - r0 is unsigned and would wrap.
    const std::uint64_t r0 = std::max(r.from.row, first_row);
    const std::uint64_t r1 = std::min<std::uint64_t>(r.to.row + 1, end_row);
    const std::size_t c0 = std::max(r.from.col, first_col);
    const std::size_t c1 = std::min(r.to.col + 1, end_col);
    if (r0 >= r1 || c0 >= c1) continue;
    fill(p, x_of(c0), y_of(r0), edges[c1] - edges[c0], rh * static_cast<float>(r1 - r0), sel_color);
  }

  // 8. Grid lines.
  const QColor line = qcolor(pal.grid_line());
  // When the rows end above the bottom of the area, the vertical lines end with them.
  const float bottom = std::min(ct + ah, static_cast<float>(ct + static_cast<double>(total) * rh - sy));
  const std::size_t last = std::min(ncols, end_col);
  for (std::size_t c = first_col + 1; c <= last; ++c) fill(p, rnd(cl + edges[c] - sx) - 1, ct, 1, bottom - ct, line);
  if (first_col == ncols && ncols > 0) fill(p, rnd(cl + edges[ncols] - sx) - 1, ct, 1, bottom - ct, line);
  if (end_col == ncols && ncols > 0) fill(p, cl + edges[ncols] - sx - 1, ct, 1, bottom - ct, line);
  const float line_w = std::min(edges[last] - sx, aw);
  // Runs up to and including end_row, because each line sits on the last pixel of the row above;
  // the last visible row gets its lower line this way.
  for (std::uint64_t r = first_row; r <= end_row; ++r) fill(p, cl, rnd(y_of(r)) - 1, line_w, 1, line);

  // 9. Cells, under one read lock.
  {
    // Has to live through the whole loop, since the Values below point into these rows without
    // copying.
    auto rows = result.rows();
    const QColor c_null = qcolor(pal.cell_null()), c_dim = qcolor(pal.text_dim()), c_num = qcolor(pal.cell_number()),
                 c_text = qcolor(pal.text()), c_danger = qcolor(pal.danger()), c_accent = qcolor(pal.accent()),
                 c_fn = qcolor(pal.sql_function());
    const QString null_text = QStringLiteral("NULL"), default_text = QStringLiteral("DEFAULT"),
                  empty_text = QStringLiteral("''"), badge_text = QStringLiteral("{}"), arrow = QString::fromUtf8("→"),
                  check = QString::fromUtf8("✓");
    const float arrow_w = cell.width(arrow);
    const float badge_w = rnd(18 * z), badge_h = rnd(14 * z), box = rnd(13 * z);
    const Face check_face(ui_font(rnd(10 * z), 400, dpi));
    // Columns form the outer loop so that kind, reserved space and clip are worked out once per
    // column.
    for (std::size_t c = first_col; c < end_col; ++c) {
      const std::uint8_t kind = columns[c].kind;
      const bool numeric = kind <= 2, json = kind == tavix_core::kKindJson;
      const bool link = c < s.link_cols.size() && s.link_cols[c];
      const bool checks = c < s.check_cols.size() && s.check_cols[c];
      const float reserve = (json ? 20 * z : 0) + (link ? 16 : 0);
      const float cw = edges[c + 1] - edges[c];
      // Bounds how much text is built for a long cell. A plain column of 100 with advance 7.2 gets
      // floor(84 / 7.2) = 11 characters; a narrow one still gets one, and none gets more than 400.
      const auto max_chars = static_cast<std::size_t>(
          std::clamp(std::floor(std::max(cw - 16 - reserve, advance) / advance), 1.0F, 400.0F));
      const float x = x_of(c);
      p.save();
      // Starts no further left than the cell area and ends one pixel early, which keeps long text
      // off the grid line.
      p.setClipRect(QRectF(std::max(x, cl), ct, x + cw - 1 - std::max(x, cl), ah), Qt::IntersectClip);
      for (std::uint64_t r = first_row; r < end_row; ++r) {
        if (s.editing && s.editing->row == r && s.editing->col == c) continue;
        Value v;
        bool deleted = false;
        if (r >= view_rows) {
          // `edits` is not null here: rows beyond view_rows exist only when there are staged
          // inserts.
          const auto& ins = edits->inserted[r - view_rows];
          // An unset cell shows DEFAULT, while one that is set without a value, or lies past the
          // end of the row's cells, stays NULL.
          if (c < ins.size()) {
            if (!ins[c].set) {
              v.kind = Value::Default;
            } else if (ins[c].value) {
              v = {Value::Text, *ins[c].value};
            }
          }
        } else {
          const std::uint64_t d = data_row(r);
          bool staged = false;
          if (edits) {
            deleted = edits->deleted.contains(d);
            if (auto st = edits->staged_ref(d, c)) {
              // A staged NULL leaves `v` as it is but still counts as staged, so the stored value
              // does not show through.
              staged = true;
              if (!st->null) v = {Value::Text, *st->text};
            }
          }
          if (!staged) {
            const CellRef ref = rows->cell(d, c);
            if (ref.has_value()) v = {Value::Text, ref.bytes()};
          }
        }
        const float y = y_of(r);
        float tx = x + 8;
        if (v.kind == Value::Text && json) {
          rounded(p, QRectF(x + 8, y + (rh - badge_h) / 2, badge_w, badge_h), 3, qcolor(pal.sql_function(), 0.18F));
          text_at(p, small, badge_text, x + 8 + (badge_w - small.width(badge_text)) / 2, y, rh, c_fn);
          tx = x + 8 + badge_w + 6;
        }
        if (v.kind == Value::Text && checks) {
          const QRectF sq(x + 8, y + (rh - box) / 2, box, box);
          const bool on = boolean_checked(v.bytes);
          if (on) {
            rounded(p, sq, 3, c_accent);
            text_at(p, check_face, check, x + 8 + (box - check_face.width(check)) / 2, y, rh, Qt::white);
          } else {
            // The half-pixel inset puts the one-pixel pen on pixel centres. Antialiasing is
            // switched off again because the rest of the cell area is drawn without it.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(qcolor(pal.border_strong()), 1));
            p.drawRoundedRect(sq.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            p.setRenderHint(QPainter::Antialiasing, false);
          }
          tx += box + 6;
        }
        QString text;
        const Face* face = &cell;
        QColor color = c_text;
        bool right = false;
        if (v.kind == Value::Null) {
          text = null_text;
          face = &null_face;
          color = c_null;
        } else if (v.kind == Value::Default) {
          text = default_text;
          face = &null_face;
          color = c_dim;
        } else if (v.bytes.empty()) {
          // Quotes make an empty string tell apart from NULL and from a cell that failed to draw.
          text = empty_text;
          color = c_dim;
        } else {
          const std::string line = tavix_core::display_cell(v.bytes, kind, max_chars);
          text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
          if (numeric) {
            color = c_num;
            right = true;
          }
        }
        const float tw = face->width(text);
        // Numbers are right-aligned and end before the space reserved for badge and arrow, so this
        // replaces the offset computed above.
        if (right) tx = x + cw - 8 - reserve - tw;
        text_at(p, *face, text, tx, y, rh, color);
        // Needs the final tx and tw, so the strike-through comes after the alignment and covers
        // just the text.
        if (deleted) fill(p, tx, rnd(y + rh / 2), tw, 1, c_danger);
        if (v.kind == Value::Text && link) {
          const float ax = x + cw - 8 - arrow_w + 2;
          const bool hovered = s.hover_link && s.hover_link->row == r && s.hover_link->col == c;
          if (hovered) rounded(p, QRectF(ax - 3, y + 4, arrow_w + 6, rh - 8), 4, qcolor(pal.accent(), 0.15F));
          text_at(p, cell, arrow, ax, y, rh, hovered ? c_accent : c_dim);
        }
      }
      p.restore();
    }
  }

  // 10. Cursor.
  if (s.sel.has_cursor && s.sel.cursor.row >= first_row && s.sel.cursor.row < end_row &&
      s.sel.cursor.col >= first_col && s.sel.cursor.col < end_col) {
    // Drawn after the cells so their text cannot cover it, and from one pixel up and left so that
    // it lies on the neighbouring grid lines. The cell area's clip still applies.
    const std::size_t c = s.sel.cursor.col;
    outline(p, QRectF(x_of(c) - 1, y_of(s.sel.cursor.row) - 1, edges[c + 1] - edges[c] + 1, rh + 1), 1.5F,
            s.focused ? qcolor(pal.selection_border()) : qcolor(pal.border_strong()));
  }
  p.restore();

  // 11. Header background and strip clip.
  fill(p, ox, oy, width, hh, qcolor(pal.grid_header()));
  p.save();
  p.setClipRect(QRectF(cl, oy, aw + 10, hh), Qt::IntersectClip);
  // 12. Header cells.
  {
    const QColor head_sel = qcolor(pal.selection(), 0.35F), c_accent = qcolor(pal.accent()),
                 c_dim = qcolor(pal.text_dim()), c_warn = qcolor(pal.warning()), c_text = qcolor(pal.text()),
                 c_border = qcolor(pal.border());
    for (std::size_t c = first_col; c < end_col; ++c) {
      const float x = x_of(c), w = edges[c + 1] - edges[c];
      if (s.sel.has_cursor && in_any(rects, 0, c, false)) fill(p, x, oy, w, hh, head_sel);
      p.save();
      p.setClipRect(QRectF(x, oy, w - 1, hh), Qt::IntersectClip);
      // Right limit for what comes next: the sort marker takes its space first and the type name
      // then ends to the left of it.
      float right = x + w - 8;
      for (std::size_t k = 0; k < s.sort.size(); ++k) {
        if (s.sort[k].first != c) continue;
        QString marker = s.sort[k].second ? QString::fromUtf8("▲") : QString::fromUtf8("▼");
        if (s.sort.size() > 1) marker += QString::number(k + 1);
        const float mx = right - small.width(marker);
        text_at(p, small, marker, mx, oy, hh, c_accent);
        right = mx - 4;
        break;
      }
      const QString type = QString::fromStdString(columns[c].type_name);
      const float type_w = small.width(type);
      // The type gives way to the name: a type 50 pixels wide appears only in a column wider than
      // 90.
      if (!type.isEmpty() && w > type_w + 40) text_at(p, small, type, right - type_w, oy, hh, c_dim);
      text_at(p, header, QString::fromStdString(columns[c].name), x + 8, oy, hh,
              columns[c].primary_key ? c_warn : c_text);
      p.restore();
      fill(p, x + w - 1, oy + 6, 1, hh - 12, c_border);
    }
  }
  // 13. Header bottom border.
  p.restore();
  fill(p, ox, ct - 1, width, 1, qcolor(pal.border_strong()));

  // 14. Gutter.
  fill(p, ox, ct, gw, height - hh, qcolor(pal.bg_panel()));
  p.save();
  p.setClipRect(QRectF(ox, ct, gw, ah), Qt::IntersectClip);
  {
    const QColor gut_sel = qcolor(pal.selection(), 0.5F);
    for (std::uint64_t r = first_row; r < end_row; ++r) {
      const float y = y_of(r);
      // Later choices override earlier ones: selection brightens the label, but the colour of an
      // inserted, deleted or edited row replaces that.
      QColor color = qcolor(pal.text_dim());
      if (in_any(rects, r, 0, true)) {
        fill(p, ox, y, gw, rh, gut_sel);
        color = qcolor(pal.text());
      }
      QString label;
      if (r >= view_rows) {
        label = QStringLiteral("+");
        color = qcolor(pal.success());
      } else if (edits && edits->deleted.contains(data_row(r))) {
        label = QString::fromUtf8("−");
        color = qcolor(pal.danger());
      } else {
        // Numbers count view rows from 1, so they stay consecutive under a sort or filter.
        label = QString::number(r + 1);
        if (edits && edits->updated(data_row(r))) color = qcolor(pal.warning());
      }
      text_at(p, small, label, ox + gw - 8 - small.width(label), y, rh, color);
    }
  }
  // 15. Gutter border and corner.
  p.restore();
  fill(p, cl - 1, oy, 1, height, qcolor(pal.border()));
  fill(p, ox, oy, gw - 1, hh - 1, qcolor(pal.grid_header()));

  // 16. Result messages and thumbs.
  if (total == 0 && !result.running()) {
    // A result that is still running gets no message, as rows may yet arrive.
    const Face plain(ui_font(12 * z, 400, dpi));
    text_at(p, plain, ncols == 0 ? QStringLiteral("No rows") : QStringLiteral("0 rows"), cl + 16, ct + 12, 20,
            qcolor(pal.text_dim()));
  }
  const QColor thumb = qcolor(pal.text_dim(), s.dragging ? 0.75F : 0.45F);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Returns the thumb's length and offset. Content 1000, view 200 and scroll 400 give length 40
  // and offset 400 / 800 * 160 = 80. The length is at least 28, unless the view itself is shorter.
  // Both calls are made only when the content exceeds the view, so content - view is not zero.
  auto thumb_of = [](float content, float view, float scroll) {
    if (view <= 0) return std::pair<float, float>{view, 0.0F};
    const float length = std::min(std::max(view * view / content, 28.0F), view);
    return std::pair<float, float>{length, scroll / (content - view) * (view - length)};
  };
  const float content_h = static_cast<float>(static_cast<double>(total) * rh);
  if (content_h > ah) {
    auto [length, offset] = thumb_of(content_h, ah, s.scroll.second);
    rounded(p, QRectF(ox + width - 10 + 2, ct + offset + 2, 6, length - 4), 3, thumb);
  }
  if (edges.back() > aw) {
    auto [length, offset] = thumb_of(edges.back(), aw, s.scroll.first);
    rounded(p, QRectF(cl + offset + 2, oy + height - 10 + 2, length - 4, 6), 3, thumb);
  }
  p.restore();
  // 18. Paint sample.
  if (profiling()) add_sample(started);
}

}  // namespace tavix::grid
