#pragma once
// A grid's staged changes and the edit rule of each column. Plain values,
// copied whole by a commit. Staged values are kept per column in bit sets
// over the data rows, so staging NULL or a deletion on millions of rows costs
// a few bits a cell and no allocation per row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/edit/row_change.hpp"

namespace tavix_core {
class ResultSet;
struct ColumnInfo;
struct ColumnMeta;
}  // namespace tavix_core

namespace tavix::grid {

/// A growable set of data rows as one bit per row.
class RowBits {
 public:
  bool contains(std::uint64_t row) const {
    const std::size_t w = row / 64;
    return w < words_.size() && ((words_[w] >> (row % 64)) & 1U) != 0;
  }
  /// Sets or clears one row; returns whether it changed.
  bool set(std::uint64_t row, bool on);
  bool toggle(std::uint64_t row) { return set(row, !contains(row)); }
  void clear() {
    words_.clear();
    count_ = 0;
  }
  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// Rows in ascending order.
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      std::uint64_t bits = words_[w];
      while (bits != 0) {
        const int b = __builtin_ctzll(bits);
        f(static_cast<std::uint64_t>(w) * 64 + static_cast<std::uint64_t>(b));
        bits &= bits - 1;
      }
    }
  }
  std::vector<std::uint64_t> rows() const;
  std::size_t allocated_bytes() const { return words_.capacity() * sizeof(std::uint64_t); }
  const std::vector<std::uint64_t>& words() const { return words_; }

  friend bool operator==(const RowBits&, const RowBits&) = default;

 private:
  std::vector<std::uint64_t> words_;
  std::uint64_t count_ = 0;
};

/// One cell of a staged inserted row: unset (the column's DEFAULT), NULL, or
/// a text.
struct InsertCell {
  bool set = false;                  ///< false: unset
  std::optional<std::string> value;  ///< none: NULL (when set)
  friend bool operator==(const InsertCell&, const InsertCell&) = default;
};

/// The staged values of one column: which rows are staged, which of them
/// NULL, and the texts of the others.
struct ColumnStage {
  RowBits staged;
  RowBits nulls;
  std::unordered_map<std::uint64_t, std::string> texts;
  friend bool operator==(const ColumnStage&, const ColumnStage&) = default;
};

struct Edits {
  /// Result column indices of the key columns, in key order; empty: every
  /// column identifies a row.
  std::vector<std::size_t> keys;
  /// New rows in staging order, one cell per result column.
  std::vector<std::vector<InsertCell>> inserted;
  /// Existing rows marked for deletion.
  RowBits deleted;

  /// The staged value of a data row's cell: none when the cell is not
  /// staged; an empty optional inside for a staged NULL.
  std::optional<std::optional<std::string>> staged(std::uint64_t row, std::size_t col) const;
  /// The same without a copy, for painting: null for a cell that is not
  /// staged; else `null` tells a staged NULL, `text` points at the text
  /// (valid until the next change of the edits).
  struct Ref {
    bool null = false;
    const std::string* text = nullptr;
  };
  std::optional<Ref> staged_ref(std::uint64_t row, std::size_t col) const;
  /// Stages a value of an existing row, replacing an earlier one.
  void set(std::uint64_t row, std::size_t col, std::optional<std::string> value);
  /// Drops a staged value; the row leaves the updated rows when it was its last.
  void unset(std::uint64_t row, std::size_t col);
  /// True when the row has at least one staged column (deleted or not).
  bool updated(std::uint64_t row) const { return updated_.contains(row); }
  /// Rows with staged values, ascending (deleted rows included).
  const RowBits& updated_rows() const { return updated_; }
  /// Columns that hold a staged value of this row, ascending.
  std::vector<std::size_t> staged_columns(std::uint64_t row) const;
  /// Drops every staged value, deletion and inserted row; keys stay.
  void clear();

  /// Updated rows not deleted + deleted rows + inserted rows.
  std::size_t count() const;
  /// Rows with staged updates that are not deleted.
  std::size_t updated_count() const;

  /// The changes to preview and apply: updates (ascending data rows, values
  /// by column name), then deletes, then inserts in staging order. Keys are
  /// the stored values: binary cells as their bytes, bit cells as bit values.
  std::vector<tavix_core::RowChange> to_changes(const tavix_core::ResultSet& rs) const;

  /// Heap bytes held by the staged updates and deletions.
  std::size_t allocated_bytes() const;

  friend bool operator==(const Edits&, const Edits&) = default;

 private:
  std::vector<ColumnStage> columns_;
  RowBits updated_;
};

/// The value classes of ColEdit.
enum class ValueClass : std::uint8_t {
  Text = 0,
  Integer = 1,
  Decimal = 2,
  Enum = 3,
  Set = 4,
  Boolean = 5,
  Date = 6,
  DateTime = 7,
  Time = 8,
  Year = 9,
  Json = 10,
};

/// What validating a typed text gives: the value to stage, or a message.
struct Validated {
  std::string value;
  std::optional<std::string> error;
  bool ok() const { return !error; }
};

/// The value class of boolean columns (`ColEdit::value_class`).
inline constexpr std::uint8_t kValueClassBoolean = 5;

/// Whether a boolean cell's text is drawn checked: all but empty, "0", "''" and "false".
bool boolean_checked(std::string_view value);

/// The edit rule of one result column.
struct ColEdit {
  std::string col_type;              ///< full type, e.g. varchar(255)
  std::string extra;                 ///< e.g. "auto_increment"
  std::string key;                   ///< "PRI", "UNI", "MUL" or empty
  std::vector<std::string> members;  ///< ENUM or SET members
  std::optional<std::string> default_value;
  bool nullable = true;
  std::uint8_t value_class = 0;  ///< a ValueClass code

  ValueClass cls() const { return static_cast<ValueClass>(value_class); }
  /// A boolean column's texts for on and off: "true" and "false" for a
  /// boolean type (PostgreSQL's, as its server writes them), else "1" and "0".
  std::string_view on_text() const;
  std::string_view off_text() const;

  /// The rule of a catalog column.
  static ColEdit from_info(const tavix_core::ColumnInfo& info);
  /// The rule of a result column the catalog does not know.
  static ColEdit from_meta(const tavix_core::ColumnMeta& meta);
  /// "{name}  {type} · NULL · PRIMARY KEY · {extra} · DEFAULT {d}".
  std::string describe(std::string_view name) const;
  /// The value to stage for a typed text, or the class's message.
  Validated validate(std::string_view text) const;

  friend bool operator==(const ColEdit&, const ColEdit&) = default;
};

}  // namespace tavix::grid
