#pragma once
// The literal scanner, inline for the per-byte loops of the splitter and
// the formatter (internal; `skip_literal` is its public form).

#include "scan_bytes.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::sql::detail {

/// End (exclusive) of a quoted run opened at p by `q`: doubled quotes stay
/// inside, a backslash skips the next byte when `escapes`.
inline std::size_t quoted_end(std::string_view t, std::size_t p, char q, bool escapes) {
  const std::size_t n = t.size();
  std::size_t i = p + 1;
  while (i < n) {
    const char c = t[i];
    if (escapes && c == '\\') {
      i += 2;
      continue;
    }
    if (c == q) {
      if (i + 1 < n && t[i + 1] == q) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return n;
}

inline bool dollar_tag_byte(unsigned char c) { return is_word_byte(c) || c >= 0x80; }

/// True when the byte before `p` continues a name; a leading byte order mark
/// is no part of the text.
inline bool name_before(std::string_view t, std::size_t p) {
  if (p == 0 || (p == 3 && t.substr(0, 3) == "\xEF\xBB\xBF")) return false;
  return ident_byte(static_cast<unsigned char>(t[p - 1]));
}

inline Scan scan_at(std::string_view t, std::size_t p, const LexConfig& cfg) {
  const std::size_t n = t.size();
  const char c = t[p];
  switch (c) {
    case '"':
      return {ScanKind::Literal, quoted_end(t, p, '"', cfg.backslash_escapes)};
    case '\'': {
      bool esc = cfg.backslash_escapes || cfg.quote_backslash_escapes;
      if (!esc && cfg.dollar_quotes && p > 0 && (t[p - 1] == 'e' || t[p - 1] == 'E') && !name_before(t, p - 1))
        esc = true;
      return {ScanKind::Literal, quoted_end(t, p, '\'', esc)};
    }
    case '`':
      if (!cfg.backtick_names) return {};
      return {ScanKind::Literal, quoted_end(t, p, '`', false)};
    case '[':
      if (!cfg.bracket_names) return {};
      return {ScanKind::Literal, quoted_end(t, p, ']', false)};
    case '#': {
      if (!cfg.hash_comments) return {};
      const std::size_t e = t.find('\n', p);
      return {ScanKind::Comment, e == std::string_view::npos ? n : e};
    }
    case '-': {
      if (p + 1 >= n || t[p + 1] != '-') return {};
      if (cfg.dash_comment_needs_blank && p + 2 < n && !chars::is_blank(static_cast<unsigned char>(t[p + 2])))
        return {};
      const std::size_t e = t.find('\n', p);
      return {ScanKind::Comment, e == std::string_view::npos ? n : e};
    }
    case '/': {
      if (p + 1 >= n || t[p + 1] != '*') return {};
      std::size_t depth = 1;
      std::size_t i = p + 2;
      while (i < n && depth > 0) {
        if (t[i] == '*' && i + 1 < n && t[i + 1] == '/') {
          --depth;
          i += 2;
        } else if (cfg.nested_comments && t[i] == '/' && i + 1 < n && t[i + 1] == '*') {
          ++depth;
          i += 2;
        } else {
          ++i;
        }
      }
      return {ScanKind::Comment, i < n ? i : n};
    }
    case '$': {
      if (!cfg.dollar_quotes) return {};
      // After a name byte the "$" continues the name (ü$a$ is one name).
      if (name_before(t, p)) return {};
      if (p + 1 >= n || chars::is_digit(static_cast<unsigned char>(t[p + 1]))) return {};
      std::size_t i = p + 1;
      while (i < n && t[i] != '$') {
        if (!dollar_tag_byte(static_cast<unsigned char>(t[i]))) return {};
        ++i;
      }
      if (i >= n) return {};
      const std::string_view tag = t.substr(p, i + 1 - p);
      const std::size_t close = t.find(tag, i + 1);
      return {ScanKind::Literal, close == std::string_view::npos ? n : close + tag.size()};
    }
    default:
      return {};
  }
}

/// True for bytes at which `scan_at` can find something under `cfg`.
inline bool may_start_literal(unsigned char c, const LexConfig& cfg) {
  switch (c) {
    case '"':
    case '\'':
    case '-':
    case '/':
      return true;
    case '`':
      return cfg.backtick_names;
    case '[':
      return cfg.bracket_names;
    case '#':
      return cfg.hash_comments;
    case '$':
      return cfg.dollar_quotes;
    default:
      return false;
  }
}

}  // namespace tavix_core::sql::detail
