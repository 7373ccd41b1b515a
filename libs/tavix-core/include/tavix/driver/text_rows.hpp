#pragma once
// The small all-text result that introspection queries return.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavix_core::driver {

/// Column names and rows of text cells (none for NULL). Plain value; any
/// thread. Rows and columns are 0-based positions.
struct TextRows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;

  /// The cell as a new string; empty when the row or column does not exist
  /// or the cell is NULL.
  std::string s(std::size_t row, std::size_t col) const;
  /// `s`, the text moved out of the cell instead of copied.
  std::string take(std::size_t row, std::size_t col);

  /// The text of `s` without leading and trailing Unicode white space, read
  /// as a 64-bit float and truncated toward zero with saturation: "12.9"
  /// gives 12, "1e3" 1000, "-5", "abc", NaN and NULL give 0, values past the
  /// u64 range give the largest u64.
  std::uint64_t n(std::size_t row, std::size_t col) const;

  /// `s` and `n` by name: `Col` enumerates a statement's select list in order.
  template <class Col>
  std::string s(std::size_t row, Col col) const requires(std::is_enum_v<Col>) {
    return s(row, static_cast<std::size_t>(col));
  }
  template <class Col>
  std::uint64_t n(std::size_t row, Col col) const requires(std::is_enum_v<Col>) {
    return n(row, static_cast<std::size_t>(col));
  }

  /// The cell of the first column whose name equals `name` with ASCII letters
  /// compared without case (every other byte exactly); none when no column
  /// matches, the row or cell does not exist, or the cell is NULL. Borrowed:
  /// valid while the TextRows lives unchanged.
  std::optional<std::string_view> get(std::size_t row, std::string_view name) const;

  friend bool operator==(const TextRows&, const TextRows&) = default;
};

/// The number rule of TextRows::n on one cell's text.
std::uint64_t number_of(std::string_view text);

/// One row of a text answer, its cells borrowed (none for NULL): valid only
/// during the call it is handed to.
using TextRowView = std::span<const std::optional<std::string_view>>;

/// Takes the rows of a streamed text answer one at a time, in order.
using TextRowSink = std::function<void(TextRowView)>;

/// Appends `row` to `rows`, its cells as UTF-8 (U+FFFD for invalid bytes).
void append_row(TextRows& rows, TextRowView row);

}  // namespace tavix_core::driver
