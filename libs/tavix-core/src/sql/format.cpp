#include "tavix/sql/format.hpp"

#include <algorithm>

#include "ascii.hpp"
#include "format_tokens.hpp"
#include "unicode.hpp"

namespace tavix_core::sql {

namespace {

using detail::one_of;
using detail::TokenType;

constexpr std::string_view kMerges[] = {"group by",   "order by",   "union all",   "left join",   "right join",
                                        "inner join", "cross join", "insert into", "delete from", "partition by"};
constexpr std::string_view kClauses[] = {"select",    "from",       "where",      "group by",   "order by",
                                         "having",    "limit",      "union",      "union all",  "with",
                                         "values",    "update",     "set",        "insert into", "delete from",
                                         "join",      "left join",  "right join", "inner join", "cross join",
                                         "and",       "or",         "on"};
constexpr std::string_view kOpenParen[] = {"in",   "as",    "or",     "on",     "and",    "not",
                                           "from", "join", "where", "values", "exists", "select"};

struct Tok {
  std::string key;
  std::string text;  // as displayed
  TokenType type;
};

// The previous key names a function or table: letters, digits, "." and "_" only.
bool name_like(std::string_view key) {
  if (key.empty()) return false;
  for (std::size_t i = 0; i < key.size();) {
    std::size_t len = 1;
    const auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x80) {
      if (!(detail::is_alnum(b) || b == '.' || b == '_')) return false;
    } else if (!detail::is_alphanumeric(detail::decode_utf8(key, i, len))) {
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
    toks.push_back({lowerable ? detail::ascii_lower(text) : std::string(text), std::string(text), t.type});
  }
  std::vector<Tok> out;
  out.reserve(toks.size());
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (i + 1 < toks.size() && toks[i].type == TokenType::Word && toks[i + 1].type == TokenType::Word) {
      std::string pair = toks[i].key + " " + toks[i + 1].key;
      if (one_of(pair, kMerges)) {
        out.push_back({pair, detail::to_upper(pair), TokenType::Word});
        ++i;
        continue;
      }
      // LEFT/RIGHT/INNER OUTER JOIN, only when the third token is JOIN itself.
      const std::string& k = toks[i].key;
      if ((k == "left" || k == "right" || k == "inner") && toks[i + 1].key == "outer" && i + 2 < toks.size() &&
          toks[i + 2].type == TokenType::Word && toks[i + 2].key == "join") {
        std::string key = k + " outer join";
        out.push_back({key, detail::to_upper(key), TokenType::Word});
        i += 2;
        continue;
      }
    }
    Tok t = std::move(toks[i]);
    if (t.type == TokenType::Word && (t.key == "outer" || is_keyword_entry(dialect, t.key))) t.text = detail::to_upper(t.key);
    out.push_back(std::move(t));
  }
  return out;
}

void indent(std::string& out, long long depth) {
  for (long long d = 0; d < depth; ++d) out += "  ";
}

bool ends_with_any(const std::string& out, std::string_view chars) {
  return !out.empty() && chars.find(out.back()) != std::string_view::npos;
}

}  // namespace

std::string format_impl(std::string_view sql, Driver dialect) {
  const std::vector<Tok> toks = merged_tokens(sql, dialect);
  std::string out;
  out.reserve(sql.size() + sql.size() / 4 + 16);
  long long depth = 0;
  std::string prev;
  bool between = false;
  bool glue = false;  // the previous token was "::"
  std::size_t last_end = 0;  // end of the last token's text in `out`
  for (const Tok& t : toks) {
    const std::string& k = t.key;
    if (t.type == TokenType::LineComment) {
      out += ' ';
      out += t.text;
      last_end = out.size();
      out += '\n';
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
      out += "\n\n";
    } else if (t.type == TokenType::Operator && k == "::") {
      out += k;
      last_end = out.size();
    } else if (one_of(k, kClauses) && !out.empty() && !(k == "and" && between)) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (!ends_with_any(out, "\n(")) {
        out += '\n';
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
  while (lead < out.size() && detail::is_blank(static_cast<unsigned char>(out[lead]))) ++lead;
  return out.substr(lead);
}

}  // namespace tavix_core::sql
