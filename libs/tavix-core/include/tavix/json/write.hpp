#pragma once
// The one JSON writer: pretty files with keys in the order given, and compact
// lines. Floats are written in their shortest round-trip form.

#include <string>
#include <string_view>

#include "tavix/json/value.hpp"

namespace tavix_core::json {

/// Pretty text: `indent` blanks per level, every array element and object
/// member on its own line, ": " between key and value, "[]" and "{}" for empty
/// containers, no newline at the end. Members keep their order. Cannot fail.
std::string to_pretty(const Value& v, int indent = 2);

/// Compact text without any blank, e.g. {"a":1,"b":[true,null]}. Cannot fail.
std::string to_compact(const Value& v);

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

}  // namespace tavix_core::json
