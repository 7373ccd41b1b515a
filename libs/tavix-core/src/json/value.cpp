/*
 * Looks up object members and classifies, converts and describes JSON values. The switches go by
 * the position of each alternative in the variant, so reordering those alternatives means changing
 * them together.
 */
#include "tavix/json/value.hpp"

#include <fmt/format.h>

#include "tavix/json/write.hpp"

namespace tavix_core::json {

// A linear search where the first match wins. The pointer refers into the member list and must not
// be used after that list changes.
const Value* Object::find(std::string_view key) const {
  for (const auto& [k, v] : members_)
    if (k == key) return &v;
  return nullptr;
}

Value* Object::find(std::string_view key) {
  for (auto& [k, v] : members_)
    if (k == key) return &v;
  return nullptr;
}

Value::Type Value::type() const {
  switch (v_.index()) {
    case 0:
      return Type::Null;
    case 1:
      return Type::Bool;
    case 2:
    case 3:
    case 4:
    case 8:
      return Type::Number;
    case 5:
      return Type::String;
    case 6:
      return Type::Array;
    default:
      return Type::Object;
  }
}

double Value::as_double() const {
  switch (v_.index()) {
    case 2:
      return static_cast<double>(std::get<2>(v_));
    case 3:
      return static_cast<double>(std::get<3>(v_));
    case 8:
      return static_cast<double>(std::get<8>(v_));
    default:
      // Throws std::bad_variant_access if the value is not a number.
      return std::get<4>(v_);
  }
}

std::string describe(const Value& v) {
  constexpr std::size_t kMaxShown = 40;
  switch (v.type()) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return v.as_bool() ? "the boolean true" : "the boolean false";
    case Value::Type::Number:
      if (v.is_uint()) return ::fmt::format("the integer {}", v.as_uint());
      if (v.is_int()) return ::fmt::format("the integer {}", v.as_int());
      // Printed from the float itself: 0.1f reads as 0.1, while widened to double it would show
      // 0.10000000149011612.
      if (v.is_f32()) return ::fmt::format("the number {}", float_text(v.as_f32()));
      return ::fmt::format("the number {}", float_text(v.as_double()));
    case Value::Type::String: {
      const std::string& s = v.as_string();
      if (s.size() <= kMaxShown) return "the string " + quote(s);
      // Backs up to the start of a character so that none is split: if a two-byte letter fills
      // bytes 39 and 40, the cut moves to 39.
      std::size_t cut = kMaxShown;
      while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
      return "the string " + quote(s.substr(0, cut)) + "…";
    }
    case Value::Type::Array:
      return "an array";
    case Value::Type::Object:
      return "an object";
  }
  return "a value";
}

}  // namespace tavix_core::json
