#include "tavix/sql/split.hpp"

#include "tavix/sql/classify.hpp"

#include "ascii.hpp"
#include "lex_scan.hpp"
#include "probe.hpp"
#include "split_words.hpp"
#include "unicode.hpp"
#include "words_internal.hpp"

namespace tavix_core::sql {

namespace {

using detail::is_alpha;
using detail::one_of;

// The leading run of ASCII letters at text[pos..], lower-cased into `buf`;
// runs longer than the buffer give an empty word (no listed word is that long).
std::string_view word_at(std::string_view text, std::size_t pos, char (&buf)[24]) {
  std::size_t k = 0;
  while (pos + k < text.size() && is_alpha(static_cast<unsigned char>(text[pos + k]))) {
    if (k == sizeof buf) return {};
    buf[k] = detail::lower(text[pos + k]);
    ++k;
  }
  return {buf, k};
}

std::size_t indent_at(std::string_view text, std::size_t j) {
  std::size_t g = 0;
  while (j + g < text.size() && (text[j + g] == ' ' || text[j + g] == '\t')) ++g;
  return g;
}

// The line above line start j (j >= 2) is empty: from j-2 back over spaces,
// tabs and carriage returns a line feed is found.
bool empty_line_above(std::string_view text, std::size_t j) {
  if (j < 2) return false;
  std::size_t k = j - 2;
  for (;;) {
    const char c = text[k];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
    if (k == 0) return false;
    --k;
  }
}

// The piece holds something besides white space and comments (its stripped
// form is not blank), decided at the first such byte.
bool has_content(std::string_view t, const LexConfig& cfg) {
  const bool mysql = cfg == kMysqlLex;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b >= 0x80) {
      std::size_t len = 0;
      if (!detail::is_white_space(detail::decode_utf8(t, i, len))) return true;
      i += len;
      continue;
    }
    if (b == ' ' || (b >= 9 && b <= 13)) {
      ++i;
      continue;
    }
    if (mysql) {
      if (b == '#' || (b == '-' && i + 1 < n && t[i + 1] == '-' && (i + 2 >= n || detail::is_blank(t[i + 2])))) {
        const std::size_t e = t.find('\n', i);
        if (e == std::string_view::npos) return false;
        i = e;
        continue;
      }
      if (b == '/' && i + 1 < n && t[i + 1] == '*' && !(i + 2 < n && t[i + 2] == '!')) {
        const std::size_t e = t.find("*/", i + 2);
        if (e == std::string_view::npos) return false;
        i = e + 2;
        continue;
      }
      return true;
    }
    if (detail::may_start_literal(b, cfg)) {
      const Scan s = detail::scan_at(t, i, cfg);
      if (s.kind == ScanKind::Comment) {
        i = s.end;
        continue;
      }
    }
    return true;
  }
  return false;
}

class Emitter {
public:
  Emitter(std::string_view script, const LexConfig& cfg) : script_(script), cfg_(cfg) {}

  void emit(std::size_t a, std::size_t b) {
    detail::trim_blanks(script_, a, b);
    if (a >= b) return;
    const std::string_view piece = script_.substr(a, b - a);
    if (!has_content(piece, cfg_)) return;
    out_.push_back(Statement{std::string(piece), a, b});
  }

  std::vector<Statement> take() { return std::move(out_); }

private:
  std::string_view script_;
  LexConfig cfg_;
  std::vector<Statement> out_;
};

}  // namespace

std::vector<Statement> split(std::string_view script) {
  const std::size_t n = script.size();
  Emitter em(script, kMysqlLex);
  detail::StatementProbe probe(script, kMysqlLex);
  std::string delim = ";";
  long long depth = 0;
  std::size_t start = 0;
  bool line_start = true;
  std::size_t j = 0;
  char buf[24];
  while (j < n) {
    if (line_start) {
      const std::size_t g = indent_at(script, j);
      const std::size_t c = j + g;
      if (n - c >= 10 && detail::istarts_at(script, c, "delimiter") && script[c + 9] == ' ') {
        em.emit(start, j);
        std::size_t e = script.find('\n', c + 10);
        if (e == std::string_view::npos) e = n;
        const std::string_view value = detail::trim_white(script.substr(c + 10, e - (c + 10)));
        if (!value.empty()) delim.assign(value);
        start = e;
        j = e;
        continue;
      }
      if (depth == 0 && start < j && delim == ";") {
        probe.begin_at(start);
        const std::string_view word = word_at(script, c, buf);
        if (empty_line_above(script, j) && one_of(word, detail::kStarters)) {
          probe.advance(j);
          if (probe.has_content() && !probe.routine_header()) {
            em.emit(start, j);
            start = j;
          }
        } else if (g == 0 && one_of(word, detail::kLineStarters)) {
          probe.advance(j);
          if (probe.adjacent_break(script.substr(c), g)) {
            em.emit(start, j);
            start = j;
          }
        }
      }
    }
    const char ch = script[j];
    if (ch == delim[0] && script.compare(j, delim.size(), delim) == 0) {
      em.emit(start, j);
      depth = 0;
      line_start = false;
      start = j + delim.size();
      j = start;
      continue;
    }
    line_start = false;
    switch (ch) {
      case '\'':
      case '"':
        j = detail::quoted_end(script, j, ch, true);
        continue;
      case '`':
        j = detail::quoted_end(script, j, '`', false);
        continue;
      case '(':
        ++depth;
        break;
      case ')':
        --depth;
        break;
      case '#':
      case '-':
        if (ch == '#' || (j + 1 < n && script[j + 1] == '-' && (j + 2 >= n || detail::is_blank(script[j + 2])))) {
          const std::size_t e = script.find('\n', j);
          j = e == std::string_view::npos ? n : e;
          continue;
        }
        break;
      case '/':
        if (j + 1 < n && script[j + 1] == '*') {
          const std::size_t e = script.find("*/", j + 2);
          j = e == std::string_view::npos ? n : e + 2;
          continue;
        }
        break;
      case '\n':
        line_start = true;
        break;
      default:
        break;
    }
    ++j;
  }
  em.emit(start, n);
  return em.take();
}

namespace {

// A GO line of SQL Server: "GO" and an optional repeat count, nothing else
// but a trailing comment. Returns the end of the line (its line feed or n).
bool go_line(std::string_view script, std::size_t c, std::size_t& line_end) {
  if (!detail::istarts_at(script, c, "go")) return false;
  std::size_t e = script.find('\n', c);
  if (e == std::string_view::npos) e = script.size();
  std::string_view line = script.substr(c, e - c);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t dash = line.find("--");
  if (dash != std::string_view::npos) line = line.substr(0, dash);
  line = detail::trim_white(line);
  // Split at white space into at most three pieces.
  std::string_view pieces[3];
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size() && count < 3) {
    std::size_t len = 0;
    while (i < line.size() && detail::is_white_space(detail::decode_utf8(line, i, len))) i += len;
    if (i >= line.size()) break;
    const std::size_t s = i;
    while (i < line.size() && !detail::is_white_space(detail::decode_utf8(line, i, len))) i += len;
    pieces[count++] = line.substr(s, i - s);
  }
  if (count == 0 || count == 3 || !detail::iequals(pieces[0], "go")) return false;
  if (count == 2)
    for (char ch : pieces[1])
      if (!detail::is_digit(static_cast<unsigned char>(ch))) return false;
  line_end = e;
  return true;
}

bool word_start_ok(std::string_view s, std::size_t j) {
  if (j == 0) return true;
  const auto b = static_cast<unsigned char>(s[j - 1]);
  return !(detail::is_alnum(b) || b == '#' || b == '.' || b == '@' || b == '_');
}

}  // namespace

std::vector<Statement> split_for(std::string_view script, Driver dialect) {
  if (dialect == Driver::Mysql) return split(script);
  const bool mssql = dialect == Driver::Mssql;
  const LexConfig cfg = lex_config_for(dialect);
  const std::size_t n = script.size();
  Emitter em(script, cfg);
  detail::StatementProbe probe(script, cfg);
  long long pdepth = 0, bdepth = 0;
  std::size_t start = 0;
  bool line_start = true;
  std::size_t j = 0;
  char buf[24];
  auto module_at = [&](std::size_t end) {
    probe.begin_at(start);
    probe.advance(end);
    return probe.mssql_module();
  };
  while (j < n) {
    if (line_start) {
      const std::size_t g = indent_at(script, j);
      const std::size_t c = j + g;
      std::size_t line_end = 0;
      if (mssql && go_line(script, c, line_end)) {
        em.emit(start, j);
        start = line_end;
        pdepth = bdepth = 0;
        line_start = false;
        j = line_end;
        continue;
      }
      if (pdepth == 0 && bdepth == 0 && start < j) {
        const std::string_view word = word_at(script, c, buf);
        const bool starter = one_of(word, detail::kStarters) ||
                             (mssql ? one_of(word, detail::kMssqlStarters) : one_of(word, detail::kPostgresStarters));
        if (starter && empty_line_above(script, j)) {
          probe.begin_at(start);
          probe.advance(j);
          if (probe.has_content() && !(mssql && probe.mssql_module())) {
            em.emit(start, j);
            start = j;
          }
        } else if (g == 0 && one_of(word, detail::kLineStarters)) {
          if (!(mssql && module_at(j))) {
            probe.begin_at(start);
            probe.advance(j);
            if (probe.adjacent_break(script.substr(c), g)) {
              em.emit(start, j);
              start = j;
            }
          }
        }
      }
      if (g > 0) {
        line_start = false;
        j = c;
        continue;
      }
    }
    const auto ch = static_cast<unsigned char>(script[j]);
    if (detail::may_start_literal(ch, cfg)) {
      const Scan s = detail::scan_at(script, j, cfg);
      if (s.kind != ScanKind::Nothing) {
        j = s.end;
        line_start = script[j - 1] == '\n';
        continue;
      }
    }
    line_start = false;
    switch (ch) {
      case '\n':
        line_start = true;
        break;
      case '(':
        ++pdepth;
        break;
      case ')':
        --pdepth;
        break;
      case ';':
        if (pdepth <= 0 && bdepth <= 0 && !(mssql && module_at(j))) {
          em.emit(start, j);
          pdepth = bdepth = 0;
          start = j + 1;
        }
        break;
      default:
        if ((is_alpha(ch) || ch == '_') && word_start_ok(script, j)) {
          std::size_t e = j;
          while (e < n && (detail::is_word_byte(static_cast<unsigned char>(script[e])) || script[e] == '$')) ++e;
          const std::string_view w = script.substr(j, e - j);
          if (detail::iequals(w, "end")) {
            if (bdepth > 0) --bdepth;
          } else if (detail::iequals(w, "case")) {
            ++bdepth;
          } else if (detail::iequals(w, "begin")) {
            std::size_t k = e;
            while (k < n && (script[k] == ' ' || (script[k] >= 9 && script[k] <= 13))) ++k;
            std::size_t m = k;
            while (m < n && detail::is_word_byte(static_cast<unsigned char>(script[m]))) ++m;
            const std::string_view next = script.substr(k, m - k);
            if (mssql) {
              if (!(detail::iequals(next, "tran") || detail::iequals(next, "transaction") ||
                    detail::iequals(next, "distributed") || detail::iequals(next, "dialog") ||
                    detail::iequals(next, "conversation")))
                ++bdepth;
            } else if (detail::iequals(next, "atomic")) {
              ++bdepth;
            }
          }
          j = e;
          continue;
        }
        break;
    }
    ++j;
  }
  em.emit(start, n);
  return em.take();
}

std::optional<Statement> statement_at_for(std::string_view script, std::size_t cursor, Driver dialect) {
  std::vector<Statement> all = split_for(script, dialect);
  if (all.empty()) return std::nullopt;
  // A statement that starts at the cursor wins over the one that ends just before.
  for (auto& s : all)
    if (s.start == cursor) return std::move(s);
  for (auto& s : all)
    if (s.start <= cursor && cursor <= s.end + 1) return std::move(s);
  for (std::size_t i = all.size(); i-- > 0;)
    if (all[i].start <= cursor) return std::move(all[i]);
  return std::move(all.front());
}

std::optional<Statement> statement_at(std::string_view script, std::size_t cursor) {
  return statement_at_for(script, cursor, Driver::Mysql);
}

bool adjacent_break(std::string_view so_far, std::string_view rest, std::size_t indent, const LexConfig& cfg) {
  if (indent != 0) return false;
  detail::StatementProbe probe(so_far, cfg);
  probe.begin_at(0);
  probe.advance(so_far.size());
  return probe.adjacent_break(rest, indent);
}

bool inside_routine_header(std::string_view so_far) {
  const std::string lower = detail::ascii_lower(so_far);
  auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
  return has("create") && (has("procedure") || has("function") || has("trigger") || has("event")) && has("begin");
}

bool is_mssql_module(std::string_view so_far) {
  const std::vector<std::string> w = words_for(so_far, Driver::Mssql);
  if (w.empty() || (w[0] != "alter" && w[0] != "create")) return false;
  if (w.size() < 2) return false;
  const std::string& object = w[1] == "or" ? (w.size() >= 4 ? w[3] : std::string()) : w[1];
  return object == "proc" || object == "procedure" || object == "function" || object == "trigger" || object == "view";
}

}  // namespace tavix_core::sql
