// A grid's mouse: presses by what they hit, drags, hover and the wheel.

#include <algorithm>
#include <cmath>

#include "grid/model/data_grid.hpp"
#include "grid/model/update.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::grid {

namespace {

struct Thumb {
  float track = 0, length = 0, offset = 0;
};

// The thumb takes the share of the track that the view takes of the content, but at least 28. A
// track of 400 over content of 1600 gives a length of 100; scrolled to 600 of 1200, it starts at
// 150. Content that fits gets a thumb as long as the track.
Thumb thumb(float track, float content, float scroll) {
  track = std::max(track, 0.0F);
  if (track > 0 && track < content) {
    const float length = std::min(std::max(track * track / content, 28.0F), track);
    return {track, length, scroll / (content - track) * (track - length)};
  }
  return {track, track, 0};
}

// Where in the thumb the pointer holds it. A press beside the thumb holds it by the middle, so the
// drag_to() that follows centres it there: with a thumb from 150 to 250, a press at 180 gives 30
// and one at 350 gives 50.
float grab_of(const Thumb& t, float p) {
  return t.offset <= p && p <= t.offset + t.length ? p - t.offset : t.length / 2;
}

// Each search starts again from the front. `part` must not be empty, as an empty one would be
// found forever.
std::string strip_all(std::string text, const std::string& part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
  return text;
}

}  // namespace

void DataGrid::on_down(const PointerDown& e) {
  Update update(*this);
  const Hit h = hit(e.x, e.y);
  // Cleared on each press, so a header menu's column doesn't linger when the next right-click
  // lands on a cell.
  menu_col.reset();
  const Geom& g = *geom_;
  const std::uint64_t n = total_rows();
  const std::size_t ncols = result_ ? result_->columns().size() : 0;
  if (e.right) {
    if (auto* head = std::get_if<hit::Header>(&h)) {
      menu_col = head->col;
      return;
    }
    if (auto* edge = std::get_if<hit::Edge>(&h)) {
      menu_col = edge->col;
      return;
    }
  }
  if (auto* head = std::get_if<hit::Header>(&h)) {
    if (!e.alt) {
      header_clicked(head->col, e.shift);
      return;
    }
    if (n == 0) return;
    if (e.command && sel.has_cursor) {
      // Saved before the anchor and cursor are overwritten below, as in select_cell().
      sel.added.push_back(sel.live());
    } else {
      sel.added.clear();
    }
    sel.anchor = {0, head->col};
    sel.cursor = {n - 1, head->col};
    sel.has_cursor = true;
    selection_changed();
    repaint();
  } else if (auto* edge = std::get_if<hit::Edge>(&h)) {
    if (e.clicks < 2) {
      // The drag remembers the starting width and pointer position, and drag_to() works from those
      // rather than from the last move.
      drag = drag::Resize{e.x, edge->col < col_widths_.size() ? col_widths_[edge->col] : 100.0F, edge->col};
    } else {
      autosize_col(edge->col);
      repaint();
    }
  } else if (auto* gut = std::get_if<hit::Gutter>(&h)) {
    if (!result_ || ncols == 0) return;
    if (e.shift && sel.has_cursor) {
      sel.cursor = {gut->row, ncols - 1};
      // Shift keeps the anchor's row but widens the range to whole rows. With 5 columns and an
      // anchor at row 3, column 2, a press on row 7 selects from {3, 0} to {7, 4}.
      sel.anchor.col = 0;
    } else {
      if (e.command && sel.has_cursor) {
        sel.added.push_back(sel.live());
      } else {
        sel.added.clear();
      }
      sel.anchor = {gut->row, 0};
      sel.cursor = {gut->row, ncols - 1};
    }
    sel.has_cursor = true;
    drag = drag::Rows{};
    services_.commit_editor(*this);
    selection_changed();
    repaint();
  } else if (auto* cell = std::get_if<hit::Cell>(&h)) {
    const std::uint64_t r = cell->row;
    const std::size_t k = cell->col;
    if (e.right) {
      // A right press inside the selection keeps it, so the cell menu covers all of it; one
      // outside selects the cell first.
      if (!(sel.has_cursor && sel.contains(r, k))) select_cell(r, k, false, false);
      return;
    }
    if (cell->on_link && !e.shift && !e.command) {
      auto value = cell_value(r, k);
      // A NULL has nothing to look up, so a press on its link falls through to plain selection.
      if (k < col_refs_.size() && col_refs_[k] && value) {
        select_cell(r, k, false, false);
        const ColRef& ref = *col_refs_[k];
        emit(grid_event::OpenReferenced{ref.database, ref.table, ref.column, *value});
        return;
      }
    }
    if (!e.shift && !e.command && editable && k < col_edits.size() && col_edits[k].value_class == kValueClassBoolean) {
      // Distance from the cell's left side, in content coordinates. Only the first 26 act as the
      // toggle area, and a NULL is left to a normal click.
      const float into = e.x - g.x - g.gutter_width + scroll.first - g.edges[k];
      if (into < 26 && cell_value(r, k)) {
        select_cell(r, k, false, false);
        services_.begin_edit(*this, std::nullopt);
        return;
      }
    }
    select_cell(r, k, e.shift, e.command);
    drag = drag::Cells{};
    if (e.clicks < 2) return;
    // A double click ends the drag just begun, so later pointer moves can't stretch the selection
    // while the cell is edited, activated or copied.
    drag = std::monostate{};
    if (editable) {
      services_.begin_edit(*this, std::nullopt);
    } else if (owner_kind_ == OwnerKind::List) {
      emit(grid_event::RowActivated{r});
    } else {
      services_.clipboard(cell_value(r, k).value_or("NULL"));
      std::string reason = "read-only";
      if (readonly_reason) {
        // Leaves only the cause for the toast: "This result can't be edited: no key — editing is
        // off" becomes "no key".
        reason = strip_all(strip_all(*readonly_reason, "This result can't be edited: "), " — editing is off");
      }
      last_readonly_notice = fg_.now();
      emit(grid_event::Toast{"Copied · read-only (" + reason + ")"});
    }
  } else if (std::holds_alternative<hit::VScrollbar>(h)) {
    if (max_scroll().second <= 0) return;
    const Thumb t = thumb(g.height - g.header_height - 10, g.row_height * static_cast<float>(n), scroll.second);
    drag = drag::VThumb{grab_of(t, e.y - g.y - g.header_height)};
    // Applied at once, so a press beside the thumb scrolls without waiting for a move.
    drag_to(e.x, e.y);
  } else if (std::holds_alternative<hit::HScrollbar>(h)) {
    if (max_scroll().first <= 0) return;
    const Thumb t = thumb(g.width - g.gutter_width - 10, g.edges.empty() ? 0 : g.edges.back(), scroll.first);
    drag = drag::HThumb{grab_of(t, e.x - g.x - g.gutter_width)};
    drag_to(e.x, e.y);
  } else if (std::holds_alternative<hit::Corner>(h)) {
    select_all();
  }
}

// Continues the drag that on_down() began, and does nothing without one. It takes the same
// coordinates as the press and makes them local to the grid where needed.
void DataGrid::drag_to(float x, float y) {
  Update update(*this);
  const Geom& g = *geom_;
  const float lx = x - g.x, ly = y - g.y;
  const std::uint64_t n = total_rows();
  if (auto* rs = std::get_if<drag::Resize>(&drag)) {
    // Stored widths are free of zoom, so the pointer's distance is divided by it: from 120, a move
    // of 50 at zoom 2 gives 145.
    const float w = std::clamp((x - rs->start_x) / (g.zoom > 0 ? g.zoom : 1.0F) + rs->start_width, 40.0F, 2000.0F);
    if (rs->col < col_widths_.size()) col_widths_[rs->col] = w;
    if (rs->col < col_fixed_.size()) col_fixed_[rs->col] = true;
    repaint();
  } else if (auto* v = std::get_if<drag::VThumb>(&drag)) {
    const Thumb t = thumb(g.height - g.header_height - 10, g.row_height * static_cast<float>(n), scroll.second);
    // A thumb as long as its track has no travel, and dividing by it would be a division by zero.
    if (t.track - t.length > 0) {
      // The share of the travel becomes the same share of the scroll range. With a header of 30, a
      // travel of 300 and a grab of 30, a `ly` of 210 gives 0.5, so 600 of 1200.
      const float f = std::clamp((ly - g.header_height - v->grab) / (t.track - t.length), 0.0F, 1.0F);
      scroll.second = max_scroll().second * f;
    }
    repaint();
  } else if (auto* hz = std::get_if<drag::HThumb>(&drag)) {
    const Thumb t = thumb(g.width - g.gutter_width - 10, g.edges.empty() ? 0 : g.edges.back(), scroll.first);
    if (t.track - t.length > 0) {
      const float f = std::clamp((lx - g.gutter_width - hz->grab) / (t.track - t.length), 0.0F, 1.0F);
      scroll.first = max_scroll().first * f;
    }
    repaint();
  } else if (std::holds_alternative<drag::Cells>(drag) || std::holds_alternative<drag::Rows>(drag)) {
    const bool cells = std::holds_alternative<drag::Cells>(drag);
    const float ah = std::max(g.height - g.header_height - 10, 0.0F);
    const float aw = std::max(g.width - g.gutter_width - 10, 0.0F);
    // Beyond the top or bottom of the cells, each call scrolls by one row; sideways it is 20, and
    // only for cell drags, since row drags span all columns.
    if (ly < g.header_height) {
      scroll.second -= g.row_height;
    } else if (ly > g.header_height + ah) {
      scroll.second += g.row_height;
    }
    if (cells) {
      if (lx < g.gutter_width) {
        scroll.first -= 20;
      } else if (lx > g.gutter_width + aw) {
        scroll.first += 20;
      }
    }
    // Must come before the row is worked out: the scroll may have gone below 0 above, and a
    // negative value can't be cast to an unsigned row.
    clamp_scroll();
    if (n == 0) {
      repaint();
      return;
    }
    // A pointer above the cells counts as their top, and one below the last row gives the last
    // row.
    const auto row = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::floor((std::max(ly - g.header_height, 0.0F) + scroll.second) / g.row_height)),
        n - 1);
    const std::size_t ncols = g.edges.empty() ? 0 : g.edges.size() - 1;
    // Stays at the last column for row drags, and for cell drags when the pointer is right of all
    // columns.
    std::size_t col = ncols == 0 ? 0 : ncols - 1;
    if (cells) {
      const float cx = scroll.first + std::max(lx - g.gutter_width, 0.0F);
      for (std::size_t k = 0; k < ncols; ++k)
        if (g.edges[k] <= cx && cx < g.edges[k + 1]) {
          col = k;
          break;
        }
    }
    // Only the cursor follows the pointer; the anchor stays, so the range grows or shrinks between
    // them.
    sel.cursor = {row, col};
    selection_changed();
    repaint();
  }
}

void DataGrid::end_drag() {
  if (std::holds_alternative<std::monostate>(drag)) return;
  drag = std::monostate{};
  repaint();
}

void DataGrid::hover(float x, float y) {
  // Hover is frozen during a drag, so passing over headers and links changes nothing.
  if (!std::holds_alternative<std::monostate>(drag)) return;
  const Hit h = hit(x, y);
  if (auto* head = std::get_if<hit::Header>(&h)) {
    set_hover_header(head->col);
  } else {
    set_hover_header(std::nullopt);
  }
  std::optional<CellPos> link;
  if (auto* cell = std::get_if<hit::Cell>(&h); cell && cell->on_link) link = CellPos{cell->row, cell->col};
  // Pointer moves are frequent, so a repaint is asked for only when the link under the pointer
  // changes.
  if (link != hover_link) {
    hover_link = link;
    repaint();
  }
}

// Returns whether the view moved. At the top, a `dy` of 40 gives -40, which is clamped back to 0:
// the result is false and an open edit is left alone.
bool DataGrid::wheel(float dx, float dy) {
  const auto before = scroll;
  scroll.first -= dx;
  scroll.second -= dy;
  clamp_scroll();
  if (scroll == before) return false;
  services_.commit_editor(*this);
  repaint();
  return true;
}

}  // namespace tavix::grid
