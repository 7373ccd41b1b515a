/*
 * Turns comment-free SQL into a flat list of tokens in which quoted names are resolved, so a
 * caller can compare names without caring how they were written. name_tokens walks the text once
 * and tries the Unicode-escaped name first, then literals and quoted names, then plain words, then
 * single punctuation bytes. The order matters, since the later branches would split what the
 * earlier ones read whole. Offsets refer to the text passed in, and bytes that match no branch are
 * dropped.
 */
#include "names.hpp"

#include "lex_scan.hpp"
#include "scan_bytes.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::sql::detail {

namespace {

// The content of a quoted run [a, e) opened by `open` and closed by `close`,
// doubled closing quotes read as one.
std::string unquoted(std::string_view t, std::size_t a, std::size_t e, char close) {
  std::string out;
  // The closing quote is cut only if it is there; the length test keeps a lone opening quote from
  // counting as its own closer. In "a""b" the inner pair yields one quote, giving a"b.
  const std::size_t last = e > a + 1 && t[e - 1] == close ? e - 1 : e;
  for (std::size_t i = a + 1; i < last; ++i) {
    out += t[i];
    if (t[i] == close && i + 1 < last && t[i + 1] == close) ++i;
  }
  return out;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) c = chars::lower(c);
  return s;
}

std::size_t skip_blanks(std::string_view t, std::size_t i) {
  while (i < t.size() && chars::is_blank(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

}  // namespace

std::string decode_unicode_escapes(std::string_view s, char esc) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != esc) {
      out += s[i];
      continue;
    }
    // A doubled escape character stands for itself.
    if (i + 1 < s.size() && s[i + 1] == esc) {
      out += esc;
      ++i;
      continue;
    }
    // The two forms are four hex digits, or "+" and six. With a backslash as `esc`, d\0061t reads
    // 0x61 and gives "dat".
    const bool wide = i + 1 < s.size() && s[i + 1] == '+';
    const std::size_t digits = wide ? 6 : 4;
    const std::size_t from = i + (wide ? 2 : 1);
    // Too few bytes left, or a digit that is not hex, makes the escape character plain text; what
    // follows it is then read as usual.
    if (from + digits > s.size()) {
      out += s[i];
      continue;
    }
    char32_t cp = 0;
    bool ok = true;
    for (std::size_t k = 0; k < digits; ++k) {
      const int v = chars::hex_value(s[from + k]);
      if (v < 0) ok = false;
      cp = cp * 16 + static_cast<char32_t>(v < 0 ? 0 : v);
    }
    if (!ok) {
      out += s[i];
      continue;
    }
    chars::append_utf8(out, cp);
    // Stops on the last digit, because the loop's own ++i steps past it.
    i = from + digits - 1;
  }
  return out;
}

std::vector<NameToken> name_tokens(std::string_view t, const LexConfig& cfg) {
  std::vector<NameToken> out;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (chars::is_blank(b)) {
      ++i;
      continue;
    }
    // U&"…" [UESCAPE '…']: PostgreSQL's name with Unicode escapes.
    if (cfg.dollar_quotes && (b == 'u' || b == 'U') && i + 2 < n && t[i + 1] == '&' && t[i + 2] == '"' &&
        !name_before(t, i)) {
      const Scan s = scan_at(t, i + 2, cfg);
      std::string content = unquoted(t, i + 2, s.end, '"');
      char esc = '\\';
      std::size_t end = s.end;
      const std::size_t k = skip_blanks(t, s.end);
      if (istarts_at(t, k, "uescape") && (k + 7 >= n || !ident_byte(static_cast<unsigned char>(t[k + 7])))) {
        const std::size_t q = skip_blanks(t, k + 7);
        // The escape must be exactly one byte between quotes. Otherwise `end` stays after the
        // name, the backslash applies, and UESCAPE becomes a token of its own.
        if (q + 2 < n && t[q] == '\'' && t[q + 2] == '\'') {
          esc = t[q + 1];
          end = q + 3;
        }
      }
      out.push_back({decode_unicode_escapes(content, esc), i, true});
      i = end;
      continue;
    }
    if (may_start_literal(b, cfg)) {
      const Scan s = scan_at(t, i, cfg);
      if (s.kind == ScanKind::Literal) {
        // MySQL's "…" is a name under ANSI_QUOTES: read as one either way.
        if (b == '"' || b == '`' || b == '[') {
          const char close = b == '[' ? ']' : static_cast<char>(b);
          std::string name = unquoted(t, i, s.end, close);
          // dollar_quotes marks PostgreSQL here, the dialect that keeps the case of a quoted name:
          // "Ab" stays Ab there and becomes ab elsewhere.
          out.push_back({cfg.dollar_quotes ? std::move(name) : lower_ascii(std::move(name)), i, true});
        } else {
          // The placeholder keeps a string's content from being taken for a keyword or name.
          out.push_back({"_lit_", i, false});
        }
        i = s.end;
        continue;
      }
      if (s.kind == ScanKind::Comment) {
        i = s.end;
        continue;
      }
    }
    // "$" may continue a word but not begin one, so the parameter $1 yields just the token 1.
    if (ident_byte(b) && b != '$') {
      const std::size_t a = i;
      while (i < n && ident_byte(static_cast<unsigned char>(t[i]))) ++i;
      out.push_back({lower_ascii(std::string(t.substr(a, i - a))), a, false});
      continue;
    }
    // Other operator bytes vanish one at a time: a >= 1 gives the tokens a, = and 1.
    if (b == '(' || b == ')' || b == ',' || b == ';' || b == '=' || b == '.')
      out.push_back({std::string(1, t[i]), i, false});
    ++i;
  }
  return out;
}

}  // namespace tavix_core::sql::detail
