#pragma once
// A result set laid out as a boxed plain-text table: "+---+" borders, a
// header line and one line per row between "|" separators, numbers aligned
// right, each column as wide as its widest text up to 120 characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavix/export/writer.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix_core::export_ {

/// The widths of a table; rows are formatted on demand from the result.
struct TextTable {
  /// Characters a column can take.
  static constexpr std::size_t kMaxWidth = 120;

  std::vector<std::string> headers;
  std::vector<std::size_t> widths;
  std::vector<bool> numeric;

  /// Sized on the first `limit` rows (all stored rows when none). Takes the
  /// read lock itself.
  static TextTable measure(const ResultSet& rs, std::optional<std::uint64_t> limit = std::nullopt);

  std::string border() const;
  std::string header() const;
  /// One data line; the caller holds the read lock that gave `rows`.
  std::string row(const ResultSet& rs, const Rows& rows, std::uint64_t r) const;
  /// The same line appended to `out`.
  void append_row(std::string& out, const ResultSet& rs, const Rows& rows, std::uint64_t r) const;
  /// Bytes a data line takes when every cell is one byte a character.
  std::size_t line_room() const;
};

/// A text fitted to w characters: its first w - 1 and "…" when longer.
std::string fit_text(std::string_view text, std::size_t w);

/// The whole table and a closing "{n} row(s) in set" line; returns the data
/// lines written or the sink's error.
Result<std::uint64_t> write_text(const ResultSet& rs, std::optional<std::span<const std::uint32_t>> order,
                                 const Sink& sink);

/// The table write_text writes, in one string whose room is taken up front,
/// and its data lines.
struct TextCopy {
  std::string text;
  std::uint64_t rows = 0;
};
TextCopy text_copy(const ResultSet& rs, std::optional<std::span<const std::uint32_t>> order);

}  // namespace tavix_core::export_
