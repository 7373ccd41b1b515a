#include "tavix/sql/classify.hpp"
#include "tavix/sql/lex.hpp"

#include "lex_scan.hpp"
#include "mysql_strip.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"
#include "words_internal.hpp"

namespace tavix_core::sql {

namespace {

// words_clean with "#" and "@" as word characters only when `marks`. With
// `literals`, each literal by those rules is the word "_lit_" and each
// comment a separator (as words_of_stripped reads a stripped text); the scan
// stops once `max` words are found.
std::vector<std::string> words_scan(std::string_view text, bool skip_quoted, bool marks,
                                    const LexConfig* literals = nullptr,
                                    std::size_t max = static_cast<std::size_t>(-1)) {
  std::vector<std::string> words;
  std::string cur;
  const std::size_t n = text.size();
  auto flush = [&] {
    if (!cur.empty()) words.push_back(std::move(cur));
    cur.clear();
  };
  std::size_t i = 0;
  while (i < n && words.size() < max) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (literals && detail::may_start_literal(b, *literals)) {
      const Scan s = detail::scan_at(text, i, *literals);
      if (s.kind == ScanKind::Literal) {
        flush();
        words.emplace_back("_lit_");
        i = s.end;
        continue;
      }
      if (s.kind == ScanKind::Comment) {  // stripped, it is a space
        flush();
        i = s.end;
        continue;
      }
    }
    if (b < 0x80) {
      if (chars::is_alnum(b) || b == '_' || (marks && (b == '#' || b == '@'))) {
        cur += chars::lower(static_cast<char>(b));
        ++i;
        continue;
      }
      flush();
      if (b == '(' || b == ')' || b == ';') {
        words.emplace_back(1, static_cast<char>(b));
      } else if (skip_quoted && (b == '"' || b == '\'' || b == '`')) {
        const std::size_t e = text.find(static_cast<char>(b), i + 1);
        i = e == std::string_view::npos ? n : e + 1;
        continue;
      }
      ++i;
      continue;
    }
    std::size_t len = 0;
    const char32_t cp = chars::decode_utf8(text, i, len);
    if (cp != 0xFFFD && chars::is_alphanumeric(cp)) {
      cur.append(text.substr(i, len));
    } else {
      flush();
    }
    i += len;
  }
  if (words.size() < max) flush();
  if (words.size() > max) words.resize(max);
  return words;
}

}  // namespace

std::vector<std::string> words_clean(std::string_view text, bool skip_quoted) {
  return words_scan(text, skip_quoted, !skip_quoted);
}

namespace {

// Copies `text` with every literal replaced by `placeholder`; comments found
// by the scanner are copied byte by byte (only versioned MySQL comments
// remain after stripping).
std::string replace_literals(std::string_view text, const LexConfig& cfg, std::string_view placeholder) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (detail::may_start_literal(c, cfg)) {
      const Scan s = detail::scan_at(text, i, cfg);
      if (s.kind == ScanKind::Literal) {
        out.append(placeholder);
        i = s.end;
        continue;
      }
    }
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace

// PostgreSQL reads "#" and "@" as operators ("@set_config(...)" calls
// set_config); SQL Server names begin with them.
std::vector<std::string> detail::words_of_stripped(std::string_view stripped, const LexConfig& cfg) {
  return words_scan(replace_literals(stripped, cfg, " _lit_ "), false, cfg == kMssqlLex);
}

std::vector<std::string> detail::first_words_of(std::string_view text, const LexConfig& cfg, std::size_t max) {
  return words_scan(text, false, cfg == kMssqlLex, &cfg, max);
}

std::vector<std::string> words_for(std::string_view text, Driver dialect) {
  const LexConfig cfg = dialect == Driver::Mssql ? kMssqlLex : kPostgresLex;
  return detail::words_of_stripped(strip_comments_cfg(text, cfg), cfg);
}

std::string detail::mysql_code(std::string_view text, const LexConfig& cfg) {
  std::string code;
  code.reserve(text.size());
  detail::MysqlStripper(true, cfg.backslash_escapes).feed(text, code);
  return code;
}

std::vector<std::string> detail::words_of_mysql_code(std::string_view code, const LexConfig& cfg) {
  return words_clean(replace_literals(code, cfg, " "), true);
}

std::vector<std::string> detail::raw_words(std::string_view text) { return words_scan(text, false, false); }

std::vector<std::string> words_mysql(std::string_view text) {
  return detail::words_of_mysql_code(detail::mysql_code(text, kMysqlLex), kMysqlLex);
}

}  // namespace tavix_core::sql
