/*
 * Removes comments from SQL or blanks out its literals and comments, so that later searches see
 * only code. Stripping changes offsets, while the masking functions overwrite bytes in place and
 * keep the length, so a position found in masked text is valid in the original. Most paths step
 * byte by byte, ask may_start_literal first as a cheap filter, and let scan_at decide where a
 * literal or comment ends. MySQL has its own routes: MysqlStripper for stripping and mask_literals
 * for plain masking.
 */
#include "tavix/sql/lex.hpp"

#include "lex_scan.hpp"
#include "mysql_strip.hpp"

namespace tavix_core::sql {

Scan skip_literal(std::string_view text, std::size_t p, const LexConfig& cfg) {
  // scan_at reads the byte at p without a check, so a position at or past the end must stop here.
  if (p >= text.size()) return {};
  return detail::scan_at(text, p, cfg);
}

std::string strip_comments_cfg(std::string_view text, const LexConfig& cfg) {
  std::string out;
  out.reserve(text.size());
  if (cfg == kMysqlLex) {
    detail::MysqlStripper stripper;
    stripper.feed(text, out);
    return out;
  }
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!detail::may_start_literal(c, cfg)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const Scan s = detail::scan_at(text, i, cfg);
    if (s.kind == ScanKind::Nothing) {
      out += static_cast<char>(c);
      ++i;
    } else if (s.kind == ScanKind::Literal) {
      out.append(text.substr(i, s.end - i));
      i = s.end;
    } else {
      out += ' ';
      i = s.end;
    }
  }
  return out;
}

namespace {

// Blanks the ASCII bytes of out[a, b).
void blank(std::string& out, std::size_t a, std::size_t b) {
  // Bytes from 0x80 up stay, which leaves UTF-8 sequences whole; line feeds in the range do become
  // spaces.
  for (std::size_t i = a; i < b; ++i)
    if (static_cast<unsigned char>(out[i]) < 0x80) out[i] = ' ';
}

}  // namespace

std::string mask_literals(std::string_view text) {
  std::string out(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '`') {
      // A backslash is a plain byte between backticks.
      const bool escapes = c != '`';
      std::size_t j = i + 1;
      while (j < n && text[j] != c) {
        if (escapes && text[j] == '\\') {
          // The escaped byte is blanked with its backslash, so \' does not close the run. If the
          // backslash is the last byte, the range is cut at n and j passes n, which the step after
          // the loop turns into n.
          blank(out, j, j + 2 < n ? j + 2 : n);
          j += 2;
          continue;
        }
        blank(out, j, j + 1);
        ++j;
      }
      i = j < n ? j + 1 : n;
    } else if (c == '#' || (c == '-' && i + 1 < n && text[i + 1] == '-')) {
      std::size_t e = text.find('\n', i);
      if (e == std::string_view::npos) e = n;
      blank(out, i + 1, e);  // "#" or the first "-" stays
      i = e;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      std::size_t close = text.find("*/", i + 2);
      const std::size_t e = close == std::string_view::npos ? n : close;
      blank(out, i + 1, e);
      i = close == std::string_view::npos ? n : close + 2;
    } else {
      ++i;
    }
  }
  return out;
}

LexConfig lex_config_for(Driver dialect, const ValueQuoting& quoting) {
  LexConfig cfg = lex_config_for(dialect);
  // Each setting touches one dialect only; SQL Server's config ignores `quoting`.
  if (dialect == Driver::Mysql) cfg.backslash_escapes = quoting.backslash_escapes;
  if (dialect == Driver::Postgres) cfg.quote_backslash_escapes = !quoting.standard_conforming_strings;
  return cfg;
}

namespace {

// mask_literals_for's walk under `cfg`; with `versioned`, "/*!" and "/*M!"
// open no comment (MySQL runs their content).
std::string mask_walk(std::string_view text, const LexConfig& cfg, bool versioned) {
  std::string out(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (!detail::may_start_literal(static_cast<unsigned char>(text[i]), cfg)) {
      ++i;
      continue;
    }
    // Only the mark is stepped over, so the content is walked as code and strings inside it are
    // still masked.
    if (versioned && text.compare(i, 3, "/*!") == 0) {
      i += 3;
      continue;
    }
    if (versioned && text.compare(i, 4, "/*M!") == 0) {
      i += 4;
      continue;
    }
    const Scan s = detail::scan_at(text, i, cfg);
    if (s.kind == ScanKind::Nothing) {
      ++i;
    } else if (s.kind == ScanKind::Literal) {
      // The first and last byte stay as delimiters: 'ab' keeps its quotes around two spaces, and
      // $a$x$a$ keeps just the outer "$" signs.
      if (s.end >= i + 2) blank(out, i + 1, s.end - 1);
      i = s.end;
    } else {
      blank(out, i, s.end);
      i = s.end;
    }
  }
  return out;
}

}  // namespace

std::string mask_literals_for(std::string_view text, Driver dialect) {
  if (dialect == Driver::Mysql) return mask_literals(text);
  return mask_walk(text, lex_config_for(dialect), false);
}

std::string mask_literals_as_read(std::string_view text, Driver dialect, const ValueQuoting& quoting) {
  return mask_walk(text, lex_config_for(dialect, quoting), dialect == Driver::Mysql);
}

}  // namespace tavix_core::sql
