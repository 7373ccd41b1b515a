#pragma once
// SQL colouring of a text for read-only views: strings, comments, numbers
// and a fixed list of keywords, each as a byte range with its palette colour.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavix::saved::library {

/// The palette colour of a range: "sql.string", "sql.comment", "sql.number", "sql.keyword".
enum class SqlColor : unsigned char { String, Comment, Number, Keyword };

/// One coloured range [start, end) of bytes.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  SqlColor color = SqlColor::Keyword;
  friend bool operator==(const Span&, const Span&) = default;
};

/// The palette key of a colour.
std::string_view color_key(SqlColor color);

/// One left-to-right scan: quoted strings (a backslash escapes the next
/// character; unterminated runs to the end), "--" and "#" comments to the
/// line end, numbers at a word start, and keywords (78, any ASCII case).
/// Everything else is uncoloured. Never fails.
std::vector<Span> highlight(std::string_view text);

}  // namespace tavix::saved::library
