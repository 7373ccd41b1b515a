/*
 * Records pending cell changes, deletions and new rows for a result, and turns them into an
 * ordered list of row changes. Each column keeps a staged bit, a NULL bit and, for non-NULL
 * values, a text per row; set() and unset() keep these in step with a row-level bit set of updated
 * rows. Counting and to_changes() start from that bit set, so it must hold exactly the rows with
 * at least one staged column. A row that is both updated and deleted counts, and is sent, as a
 * deletion only.
 */
#include "grid/model/edits.hpp"

#include <algorithm>

#include "tavix/result/column_meta.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::grid {

using tavix_core::ColumnValue;
using tavix_core::RowChange;
using tavix_core::ValueKind;

bool RowBits::set(std::uint64_t row, bool on) {
  // Row 130 lands in word 2, bit 2. Clearing a row past the last word returns early, so only
  // setting a bit allocates.
  const std::size_t w = row / 64;
  const std::uint64_t bit = std::uint64_t{1} << (row % 64);
  if (w >= words_.size()) {
    if (!on) return false;
    words_.resize(w + 1, 0);
  }
  const bool was = (words_[w] & bit) != 0;
  // count_ moves only when the bit really flips, which keeps it equal to the number of set bits.
  // Edits::unset() relies on the false result to stop early.
  if (was == on) return false;
  if (on) {
    words_[w] |= bit;
    ++count_;
  } else {
    words_[w] &= ~bit;
    --count_;
  }
  return true;
}

std::vector<std::uint64_t> RowBits::rows() const {
  std::vector<std::uint64_t> out;
  out.reserve(count_);
  for_each([&](std::uint64_t r) { out.push_back(r); });
  return out;
}

std::optional<std::optional<std::string>> Edits::staged(std::uint64_t row, std::size_t col) const {
  if (col >= columns_.size() || !columns_[col].staged.contains(row)) return std::nullopt;
  const ColumnStage& c = columns_[col];
  if (c.nulls.contains(row)) return std::optional<std::string>{};
  auto it = c.texts.find(row);
  return std::optional<std::string>{it == c.texts.end() ? std::string() : it->second};
}

std::optional<Edits::Ref> Edits::staged_ref(std::uint64_t row, std::size_t col) const {
  // Static, so the pointer handed out for a missing text entry stays valid after the call returns.
  static const std::string kEmpty;
  if (col >= columns_.size() || !columns_[col].staged.contains(row)) return std::nullopt;
  const ColumnStage& c = columns_[col];
  if (c.nulls.contains(row)) return Ref{true, nullptr};
  auto it = c.texts.find(row);
  return Ref{false, it == c.texts.end() ? &kEmpty : &it->second};
}

void Edits::set(std::uint64_t row, std::size_t col, std::optional<std::string> value) {
  if (col >= columns_.size()) columns_.resize(col + 1);
  ColumnStage& c = columns_[col];
  c.staged.set(row, true);
  // Restaging must refresh both the NULL bit and the text: going from "x" to NULL sets the bit and
  // erases "x", and going back clears the bit.
  c.nulls.set(row, !value);
  if (value) {
    c.texts[row] = std::move(*value);
  } else {
    c.texts.erase(row);
  }
  updated_.set(row, true);
}

void Edits::unset(std::uint64_t row, std::size_t col) {
  if (col >= columns_.size()) return;
  ColumnStage& c = columns_[col];
  if (!c.staged.set(row, false)) return;
  c.nulls.set(row, false);
  c.texts.erase(row);
  // The row stays updated while another column still holds a staged value for it.
  for (const auto& other : columns_)
    if (other.staged.contains(row)) return;
  updated_.set(row, false);
}

std::vector<std::size_t> Edits::staged_columns(std::uint64_t row) const {
  std::vector<std::size_t> out;
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].staged.contains(row)) out.push_back(c);
  return out;
}

void Edits::clear() {
  inserted.clear();
  deleted.clear();
  columns_.clear();
  updated_.clear();
}

std::size_t Edits::updated_count() const {
  // Rows in updated_ and not in deleted, a word at a time.
  std::size_t n = 0;
  const auto& u = updated_.words();
  const auto& d = deleted.words();
  // Updated rows 1 and 3 give 1010, deleted row 3 gives 1000, and masking leaves 0010, so one row.
  // The deleted words may be fewer; a missing word counts as no deletions.
  for (std::size_t w = 0; w < u.size(); ++w)
    n += static_cast<std::size_t>(__builtin_popcountll(u[w] & ~(w < d.size() ? d[w] : 0)));
  return n;
}

std::size_t Edits::count() const { return updated_count() + deleted.size() + inserted.size(); }

// An estimate: each text entry is charged its key, string object, two pointers and capacity. Key
// columns and inserted rows are not included.
std::size_t Edits::allocated_bytes() const {
  std::size_t n = deleted.allocated_bytes() + updated_.allocated_bytes() + columns_.capacity() * sizeof(ColumnStage);
  for (const auto& c : columns_) {
    n += c.staged.allocated_bytes() + c.nulls.allocated_bytes();
    n += c.texts.bucket_count() * sizeof(void*);
    for (const auto& [row, text] : c.texts)
      n += sizeof(row) + sizeof(std::string) + 2 * sizeof(void*) + text.capacity();
  }
  return n;
}

namespace {

std::string sql_name(const tavix_core::ColumnMeta& m) { return m.org_name.empty() ? m.name : m.org_name; }

ValueKind staged_kind(const tavix_core::ColumnMeta& m) {
  return m.kind == tavix_core::kKindBit ? ValueKind::Bit : ValueKind::Text;
}

}  // namespace

std::vector<RowChange> Edits::to_changes(const tavix_core::ResultSet& rs) const {
  const auto& metas = rs.columns();
  std::vector<std::size_t> key_cols = keys;
  if (key_cols.empty())
    for (std::size_t c = 0; c < metas.size(); ++c) key_cols.push_back(c);
  // Binary bytes come from a short read of the rows; full_text takes the
  // read lock itself, so no reader is held around it.
  auto key_of = [&](std::uint64_t r) {
    tavix_core::ColumnValues key;
    for (std::size_t c : key_cols) {
      if (c >= metas.size()) continue;
      const auto& m = metas[c];
      // Starts as NULL of kind Text, which is what a binary cell without a value keeps.
      ColumnValue v{sql_name(m), std::nullopt, ValueKind::Text};
      if (m.kind == tavix_core::kKindBinary || m.kind == tavix_core::kKindGeometry) {
        auto rows = rs.rows();
        const auto cell = rows->cell(r, c);
        if (cell.has_value()) v = {sql_name(m), std::string(cell.bytes()), ValueKind::Bytes};
      } else {
        // Keys read the result, not the staged values, so an edited key column still finds its
        // row: id 5 staged as 7 gives key 5 and new value 7.
        v.value = rs.full_text(r, c);
        v.kind = staged_kind(m);
      }
      key.push_back(std::move(v));
    }
    return key;
  };
  std::vector<RowChange> out;
  std::vector<std::uint64_t> updated_rows;
  updated_.for_each([&](std::uint64_t r) {
    if (!deleted.contains(r)) updated_rows.push_back(r);
  });
  for (std::uint64_t r : updated_rows) {
    tavix_core::ColumnValues values;
    for (std::size_t c : staged_columns(r)) {
      if (c >= metas.size()) continue;
      auto v = staged(r, c);
      values.push_back({sql_name(metas[c]), *v, staged_kind(metas[c])});
    }
    // Sorting by name, then value, makes the order independent of the result's column order.
    // Inserted rows below are not sorted and keep that order.
    std::sort(values.begin(), values.end(), [](const ColumnValue& a, const ColumnValue& b) {
      if (a.column != b.column) return a.column < b.column;
      return a.value < b.value;
    });
    out.push_back(RowChange::update(key_of(r), std::move(values)));
  }
  deleted.for_each([&](std::uint64_t r) { out.push_back(RowChange::remove(key_of(r))); });
  for (const auto& row : inserted) {
    tavix_core::ColumnValues values;
    // Unset cells are left out of the insert, which leaves the column's DEFAULT to apply; a set
    // cell without a value is sent as NULL.
    for (std::size_t c = 0; c < row.size() && c < metas.size(); ++c)
      if (row[c].set) values.push_back({sql_name(metas[c]), row[c].value, staged_kind(metas[c])});
    out.push_back(RowChange::insert(std::move(values)));
  }
  return out;
}

}  // namespace tavix::grid
