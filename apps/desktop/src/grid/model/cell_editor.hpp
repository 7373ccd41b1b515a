#pragma once
// The state of a grid's two editors: the inline one over the cursor cell and
// the long value panel. Plain values; the grid widget draws them and feeds
// typing back through DataGrid::editor_set_text / value_editor_text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grid/model/edits.hpp"

namespace tavix::grid {

/// The inline cell editor.
struct CellEditor {
  ColEdit rules;                     ///< the column's rules when editing began
  std::vector<bool> set_checks;      ///< one per SET member
  std::optional<std::string> error;  ///< shown under the cell
  std::string text;                  ///< the input's text
  std::string placeholder;           ///< "NULL", a format hint or empty
  std::size_t caret = 0;             ///< in characters
  std::uint64_t row = 0;             ///< view row
  std::size_t col = 0;
  /// Bumped whenever the model changes the text or caret, so the widget
  /// knows to copy them into its input (typing does not bump it).
  std::uint64_t revision = 0;
};

/// The long value editor.
struct ValueEditor {
  std::string column;  ///< display name
  ColEdit rules;
  std::optional<std::string> opened_value;  ///< the value at opening; none for NULL
  std::optional<std::string> error;         ///< shown in the footer
  std::string text;                         ///< the code editor's text
  std::uint64_t row = 0;
  std::size_t col = 0;
  std::uint64_t revision = 0;  ///< as CellEditor::revision

  bool json() const { return rules.cls() == ValueClass::Json; }
  /// "{column} · {type}", or "… · value" without a type.
  std::string title() const;
};

/// The format hint of a date-like class ("YYYY-MM-DD" ...); empty otherwise.
std::string class_hint(ValueClass cls);
/// The strftime pattern of "Now" for a date-like class; empty otherwise.
std::string now_pattern(ValueClass cls);
/// The ENUM pick list for the input text: all members when the text is
/// empty or one of them, else those containing it (case-insensitive).
std::vector<std::string> enum_choices(const std::vector<std::string>& members, const std::string& text);
/// The SET text of the checked members, in member order, joined by ",".
std::string set_text(const std::vector<std::string>& members, const std::vector<bool>& checks);
/// The overlay's width for a cell width and class.
float editor_width(float cell_width, ValueClass cls);
/// The long value panel's size in a grid of this size.
std::pair<float, float> value_panel_size(float grid_width, float grid_height);

}  // namespace tavix::grid
