#pragma once
// The one JSON writer: pretty files with keys in the order given, and compact
// lines. Floats are written in their shortest round-trip form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/json/value.hpp"

namespace tavix_core::json {

/// Pretty text: `indent` blanks per level, every array element and object
/// member on its own line, ": " between key and value, "[]" and "{}" for empty
/// containers, no newline at the end. Members keep their order. Cannot fail.
std::string to_pretty(const Value& v, int indent = 2);

/// Compact text without any blank, e.g. {"a":1,"b":[true,null]}. Cannot fail.
std::string to_compact(const Value& v);

/// Streams exactly the text of to_pretty (indent >= 0) or to_compact
/// (indent < 0) without building a Value first: for large files written
/// often. Calls must nest properly (a key before each member's value).
class Writer {
 public:
  explicit Writer(int indent = 2);

  Writer& begin_object() { return begin('{'); }
  Writer& end_object() { return end('}'); }
  Writer& begin_array() { return begin('['); }
  Writer& end_array() { return end(']'); }
  Writer& key(std::string_view k);

  Writer& null();
  Writer& boolean(bool b);
  Writer& uint(std::uint64_t n);
  Writer& string(std::string_view s);
  /// The text, or null when absent.
  Writer& optional_string(const std::optional<std::string>& s);
  /// Any value, containers included.
  Writer& value(const Value& v);

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::string take() { return std::move(out_); }

 private:
  Writer& begin(char bracket);
  Writer& end(char bracket);
  void before_value();
  void newline();

  std::string out_;
  int indent_;
  std::vector<bool> open_;  // per open container: whether it has an item yet
  bool after_key_ = false;
};

/// The shortest text that reads back as the same double, with ".0" on whole
/// numbers: 12.0 -> "12.0", 0.1 -> "0.1", 1e16 -> "1e16", 1.5e-7 -> "1.5e-7".
/// Plain notation is used from 1e-5 up to below 1e16. Non-finite values give "null".
std::string float_text(double d);

/// The same for a float: the shortest text that reads back as the same float,
/// so 1.1f -> "1.1" (not the double's "1.100000023841858"), 2.0f -> "2.0",
/// 3.4028235e38f -> "3.4028235e38". Non-finite values give "null". A Value
/// built from a float is written this way.
std::string float_text(float f);

/// A JSON string literal: quotes, backslashes and control characters escaped
/// (\b \f \n \r \t, others as \u00XX), everything else as it is. Bytes that
/// are not valid UTF-8 become U+FFFD so the output always reads back.
std::string quote(std::string_view s);

/// Appends quote(s) to `out` without a temporary: for writers that stream.
void append_quoted(std::string& out, std::string_view s);

}  // namespace tavix_core::json
