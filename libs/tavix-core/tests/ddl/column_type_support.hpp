#pragma once
// A ColumnType in one call, for the dialect tests' tables of cases.

#include <cstdint>
#include <optional>
#include <string>

#include "tavix/ddl/design.hpp"

namespace tavix_core::ddl::test {

inline ColumnType type(std::string name, std::optional<std::uint32_t> length = {},
                       std::optional<std::uint32_t> scale = {}) {
  ColumnType t;
  t.name = std::move(name);
  t.length = length;
  t.scale = scale;
  return t;
}

}  // namespace tavix_core::ddl::test
