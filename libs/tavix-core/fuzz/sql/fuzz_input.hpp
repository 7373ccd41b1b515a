#pragma once
// The first byte picks the dialect, the rest is the SQL text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavix/config/driver.hpp"

namespace fuzz_sql {

struct Input {
  tavix_core::Driver dialect;
  std::string_view text;
};

inline Input input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {tavix_core::Driver::Mysql, {}};
  return {static_cast<tavix_core::Driver>(data[0] % 3), {reinterpret_cast<const char*>(data + 1), size - 1}};
}

}  // namespace fuzz_sql
