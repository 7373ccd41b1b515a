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

// The alias after the ")" at `close`, `[AS] name`, if one is there and is
// not the word being typed.
std::optional<std::size_t> alias_after(const std::vector<Tok>& toks, std::size_t close, Driver d,
                                       std::size_t typed_at) {
  std::size_t a = close + 1;
  if (a < toks.size() && toks[a].is_word() && iequals(toks[a].text, "as")) ++a;
  if (a >= toks.size() || !is_alias_token(toks[a], d) || toks[a].start == typed_at) return std::nullopt;
  return a;
}

// The name a server gives a column written as the token: PostgreSQL folds
// an unquoted name to lower case.
std::string column_name(const Tok& t, Driver d) {
  return d == Driver::Postgres && t.is_word() ? lowered(t.text) : std::string(t.text);
}

// The names of a parenthesised name list `(a, b)` at `open`; none when it
// holds anything else.
std::vector<OutputColumn> name_list(const std::vector<Tok>& toks, std::size_t open, Driver d) {
  std::vector<OutputColumn> out;
  const std::size_t k = closing(toks, open);
  for (std::size_t j = open + 1; j < k; j += 2) {
    if (!is_name_token(toks[j]) || !(j + 1 == k || toks[j + 1].is_sym(','))) return {};
    out.push_back({column_name(toks[j], d), false, {}});
  }
  return out;
}

bool ends_select_list(const Tok& t) {
  if (!t.is_word()) return false;
  const std::string w = lowered(t.text);
  return w == "from" || w == "into" || w == "where" || w == "group" || w == "order" || w == "limit" || w == "having" ||
         w == "union" || w == "window" || w == "except" || w == "intersect";
}

// The column of one select list item [a, b): `x AS n`, `x n`, a column
// reference `t.c` or `c`, `*` or `t.*`. None for an expression without a
// name of its own.
std::optional<OutputColumn> output_of(const std::vector<Tok>& toks, std::size_t a, std::size_t b, Driver d) {
  if (a >= b) return std::nullopt;
  const Tok& last = toks[b - 1];
  if (last.is_sym('*')) {
    if (b - a == 1) return OutputColumn{{}, true, {}};
    if (b - a == 3 && toks[b - 2].is_sym('.') && is_name_token(toks[a]))
      return OutputColumn{{}, true, std::string(toks[a].text)};
    return std::nullopt;
  }
  if (!is_name_token(last)) return std::nullopt;
  // A chain of names joined by dots is a column reference.
  bool chain = true;
  for (std::size_t j = a; j < b && chain; ++j) chain = (j - a) % 2 == 0 ? is_name_token(toks[j]) : toks[j].is_sym('.');
  if (chain && (b - a) % 2 == 1) return OutputColumn{column_name(last, d), false, {}};
  const Tok& prev = toks[b - 2];
  if (prev.is_word() && iequals(prev.text, "as")) return OutputColumn{column_name(last, d), false, {}};
  // `expr name`: an alias after an operand, never after an operator.
  if (is_alias_token(last, d) && (prev.kind != Tok::Kind::Sym || prev.is_sym(')')))
    return OutputColumn{column_name(last, d), false, {}};
  return std::nullopt;
}

// The columns of the select list of the SELECT at token `select`, up to the
// ")" at `end`.
std::vector<OutputColumn> select_outputs(const std::vector<Tok>& toks, std::size_t select, std::size_t end, Driver d) {
  std::vector<OutputColumn> out;
  std::size_t j = select + 1;
  while (j < end && toks[j].is_word() && (iequals(toks[j].text, "distinct") || iequals(toks[j].text, "all"))) {
    ++j;
    if (j < end && toks[j].is_word() && iequals(toks[j].text, "on") && j + 1 < end && toks[j + 1].is_sym('('))
      j = closing(toks, j + 1) + 1;
  }
  if (d == Driver::Mssql && j + 1 < end && toks[j].is_word() && iequals(toks[j].text, "top")) j += 2;
  std::size_t item = j;
  int depth = 0;
  for (; j <= end; ++j) {
    const bool stop = j == end || (depth == 0 && ends_select_list(toks[j]));
    if (stop || (depth == 0 && toks[j].is_sym(','))) {
      if (auto c = output_of(toks, item, j, d)) out.push_back(std::move(*c));
      item = j + 1;
      if (stop) break;
      continue;
    }
    if (toks[j].is_sym('(')) ++depth;
    if (toks[j].is_sym(')')) --depth;
  }
  return out;
}

// The outputs of the subquery whose "(" is at `open` and ")" at `close`:
// a SELECT's list; nothing for VALUES or WITH.
std::vector<OutputColumn> subquery_outputs(const std::vector<Tok>& toks, std::size_t open, std::size_t close,
                                           Driver d) {
  if (open + 1 < toks.size() && toks[open + 1].is_word() && iequals(toks[open + 1].text, "select"))
    return select_outputs(toks, open + 1, close, d);
  return {};
}

// A subquery in a FROM list, `(SELECT ...) [AS] t [(a, b)]`: its alias names
// the subquery's output columns, on the level around the parentheses.
void read_derived(const std::vector<Tok>& toks, std::size_t open, Driver d, std::size_t typed_at, StatementNames& out) {
  const std::size_t k = closing(toks, open);
  const auto found = alias_after(toks, k, d, typed_at);
  if (!found) return;
  const std::size_t a = *found;
  TableRef ref;
  ref.pos = toks[open].start;
  ref.alias = std::string(toks[a].text);
  ref.qualifier = as_sql(toks[a], d);
  const std::uint32_t around = open == 0 ? 0 : out.level_after[open - 1];
  std::vector<OutputColumn> outputs;
  if (a + 1 < toks.size() && toks[a + 1].is_sym('(')) outputs = name_list(toks, a + 1, d);
  if (outputs.empty()) outputs = subquery_outputs(toks, open, k, d);
  const bool listed = !outputs.empty() || iequals(toks[open + 1].text, "select");
  // Outside, the alias names the tables its own SELECT reads for a `*`, as
  // a join group's alias does.
  out.groups.push_back({std::string(toks[a].text), as_sql(toks[a], d), toks[open].start, toks[k].start,
                        out.level_after[open], around, std::move(outputs), listed});
  out.refs.push_back(std::move(ref));
  out.last_tokens.push_back(a);
  out.levels.push_back(around);
}

void read_reference(const std::vector<Tok>& toks, std::size_t j, Driver d, std::size_t typed_at, StatementNames& out) {
  if (j < toks.size() && toks[j].is_word() && iequals(toks[j].text, "lateral")) ++j;
  while (j < toks.size() && toks[j].is_sym('(') && !opens_subquery(toks, j)) ++j;
  if (j < toks.size() && opens_subquery(toks, j)) {
    read_derived(toks, j, d, typed_at, out);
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
  if (k < toks.size() && is_alias_token(toks[k], d) && toks[k].start != typed_at) {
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

StatementNames statement_names(const std::vector<Tok>& toks, Driver d, std::size_t typed_at) {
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
        read_reference(toks, j + 1, d, typed_at, names);
      } else if (w == "join" || w == "into" || w == "straight_join") {
        list = false;
        read_reference(toks, j + 1, d, typed_at, names);
      } else if (w == "where" || w == "group" || w == "order" || w == "limit" || w == "union" || w == "right" ||
                 w == "inner" || w == "cross" || w == "left" || w == "having" || w == "on" || w == "set") {
        list = false;
      }
    } else if (list && t.is_sym(',')) {
      read_reference(toks, j + 1, d, typed_at, names);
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
    if (const auto a = alias_after(toks, k, d, typed_at))
      names.groups.push_back(
          {std::string(toks[*a].text), as_sql(toks[*a], d), toks[j].start, toks[k].start, 0, 0, {}, false});
  }
  std::stable_sort(names.groups.begin(), names.groups.end(),
                   [](const JoinGroup& a, const JoinGroup& b) { return a.open < b.open; });
  // CTEs: `name AS (`, or `name (a, b) AS (` with a column list.
  for (std::size_t j = 0; j + 2 < toks.size(); ++j) {
    if (!toks[j + 1].is_word() || !iequals(toks[j + 1].text, "as") || !toks[j + 2].is_sym('(')) continue;
    std::size_t at = j;
    std::vector<OutputColumn> outputs;
    if (toks[j].is_sym(')')) {
      std::size_t open = j;
      for (int depth = 0; open > 0; --open) {
        if (toks[open].is_sym(')')) ++depth;
        if (toks[open].is_sym('(') && --depth == 0) break;
      }
      if (open == 0 || !toks[open].is_sym('(')) continue;
      outputs = name_list(toks, open, d);
      if (outputs.empty()) continue;
      at = open - 1;
    }
    const Tok& a = toks[at];
    if (a.kind == Tok::Kind::Sym || is_list_keyword(d, a.text)) continue;
    if (outputs.empty()) outputs = subquery_outputs(toks, j + 2, closing(toks, j + 2), d);
    names.ctes.push_back({std::string(a.text), as_sql(a, d), std::move(outputs), names.level_after[j + 2]});
  }
  return names;
}

}  // namespace tavix_core::complete::detail
