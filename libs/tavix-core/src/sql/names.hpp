#pragma once
// Statement tokens with names as the server resolves them (internal; the
// classifier's read of the code that runs).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/sql/lex.hpp"

namespace tavix_core::sql::detail {

/// One token of a comment-free statement text: a keyword, name or number
/// lower-cased (ASCII); a quoted name ("…", `…`, […], U&"…" with its
/// UESCAPE) by its resolved text (PostgreSQL keeps its case, as the server
/// does; MySQL's is lower-cased); "_lit_" for a string or
/// dollar-quoted literal; "(", ")", ",", ";", "=" or "." on their own.
/// Other operators are no tokens. `start` is the token's offset in the text.
struct NameToken {
  std::string text;
  std::size_t start = 0;
  bool quoted = false;  ///< a quoted name
};

/// The tokens of `code` (comments already stripped) under `cfg`.
std::vector<NameToken> name_tokens(std::string_view code, const LexConfig& cfg);

/// The text of a U&"…" name's content (quotes removed, doubled quotes
/// undone) with its escapes decoded under the escape character `esc`.
std::string decode_unicode_escapes(std::string_view content, char esc);

}  // namespace tavix_core::sql::detail
