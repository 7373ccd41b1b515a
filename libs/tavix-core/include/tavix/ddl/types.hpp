#pragma once
// The rows of an engine's type table and their grouping.

#include <cstdint>
#include <string_view>

namespace tavix_core::ddl {

/// Which parameters a type takes.
enum class ParamKind : std::uint8_t { None, Width, Length, PrecisionScale, MD, FractionalSeconds, Values };

/// The picker group of a type, in display order.
enum class Family : std::uint8_t {
  Integer,
  FixedPoint,
  FloatingPoint,
  Bit,
  String,
  Text,
  Binary,
  Blob,
  DateTime,
  EnumSet,
  Json,
  Spatial,
  Other,
};

/// "Integer", "Fixed point", ... "Other".
std::string_view family_label(Family f);

/// One row of a type table. The tables are constants; rows are handed out
/// by reference.
struct TypeSpec {
  ParamKind kind = ParamKind::None;
  bool needs_length = false;
  /// Limits whose meaning depends on `kind` (minimum / maximum / default
  /// length; maximum precision / maximum scale / default precision; maximum
  /// member count); 0 where unused.
  std::uint32_t a = 0, b = 0, c = 0;
  std::string_view name;
  std::string_view description;
  Family family = Family::Other;
};

}  // namespace tavix_core::ddl
