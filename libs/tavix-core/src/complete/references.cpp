#include <algorithm>
#include <optional>

#include "engine.hpp"
#include "lists.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::complete::detail {
namespace {

// The token as SQL text: quoted names keep their quotes.
std::string as_sql(const Tok& t, Driver d) {
  return t.is_quoted() ? sql::quote_ident_for(d, t.text) : std::string(t.text);
}

bool is_name_token(const Tok& t) { return t.is_word() || t.is_quoted(); }

bool opens_subquery(const std::vector<Tok>& toks, std::size_t j) {
  if (!toks[j].is_sym('(') || j + 1 >= toks.size() || !toks[j + 1].is_word()) return false;
  const std::string_view w = toks[j + 1].text;
  return iequals(w, "select") || iequals(w, "with") || iequals(w, "values");
}

// Reads a reference at token j, if one is there. Parentheses that group
// joins, as servers print view definitions, are passed over.
bool is_alias_token(const Tok& a, Driver d) {
  return a.is_quoted() || (a.is_word() && !is_stop_word(lowered(a.text)) && !is_list_keyword(d, a.text));
}

// The ")" that closes the "(" at `open`, or the end of the tokens.
std::size_t closing(const std::vector<Tok>& toks, std::size_t open) {
  std::size_t k = open + 1;
  for (int depth = 1; k < toks.size(); ++k) {
    if (toks[k].is_sym('(')) ++depth;
    if (toks[k].is_sym(')') && --depth == 0) break;
  }
  return k;
}

// The alias after the ")" at `close`, `[AS] name`, if one is there.
std::optional<std::size_t> alias_after(const std::vector<Tok>& toks, std::size_t close, Driver d) {
  std::size_t a = close + 1;
  if (a < toks.size() && toks[a].is_word() && iequals(toks[a].text, "as")) ++a;
  if (a >= toks.size() || !is_alias_token(toks[a], d)) return std::nullopt;
  return a;
}

// A subquery in a FROM list, `(SELECT ...) [AS] t`: its alias names a table
// of no known columns, on the level around the parentheses.
void read_derived(const std::vector<Tok>& toks, std::size_t open, Driver d, StatementNames& out) {
  const std::size_t k = closing(toks, open);
  const auto found = alias_after(toks, k, d);
  if (!found) return;
  const std::size_t a = *found;
  TableRef ref;
  ref.pos = toks[open].start;
  ref.alias = std::string(toks[a].text);
  ref.qualifier = as_sql(toks[a], d);
  const std::uint32_t around = open == 0 ? 0 : out.level_after[open - 1];
  // Outside, the alias names the tables its own SELECT reads, as a join
  // group's alias does.
  out.groups.push_back(
      {std::string(toks[a].text), as_sql(toks[a], d), toks[open].start, toks[k].start, out.level_after[open], around});
  out.refs.push_back(std::move(ref));
  out.last_tokens.push_back(a);
  out.levels.push_back(around);
}

void read_reference(const std::vector<Tok>& toks, std::size_t j, Driver d, StatementNames& out) {
  if (j < toks.size() && toks[j].is_word() && iequals(toks[j].text, "lateral")) ++j;
  while (j < toks.size() && toks[j].is_sym('(') && !opens_subquery(toks, j)) ++j;
  if (j < toks.size() && opens_subquery(toks, j)) {
    read_derived(toks, j, d, out);
    return;
  }
  if (j >= toks.size() || !is_name_token(toks[j])) return;
  const Tok& first = toks[j];
  if (first.is_word() && is_stop_word(lowered(first.text))) return;

  TableRef ref;
  ref.pos = first.start;
  ref.name = std::string(first.text);
  ref.qualifier = as_sql(first, d);
  std::size_t last = j;
  auto part_at = [&](std::size_t k) {
    return k < toks.size() && toks[k].is_sym('.') && k + 1 < toks.size() && toks[k + 1].kind != Tok::Kind::Sym;
  };
  if (part_at(j + 1)) {
    const Tok& second = toks[j + 2];
    last = j + 2;
    if (d == Driver::Mysql) {
      ref.name = std::string(second.text);
      ref.qualifier = as_sql(second, d);
    } else if (d == Driver::Mssql && part_at(j + 3)) {
      const Tok& third = toks[j + 4];
      last = j + 4;
      ref.name = sql::object_key(d, second.text, third.text);
      ref.qualifier = ref.name == third.text ? as_sql(third, d) : as_sql(second, d) + "." + as_sql(third, d);
    } else {
      ref.name = sql::object_key(d, first.text, second.text);
      ref.qualifier = ref.name == second.text ? as_sql(second, d) : as_sql(first, d) + "." + as_sql(second, d);
    }
  }

  std::size_t k = last + 1;
  if (k < toks.size() && toks[k].is_word() && iequals(toks[k].text, "as")) ++k;
  if (k < toks.size() && is_alias_token(toks[k], d)) {
    ref.alias = std::string(toks[k].text);
    ref.qualifier = as_sql(toks[k], d);
  }
  out.refs.push_back(std::move(ref));
  out.last_tokens.push_back(last);
  out.levels.push_back(j == 0 ? 0 : out.level_after[j - 1]);
}

// The level after each token: a subquery's "(" opens a new one, its ")"
// returns to the level around it.
std::vector<std::uint32_t> levels_of(const std::vector<Tok>& toks, std::vector<std::uint32_t>& parent) {
  std::vector<std::uint32_t> after(toks.size());
  std::vector<std::uint32_t> open{0};  // the level each open "(" returns to, innermost last
  std::uint32_t level = 0;
  std::uint32_t next = 1;
  parent.assign(1, 0);
  for (std::size_t j = 0; j < toks.size(); ++j) {
    if (toks[j].is_sym('(')) {
      open.push_back(level);
      if (opens_subquery(toks, j)) {
        parent.push_back(level);
        level = next++;
      }
    } else if (toks[j].is_sym(')') && open.size() > 1) {
      level = open.back();
      open.pop_back();
    }
    after[j] = level;
  }
  return after;
}

}  // namespace

std::uint32_t StatementNames::level_at(const std::vector<Tok>& toks, std::size_t offset) const {
  auto it = std::partition_point(toks.begin(), toks.end(), [&](const Tok& t) { return t.start < offset; });
  return it == toks.begin() ? 0 : level_after[static_cast<std::size_t>(it - toks.begin()) - 1];
}

bool StatementNames::sees(std::uint32_t from, std::uint32_t level) const {
  for (;;) {
    if (from == level) return true;
    if (from == 0 || from >= parent.size()) return false;
    from = parent[from];
  }
}

StatementNames statement_names(const std::vector<Tok>& toks, Driver d) {
  StatementNames names;
  names.level_after = levels_of(toks, names.parent);
  bool list = false;
  for (std::size_t j = 0; j < toks.size(); ++j) {
    const Tok& t = toks[j];
    if (t.is_word()) {
      if (t.text.size() > 13) continue;  // longer than any word below
      std::string w = lowered(t.text);
      if (w == "from" || w == "update") {
        list = true;
        read_reference(toks, j + 1, d, names);
      } else if (w == "join" || w == "into" || w == "straight_join") {
        list = false;
        read_reference(toks, j + 1, d, names);
      } else if (w == "where" || w == "group" || w == "order" || w == "limit" || w == "union" || w == "right" ||
                 w == "inner" || w == "cross" || w == "left" || w == "having" || w == "on" || w == "set") {
        list = false;
      }
    } else if (list && t.is_sym(',')) {
      read_reference(toks, j + 1, d, names);
    }
  }
  // Parentheses that group joins: right after FROM or JOIN, or inside such.
  std::vector<char> grouping(toks.size(), 0);
  for (std::size_t j = 1; j < toks.size(); ++j) {
    if (!toks[j].is_sym('(') || opens_subquery(toks, j)) continue;
    const Tok& prev = toks[j - 1];
    grouping[j] = grouping[j - 1] || (prev.is_word() && (iequals(prev.text, "from") || iequals(prev.text, "join") ||
                                                         iequals(prev.text, "straight_join")));
    if (!grouping[j]) continue;
    const std::size_t k = closing(toks, j);
    if (const auto a = alias_after(toks, k, d))
      names.groups.push_back({std::string(toks[*a].text), as_sql(toks[*a], d), toks[j].start, toks[k].start});
  }
  std::stable_sort(names.groups.begin(), names.groups.end(),
                   [](const JoinGroup& a, const JoinGroup& b) { return a.open < b.open; });
  for (std::size_t j = 0; j + 2 < toks.size(); ++j) {
    const Tok& a = toks[j];
    if (a.kind == Tok::Kind::Sym) continue;
    if (!toks[j + 1].is_word() || !iequals(toks[j + 1].text, "as") || !toks[j + 2].is_sym('(')) continue;
    if (is_list_keyword(d, a.text)) continue;
    names.ctes.push_back({std::string(a.text), as_sql(a, d)});
  }
  return names;
}

}  // namespace tavix_core::complete::detail
