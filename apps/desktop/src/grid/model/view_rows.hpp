#pragma once
// The view rows of a grid as a plain value over borrowed parts: what maps a
// view row to its data row (find filter, else sort order, else one to one)
// and to its cell text with staged edits applied. Any thread, while the
// parts live and do not change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grid/model/edits.hpp"
#include "grid/model/row_subset.hpp"

namespace tavix_core {
class ResultSet;
class Rows;
}  // namespace tavix_core

namespace tavix::grid {

struct ViewRows {
  const tavix_core::ResultSet* result = nullptr;
  const RowSubset* filter = nullptr;
  const std::vector<std::uint32_t>* perm = nullptr;
  /// Null without staged editing.
  const Edits* edits = nullptr;

  /// Rows of the row order.
  std::uint64_t base() const;
  /// The same with the result's row count given (read lock held).
  std::uint64_t base(std::uint64_t stored) const;
  /// Base rows plus staged inserted rows.
  std::uint64_t total() const;
  /// The data row a view row shows; none for inserted rows and past the end.
  std::optional<std::uint64_t> data_row(std::uint64_t view_row) const;
  /// The same with the result's row count given, for callers that hold the
  /// result's read lock (taking it twice on one thread is not allowed).
  std::optional<std::uint64_t> data_row(std::uint64_t view_row, std::uint64_t stored) const;
  /// The cell's text with staged edits applied; none for NULL, unset
  /// inserted cells and out of range.
  std::optional<std::string> cell_value(std::uint64_t view_row, std::size_t col) const;
  /// Appends that text to `out`; false, appending nothing, where cell_value
  /// gives none. `rows` comes from the read lock the caller holds, so many
  /// cells cost one lock and no copy each.
  bool append_cell(std::string& out, const tavix_core::Rows& rows, std::uint64_t view_row, std::size_t col) const;

  class Walk;
};

/// data_row(view_row, stored) for view rows read mostly in ascending order:
/// a short step forward through a filter held as bits is a scan, not a
/// look-up. One thread; the view's parts must outlive it.
class ViewRows::Walk {
 public:
  Walk(const ViewRows& view, std::uint64_t stored) : view_(view), stored_(stored) {}
  std::optional<std::uint64_t> data_row(std::uint64_t view_row);

 private:
  const ViewRows& view_;
  std::uint64_t stored_;
  std::optional<RowSubset::Iterator> at_;
};

}  // namespace tavix::grid
