// Which statements carry a password literal and so never reach the file.

#include <string>
#include <vector>

#include "tavix/history/history.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::history {

namespace {

// Lower-cased words of the masked text; a quote that opens a literal is the
// token "'" (its content is blank after masking).
std::vector<std::string> tokens(std::string_view masked) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < masked.size()) {
    const char c = masked[i];
    if (chars::is_alnum(c) || c == '_') {
      std::size_t start = i;
      while (i < masked.size() && (chars::is_alnum(masked[i]) || masked[i] == '_')) ++i;
      out.push_back(chars::lowered(masked.substr(start, i - start)));
      continue;
    }
    if (c == '\'' || c == '"' || c == '$') {
      out.emplace_back("'");
      // Skip to the closing quote so one literal is one token.
      const std::size_t close = masked.find(c, i + 1);
      i = close == std::string_view::npos ? masked.size() : close + 1;
      continue;
    }
    ++i;
  }
  return out;
}

// A word of `keywords` at or after `from` with a quoted text somewhere after it.
bool keyword_then_literal(const std::vector<std::string>& t, std::size_t from,
                          std::initializer_list<std::string_view> keywords) {
  for (std::size_t k = from; k < t.size(); ++k) {
    bool is_keyword = false;
    for (auto w : keywords) is_keyword = is_keyword || t[k] == w;
    if (!is_keyword) continue;
    for (std::size_t j = k + 1; j < t.size(); ++j)
      if (t[j] == "'") return true;
  }
  return false;
}

// Whether the statement opens with a plain word that no account statement
// starts with. The word ends at a character that cannot join it to a literal
// (as N'..' or E'..' would), so masking leaves it as it stands.
bool plainly_other(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size() && chars::is_space(sql[i])) ++i;
  const std::size_t start = i;
  while (i < sql.size() && chars::is_alpha(sql[i])) ++i;
  if (i == start) return false;
  if (i < sql.size() && !chars::is_space(sql[i]) && sql[i] != '(' && sql[i] != ';' && sql[i] != '*') return false;
  const std::string_view word = sql.substr(start, i - start);
  for (std::string_view w : {"create", "alter", "set", "grant"})
    if (chars::iequals(word, w)) return false;
  return true;
}

}  // namespace

bool carries_password(std::string_view sql, Driver dialect) {
  if (plainly_other(sql)) return false;
  const auto t = tokens(sql::mask_literals_for(sql, dialect));
  if (t.size() < 2) return false;
  auto account = [](const std::string& w) { return w == "user" || w == "role" || w == "login"; };
  if (t[0] == "create" || t[0] == "alter") {
    std::size_t k = 1;
    if (t[0] == "create" && t.size() > 3 && t[1] == "or" && t[2] == "replace") k = 3;
    return account(t[k]) && keyword_then_literal(t, k + 1, {"identified", "password"});
  }
  if (t[0] == "set") return t[1] == "password";
  if (t[0] == "grant") return keyword_then_literal(t, 1, {"identified"});
  return false;
}

}  // namespace tavix_core::history
