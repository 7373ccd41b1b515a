// Selection, keys, hit testing, scroll limits, column fitting and the header
// hover of a grid, on the geometry of its last painted frame.

#include <algorithm>
#include <cmath>
#include <set>

#include "grid/model/data_grid.hpp"
#include "grid/model/update.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::grid {

// Lists the selected rows in ascending order, each once. A single rectangle is already ordered and
// unique, so it is written out directly. With several rectangles the set merges overlaps: rows 2
// to 4 and 3 to 6 give 2, 3, 4, 5, 6.
std::vector<std::uint64_t> Sel::rows() const {
  const auto all = rects();
  std::vector<std::uint64_t> out;
  if (all.size() == 1) {
    out.reserve(all[0].to.row - all[0].from.row + 1);
    for (std::uint64_t r = all[0].from.row; r <= all[0].to.row; ++r) out.push_back(r);
    return out;
  }
  std::set<std::uint64_t> rows;
  for (const auto& r : all)
    for (std::uint64_t i = r.from.row; i <= r.to.row; ++i) rows.insert(i);
  return {rows.begin(), rows.end()};
}

std::vector<std::size_t> Sel::cols() const {
  std::set<std::size_t> cols;
  for (const auto& r : rects())
    for (std::size_t c = r.from.col; c <= r.to.col; ++c) cols.insert(c);
  return {cols.begin(), cols.end()};
}

// Without a cursor, live() describes no selection, so the test has to come first. Bounds are
// inclusive at both ends, for the live rectangle and the added ones alike.
bool Sel::contains(std::uint64_t row, std::size_t col) const {
  if (!has_cursor) return false;
  auto in = [&](const SelRect& r) {
    return row >= r.from.row && row <= r.to.row && col >= r.from.col && col <= r.to.col;
  };
  return in(live()) || std::any_of(added.begin(), added.end(), in);
}

namespace {

// Turns NaN into 0 so that it can't spread through the scroll arithmetic.
float nz(float v) { return std::isnan(v) ? 0.0F : v; }

// The room left for cells: the frame less the gutter and the 10 that hit() gives to the scrollbar
// strip. Never negative, even in a frame smaller than its gutter.
float avail_w(const Geom& g) { return std::max(nz(g.width - g.gutter_width - 10), 0.0F); }
float avail_h(const Geom& g) { return std::max(nz(g.height - g.header_height - 10), 0.0F); }

std::size_t scalars(const std::string& s) { return tavix_core::chars::count_chars(s); }

// Takes the larger of the two widths, or the other one when one is NaN, and holds it between 60
// and 420.
float fit(float header, float content) {
  const float w = std::isnan(header) ? content : std::isnan(content) ? header : std::max(header, content);
  return std::clamp(w, 60.0F, 420.0F);
}

}  // namespace

// Positions past the end are clamped to the last row and column; an empty result leaves the
// selection alone. `add` keeps the old rectangle and starts a new one, `extend` moves only the
// cursor, and without a cursor both act as a plain click.
void DataGrid::select_cell(std::uint64_t row, std::size_t col, bool extend, bool add) {
  Update update(*this);
  const std::uint64_t n = total_rows();
  const std::size_t c = result_ ? result_->columns().size() : 0;
  if (!result_ || n == 0 || c == 0) return;
  row = std::min(row, n - 1);
  col = std::min(col, c - 1);
  if (add && sel.has_cursor) {
    // The live rectangle has to be saved before the anchor and cursor move below, since it is
    // drawn from them.
    sel.added.push_back(sel.live());
  } else if (!(extend && sel.has_cursor)) {
    sel.added.clear();
  }
  // Reads `has_cursor` from before this call, so it must run before the flag is set. When both
  // `add` and `extend` are given, `add` wins and the anchor moves.
  if ((add && sel.has_cursor) || !(extend && sel.has_cursor)) sel.anchor = {row, col};
  sel.cursor = {row, col};
  sel.has_cursor = true;
  services_.commit_editor(*this);
  scroll_into_view(row, col);
  selection_changed();
  repaint();
}

// Scrolls by the least that shows the cell, and leaves a cell already in view where it is. Columns
// without painted edges are skipped, so only the vertical part applies to them.
void DataGrid::scroll_into_view(std::uint64_t row, std::size_t col) {
  const Geom& g = *geom_;
  const float top = static_cast<float>(row) * g.row_height;
  if (top < scroll.second) {
    scroll.second = top;
  } else if (top + g.row_height > scroll.second + avail_h(g)) {
    scroll.second = top + g.row_height - avail_h(g);
  }
  if (col + 1 < g.edges.size()) {
    const float left = g.edges[col], right = g.edges[col + 1];
    if (left < scroll.first) {
      scroll.first = left;
    } else if (right > scroll.first + avail_w(g)) {
      // A column wider than the view is aligned to its left edge. For a column from 400 to 900 in
      // a view of 300, the right edge asks for 600 and the left for 400, so 400 is used.
      scroll.first = std::min(right - avail_w(g), left);
    }
  }
  clamp_scroll();
}

// Moves are worked out in signed numbers so that going above row 0 can't wrap around: row 2 moved
// by -5 gives -3, clamped to 0. select_cell() then applies the selection and scrolls.
void DataGrid::move_by(std::int64_t d_row, std::int64_t d_col, bool extend) {
  const std::uint64_t n = total_rows();
  const std::size_t c = result_ ? result_->columns().size() : 0;
  if (!result_ || n == 0 || c == 0) return;
  const CellPos base = sel.has_cursor ? sel.cursor : CellPos{};
  auto clamp = [](std::int64_t v, std::uint64_t count) {
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(count) - 1));
  };
  const auto row = clamp(static_cast<std::int64_t>(base.row) + d_row, n);
  const auto col = clamp(static_cast<std::int64_t>(base.col) + d_col, c);
  select_cell(row, static_cast<std::size_t>(col), extend, false);
}

void DataGrid::select_all() {
  Update update(*this);
  const std::uint64_t n = total_rows();
  const std::size_t c = result_ ? result_->columns().size() : 0;
  if (!result_ || n == 0 || c == 0) return;
  sel.added.clear();
  sel.anchor = {0, 0};
  // The cursor goes to the last cell without a scroll, so the view stays where it was.
  sel.cursor = {n - 1, c - 1};
  sel.has_cursor = true;
  selection_changed();
  repaint();
}

void DataGrid::select_column(std::size_t col) {
  Update update(*this);
  const std::uint64_t n = total_rows();
  if (n == 0) return;
  sel.added.clear();
  sel.anchor = {0, col};
  sel.cursor = {n - 1, col};
  sel.has_cursor = true;
  selection_changed();
  repaint();
}

// One row less than fit whole, so a page keeps a row of overlap: 240 of height with rows of 24
// holds 10 and steps 9. Never below 1, so a tiny view still moves.
std::int64_t DataGrid::page_step() const {
  const Geom& g = *geom_;
  const auto rows = static_cast<std::int64_t>(std::floor(avail_h(g) / g.row_height));
  return std::max<std::int64_t>(rows - 1, 1);
}

bool DataGrid::escape() {
  Update update(*this);
  // An open edit takes the key first and leaves the selection as it is; only without one does the
  // range shrink to the cursor cell.
  if (services_.cancel_editor(*this)) {
    repaint();
    return true;
  }
  if (!sel.has_cursor || sel.anchor == sel.cursor) return false;
  sel.added.clear();
  sel.anchor = sel.cursor;
  selection_changed();
  repaint();
  return true;
}

bool DataGrid::on_key(const std::string& text, bool modified) {
  Update update(*this);
  if (modified || text.empty()) return false;
  bool control = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = tavix_core::chars::next_code_point(text, i);
    // Control characters (C0, DEL and C1) are not typed text, and one anywhere in the string
    // rejects the whole of it.
    if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) control = true;
  }
  if (control) return false;
  if (editable) {
    // The typed text is handed to the editor, so the keystroke that opens the edit is not lost.
    services_.begin_edit(*this, text);
    return true;
  }
  if (sel.has_cursor) explain_readonly();
  return false;
}

void DataGrid::edit_key() {
  Update update(*this);
  if (editable) {
    services_.begin_edit(*this, std::nullopt);
  } else if (sel.has_cursor && owner_kind_ == OwnerKind::List) {
    emit(grid_event::RowActivated{sel.cursor.row});
  } else if (sel.has_cursor) {
    explain_readonly();
  }
}

// The order of the tests decides what overlapping areas mean: scrollbar strips come before cells,
// and column edges before headers. NaN is refused up front because it would pass each of the range
// comparisons.
Hit DataGrid::hit(float x, float y) const {
  const Geom& g = *geom_;
  const float lx = x - g.x, ly = y - g.y;
  if (std::isnan(lx) || std::isnan(ly) || lx < 0 || ly < 0 || lx > g.width || ly > g.height) return hit::Nothing{};
  if (lx >= g.width - 10 && ly >= g.header_height) {
    if (ly >= g.height - 10) return hit::Corner{};
    return hit::VScrollbar{};
  }
  if (ly >= g.height - 10 && lx >= g.gutter_width) return hit::HScrollbar{};
  const std::size_t ncols = g.edges.empty() ? 0 : g.edges.size() - 1;
  // Edges are in content coordinates, so the pointer is shifted by the gutter and the horizontal
  // scroll before it is compared with them.
  const float cx = lx - g.gutter_width + scroll.first;
  std::optional<std::size_t> col;
  if (lx >= g.gutter_width)
    for (std::size_t i = 0; i < ncols; ++i)
      if (g.edges[i] <= cx && cx < g.edges[i + 1]) {
        col = i;
        break;
      }
  if (ly < g.header_height) {
    if (lx < g.gutter_width) return hit::Corner{};
    // Within 4 of an edge, the column to its left is meant, even when the pointer is already over
    // the next one. With edges 0, 100 and 250, a `cx` of 103 gives Edge{0}. The loop starts at 1
    // because the left side of the first column resizes nothing.
    for (std::size_t j = 1; j <= ncols; ++j)
      if (std::fabs(cx - g.edges[j]) <= 4) return hit::Edge{j - 1};
    if (col) return hit::Header{*col};
    return hit::Nothing{};
  }
  // With a header of 30, rows of 24 and a scroll of 48, a `ly` of 80 gives 98 / 24, so row 4.
  const double row = std::trunc((static_cast<double>(ly) - g.header_height + scroll.second) / g.row_height);
  if (row < 0 || row >= static_cast<double>(total_rows())) return hit::Nothing{};
  const auto r = static_cast<std::uint64_t>(row);
  if (lx < g.gutter_width) return hit::Gutter{r};
  if (!col) return hit::Nothing{};
  // In a column with a reference, the last 18 before its right edge count as the link.
  const bool link = *col < col_refs_.size() && col_refs_[*col] && cx > g.edges[*col + 1] - 18;
  return hit::Cell{r, *col, link};
}

std::pair<float, float> DataGrid::max_scroll() const {
  const Geom& g = *geom_;
  const float cw = g.edges.empty() ? 0.0F : g.edges.back();
  const float ch = g.row_height * static_cast<float>(total_rows());
  return {std::max(cw - avail_w(g), 0.0F), std::max(ch - avail_h(g), 0.0F)};
}

void DataGrid::clamp_scroll() {
  const auto [mx, my] = max_scroll();
  // NaN is removed first because std::clamp would hand it back unchanged.
  scroll.first = std::clamp(nz(scroll.first), 0.0F, mx);
  scroll.second = std::clamp(nz(scroll.second), 0.0F, my);
}

// Estimates the width from character counts, not from measured text. A name of 2 and a type of 4
// characters need 70; a widest value of 20 needs 20 * 7.25 + 22 = 167, so the column gets 167.
void DataGrid::autosize_col(std::size_t col) {
  if (!result_ || col >= result_->columns().size()) return;
  const auto& meta = result_->columns()[col];
  const float header =
      static_cast<float>(scalars(meta.name)) * 7.6F + static_cast<float>(meta.type_name.size()) * 6.2F + 30.0F;
  const Geom& g = *geom_;
  const auto first = static_cast<std::uint64_t>(std::max(0.0F, std::trunc(scroll.second / g.row_height)));
  // Only rows in view are read, which keeps the cost independent of the result's size. The 2 extra
  // cover rows partly visible at the top and bottom.
  const std::uint64_t last = std::min<std::uint64_t>(
      total_rows(), first + static_cast<std::uint64_t>(std::trunc(avail_h(g) / g.row_height)) + 2);
  std::size_t widest = 0;
  bool any = false;
  for (std::uint64_t r = first; r < last; ++r)
    if (auto v = cell_value(r, col)) {
      widest = std::max(widest, std::min<std::size_t>(scalars(*v), 60));
      any = true;
    }
  const float content = any ? static_cast<float>(widest) * 7.25F + 16 + 6 : 22.0F;
  if (col < col_widths_.size()) col_widths_[col] = fit(header, content);
  // The same flag is set when a column is resized by dragging.
  if (col < col_fixed_.size()) col_fixed_[col] = true;
}

void DataGrid::set_hover_header(std::optional<std::size_t> col) {
  if (col) {
    // Moves within one header stop here, so they don't restart the delay.
    if (hovered_header_ == col) return;
    hovered_header_ = col;
    if (tooltip_col_) {
      tooltip_col_.reset();
      repaint();
    }
    // The delayed task holds only a weak pointer, so it doesn't keep a closed grid alive.
    std::weak_ptr<DataGrid> weak = weak_from_this();
    const std::size_t c = *col;
    hover_task_ = fg_.every(std::chrono::milliseconds(450), [weak, c] {
      auto self = weak.lock();
      if (!self) return false;
      // Checked again when the delay is over, as the pointer may have left the header or begun a
      // drag by then.
      if (self->hovered_header_ == c && std::holds_alternative<std::monostate>(self->drag)) {
        self->tooltip_col_ = c;
        self->repaint();
      }
      return false;
    });
    return;
  }
  if (!hovered_header_) return;
  hovered_header_.reset();
  hover_task_.reset();
  if (tooltip_col_) {
    tooltip_col_.reset();
    repaint();
  }
}

}  // namespace tavix::grid
