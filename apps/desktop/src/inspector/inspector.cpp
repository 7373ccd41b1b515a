/*
 * Decides which cell of the grid the inspector works on and moves its value to and from an editor.
 * chosen_field is the common base: the functions that read, check and write a cell all resolve the
 * field through it, so they agree on the target. Edits are staged in the grid, not written to a
 * database here.
 */
#include "inspector/inspector.hpp"

#include "grid/model/data_grid.hpp"
#include "tavix/json/reindent.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::inspector {

std::size_t chosen_field(const grid::DataGrid& grid, std::optional<std::size_t> picked) {
  const std::size_t fields = grid.result() ? grid.result()->columns().size() : 0;
  // A pick left over from a wider result is out of range and falls back to the cursor column.
  if (picked && *picked < fields) return *picked;
  return grid.sel.cursor.col;
}

std::optional<std::string> shown_text(const grid::DataGrid& grid, std::optional<std::size_t> picked) {
  const auto row = grid.current_row();
  if (!row) return std::nullopt;
  const std::size_t field = chosen_field(grid, picked);
  // A field past the row's end and a NULL both give an empty text; nullopt is kept for having no
  // row at all.
  if (field >= row->size()) return std::string();
  const auto& value = std::get<2>((*row)[field]);
  if (!value) return std::string();
  return tavix_core::json::reindent(*value);
}

bool editable(const grid::DataGrid& grid, std::optional<std::size_t> picked) {
  if (!grid.editable || !grid.result()) return false;
  const std::size_t field = chosen_field(grid, picked);
  const auto& columns = grid.result()->columns();
  if (field >= columns.size()) return true;
  const auto kind = columns[field].kind;
  // Geometry columns are refused as well as binary ones.
  return kind != tavix_core::kKindBinary && kind != tavix_core::kKindGeometry;
}

bool apply(grid::DataGrid& grid, std::optional<std::size_t> picked, const std::string& text, bool set_null,
           const std::optional<std::string>& shown) {
  if (!editable(grid, picked) || !grid.sel.has_cursor) return false;
  const std::size_t field = chosen_field(grid, picked);
  const std::uint64_t row = grid.sel.cursor.row;
  // Handled before the comparison with the shown text, so setting NULL works even when the
  // editor's text was not touched.
  if (set_null) {
    grid.stage(row, field, std::nullopt);
    return true;
  }
  // The editor still holds what it was loaded with: the cell is unchanged
  // (an empty editor over NULL stays NULL; the pretty form is not stored).
  if (shown && text == *shown) return false;
  // Reached also when `shown` is empty, since there is then nothing to compare with.
  grid.stage(row, field, text);
  return true;
}

std::string preview(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  if (value->empty()) return "''";
  return tavix_core::display_cell(*value, tavix_core::kKindPlain, 80);
}

}  // namespace tavix::inspector
