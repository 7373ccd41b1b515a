/*
 * Lays a result out as a boxed table and produces each line when asked, so the full text is never
 * stored. TextView holds the measured table and the selection; selected_text builds the selected
 * lines again through text_line and cuts the first and last by column.
 */
#include "query/model/text_view.hpp"

#include <algorithm>

#include "tavix/fmt/fmt.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::query::model {

void TextView::measure(const tavix_core::ResultSet& rs) {
  const std::uint64_t n = rs.row_count();
  // Measures again while rows still arrive, then keeps the layout fixed. Measured at 300 rows and
  // called at 1,200, it measures once more on the first 1,000 and stores 1,200, which ends it.
  if (table && (measured_rows >= 1000 || n <= measured_rows)) return;
  table = tavix_core::export_::TextTable::measure(rs, 1000);
  measured_rows = n;
}

std::uint64_t text_rows(const tavix_core::ResultSet& rs, const grid::RowSubset* order) {
  return order ? order->size() : rs.row_count();
}

std::string text_line(const tavix_core::export_::TextTable& table, const tavix_core::ResultSet& rs,
                      const tavix_core::Rows& rows, const grid::RowSubset* order, std::uint64_t n,
                      std::uint64_t index) {
  // With n = 2 the lines are border 0, header 1, border 2, rows 3 and 4, border 5 and the count at
  // 6.
  if (index == 0 || index == 2 || index == n + 3) return table.border();
  if (index == 1) return table.header();
  if (index >= n + 4) return tavix_core::fmt::count(n) + (n == 1 ? " row in set" : " rows in set");
  const std::uint64_t pos = index - 3;
  std::uint64_t row = order && pos < order->size() ? (*order)[pos] : pos;
  if (rows.count() == 0) return {};
  // The row number may lie past the rows at hand, so it is held to the last one.
  row = std::min(row, rows.count() - 1);
  return table.row(rs, rows, row);
}

namespace {
// The byte offset of character `col` in `s` (the end when past it).
std::size_t byte_of(std::string_view s, std::uint64_t col) {
  std::size_t i = 0;
  for (std::uint64_t c = 0; c < col && i < s.size(); ++c) {
    std::size_t skip = 0;
    const std::size_t n = tavix_core::chars::utf8_sequence(s, i, skip);
    // Where no valid sequence starts, n is 0 and the skipped bytes count as one column.
    i += n ? n : skip;
  }
  return i;
}
}  // namespace

std::string selected_text(const TextView& view, const tavix_core::ResultSet& rs, const grid::RowSubset* order) {
  if (!view.selection) return {};
  auto [a, b] = *view.selection;
  // A selection made backwards has its head before its anchor.
  if (b < a) std::swap(a, b);
  const std::uint64_t n = text_rows(rs, order);
  auto rows = rs.rows();
  std::string out;
  for (std::uint64_t l = a.line; l <= b.line; ++l) {
    const std::string line = view.table ? text_line(*view.table, rs, *rows, order, n, l) : std::string();
    std::size_t from = l == a.line ? byte_of(line, a.col) : 0;
    std::size_t to = l == b.line ? byte_of(line, b.col) : line.size();
    if (to < from) to = from;
    if (l != a.line) out += '\n';
    out.append(line, from, to - from);
  }
  return out;
}

}  // namespace tavix::query::model
