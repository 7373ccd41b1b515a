/*
 * Reads typed members out of a parsed JSON object and turns a missing or ill-typed one into an
 * error that names the field, what was expected, what was found and where. The member functions
 * look the key up, decide what absence means (a fallback, an empty result or an error), then
 * mostly leave the type check to the free *_of functions. A member that is present with the wrong
 * type is an error even where a fallback exists. Results that point into the JSON tree need that
 * tree to stay alive and unchanged.
 */
#include "tavix/json/fields.hpp"

#include <fmt/format.h>

namespace tavix_core::json {

Error type_error(const Value& v, std::string_view field, std::string_view expected) {
  return Error::message(
      at(::fmt::format("field `{}` must be {}, found {}", field, expected, describe(v)), v.position()));
}

Result<std::string> string_of(const Value& v, std::string_view field) {
  if (!v.is_string()) return type_error(v, field, "a string");
  return v.as_string();
}

Result<bool> bool_of(const Value& v, std::string_view field) {
  if (!v.is_bool()) return type_error(v, field, "true or false");
  return v.as_bool();
}

// The bound is inclusive and part of the message: with max 255, 255 passes and 256 gives "a whole
// number from 0 to 255". The is_uint test has to come first, as it guards the as_uint call.
Result<std::uint64_t> uint_of(const Value& v, std::string_view field, std::uint64_t max) {
  if (!v.is_uint() || v.as_uint() > max) return type_error(v, field, ::fmt::format("a whole number from 0 to {}", max));
  return v.as_uint();
}

// Integers pass too and are converted, so one above 2^53 may be rounded.
Result<double> number_of(const Value& v, std::string_view field) {
  if (!v.is_number()) return type_error(v, field, "a number");
  return v.as_double();
}

// The result refers to the object inside v instead of copying it, so v must outlive it.
Result<Fields> Fields::of(const Value& v, std::string_view what) {
  if (!v.is_object())
    return Error::message(at(::fmt::format("expected {}, found {}", what, describe(v)), v.position()));
  return Fields(&v.as_object(), v.position());
}

// There is no value to point at, so the error carries the position of the enclosing object.
Error Fields::missing(std::string_view key) const {
  return Error::message(at(::fmt::format("missing field `{}`", key), pos_));
}

Result<std::string> Fields::string(std::string_view key, std::string fallback) const {
  const Value* v = find(key);
  if (!v) return fallback;
  return string_of(*v, key);
}

namespace {

Result<std::vector<std::string>> strings_of(const Value& v, std::string_view field) {
  if (!v.is_array()) return type_error(v, field, "a list of strings");
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    // The first bad item ends the read, and the error describes and locates that item, not the
    // list.
    if (!item.is_string()) return type_error(item, field, "a list of strings");
    out.push_back(item.as_string());
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> Fields::strings(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return std::vector<std::string>();
  return strings_of(*v, key);
}

Result<std::vector<std::string>> Fields::required_strings(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return missing(key);
  return strings_of(*v, key);
}

Result<std::string> Fields::required_string(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return missing(key);
  return string_of(*v, key);
}

// Absent and null both give an empty optional. The plain and required readers differ: for them
// null is a value of the wrong type.
Result<std::optional<std::string>> Fields::optional_string(std::string_view key) const {
  const Value* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return type_error(*v, key, "a string or null");
  return std::optional<std::string>(v->as_string());
}

Result<bool> Fields::boolean(std::string_view key, bool fallback) const {
  const Value* v = find(key);
  if (!v) return fallback;
  return bool_of(*v, key);
}

Result<bool> Fields::required_boolean(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return missing(key);
  return bool_of(*v, key);
}

Result<std::uint64_t> Fields::uint(std::string_view key, std::uint64_t fallback, std::uint64_t max) const {
  const Value* v = find(key);
  if (!v) return fallback;
  return uint_of(*v, key, max);
}

Result<std::uint64_t> Fields::required_uint(std::string_view key, std::uint64_t max) const {
  const Value* v = find(key);
  if (!v) return missing(key);
  return uint_of(*v, key, max);
}

Result<std::optional<std::uint64_t>> Fields::optional_uint(std::string_view key, std::uint64_t max) const {
  const Value* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>();
  // The check is repeated instead of calling uint_of so that the message can mention null.
  if (!v->is_uint() || v->as_uint() > max)
    return type_error(*v, key, ::fmt::format("a whole number from 0 to {} or null", max));
  return std::optional<std::uint64_t>(v->as_uint());
}

Result<double> Fields::number(std::string_view key, double fallback) const {
  const Value* v = find(key);
  if (!v) return fallback;
  return number_of(*v, key);
}

Result<std::optional<double>> Fields::optional_number(std::string_view key) const {
  const Value* v = find(key);
  if (!v || v->is_null()) return std::optional<double>();
  if (!v->is_number()) return type_error(*v, key, "a number or null");
  return std::optional<double>(v->as_double());
}

Result<const Array*> Fields::array(std::string_view key) const {
  // Static, so the pointer handed out for a missing key stays valid after the return. On success
  // callers get a non-null pointer and can loop without a check.
  static const Array kEmpty;
  const Value* v = find(key);
  if (!v) return &kEmpty;
  if (!v->is_array()) return type_error(*v, key, "an array");
  return &v->as_array();
}

Result<Fields> Fields::fields(std::string_view key) const {
  static const Object kEmpty;
  const Value* v = find(key);
  // A missing key acts as an empty object at the parent's position, so a required field asked of
  // it is reported at the parent.
  if (!v) return Fields(&kEmpty, pos_);
  if (!v->is_object()) return type_error(*v, key, "an object");
  return Fields(&v->as_object(), v->position());
}

}  // namespace tavix_core::json
