#include "tavix/sql/format.hpp"

#include <algorithm>

#include "format_tokens.hpp"
#include "line_rules.hpp"
#include "scan_bytes.hpp"
#include "split_scan.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::sql {

namespace {

using detail::one_of;
using detail::TokenType;

constexpr std::string_view kMerges[] = {"group by",   "order by",   "union all",   "left join",   "right join",
                                        "inner join", "cross join", "insert into", "delete from", "partition by"};
constexpr std::string_view kClauses[] = {
    "select",    "from",       "where",      "group by",   "order by", "having",      "limit",       "union",
    "union all", "with",       "values",     "update",     "set",      "insert into", "delete from", "join",
    "left join", "right join", "inner join", "cross join", "and",      "or",          "on"};
constexpr std::string_view kOpenParen[] = {"in",   "as",   "or",    "on",     "and",    "not",
                                           "from", "join", "where", "values", "exists", "select"};

struct Tok {
  std::string key;
  std::string text;  // as displayed
  TokenType type;
  std::size_t begin = 0;  // offset in the statement
};

// The previous key names a function or table: letters, digits, "." and "_" only.
bool name_like(std::string_view key) {
  if (key.empty()) return false;
  for (std::size_t i = 0; i < key.size();) {
    std::size_t len = 1;
    const auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x80) {
      if (!(chars::is_alnum(b) || b == '.' || b == '_')) return false;
    } else if (!chars::is_alphanumeric(chars::decode_utf8(key, i, len))) {
      return false;
    }
    i += len;
  }
  return true;
}

std::vector<Tok> merged_tokens(std::string_view sql, Driver dialect) {
  const auto raw = detail::format_tokens(sql, dialect);
  std::vector<Tok> toks;
  toks.reserve(raw.size());
  for (const auto& t : raw) {
    const std::string_view text = sql.substr(t.begin, t.end - t.begin);
    const bool lowerable = t.type == TokenType::Word || t.type == TokenType::Operator || t.type == TokenType::Other;
    toks.push_back({lowerable ? chars::lowered(text) : std::string(text), std::string(text), t.type, t.begin});
  }
  std::vector<Tok> out;
  out.reserve(toks.size());
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (i + 1 < toks.size() && toks[i].type == TokenType::Word && toks[i + 1].type == TokenType::Word) {
      std::string pair = toks[i].key + " " + toks[i + 1].key;
      if (one_of(pair, kMerges)) {
        out.push_back({pair, chars::unicode_upper(pair), TokenType::Word, toks[i].begin});
        ++i;
        continue;
      }
      // LEFT/RIGHT/INNER OUTER JOIN, only when the third token is JOIN itself.
      const std::string& k = toks[i].key;
      if ((k == "left" || k == "right" || k == "inner") && toks[i + 1].key == "outer" && i + 2 < toks.size() &&
          toks[i + 2].type == TokenType::Word && toks[i + 2].key == "join") {
        std::string key = k + " outer join";
        out.push_back({key, chars::unicode_upper(key), TokenType::Word, toks[i].begin});
        i += 2;
        continue;
      }
    }
    Tok t = std::move(toks[i]);
    if (t.type == TokenType::Word && (t.key == "outer" || is_keyword_entry(dialect, t.key)))
      t.text = chars::unicode_upper(t.key);
    out.push_back(std::move(t));
  }
  return out;
}

// Deeper nesting keeps this indentation: two spaces per level without a
// limit would make the output grow with the square of the depth.
constexpr long long kMaxIndentLevels = 20;

void indent(std::string& out, long long depth) {
  out.append(static_cast<std::size_t>(2 * std::clamp(depth, 0LL, kMaxIndentLevels)), ' ');
}

bool ends_with_any(const std::string& out, std::string_view chars) {
  return !out.empty() && chars.find(out.back()) != std::string_view::npos;
}

// One statement re-laid out. `open_comment` tells whether it ends in a line
// comment, which the text after it must not join.
std::string format_statement(std::string_view sql, Driver dialect, bool& open_comment, std::string_view eol) {
  const std::vector<Tok> toks = merged_tokens(sql, dialect);
  const LexConfig cfg = lex_config_for(dialect);
  std::string out;
  out.reserve(sql.size() + sql.size() / 4 + 16);
  long long depth = 0;
  std::string prev;
  bool between = false;
  bool glue = false;         // the previous token was "::"
  std::size_t last_end = 0;  // end of the last token's text in `out`
  for (const Tok& t : toks) {
    const std::string& k = t.key;
    if (t.type == TokenType::LineComment) {
      // A comment on a line of its own stays on one, at the statement's
      // indentation; after code it ends that code's line.
      std::size_t k = t.begin;
      while (k > 0 && (sql[k - 1] == ' ' || sql[k - 1] == '\t')) --k;
      if (!out.empty() && k > 0 && sql[k - 1] == '\n') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!ends_with_any(out, "\n")) out += eol;
        indent(out, depth);
      } else if (!out.empty() && !ends_with_any(out, "\n ")) {
        out += ' ';
      }
      std::string_view text = t.text;
      if (eol.size() == 2 && text.ends_with('\r')) text.remove_suffix(1);  // its CR goes with the new line break
      out += text;
      last_end = out.size();
      out += eol;
      indent(out, depth);
    } else if (k == "(") {
      if (!out.empty() && !ends_with_any(out, "\n (")) {
        const bool word = between || (name_like(prev) && !one_of(prev, kOpenParen));
        if (!word) out += ' ';
      }
      out += '(';
      last_end = out.size();
      ++depth;
    } else if (k == ")") {
      out += ')';
      last_end = out.size();
      --depth;
    } else if (k == "," || k == ".") {
      out += k;
      last_end = out.size();
    } else if (k == ";") {
      out += ";";
      last_end = out.size();
      out += eol;
      out += eol;
    } else if (t.type == TokenType::Operator && k == "::") {
      out += k;
      last_end = out.size();
    } else if (one_of(k, kClauses) && !out.empty() && !(k == "and" && between) &&
               (k != "with" || detail::opens_cte(sql.substr(t.begin), cfg))) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (!ends_with_any(out, "\n(")) {
        out += eol;
        indent(out, depth);
      }
      if (k == "and" || k == "or" || k == "on") out += "  ";
      out += t.text;
      last_end = out.size();
    } else {
      if (!out.empty() && !glue && !ends_with_any(out, "\n (.")) out += ' ';
      out += t.text;
      last_end = out.size();
    }
    glue = t.type == TokenType::Operator && k == "::";
    if (k == "between")
      between = true;
    else if (between && k == "and")
      between = false;
    prev = k;
  }
  // Trim only what the layout added, never the inside of a token (an
  // unterminated literal or comment keeps its trailing blanks).
  out.resize(std::min(last_end, out.size()));
  std::size_t lead = 0;
  while (lead < out.size() && chars::is_blank(static_cast<unsigned char>(out[lead]))) ++lead;
  open_comment = !toks.empty() && toks.back().type == TokenType::LineComment;
  return out.substr(lead);
}

bool blank_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return chars::is_blank(static_cast<unsigned char>(c)); });
}

std::string_view trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  detail::trim_blanks(s, a, b);
  return s.substr(a, b - a);
}

// The literals and comments of each statement, in order: what formatting
// must keep for the script to do the same.
std::vector<std::vector<std::string_view>> literals_of(const std::vector<Statement>& statements, const LexConfig& cfg) {
  std::vector<std::vector<std::string_view>> out;
  out.reserve(statements.size());
  for (const auto& st : statements) {
    auto& lits = out.emplace_back();
    const std::string_view t = st.text;
    for (std::size_t i = 0; i < t.size();) {
      const Scan sc = skip_literal(t, i, cfg);
      if (sc.kind == ScanKind::Nothing) {
        ++i;
        continue;
      }
      lits.push_back(t.substr(i, sc.end - i));
      i = sc.end;
    }
  }
  return out;
}

std::string format_script(std::string_view sql, const std::vector<Statement>& statements, Driver dialect,
                          const LexConfig& cfg);

// The line ending the script uses: that of its first line break.
std::string_view line_ending(std::string_view sql) {
  const std::size_t lf = sql.find('\n');
  return lf != std::string_view::npos && lf > 0 && sql[lf - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

// Statement by statement: client lines (DELIMITER, GO), comments and blank
// lines between statements stay as written, so the script splits into the
// same statements after formatting. Where the result would not split into
// the same statements with the same literals and comments, the script stays
// as written.
std::string format_impl(std::string_view script, Driver dialect) {
  const std::string_view sql = script.substr(detail::script_begin(script));
  const LexConfig cfg = lex_config_for(dialect);
  // A byte order mark at the start of what is left would be skipped too.
  if (detail::script_begin(sql) != 0) return std::string(script);
  const std::vector<Statement> statements = split_for(sql, dialect);
  std::string out = format_script(sql, statements, dialect, cfg);
  if (literals_of(split_for(out, dialect), cfg) != literals_of(statements, cfg)) return std::string(script);
  return out;
}

namespace {

std::string format_script(std::string_view sql, const std::vector<Statement>& statements, Driver dialect,
                          const LexConfig& cfg) {
  if (statements.empty()) return std::string(sql.substr(std::min(sql.size(), sql.find_first_not_of(" \t\n\f\r"))));
  std::string out;
  out.reserve(sql.size() + sql.size() / 4 + 16);
  std::size_t at = 0;
  bool open_comment = false;
  const std::string_view eol = line_ending(sql);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Statement& st = statements[i];
    const std::string_view gap = sql.substr(at, st.start - at);
    if (i > 0) {
      const std::string_view t = trimmed(gap);
      // A statement that begins with DELIMITER or GO must not be moved to a
      // line start, where it would become a client line.
      const std::string w = detail::first_word(st.text);
      const bool client_word =
          (dialect == Driver::Mysql && w == "delimiter") || (dialect == Driver::Mssql && w == "go");
      // Line breaks between statements stay as they are: an empty line and
      // a plain line break end statements by different rules.
      // So do the gaps that hold a line break (blank lines, CRLF).
      // And a comment after the ";" on its line stays there: it annotates
      // the statement before it.
      const bool comment_after =
          gap.find('\n') == std::string_view::npos && detail::skip_blanks_and_comments(st.text, 0, cfg) > 0;
      const bool verbatim = t != ";" || client_word || comment_after || gap.find('\n') != std::string_view::npos;
      if (open_comment && !(verbatim && (gap.starts_with('\n') || gap.starts_with("\r\n")))) out += eol;
      if (verbatim) {
        out += gap;
      } else {
        out += ';';
        out += eol;
        out += eol;
      }
    } else if (st.text.starts_with("\xEF\xBB\xBF")) {
      out += gap;  // moved to the start, it would read as a byte order mark
    } else if (!blank_only(gap)) {
      out += gap.substr(gap.find_first_not_of(" \t\n\f\r"));
    }
    // The last statement takes the blanks after it when nothing else follows:
    // an unterminated literal keeps them.
    const bool last = i + 1 == statements.size();
    const std::string_view tail = sql.substr(st.end);
    const std::string_view range = sql.substr(st.start, st.end - st.start);
    const std::string_view text = last && blank_only(tail) ? sql.substr(st.start) : range;
    // COPY data lines are no SQL, and psql commands inside a statement
    // are psql's: the statement stays as written.
    if (dialect == Driver::Postgres && (detail::copy_from_stdin(text) || st.text != range)) {
      out += text;
      open_comment = false;
      at = st.end;
      continue;
    }
    // The comment lines that head the statement (an object header of a
    // dump) stay as written, blank lines and all.
    std::size_t head = detail::skip_blanks_and_comments(text, 0, cfg);
    const std::size_t head_lf = text.substr(0, head).rfind('\n');
    head = head_lf == std::string_view::npos ? 0 : head_lf + 1;
    std::string formatted(text.substr(0, head));
    formatted += format_statement(text.substr(head), dialect, open_comment, eol);
    // The layout must not cut a statement (GRANT SELECT on a line of its
    // own); where it would, the statement keeps its own text.
    // Nor may it leave a block open that was closed (". END" read as ".END"),
    // or the statement after it would no longer split off.
    // Nor may a word moved to a line start become a DELIMITER or GO line.
    if (detail::split_shape(formatted, dialect) != detail::split_shape(text, dialect) ||
        detail::opens_cte(formatted, cfg) != detail::opens_cte(text, cfg)) {
      formatted = std::string(text);
      open_comment = false;
    }
    out += formatted;
    at = st.end;
  }
  const std::string_view tail = sql.substr(at);
  if (!blank_only(tail)) {
    const bool semicolon = trimmed(tail) == ";";
    if (open_comment && (semicolon || !(tail.starts_with('\n') || tail.starts_with("\r\n")))) out += eol;
    out += semicolon ? std::string_view(";") : tail;
  }
  return out;
}

}  // namespace
}  // namespace tavix_core::sql
