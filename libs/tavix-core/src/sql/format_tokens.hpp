#pragma once
// The formatter's tokeniser (internal; the fuzz target checks it too).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tavix/config/driver.hpp"

namespace tavix_core::sql::detail {

enum class TokenType : std::uint8_t { LineComment, BlockComment, Literal, Word, Operator, Other };

/// A range of the input; white space between tokens is dropped.
struct FormatToken {
  std::size_t begin = 0, end = 0;
  TokenType type = TokenType::Other;
};

/// Splits SQL into the formatter's tokens by the dialect's lexical rules.
/// Operators, prefixed strings (N'', E'', X'', U&''), numbers with exponents,
/// $n and :name stay whole, so spacing between tokens never changes meaning.
std::vector<FormatToken> format_tokens(std::string_view sql, Driver dialect);

}  // namespace tavix_core::sql::detail
