// Staging edits in a grid: setting cells, inserting, duplicating, deleting
// and setting NULL. Nothing here reaches a database.

#include <algorithm>

#include <fmt/format.h>

#include "grid/model/data_grid.hpp"
#include "grid/model/update.hpp"
#include "keys/label.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::grid {

// An entry in col_edits wins, then the result's own column data. A column known to neither counts
// as not nullable, so can_set_null() refuses it.
ColEdit DataGrid::col_edit(std::size_t col) const {
  if (col < col_edits.size()) return col_edits[col];
  if (result_ && col < result_->columns().size()) return ColEdit::from_meta(result_->columns()[col]);
  ColEdit empty;
  empty.nullable = false;
  return empty;
}

// Staged inserts are never marked as deleted: delete_selected() erases them outright, so view rows
// from base_rows() on answer false.
bool DataGrid::row_deleted(std::uint64_t view_row) const {
  if (!edits || view_row >= base_rows()) return false;
  const auto row = data_row(view_row);
  return row && edits->deleted.contains(*row);
}

void DataGrid::move_cursor_to(std::uint64_t row, std::size_t col) {
  sel.added.clear();
  sel.anchor = sel.cursor = CellPos{row, col};
  sel.has_cursor = true;
  selection_changed();
}

// Stored rows are keyed by data row, so an edit stays with its row when sorting or filtering moves
// it. Inserted rows follow the base rows: with 100 base rows, view row 102 is inserted[2].
void DataGrid::stage(std::uint64_t view_row, std::size_t col, std::optional<std::string> value) {
  if (!result_ || !edits) return;
  Update update(*this);
  const std::uint64_t n = base_rows();
  if (view_row < n) {
    const auto row = data_row(view_row);
    if (!row) return;
    // Entering the stored value again takes the edit back instead of staging a change that changes
    // nothing.
    if (result_->full_text(*row, col) == value) {
      edits->unset(*row, col);
    } else {
      edits->set(*row, col, std::move(value));
    }
  } else {
    const std::uint64_t i = view_row - n;
    if (i >= edits->inserted.size()) return;
    auto& cells = edits->inserted[i];
    if (cells.size() <= col) cells.resize(col + 1);
    cells[col] = InsertCell{true, std::move(value)};
  }
  refresh_summary();
  emit(grid_event::EditsChanged{});
  repaint();
}

void DataGrid::insert_row() {
  if (!edits) return;
  Update update(*this);
  const std::size_t ncols = result_ ? result_->columns().size() : 0;
  edits->inserted.emplace_back(ncols);
  // total_rows() is read after the insert, so total - 1 is the new row.
  move_cursor_to(total_rows() - 1, 0);
  scroll_into_view(total_rows() - 1, 0);
  emit(grid_event::EditsChanged{});
  repaint();
}

void DataGrid::edits_changed() {
  Update update(*this);
  emit(grid_event::EditsChanged{});
  repaint();
}

void DataGrid::discard_edits() {
  Update update(*this);
  if (edits) edits->clear();
  cell_editor_.reset();
  // Dropping the inserted rows can leave the cursor past the end; the whole selection is then
  // reset, added rectangles included.
  if (sel.cursor.row >= total_rows()) sel = Sel{};
  emit(grid_event::EditsChanged{});
  repaint();
}

void DataGrid::duplicate_selected() {
  if (!editable || !sel.has_cursor || !result_) return;
  Update update(*this);
  const auto& columns = result_->columns();
  // These columns stay unset in the copies, so a duplicate does not carry over the key of the row
  // it came from.
  std::vector<bool> leave_unset(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c)
    leave_unset[c] = columns[c].auto_increment || (columns[c].primary_key && col_edit(c).cls() == ValueClass::Integer);
  std::vector<std::vector<InsertCell>> rows;
  const std::uint64_t n = base_rows();
  for (std::uint64_t v : sel.rows()) {
    // Selected rows that are themselves staged inserts are not duplicated and do not count in the
    // message.
    if (v >= n) continue;
    std::vector<InsertCell> cells(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (!leave_unset[c]) cells[c] = InsertCell{true, cell_value(v, c)};
    rows.push_back(std::move(cells));
  }
  const std::size_t count = rows.size();
  if (edits)
    for (auto& r : rows) edits->inserted.push_back(std::move(r));
  if (total_rows() > 0) move_cursor_to(total_rows() - 1, 0);
  emit(grid_event::EditsChanged{});
  emit(grid_event::Toast{
      fmt::format("Staged {} duplicate row{} — commit with {}", count, count == 1 ? "" : "s", keys::label("cmd-s"))});
  repaint();
}

// Stored rows are toggled, so deleting a marked row again takes the mark back. Inserted rows have
// nothing stored behind them and are removed at once.
void DataGrid::delete_selected() {
  if (!editable || !sel.has_cursor) return;
  Update update(*this);
  const std::uint64_t n = base_rows();
  std::vector<std::uint64_t> inserted;
  if (edits) {
    for (std::uint64_t v : sel.rows()) {
      if (v < n) {
        if (const auto row = data_row(v)) edits->deleted.toggle(*row);
      } else if (v - n < edits->inserted.size()) {
        inserted.push_back(v - n);
      }
    }
    // The indices ascend, so erasing from the back keeps the remaining ones valid. With 1 and 3 to
    // remove, erasing 1 first would move row 3 to index 2.
    for (auto it = inserted.rbegin(); it != inserted.rend(); ++it)
      edits->inserted.erase(edits->inserted.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  // Counted after the erasing. Rows marked as deleted still count, so the cursor moves up only
  // when inserted rows went away.
  const std::uint64_t total = total_rows();
  if (total > 0 && sel.cursor.row > total - 1) {
    sel.cursor.row = total - 1;
    sel.anchor.row = std::min(sel.anchor.row, total - 1);
  }
  emit(grid_event::EditsChanged{});
  selection_changed();
  repaint();
}

bool DataGrid::can_set_null() const { return sel.has_cursor && result_ && col_edit(sel.cursor.col).nullable; }

void DataGrid::set_null_selected() {
  if (can_set_null()) stage_selected(std::nullopt);
}

void DataGrid::set_empty_selected() { stage_selected(std::string()); }

// Writes one value, or NULL for nullopt, into each selected cell. Where rectangles overlap, a cell
// is visited twice with the same outcome.
void DataGrid::stage_selected(const std::optional<std::string>& value) {
  if (!editable || !result_ || !edits) return;
  Update update(*this);
  const std::uint64_t n = base_rows();
  // Read before rows() takes the read lock below, which one thread must not take twice; the walk
  // works from this count instead of asking the result.
  const std::uint64_t stored = result_->row_count();
  const ViewRows view = view_rows();
  ViewRows::Walk walk(view, stored);
  {
    // One pass over the stored cells: a value equal to the stored one is no edit.
    auto rows = result_->rows();
    for (const auto& rect : sel.rects())
      for (std::uint64_t v = rect.from.row; v <= rect.to.row; ++v) {
        if (v >= n) {
          const std::uint64_t i = v - n;
          if (i >= edits->inserted.size()) continue;
          auto& cells = edits->inserted[i];
          for (std::size_t c = rect.from.col; c <= rect.to.col; ++c) {
            if (cells.size() <= c) cells.resize(c + 1);
            cells[c] = InsertCell{true, value};
          }
          continue;
        }
        const auto row = walk.data_row(v);
        if (!row) continue;
        for (std::size_t c = rect.from.col; c <= rect.to.col; ++c) {
          const auto cell = rows->cell(*row, c);
          // NULL and the empty string are different values here: text matches only a cell that has
          // a value with equal bytes, and nullopt matches only a stored NULL.
          const bool same = value ? cell.has_value() && cell.bytes() == *value : cell.is_null();
          if (same) {
            edits->unset(*row, c);
          } else {
            edits->set(*row, c, value);
          }
        }
      }
  }
  refresh_summary();
  emit(grid_event::EditsChanged{});
  repaint();
}

bool DataGrid::cursor_on_inserted_row() const {
  return edits && sel.has_cursor && sel.cursor.row >= base_rows() && sel.cursor.row < total_rows();
}

void DataGrid::set_default_selected() {
  if (!editable || !edits) return;
  Update update(*this);
  const std::uint64_t n = base_rows();
  // Only inserted rows can go back to a default, so each rectangle starts at the first of them at
  // the earliest. With 100 base rows and three inserts, rows 98 to 101 touch inserted[0] and
  // inserted[1].
  for (const auto& rect : sel.rects())
    for (std::uint64_t v = std::max(rect.from.row, n); v <= rect.to.row && v - n < edits->inserted.size(); ++v) {
      auto& cells = edits->inserted[v - n];
      for (std::size_t c = rect.from.col; c <= rect.to.col && c < cells.size(); ++c) cells[c] = InsertCell{};
    }
  refresh_summary();
  emit(grid_event::EditsChanged{});
  repaint();
}

}  // namespace tavix::grid
