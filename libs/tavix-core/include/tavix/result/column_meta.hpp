#pragma once
// The engine-neutral description of one result column, with its kind codes.

#include <cstdint>
#include <string>

namespace tavix_core {

/// Value classes stored in ColumnMeta::kind (sorting, display, editing, export).
inline constexpr std::uint8_t kKindInteger = 0;
inline constexpr std::uint8_t kKindFloat = 1;
inline constexpr std::uint8_t kKindDecimal = 2;
/// Text, and every type without a better class.
inline constexpr std::uint8_t kKindText = 3;
inline constexpr std::uint8_t kKindJson = 4;
inline constexpr std::uint8_t kKindDate = 5;
inline constexpr std::uint8_t kKindTime = 6;
/// Date with time, timestamps too.
inline constexpr std::uint8_t kKindDateTime = 7;
inline constexpr std::uint8_t kKindBinary = 8;
inline constexpr std::uint8_t kKindBit = 9;
/// Enumeration or set.
inline constexpr std::uint8_t kKindEnum = 10;
inline constexpr std::uint8_t kKindGeometry = 11;
/// Never stored: passed to display_cell for a cell without ColumnMeta (plain text).
inline constexpr std::uint8_t kKindPlain = 255;

/// True for kinds 0 to 2 (integer, float, decimal).
constexpr bool is_numeric_kind(std::uint8_t kind) { return kind <= kKindDecimal; }

/// One column of a result. A plain value.
struct ColumnMeta {
  std::string name;          ///< the label in the result
  std::string table;         ///< table or alias as the server names it here; empty when not reported
  std::string org_table;     ///< the underlying table; empty when not reported
  std::string org_name;      ///< the underlying column; the label when nothing else is reported
  std::string schema;        ///< database or schema of the underlying table; empty when not reported
  std::string type_name;     ///< upper-case type text shown to the user ("VARCHAR", "BIGINT")
  std::uint32_t length = 0;  ///< column length reported by the server; 0 when not reported
  bool nullable = true;      ///< false only when the server says NOT NULL
  bool primary_key = false;
  bool unique = false;
  bool auto_increment = false;
  std::uint8_t kind = kKindText;  ///< one of the kKind* codes 0..11

  friend bool operator==(const ColumnMeta&, const ColumnMeta&) = default;
};

}  // namespace tavix_core
