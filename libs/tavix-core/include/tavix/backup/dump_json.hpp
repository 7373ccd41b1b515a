#pragma once
// Lenient look-ups in MySQL Shell's dump metadata: a member of another type
// than expected reads as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/json/value.hpp"

namespace tavix_core::backup::dump_json {

/// The member of an object, or nullptr (also for a null or non-object `v`).
inline const json::Value* member(const json::Value* v, std::string_view key) {
  if (!v || !v->is_object()) return nullptr;
  return v->as_object().find(key);
}

/// A non-negative integer; anything else is absent.
inline std::optional<std::uint64_t> count(const json::Value* v) {
  if (v && v->is_uint()) return v->as_uint();
  return std::nullopt;
}

inline std::optional<std::string> text(const json::Value* v) {
  if (v && v->is_string()) return v->as_string();
  return std::nullopt;
}

inline bool flag_is(const json::Value* v, bool expected) { return v && v->is_bool() && v->as_bool() == expected; }

/// The "basenames" entry of a name when it is a text, else the fallback.
inline std::string base_of(const json::Value* basenames, const std::string& name, const std::string& fallback) {
  auto b = text(member(basenames, name));
  return b ? *b : fallback;
}

}  // namespace tavix_core::backup::dump_json
