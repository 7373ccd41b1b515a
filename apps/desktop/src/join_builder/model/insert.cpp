/*
 * Handles text on both ways between an editor and the join builder. tables_in_editor splits a
 * statement into words and takes the names after FROM and JOIN. join_insertion works out a
 * position after the current statement, then the separator needed there, and last the text to
 * insert. The order matters, since the separator depends on what precedes the final position.
 */
#include "join_builder/model/insert.hpp"

#include <algorithm>
#include <vector>

#include "tavix/sql/split.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::join_builder {

namespace {

// The returned views point into `s`, which must outlive them. White space beyond ASCII separates
// words too.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    std::size_t len = 1;
    bool space = false;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      space = c == ' ' || (c >= '\t' && c <= '\r');
    } else {
      char32_t cp = tavix_core::chars::decode_utf8(s, i, len);
      // Guarantees progress: a decode that reports length 0 would otherwise leave the loop at the
      // same byte.
      if (len == 0) len = 1;
      space = tavix_core::chars::is_white_space(cp);
    }
    if (space) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::optional<std::string> name_after(const std::vector<std::string_view>& ws, std::string_view keyword) {
  for (std::size_t i = 0; i + 1 < ws.size(); ++i) {
    // The length test fits both keywords in use, "from" and "join"; a keyword of another length
    // would never be found.
    if (ws[i].size() != 4 || !tavix_core::chars::iequals(ws[i], keyword)) continue;
    std::string_view w = ws[i + 1];
    constexpr std::string_view kStrip = "\"(),;[]`";
    while (!w.empty() && kStrip.find(w.front()) != std::string_view::npos) w.remove_prefix(1);
    while (!w.empty() && kStrip.find(w.back()) != std::string_view::npos) w.remove_suffix(1);
    std::string name(w);
    // Stripping removed only the outer quotes, so "[dbo].[orders]" is "dbo].[orders" by now and
    // the inner "].[" becomes a dot.
    replace_all(name, "`.`", ".");
    replace_all(name, "].[", ".");
    replace_all(name, "\".\"", ".");
    if (name.empty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

std::string_view trim_end(std::string_view s) { return tavix_core::chars::trim_white_space_end(s); }

}  // namespace

EditorTables tables_in_editor(std::string_view statement) {
  auto ws = words(statement);
  return {name_after(ws, "from"), name_after(ws, "join")};
}

Insertion join_insertion(std::string_view t, std::size_t cursor, std::string_view sql, tavix_core::Driver dialect) {
  std::size_t p = std::min(cursor, t.size());
  // Not inside the statement at the cursor: after its end.
  if (auto st = tavix_core::sql::statement_at_for(t, p, dialect); st && st->end > p) p = std::min(st->end, t.size());
  std::size_t lf = t.find('\n', p);
  std::string_view rest = t.substr(p, lf == std::string_view::npos ? std::string_view::npos : lf - p);
  // With anything but blanks left on the line, the insertion moves to the line's end, so trailing
  // text such as a comment is not split.
  if (!trim_end(rest).empty()) p = lf == std::string_view::npos ? t.size() : lf;
  // A line comment on the line that ends at p: the code ends before it.
  std::size_t code_end = p;
  std::size_t line_start = p == 0 ? 0 : t.rfind('\n', p - 1);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  char quote = 0;
  for (std::size_t k = line_start; k < p; ++k) {
    char ch = t[k];
    if (quote) {
      // In MySQL a backslash escapes the next character inside '...' and "...", but not inside
      // backticks. Skipping it keeps an escaped quote from ending the string early.
      if (ch == '\\' && dialect == tavix_core::Driver::Mysql && quote != '`')
        ++k;
      else if (ch == quote)
        quote = 0;
      continue;
    }
    if (ch == '\'' || ch == '"' || ch == '`') {
      quote = ch;
      continue;
    }
    // Only reached outside quotes, so the dashes in '--' do not count as a comment. "#" starts one
    // in MySQL only.
    bool dash = ch == '-' && k + 1 < p && t[k + 1] == '-';
    bool hash = dialect == tavix_core::Driver::Mysql && ch == '#';
    if (dash || hash) {
      code_end = k;
      break;
    }
  }
  std::string_view head = t.substr(0, p);
  // Whether a ";" is still needed is judged on the code before the comment: "SELECT 1; -- x" is
  // already ended, while "SELECT 1 -- x;" is not.
  std::string_view code = trim_end(t.substr(0, code_end));
  std::string sep;
  if (!trim_end(head).empty()) {
    bool semi = code.empty() || code.back() != ';';
    // Tops up to one blank line between the statements, counting the line feeds already there.
    std::string lines = head.ends_with("\n\n") ? "" : head.ends_with("\n") ? "\n" : "\n\n";
    // A ";" appended to the comment's line would become part of the comment. After "SELECT 1 -- x"
    // the separator is therefore "\n;\n\n", while after "SELECT 1" it is ";\n\n".
    if (semi && code_end < p)
      sep = "\n;\n\n";  // the ";" on a line of its own, after the comment
    else
      sep = std::string(semi ? ";" : "") + lines;
  }
  std::string_view body = trim_end(sql);
  while (!body.empty() && body.back() == ';') body.remove_suffix(1);
  Insertion out;
  out.at = p;
  out.body = std::string(body);
  // The body has lost its own trailing semicolons, so exactly one is added here.
  out.text = sep + out.body + ";\n";
  return out;
}

}  // namespace tavix::join_builder
