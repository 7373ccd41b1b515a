#pragma once
// Typed reading of JSON values with error sentences that name the field and
// say where it stands, e.g.
//   "field `port` must be a whole number from 0 to 65535, found the string \"x\" at line 3 column 11".
// Every error is an Error of the Message variant.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tavix/json/parse.hpp"
#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::json {

/// The JSON text of one value of an enumeration.
template <class E>
struct EnumText {
  std::string_view text;
  E value;
};

/// The JSON text of an enumeration value: the first entry's text when no
/// entry has the value.
template <class E>
std::string_view enum_text(std::type_identity_t<std::span<const EnumText<E>>> texts, E value) {
  for (const auto& t : texts)
    if (t.value == value) return t.text;
  return texts.empty() ? std::string_view() : texts[0].text;
}

/// "field `{field}` must be {expected}, found {describe(v)}" with the position.
Error type_error(const Value& v, std::string_view field, std::string_view expected);

// Typed reads of one value; `field` names it in the error sentence.
Result<std::string> string_of(const Value& v, std::string_view field);
Result<bool> bool_of(const Value& v, std::string_view field);
/// An integer literal from 0 to max (a fraction or exponent is refused).
Result<std::uint64_t> uint_of(const Value& v, std::string_view field,
                              std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
/// Any number, as a double.
Result<double> number_of(const Value& v, std::string_view field);

/// A string that is exactly one of the texts (case-sensitive).
template <class E>
Result<E> enum_of(const Value& v, std::string_view field, std::type_identity_t<std::span<const EnumText<E>>> texts) {
  if (v.is_string())
    for (const auto& t : texts)
      if (t.text == v.as_string()) return t.value;
  std::string list;
  for (const auto& t : texts) list += (list.empty() ? "`" : ", `") + std::string(t.text) + "`";
  return type_error(v, field, "one of " + list);
}

/// The members of one object, read by key with typed checks. A missing key
/// takes the fallback (or fails with "missing field `{}`" for the required
/// reads); null counts as missing only for the optional reads. Unknown keys
/// are simply never looked at. Holds a reference: the Value must outlive it.
class Fields {
 public:
  /// The object's fields, or "expected {what}, found {...}" when v is not an object.
  static Result<Fields> of(const Value& v, std::string_view what = "an object");

  const Value* find(std::string_view key) const { return object_->find(key); }
  const Object& object() const { return *object_; }
  Position position() const { return pos_; }

  Result<std::string> string(std::string_view key, std::string fallback) const;
  Result<std::string> required_string(std::string_view key) const;
  /// Missing or null gives none.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;

  Result<bool> boolean(std::string_view key, bool fallback) const;
  Result<bool> required_boolean(std::string_view key) const;

  Result<std::uint64_t> uint(std::string_view key, std::uint64_t fallback,
                             std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;
  Result<std::uint64_t> required_uint(std::string_view key,
                                      std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;
  /// Missing or null gives none.
  Result<std::optional<std::uint64_t>> optional_uint(
      std::string_view key, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;

  Result<double> number(std::string_view key, double fallback) const;
  /// Missing or null gives none.
  Result<std::optional<double>> optional_number(std::string_view key) const;

  template <class E>
  Result<E> enumeration(std::string_view key, E fallback,
                        std::type_identity_t<std::span<const EnumText<E>>> texts) const {
    const Value* v = find(key);
    if (!v) return fallback;
    return enum_of<E>(*v, key, texts);
  }
  template <class E>
  Result<E> required_enumeration(std::string_view key, std::type_identity_t<std::span<const EnumText<E>>> texts) const {
    const Value* v = find(key);
    if (!v) return missing(key);
    return enum_of<E>(*v, key, texts);
  }

  /// The array under key; a missing key gives an empty array.
  Result<const Array*> array(std::string_view key) const;
  /// The array of strings under key; a missing key gives an empty list.
  Result<std::vector<std::string>> strings(std::string_view key) const;
  Result<std::vector<std::string>> required_strings(std::string_view key) const;
  /// The object under key as Fields; a missing key gives an empty object.
  Result<Fields> fields(std::string_view key) const;

  /// "missing field `{key}`" at the object's position.
  Error missing(std::string_view key) const;

 private:
  Fields(const Object* o, Position p) : object_(o), pos_(p) {}
  const Object* object_;
  Position pos_;
};

}  // namespace tavix_core::json
