#pragma once
// A ColumnType, a column or a loaded design in one call, for the dialect tests' tables of cases.

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/ddl/design.hpp"

namespace tavix_core::ddl::test {

inline ColumnType type(std::string name, std::optional<std::uint32_t> length = {},
                       std::optional<std::uint32_t> scale = {}) {
  return ColumnType::named(std::move(name), length, scale);
}

/// The type with MySQL's UNSIGNED and ZEROFILL flags set as given.
inline ColumnType flags(ColumnType t, bool is_unsigned, bool zerofill = false) {
  t.is_unsigned = is_unsigned;
  t.zerofill = zerofill;
  return t;
}

/// An ENUM or SET with these members.
inline ColumnType members(std::string name, std::vector<std::string> values) {
  ColumnType t = type(std::move(name));
  t.values = std::move(values);
  return t;
}

/// A column of that type, nullable unless told otherwise.
inline ColumnDef col(std::string name, ColumnType t, bool nullable = true) {
  ColumnDef c = ColumnDef::create(std::move(name), std::move(t));
  c.nullable = nullable;
  return c;
}

/// The column of that name; throws when the design has none.
inline ColumnDef& column(TableDesign& d, std::string_view name) {
  for (auto& c : d.columns)
    if (c.name == name) return c;
  throw std::runtime_error("no column " + std::string(name));
}

/// As loaded: the table and every object carry their server names.
inline TableDesign loaded(TableDesign d) {
  d.original_name = d.name;
  for (auto& c : d.columns) c.original_name = c.name;
  for (auto& i : d.indexes) i.original_name = i.name;
  for (auto& f : d.foreign_keys) f.original_name = f.name;
  return d;
}

}  // namespace tavix_core::ddl::test

namespace tavix_core::ddl {

// Readable failure messages for the tables of types.
inline void PrintTo(const ColumnType& t, std::ostream* os) {
  *os << t.name << " length=" << (t.length ? std::to_string(*t.length) : "-")
      << " scale=" << (t.scale ? std::to_string(*t.scale) : "-");
  for (const auto& v : t.values) *os << " [" << v << "]";
  if (t.is_unsigned) *os << " unsigned";
  if (t.zerofill) *os << " zerofill";
}

}  // namespace tavix_core::ddl
