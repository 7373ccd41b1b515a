// The splitter reads each statement once, keeping what its line and
// semicolon rules need as it goes. This test checks it against a plain
// reference that recomputes every rule on the whole statement so far.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../../src/sql/line_rules.hpp"
#include "../../src/sql/scan_bytes.hpp"
#include "../../src/sql/split_words.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

using detail::one_of;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool white(char c) { return blank(c) || c == '\v'; }
bool letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool word_byte(char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Reads from the very first byte and skips nothing, so callers pass text whose indentation is
// already cut. It stops at the first byte that is no letter: "go2" gives "go", and "(a" gives an
// empty word.
std::string first_word(std::string_view t) {
  std::string w;
  for (char c : t) {
    if (!letter(c)) break;
    w += low(c);
  }
  return w;
}

// The fragments below are ASCII, so white space is ASCII here.
std::string_view trim(std::string_view t) {
  while (!t.empty() && white(t.front())) t.remove_prefix(1);
  while (!t.empty() && white(t.back())) t.remove_suffix(1);
  return t;
}

// Decides whether line l begins a new statement right below p, with neither a semicolon nor an
// empty line between them. g is the indentation of l, and l itself starts after it. The checks
// return false to keep the line joined, so a break needs all of them passed.
bool ref_adjacent(std::string_view p, std::string_view l, std::size_t g, const LexConfig& cfg) {
  if (g != 0) return false;
  const std::string lw = first_word(l);
  if (!one_of(lw, detail::kLineStarters)) return false;
  if (lw == "with" && !detail::opens_cte(l, cfg)) return false;
  // Comments go first because the later checks look at the last byte: "SELECT 1 -- c" has to end
  // in "1", not in the comment's "c".
  const std::string stripped = strip_comments_cfg(p, cfg);
  const std::string_view pp = trim(stripped);
  if (pp.empty()) return false;
  const std::string fw = first_word(pp);
  if (one_of(fw, detail::kOpenWords)) return false;
  if (lw == "select" && (fw == "replace" || fw == "insert" || fw == "create")) return false;
  if ((lw == "with" || lw == "exec" || lw == "execute") && (fw == "replace" || fw == "insert")) {
    // An INSERT that has no rows yet takes the CTE or procedure as its query.
    bool query = false;
    // Walks p word by word. On a byte outside a word e is still i and has to be moved by hand, or
    // the loop would not advance.
    for (std::size_t i = 0; i < pp.size();) {
      std::size_t e = i;
      std::string w;
      while (e < pp.size() && word_byte(pp[e])) w += low(pp[e++]);
      if (e == i) ++e;
      if (one_of(w, detail::kQueryWords)) query = true;
      i = e;
    }
    if (!query) return false;
  }
  if (fw == "create") {
    std::string lower(pp);
    for (char& c : lower) c = low(c);
    for (std::string_view w : {"trigger", "procedure", "function", " view ", "event"})
      if (lower.find(w) != std::string::npos) return false;
  }
  const char last = pp.back();
  // A statement can end in a name, a number, a closing quote or a closing bracket. After "SELECT
  // a," or "SELECT x." the next line continues it, and so it does after a non-ASCII byte, which
  // word_byte does not accept.
  if (!(word_byte(last) || last == '"' || last == '\'' || last == ')' || last == ']' || last == '`')) return false;
  // "SELECT (1)" with a SELECT below stays joined, while "INSERT INTO t VALUES (1)" with an UPDATE
  // below goes on to the last check.
  if (last == ')' && lw == "select") return false;
  std::size_t k = pp.size();
  while (k > 0 && word_byte(pp[k - 1])) --k;
  std::string tail;
  for (char c : pp.substr(k)) tail += low(c);
  return !one_of(tail, detail::kContinuation);
}

bool holds_code(std::string_view piece, const LexConfig& cfg) { return !trim(strip_comments_cfg(piece, cfg)).empty(); }

// j is the first byte of a line, so s[j - 1] is a line break and the walk starts in the line
// above. For "a\n\nb" with j = 3, s[1] is a line break and the answer is true. Reaching offset 0
// without finding one gives false, and that test also keeps k from wrapping below zero.
bool empty_above(std::string_view s, std::size_t j) {
  if (j < 2) return false;
  for (std::size_t k = j - 2;; --k) {
    if (s[k] == '\n') return true;
    if (s[k] != ' ' && s[k] != '\t' && s[k] != '\r') return false;
    if (k == 0) return false;
  }
}

// Collects the statements of one script for both reference splitters. They call emit with
// half-open byte ranges at each boundary and need not check them first, because empty and
// comment-only pieces are dropped there. The stored offsets are those of the trimmed range in the
// whole script.
struct Ref {
  std::string_view s;
  LexConfig cfg;
  std::vector<Statement> out;
  void emit(std::size_t a, std::size_t b) {
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    if (a >= b || !holds_code(s.substr(a, b - a), cfg)) return;
    // For PostgreSQL the text can be shorter than its range: client commands are cut from the
    // text, but the offsets still span them.
    out.push_back({cfg == kPostgresLex ? psql_text(a, b) : std::string(s.substr(a, b - a)), a, b});
  }
  // psql sends a statement without the backslash commands in it (each runs
  // to its line's end here; one on a line of its own takes the line break),
  // with "\;" as ";", and COPY data as it stands.
  std::string psql_text(std::size_t a, std::size_t b) const {
    std::string t;
    long long depth = 0;
    auto copy = [&] {
      const std::vector<std::string> w = words_for(t, Driver::Postgres);
      return !w.empty() && w[0] == "copy" && std::adjacent_find(w.begin(), w.end(), [](const auto& x, const auto& y) {
                                               return x == "from" && (y == "stdin" || y == "stdout");
                                             }) != w.end();
    };
    for (std::size_t i = a; i < b;) {
      const Scan sc = skip_literal(s.substr(0, b), i, cfg);
      depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0;
      if (sc.kind != ScanKind::Nothing) {
        t += s.substr(i, sc.end - i);
        i = sc.end;
      } else if (s[i] == ';' && depth <= 0 && copy()) {
        // From this ";" on everything is COPY data, so it is copied byte for byte and a backslash
        // in it is not read as a command.
        return t + std::string(s.substr(i, b - i));
      } else if (s[i] == '\\' && i + 1 < b && s[i + 1] == ';') {
        t += ';';
        i += 2;
      } else if (s[i] == '\\') {
        std::size_t e = s.find('\n', i);
        if (e == std::string_view::npos || e > b) e = b;
        // For "SELECT 1,\n\echo hi\n  2" t is "SELECT 1,\n" here, so line finds the break at 9, t
        // keeps its 10 bytes and e steps past the command's own break, which gives "SELECT 1,\n
        // 2". When code stands before the command on its line, that line break stays.
        const std::size_t line = t.find_last_not_of(" \t");
        if ((line == std::string::npos || t[line] == '\n') && e < b) {
          t.resize(line == std::string::npos ? 0 : line + 1);
          ++e;
        }
        i = e;
      } else {
        t += s[i++];
      }
    }
    return std::string(trim(t));
  }
};

// One pass in which j is the read position and start is the first byte of the open statement. At a
// line start the client's own lines are tried first and then the line rules; after that come the
// delimiter, quotes, comments and parentheses.
std::vector<Statement> ref_split_mysql(std::string_view s) {
  Ref r{s, kMysqlLex, {}};
  const std::size_t n = s.size();
  std::string delim = ";";
  long long depth = 0;
  std::size_t start = s.starts_with("\xEF\xBB\xBF") ? 3 : 0, j = start;
  bool ls = true;
  while (j < n) {
    if (ls) {
      std::size_t g = 0;
      while (j + g < n && (s[j + g] == ' ' || s[j + g] == '\t')) ++g;
      const std::size_t c = j + g;
      if (n - c >= 10 && first_word(s.substr(c, 9)) == "delimiter" && s[c + 9] == ' ') {
        r.emit(start, j);
        std::size_t e = s.find('\n', c + 10);
        if (e == std::string_view::npos) e = n;
        std::string_view v = trim(s.substr(c + 10, e - c - 10));
        v = v.substr(0, v.find_first_of(" \t"));
        // The first word alone is the value, so "// -- n" sets "//". An empty value leaves the
        // delimiter as it was; storing it would make the compare below match everywhere without
        // moving j.
        if (!v.empty()) delim = v;
        start = j = e;
        continue;
      }
      // mysql's own commands: "\" lines, and "source" where no statement is open.
      const bool source = !holds_code(s.substr(start, j - start), kMysqlLex) && n - c > 6 &&
                          first_word(s.substr(c, 6)) == "source" && (s[c + 6] == ' ' || s[c + 6] == '\t');
      // A backslash at a line start is a command even while a statement is open, and ends that
      // statement. "source" is one only when no code is open, so in "SELECT a,\nsource FROM t" it
      // stays a name.
      if (c < n && (s[c] == '\\' || source)) {
        r.emit(start, j);
        std::size_t e = s.find('\n', c);
        if (e == std::string_view::npos) e = n;
        depth = 0;
        start = j = e;
        continue;
      }
      // The depth must be exactly 0: the stray ")" in "SELECT 1)" leaves it at -1, and the next
      // line then stays joined. With a custom delimiter in force the line rules are off
      // altogether, so routine bodies hold together.
      if (depth == 0 && start < j && delim == ";") {
        const std::string w = first_word(s.substr(c));
        const std::string_view p = s.substr(start, j - start);
        if (empty_above(s, j) && one_of(w, detail::kStarters) &&
            (w != "with" || detail::opens_cte(s.substr(c), kMysqlLex))) {
          if (holds_code(p, kMysqlLex) && !inside_routine_header(p)) {
            r.emit(start, j);
            start = j;
          }
        } else if (ref_adjacent(p, s.substr(c), g, kMysqlLex)) {
          r.emit(start, j);
          start = j;
        }
      }
    }
    // Tested before quotes and comments and without a look at depth, so "SELECT (1;2)" gives
    // "SELECT (1" and "2)".
    if (s.compare(j, delim.size(), delim) == 0) {
      r.emit(start, j);
      depth = 0;
      ls = false;
      start = j = j + delim.size();
      continue;
    }
    const char ch = s[j];
    ls = false;
    if (ch == '\'' || ch == '"' || ch == '`') {
      std::size_t i = j + 1;
      while (i < n) {
        // A backslash escapes the next byte in both string forms but not in a backtick name.
        // Stepping by two can carry i past n, which is why the end is clamped below.
        if (ch != '`' && s[i] == '\\') {
          i += 2;
          continue;
        }
        if (s[i] == ch) {
          if (i + 1 < n && s[i + 1] == ch) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      j = i < n ? i + 1 : n;
      continue;
    }
    // "--" needs a blank or the end of the script after it, so "1--1" is arithmetic. The scan
    // stops on the line break itself, which the main loop then reads to set ls.
    if (ch == '#' || (ch == '-' && j + 1 < n && s[j + 1] == '-' && (j + 2 >= n || blank(s[j + 2])))) {
      const std::size_t e = s.find('\n', j);
      j = e == std::string_view::npos ? n : e;
      continue;
    }
    if (ch == '/' && j + 1 < n && s[j + 1] == '*') {
      const std::size_t e = s.find("*/", j + 2);
      j = e == std::string_view::npos ? n : e + 2;
      continue;
    }
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == '\n') ls = true;
    ++j;
  }
  r.emit(start, n);
  return r.out;
}

bool ref_go_line(std::string_view s, std::size_t c, std::size_t& e) {
  e = s.find('\n', c);
  if (e == std::string_view::npos) e = s.size();
  std::string_view line = s.substr(c, e - c);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (const auto d = line.find("--"); d != std::string_view::npos) line = line.substr(0, d);
  if (const auto b = line.find("/*"); b != std::string_view::npos && line.find("*/", b + 2) != std::string_view::npos)
    line = line.substr(0, b);
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && white(line[i])) ++i;
    const std::size_t a = i;
    while (i < line.size() && !white(line[i])) ++i;
    if (i > a) pieces.push_back(line.substr(a, i - a));
  }
  // The size check is needed because first_word stops at a non-letter, so "go;" would pass as
  // "go". A second piece has to be a count such as the 5 in "go 5".
  if (pieces.empty() || pieces.size() > 2 || first_word(pieces[0]) != "go" || pieces[0].size() != 2) return false;
  if (pieces.size() == 2)
    for (char ch : pieces[1])
      if (ch < '0' || ch > '9') return false;
  return true;
}

// The SQL Server and PostgreSQL reference. pd counts parentheses and bd counts open BEGIN and CASE
// blocks. The line rules need both at exactly 0, while a ";" also splits when a surplus ")" has
// taken pd below it.
std::vector<Statement> ref_split_for(std::string_view s, Driver d) {
  const bool ms = d == Driver::Mssql;
  const LexConfig cfg = lex_config_for(d);
  Ref r{s, cfg, {}};
  const std::size_t n = s.size();
  long long pd = 0, bd = 0;
  std::size_t start = s.starts_with("\xEF\xBB\xBF") ? 3 : 0, j = start;
  bool ls = true;
  while (j < n) {
    if (ls) {
      std::size_t g = 0;
      while (j + g < n && (s[j + g] == ' ' || s[j + g] == '\t')) ++g;
      const std::size_t c = j + g;
      std::size_t e = 0;
      // Looked for at any depth, and the depths are reset, so an unclosed "(" or BEGIN does not
      // reach into the next batch.
      if (ms && ref_go_line(s, c, e)) {
        r.emit(start, j);
        start = j = e;
        pd = bd = 0;
        ls = false;
        continue;
      }
      // sqlcmd's ":" lines.
      if (c < n && ms && s[c] == ':' && c + 1 < n && letter(s[c + 1])) {
        r.emit(start, j);
        std::size_t e = s.find('\n', c);
        if (e == std::string_view::npos) e = n;
        start = j = e;
        pd = bd = 0;
        ls = false;
        continue;
      }
      if (pd == 0 && bd == 0 && start < j) {
        const std::string w = first_word(s.substr(c));
        // The line rules read a PostgreSQL statement as psql sends it.
        const std::string sent = ms ? std::string() : r.psql_text(start, j);
        const std::string_view p = ms ? s.substr(start, j - start) : std::string_view(sent);
        const bool starter = one_of(w, detail::kStarters) ||
                             (ms ? one_of(w, detail::kMssqlStarters) : one_of(w, detail::kPostgresStarters));
        const bool awaits = ms && detail::awaits_body(p, cfg);
        if (empty_above(s, j) && starter && (w != "with" || detail::opens_cte(s.substr(c), cfg)) &&
            holds_code(p, cfg)) {
          if (!(ms && is_mssql_module(p)) && !awaits) {
            r.emit(start, j);
            start = j;
          }
        } else if (!(ms && is_mssql_module(p)) && ref_adjacent(p, s.substr(c), g, cfg) && !awaits) {
          r.emit(start, j);
          start = j;
        }
      }
      // Jumping to c with ls cleared lets the next round read the line's first word without
      // running the line-start checks again.
      if (g > 0) {
        ls = false;
        j = c;
        continue;
      }
    }
    const Scan sc = skip_literal(s, j, cfg);
    if (sc.kind != ScanKind::Nothing) {
      j = sc.end;
      // If the skipped stretch includes its line break, the next byte begins a line; without this
      // the line rules would pass over that line.
      ls = s[j - 1] == '\n';
      continue;
    }
    const char ch = s[j];
    // psql's backslash commands (the fragments hold none with a second
    // backslash or quotes): skipped, and inside a query it stays open.
    if (!ms && ch == '\\') {
      std::size_t e = s.find('\n', j);
      if (e == std::string_view::npos) e = n;
      // With no code open, start moves past the command. Inside a statement start stays, and
      // psql_text later leaves the command out of the text.
      if (!holds_code(s.substr(start, j - start), cfg)) {
        start = e;
        pd = bd = 0;
      }
      j = e;
      ls = false;
      continue;
    }
    ls = ch == '\n';
    if (ch == '(') ++pd;
    if (ch == ')') --pd;
    // Names as the servers read them: "$" and, on SQL Server, "#" and "@"
    // continue a word; a word never begins inside a name.
    auto cont = [&](char x) { return word_byte(x) || x == '$' || (ms && (x == '#' || x == '@')); };
    // T-SQL: no split before the ELSE of an IF whose body the ";" ends.
    const auto else_next = [&] {
      std::size_t k = j + 1;
      for (;;) {
        while (k < n && blank(s[k])) ++k;
        const Scan c = k < n ? skip_literal(s, k, cfg) : Scan{};
        if (c.kind != ScanKind::Comment) break;
        k = c.end;
      }
      return first_word(s.substr(k)) == "else" && !(k + 4 < n && cont(s[k + 4]));
    };
    // A ";" does not end a SQL Server module, since it may stand between statements of the body. A
    // GO line, a ":" line or the end of the script closes it.
    if (ch == ';' && pd <= 0 && bd <= 0 && !(ms && is_mssql_module(s.substr(start, j - start))) &&
        !(ms && else_next())) {
      const std::vector<std::string> words = words_for(s.substr(start, j - start), d);
      const bool copy = !ms && first_word(trim(strip_comments_cfg(s.substr(start, j - start), cfg))) == "copy" &&
                        std::adjacent_find(words.begin(), words.end(), [](const auto& a, const auto& b) {
                          return a == "from" && b == "stdin";
                        }) != words.end();
      if (copy) {
        // Data lines run to a line holding only "\." (a carriage return may
        // end it); without one the COPY ends at its ";".
        std::size_t e = std::string_view::npos;
        for (std::size_t line = s.find('\n', j); line != std::string_view::npos; line = s.find('\n', line + 1)) {
          std::size_t end = s.find('\n', line + 1);
          if (end == std::string_view::npos) end = n;
          std::string_view t = s.substr(line + 1, end - line - 1);
          while (!t.empty() && t.back() == '\r') t.remove_suffix(1);
          if (t == "\\.") {
            e = end;
            break;
          }
        }
        if (e != std::string_view::npos) {
          r.emit(start, e);
          pd = bd = 0;
          start = j = e;
          ls = false;
          continue;
        }
      }
      r.emit(start, j);
      pd = bd = 0;
      start = j + 1;
    }
    // Keywords count only at the start of a name, so "t.end", "@case" and the "begin" in
    // "0x1Fbegin" change no block depth.
    const bool starts =
        j == 0 || !(word_byte(s[j - 1]) || s[j - 1] == '$' || s[j - 1] == '#' || s[j - 1] == '.' || s[j - 1] == '@');
    if ((letter(ch) || ch == '_') && starts) {
      std::size_t e = j;
      while (e < n && cont(s[e])) ++e;
      std::string w;
      for (char x : s.substr(j, e - j)) w += low(x);
      // An END with no open block is ignored, so bd never drops below zero.
      if (w == "end" && bd > 0) --bd;
      if (w == "case") ++bd;
      if (w == "begin") {
        std::size_t k = e;
        while (k < n && white(s[k])) ++k;
        std::string next;
        while (k < n && cont(s[k])) next += low(s[k++]);
        const bool tran = next == "tran" || next == "transaction" || next == "distributed" || next == "dialog" ||
                          next == "conversation";
        // BEGIN TRAN opens no block on SQL Server, and on PostgreSQL only BEGIN ATOMIC does.
        // Counting a plain BEGIN would hold back every ";" up to an END.
        if (ms ? !tran : next == "atomic") ++bd;
      }
      j = e;
      continue;
    }
    ++j;
  }
  r.emit(start, n);
  return r.out;
}

// An entry listed twice is drawn more often. Fragments may also join into new tokens, two "-"
// making "--", and openers without their closers leave literals that run on.
constexpr std::string_view kFragments[] = {
    "SELECT 1",
    "select a",
    "FROM t",
    "WHERE",
    " AND x",
    "(",
    ")",
    ";",
    ";",
    "\n",
    "\n",
    "\n",
    "\n\n",
    "  ",
    "\t",
    "-- c\n",
    "# c\n",
    "/* c */",
    "/* a /* b */ c */",
    "/*!40101 x */",
    "'a;b'",
    "'it''s'",
    "'a\\'",
    "\"q\"",
    "`b`",
    "[br]",
    "$$ x; $$",
    "$t$",
    "E'\\''",
    "BEGIN",
    "END",
    "CASE",
    "CREATE PROCEDURE p",
    "CREATE OR ALTER VIEW v AS",
    "CREATE TRIGGER",
    "create table t",
    "INSERT INTO t",
    "VALUES (1)",
    "DELIMITER ;;\n",
    "DELIMITER ;\n",
    ";;",
    "GO\n",
    "go 2\n",
    "GO x\n",
    "BEGIN TRAN",
    "BEGIN ATOMIC",
    "update",
    "drop",
    "with",
    "as",
    ",",
    "\r\n",
    "DECLARE",
    "replace",
    "view ",
    " view x",
    "event",
    "function",
    "x",
    "1",
    "--",
    "-",
    "/*",
    "*/",
    "'",
    "print",
    "vacuum",
    "DELIMITER $$\n",
    "$$",
    "exec",
    "merge",
    "straight_join",
    "select",
    "\n  ",
    "\nSELECT 2",
    "\n\nupdate t",
    "\nWITH (fillfactor = 70)",
    "\nwith x as (",
    "WITH RECURSIVE r (n) AS (",
    "\nWITH x AS (SELECT 1)",
    "\nEXEC p",
    "INSERT INTO t (a)",
    "IF x = 1",
    "ELSE",
    "; ELSE",
    "END;\nELSE",
    "WHILE",
    "COPY t FROM stdin;\n",
    "\\.\n",
    "\n\\restrict k\n",
    "\nsource x.sql\n",
    "\n:setvar a 1\n",
    "O'Reilly\n",
    "0x1FbeginEND",
    "@if#case",
    "GO 3\n",
    "GO /* c */\n",
    "DELIMITER // -- n\n",
    "//",
};

std::string random_script(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> len(1, 40), pick(0, std::size(kFragments) - 1);
  std::string s;
  const std::size_t k = len(rng);
  for (std::size_t i = 0; i < k; ++i) {
    s += kFragments[pick(rng)];
    if (rng() % 3 == 0) s += ' ';
  }
  return s;
}

TEST(SplitReference, RandomScriptsMatchThePlainRules) {
  // Each run draws a new seed. A failure prints it, and putting that number here repeats the same
  // scripts.
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  auto show = [](const std::vector<Statement>& list) {
    std::string out;
    for (const auto& st : list) out += "[" + std::to_string(st.start) + "," + std::to_string(st.end) + ") ";
    return out;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string s = (i % 10 == 0 ? "\xEF\xBB\xBF" : "") + random_script(rng);
    SCOPED_TRACE(show(split_for(s, Driver::Postgres)) + "| " + show(ref_split_for(s, Driver::Postgres)) + "| " +
                 show(split_for(s, Driver::Mssql)) + "| " + show(ref_split_for(s, Driver::Mssql)));
    ASSERT_EQ(split(s), ref_split_mysql(s)) << "mysql: " << s;
    ASSERT_EQ(split_for(s, Driver::Mssql), ref_split_for(s, Driver::Mssql)) << "mssql: " << s;
    ASSERT_EQ(split_for(s, Driver::Postgres), ref_split_for(s, Driver::Postgres)) << "postgres: " << s;
  }
}

TEST(SplitReference, AdjacentBreakMatchesThePlainRules) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  constexpr std::string_view kLines[] = {"SELECT 2", "select", "update t", "insert", "FROM t", "drop x", "exec p"};
  for (int i = 0; i < 3000; ++i) {
    // The added line break makes p end the way text above a new line does. The indentation passed
    // below is 0, as the reference answers false for any other.
    const std::string p = random_script(rng) + "\n";
    const std::string_view l = kLines[rng() % std::size(kLines)];
    for (const LexConfig& cfg : {kMysqlLex, kMssqlLex, kPostgresLex})
      ASSERT_EQ(adjacent_break(p, l, 0, cfg), ref_adjacent(p, l, 0, cfg)) << p << "|" << l;
  }
}

}  // namespace
}  // namespace tavix_core::sql
