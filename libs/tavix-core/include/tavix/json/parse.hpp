#pragma once
// The strict JSON reader: RFC 8259 text only, no duplicate keys, nothing but
// white space after the top-level value.

#include <cstdint>
#include <string>
#include <string_view>

#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::json {

/// Why and where a text is not valid JSON.
struct ParseError {
  /// The problem, e.g. "expected `:`" or "duplicate field `name`".
  std::string message;
  /// 1-based line and column (in characters) at which the reader stopped.
  std::uint32_t line = 1;
  std::uint32_t column = 1;

  /// "{message} at line {line} column {column}".
  std::string text() const;
};

/// Reads one JSON value from the whole text. On failure the Error (variant
/// Message) holds ParseError::text(); when `detail` is given it also receives
/// the parts. Objects deeper than 128 levels fail ("recursion limit exceeded").
/// Strings must be valid UTF-8. Any thread; linear in the text's size.
Result<Value> parse(std::string_view text, ParseError* detail = nullptr);

/// "{message} at line {line} column {column}" for a value read from text, or
/// the bare message for a value built in code (position zero).
std::string at(std::string_view message, Position pos);

}  // namespace tavix_core::json
