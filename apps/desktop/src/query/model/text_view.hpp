#pragma once
// The text result mode's model: a result laid out as a boxed text table,
// line by line on demand, with a selection of lines and columns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/model/row_subset.hpp"
#include "tavix/export/text_table.hpp"

namespace tavix::query::model {

/// A position in the text: line and column in characters.
struct TextPos {
  std::uint64_t line = 0;
  std::uint64_t col = 0;
  friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

/// One result's text view state.
struct TextView {
  std::optional<tavix_core::export_::TextTable> table;
  std::uint64_t measured_rows = 0;
  std::optional<std::pair<TextPos, TextPos>> selection;  ///< (anchor, head)
  std::pair<float, float> scroll{0, 0};
  bool selecting = false;

  /// Measures on the first 1,000 rows while fewer than 1,000 were measured.
  void measure(const tavix_core::ResultSet& rs);
};

/// Rows shown: the order's length, else the result's row count.
std::uint64_t text_rows(const tavix_core::ResultSet& rs, const grid::RowSubset* order);
/// Line `index` of the table: borders, header, rows in `order`, the count line.
std::string text_line(const tavix_core::export_::TextTable& table, const tavix_core::ResultSet& rs,
                      const tavix_core::Rows& rows, const grid::RowSubset* order, std::uint64_t n, std::uint64_t index);
/// The selected text in reading order, exactly the selected lines and columns.
std::string selected_text(const TextView& view, const tavix_core::ResultSet& rs, const grid::RowSubset* order);

}  // namespace tavix::query::model
