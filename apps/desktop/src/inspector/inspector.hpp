#pragma once
// The row inspector's rules: which field of the grid's current row it shows,
// the text its value editor shows, and applying that text back into the grid
// as a staged edit. Plain code over the grid model; the panel draws it.

#include <cstddef>
#include <optional>
#include <string>

namespace tavix::grid {
class DataGrid;
}

namespace tavix::inspector {

/// The field the editor shows: `picked` when the row has that many fields,
/// else the grid's cursor column.
std::size_t chosen_field(const grid::DataGrid& grid, std::optional<std::size_t> picked);

/// What the value editor shows for the current row: the chosen field's value
/// (objects and arrays re-indented, lexemes kept), empty for NULL; none
/// without a current row.
std::optional<std::string> shown_text(const grid::DataGrid& grid, std::optional<std::size_t> picked);

/// Whether the editor may be typed into: the grid takes edits and the chosen
/// cell is not a binary value shown as hex.
bool editable(const grid::DataGrid& grid, std::optional<std::size_t> picked);

/// Stages the editor's text, or NULL, into the chosen cell of the cursor
/// row. A text equal to `shown` (what the editor was loaded with) is no
/// edit. False when nothing was staged.
bool apply(grid::DataGrid& grid, std::optional<std::size_t> picked, const std::string& text, bool set_null,
           const std::optional<std::string>& shown);

/// A value on one line for the field list: "NULL" for NULL, '' for the empty
/// text, else at most 80 characters ("…" after a cut, ⏎ for line feeds).
std::string preview(const std::optional<std::string>& value);

}  // namespace tavix::inspector
