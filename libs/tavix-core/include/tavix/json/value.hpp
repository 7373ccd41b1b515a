#pragma once
// A JSON value that keeps object members in their order and remembers where
// the reader found it.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavix_core::json {

/// Where a value starts in the text it was read from: 1-based line and column
/// (columns count characters). Zero for values built in code.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

/// Object members in order. Keys are unique when read by `parse`; code that
/// builds an object keeps them unique itself.
class Object {
 public:
  Object() = default;

  /// Appends a member; returns *this for chaining.
  Object& add(std::string key, Value value);
  /// The first member with this key, or nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }
  // These are defined once Value is complete: they need the whole pair.
  std::size_t size() const;
  bool empty() const;
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;
  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<Member> members_;
};

/// One JSON value. Numbers keep their kind: an integer literal that fits is an
/// unsigned or signed 64-bit integer, anything else a double; a float built in
/// code stays a float, so it is written as its own shortest text. Plain value
/// type.
class Value {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT: implicit by design
  Value(bool b) : v_(b) {}  // NOLINT
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) Value(I i) {  // NOLINT
    if constexpr (std::is_signed_v<I>) {
      if (i < 0)
        v_ = static_cast<std::int64_t>(i);
      else
        v_ = static_cast<std::uint64_t>(i);
    } else {
      v_ = static_cast<std::uint64_t>(i);
    }
  }
  Value(double d) : v_(d) {}                         // NOLINT
  Value(float f) : v_(f) {}                          // NOLINT
  Value(std::string s) : v_(std::move(s)) {}         // NOLINT
  Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  Value(const char* s) : v_(std::string(s)) {}       // NOLINT
  /// None gives null.
  template <class T>
  Value(const std::optional<T>& o) {  // NOLINT
    if (o) *this = Value(*o);
  }
  Value(json::Array a) : v_(std::move(a)) {}   // NOLINT
  Value(json::Object o) : v_(std::move(o)) {}  // NOLINT

  Type type() const;
  bool is_null() const { return v_.index() == 0; }
  bool is_bool() const { return v_.index() == 1; }
  bool is_number() const { return (v_.index() >= 2 && v_.index() <= 4) || v_.index() == 8; }
  /// A non-negative integer literal that fits 64 bits unsigned.
  bool is_uint() const { return v_.index() == 2; }
  /// A negative integer literal that fits 64 bits signed.
  bool is_int() const { return v_.index() == 3; }
  /// A number with a fraction or exponent, or an integer too large for 64 bits.
  bool is_float() const { return v_.index() == 4; }
  /// A float built in code (the reader never makes one).
  bool is_f32() const { return v_.index() == 8; }
  bool is_string() const { return v_.index() == 5; }
  bool is_array() const { return v_.index() == 6; }
  bool is_object() const { return v_.index() == 7; }

  // Accessors; calling one of the wrong type is a programmer error.
  bool as_bool() const { return std::get<1>(v_); }
  std::uint64_t as_uint() const { return std::get<2>(v_); }
  std::int64_t as_int() const { return std::get<3>(v_); }
  /// Any number as a double.
  double as_double() const;
  float as_f32() const { return std::get<8>(v_); }
  const std::string& as_string() const { return std::get<5>(v_); }
  std::string& as_string() { return std::get<5>(v_); }
  const json::Array& as_array() const { return std::get<6>(v_); }
  json::Array& as_array() { return std::get<6>(v_); }
  const json::Object& as_object() const { return std::get<7>(v_); }
  json::Object& as_object() { return std::get<7>(v_); }

  /// Where the reader found this value (zero when built in code).
  Position position() const { return pos_; }
  void set_position(Position p) { pos_ = p; }

  /// Equal content; positions are not compared. A float equals only a float.
  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, json::Array, json::Object, float>
      v_;
  Position pos_;
};

/// A short description of a value's type and content for error sentences:
/// "a string \"abc\"", "the integer 5", "a boolean", "null", "an object", ...
std::string describe(const Value& v);

/// A JSON array of the texts, in order.
inline Array string_array(const std::vector<std::string>& texts) {
  Array out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline std::vector<Member>::const_iterator Object::begin() const { return members_.begin(); }
inline std::vector<Member>::const_iterator Object::end() const { return members_.end(); }
inline bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

inline Object& Object::add(std::string key, Value value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

}  // namespace tavix_core::json
