/*
 * Looks at words, comments and parentheses to tell whether a WITH starts a query and whether a SQL
 * Server IF, ELSE or WHILE still lacks its body. opens_cte walks forward once from the start of
 * the text, advancing one index through small helpers and giving up at the first mismatch.
 * AwaitsBody::feed instead scans all it is given and carries its flag and two counters from piece
 * to piece, so pieces must come in order; awaits_body is the one-shot form. Both leave literals
 * and comments to scan_at.
 */
#include "line_rules.hpp"

#include "lex_scan.hpp"
#include "scan_bytes.hpp"
#include "split_words.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::sql::detail {

namespace {

// The word at i, ASCII-lower-cased into `buf` (empty when none or too long).
std::string_view word(std::string_view s, std::size_t& i, char (&buf)[24]) {
  // k goes on counting past the buffer while i still moves over the whole word: 24 bytes fit, 25
  // give an empty result. The returned view points into `buf`, so the next call with the same
  // buffer overwrites it.
  std::size_t k = 0;
  const std::size_t from = i;
  while (i < s.size() && ident_byte(static_cast<unsigned char>(s[i]))) {
    if (k < sizeof buf) buf[k] = chars::lower(s[i]);
    ++k;
    ++i;
  }
  if (k > sizeof buf || i == from) return {};
  return {buf, k};
}

bool quoted_name_at(std::string_view s, std::size_t i, const LexConfig& cfg) {
  const char c = s[i];
  return c == '"' || (c == '`' && cfg.backtick_names) || (c == '[' && cfg.bracket_names);
}

}  // namespace

std::size_t skip_blanks_and_comments(std::string_view s, std::size_t i, const LexConfig& cfg) {
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (chars::is_blank(b)) {
      ++i;
      continue;
    }
    // A "-", "/" or "#" that opens no comment is an operator and ends the skip.
    if (b == '-' || b == '/' || b == '#') {
      const Scan sc = scan_at(s, i, cfg);
      if (sc.kind == ScanKind::Comment) {
        i = sc.end;
        continue;
      }
    }
    break;
  }
  return i;
}

bool opens_cte(std::string_view s, const LexConfig& cfg) {
  char buf[24];
  std::size_t i = 0;
  // The text must start right at WITH, without leading blanks, and must reach the parenthesis
  // after AS; a text that stops earlier gives false.
  if (word(s, i, buf) != "with") return false;
  i = skip_blanks_and_comments(s, i, cfg);
  if (i >= s.size()) return false;
  // SQL Server's WITH XMLNAMESPACES (...) opens a query as well.
  if (cfg.bracket_names) {
    // A separate index leaves i on the word, so that it can still be read as an ordinary CTE name.
    std::size_t at = i;
    if (word(s, at, buf) == "xmlnamespaces") {
      at = skip_blanks_and_comments(s, at, cfg);
      return at < s.size() && s[at] == '(';
    }
  }
  // An optional RECURSIVE (unless it is the name itself), then the name.
  if (!quoted_name_at(s, i, cfg)) {
    // In WITH RECURSIVE AS ( the next word is "as", so i stays and "recursive" is the name; in
    // WITH RECURSIVE t AS ( i moves on to t.
    std::size_t at = i;
    if (word(s, at, buf) == "recursive") {
      const std::size_t after = skip_blanks_and_comments(s, at, cfg);
      std::size_t next = after;
      if (word(s, next, buf) != "as") i = after;
    }
  }
  if (i >= s.size()) return false;
  if (quoted_name_at(s, i, cfg))
    i = scan_at(s, i, cfg).end;
  else {
    const std::size_t from = i;
    while (i < s.size() && ident_byte(static_cast<unsigned char>(s[i]))) ++i;
    if (i == from) return false;
  }
  i = skip_blanks_and_comments(s, i, cfg);
  if (i < s.size() && s[i] == '(') {
    // Skips the column list. Quoted names and comments are jumped whole, so the ")" in a column
    // called "a)" does not close it; an unclosed list runs to the end and then fails the test for
    // AS.
    long long depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (may_start_literal(static_cast<unsigned char>(c), cfg)) {
        const Scan sc = scan_at(s, i, cfg);
        if (sc.kind != ScanKind::Nothing) {
          i = sc.end;
          continue;
        }
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) {
        ++i;
        break;
      }
      ++i;
    }
    i = skip_blanks_and_comments(s, i, cfg);
  }
  if (word(s, i, buf) != "as") return false;
  i = skip_blanks_and_comments(s, i, cfg);
  std::size_t at = i;
  std::string_view w = word(s, at, buf);
  if (w == "not") {
    at = skip_blanks_and_comments(s, at, cfg);
    w = word(s, at, buf);
    if (w != "materialized") return false;
  }
  // i moves on only past MATERIALIZED; after any other word it still stands on that word, and the
  // test for "(" fails.
  if (w == "materialized") i = skip_blanks_and_comments(s, at, cfg);
  return i < s.size() && s[i] == '(';
}

bool awaits_body(std::string_view s, const LexConfig& cfg) {
  AwaitsBody a(cfg);
  a.feed(s);
  return a.waiting();
}

void AwaitsBody::feed(std::string_view s) {
  // Words at parenthesis depth 0 after each IF, ELSE or WHILE: a statement
  // word there is the body.
  const LexConfig cfg = cfg_;
  // The state is worked on in locals and written back after the loop, which has no early return.
  bool waiting = waiting_;
  long long depth = depth_;
  long long cases = cases_;
  char buf[24];
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (may_start_literal(b, cfg)) {
      const Scan sc = scan_at(s, i, cfg);
      if (sc.kind != ScanKind::Nothing) {
        i = sc.end;
        continue;
      }
    }
    if (b == '(') ++depth;
    if (b == ')') --depth;
    // Words as the splitter reads them: ASCII runs, not glued to a name.
    if ((chars::is_alpha(b) || b == '_') && word_start_ok(s, i)) {
      std::size_t k = 0;
      const std::size_t from = i;
      while (i < s.size() && word_cont(static_cast<unsigned char>(s[i]), true)) {
        if (k < sizeof buf) buf[k] = chars::lower(s[i]);
        ++k;
        ++i;
      }
      const std::string_view w = k > sizeof buf || i == from ? std::string_view() : std::string_view(buf, k);
      // Words in parentheses are ignored, so the SELECT in IF EXISTS (SELECT 1 FROM t) is not
      // taken for the body.
      if (depth != 0 || w.empty()) continue;
      // An open CASE claims the next ELSE and END: in IF x = CASE WHEN a THEN 1 ELSE 2 END, cases
      // goes to 1 and back to 0 and waiting stays as the IF set it. An END with no open CASE
      // changes nothing here. IF and WHILE are tested before the body words, so an IF directly
      // under another IF keeps waiting.
      if (w == "case")
        ++cases;
      else if (w == "end" && cases > 0)
        --cases;
      else if (w == "if" || w == "while" || (w == "else" && cases == 0))
        waiting = true;
      else if (waiting && (one_of(w, kStarters) || one_of(w, kMssqlStarters) || w == "return" || w == "break" ||
                           w == "continue" || w == "goto"))
        waiting = false;
      continue;
    }
    // The rest of a name or number (a long 0x... literal) holds no word.
    if (ident_byte(b)) {
      while (i < s.size() && word_cont(static_cast<unsigned char>(s[i]), true)) ++i;
      continue;
    }
    ++i;
  }
  waiting_ = waiting;
  depth_ = depth;
  cases_ = cases;
}

}  // namespace tavix_core::sql::detail
