#pragma once
// A grid's staged changes and the edit rule of each column. Staging itself
// (setting cells, inserting, deleting) builds on these fields.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavix::grid {

/// One cell of a staged inserted row: unset (the column's DEFAULT), NULL, or
/// a text.
struct InsertCell {
  bool set = false;                  ///< false: unset
  std::optional<std::string> value;  ///< none: NULL (when set)
  friend bool operator==(const InsertCell&, const InsertCell&) = default;
};

struct Edits {
  /// Result column indices of the key columns, in key order; empty: every
  /// column identifies a row.
  std::vector<std::size_t> keys;
  /// New rows in staging order, one cell per result column.
  std::vector<std::vector<InsertCell>> inserted;
  /// New values of existing rows: data row -> column -> text (none = NULL).
  std::map<std::uint64_t, std::map<std::size_t, std::optional<std::string>>> updates;
  /// Existing rows marked for deletion.
  std::set<std::uint64_t> deleted;

  /// Updated rows not deleted + deleted rows + inserted rows.
  std::size_t count() const;
};

/// The value class of boolean columns (`ColEdit::value_class`).
inline constexpr std::uint8_t kValueClassBoolean = 5;

/// The edit rule of one result column.
struct ColEdit {
  std::string col_type;              ///< full type, e.g. varchar(255)
  std::string extra;                 ///< e.g. "auto_increment"
  std::string key;                   ///< "PRI", "UNI", "MUL" or empty
  std::vector<std::string> members;  ///< ENUM or SET members
  std::optional<std::string> default_value;
  bool nullable = true;
  std::uint8_t value_class = 0;  ///< 0 text, 1 integer, 2 decimal, 3 enum, ...
};

}  // namespace tavix::grid
