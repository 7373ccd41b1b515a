/*
 * Turns a JoinQuery into one SQL statement plus notes that tell the user where the SQL differs
 * from what was asked. build() fixes the select list first, then adjusts a copy of the join kinds
 * for the dialect, and body() puts the SELECT, the FROM chain and the WHERE filters together.
 * Tables are numbered the same way throughout: 0 is the base and p + 1 is step p. For MySQL, one
 * FULL join is written as two bodies joined by UNION ALL; other queries need a single body.
 */
#include <fmt/format.h>

#include "tavix/join/query.hpp"

namespace tavix_core::join {
namespace {

bool is_full(JoinKind k) { return k == JoinKind::Full || k == JoinKind::FullAnti; }
bool is_right(JoinKind k) { return k == JoinKind::Right || k == JoinKind::RightAnti; }
// Call this only for the two full kinds: any kind other than Full comes back as LeftAnti, so an
// Inner passed in would turn into an anti-join.
JoinKind as_left(JoinKind k) { return k == JoinKind::Full ? JoinKind::Left : JoinKind::LeftAnti; }

std::string join_lines(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string select_list(const JoinQuery& q, Driver dialect, const std::vector<std::string>& aliases) {
  std::vector<std::string> items;
  if (!q.picks.empty()) {
    for (const auto& pick : q.picks) {
      if (const auto* all = std::get_if<PickAll>(&pick)) {
        if (all->index <= q.steps.size()) items.push_back(::fmt::format("{}.*", aliases[all->index]));
      } else {
        const auto& col = std::get<PickColumn>(pick);
        if (col.index <= q.steps.size())
          items.push_back(::fmt::format("{}.{}", aliases[col.index], ident(dialect, col.column)));
      }
    }
  } else {
    // Without picks, each table shows all its columns except the side an anti-join leaves NULL.
    // For LeftAnti in step p that is the joined table, number p + 1; for RightAnti it is the
    // tables its conditions refer to, or the base when it has none. With base a and a LeftAnti
    // step b, hidden is {false, true} and the list is "a.*".
    std::vector<bool> hidden(q.steps.size() + 1, false);
    for (std::size_t p = 0; p < q.steps.size(); ++p) {
      const Step& s = q.steps[p];
      if (s.kind == JoinKind::LeftAnti) hidden[p + 1] = true;
      if (s.kind == JoinKind::RightAnti) {
        if (s.conds.empty()) hidden[0] = true;
        for (const auto& c : s.conds)
          if (c.left_index < hidden.size()) hidden[c.left_index] = true;
      }
    }
    for (std::size_t i = 0; i < hidden.size(); ++i)
      if (!hidden[i]) items.push_back(::fmt::format("{}.*", aliases[i]));
  }
  return items.empty() ? std::string("*") : join_lines(items, ", ");
}

// The first condition of step `p` that refers to the base or an earlier step.
const Cond* first_usable(const Step& s, std::size_t p) {
  // Number p is the table of step p - 1, and step p itself is p + 1, so the test accepts only
  // tables already in the chain. For p = 1 that means the base (0) and the first step (1).
  for (const auto& c : s.conds)
    if (c.left_index <= p) return &c;
  return nullptr;
}

std::string column_of(Driver dialect, std::string_view alias, std::string_view column) {
  return ::fmt::format("{}.{}", alias, ident(dialect, column));
}

// "FROM base b" and the joins of the first `count` steps, with their ON
// clauses; the anti-join filters go to `filters` when given.
std::string from_chain(const JoinQuery& q, Driver dialect, const std::vector<JoinKind>& kinds, std::size_t count,
                       const std::vector<std::string>& aliases, std::vector<std::string>* filters) {
  std::string out = ::fmt::format("FROM {} {}", table_ref(dialect, q.base), q.base_alias);
  for (std::size_t p = 0; p < count; ++p) {
    const Step& s = q.steps[p];
    const JoinKind k = kinds[p];
    out += ::fmt::format("\n{} {} {}", keyword(k), table_ref(dialect, s.table), s.alias);
    if (k == JoinKind::Cross) continue;
    std::vector<std::string> on;
    for (const auto& c : s.conds)
      if (c.left_index <= p)
        on.push_back(::fmt::format("{} = {}", column_of(dialect, aliases[c.left_index], c.left),
                                   column_of(dialect, s.alias, c.right)));
    // LEFT, RIGHT and FULL joins need an ON clause to be valid SQL, so a step left with no usable
    // condition gets one that is true for every pair of rows.
    if (on.empty())
      out += dialect == Driver::Postgres ? " ON TRUE" : " ON 1 = 1";
    else
      out += " ON " + join_lines(on, "\n  AND ");
    if (!filters) continue;
    // The null test belongs in WHERE, not in ON: it must run after the join has filled the
    // unmatched side with NULLs. One column is enough, since a matched pair has a non-NULL value
    // in every column compared with "=".
    if (const Cond* c = first_usable(s, p)) {
      const std::string right_null = ::fmt::format("{} IS NULL", column_of(dialect, s.alias, c->right));
      const std::string left_null = ::fmt::format("{} IS NULL", column_of(dialect, aliases[c->left_index], c->left));
      if (k == JoinKind::LeftAnti) filters->push_back(right_null);
      if (k == JoinKind::RightAnti) filters->push_back(left_null);
      // The parentheses matter because body() joins the filters with AND, which binds tighter than
      // OR.
      if (k == JoinKind::FullAnti) filters->push_back(::fmt::format("({} OR {})", left_null, right_null));
    }
  }
  return out;
}

std::string body(const JoinQuery& q, Driver dialect, const std::vector<JoinKind>& kinds, std::string_view top,
                 std::string_view select, const std::vector<std::string>& aliases,
                 std::vector<std::string> filters = {}) {
  std::vector<std::string> own;
  std::string out =
      ::fmt::format("SELECT {}{}\n{}", top, select, from_chain(q, dialect, kinds, q.steps.size(), aliases, &own));
  own.insert(own.end(), filters.begin(), filters.end());
  if (!own.empty()) out += "\nWHERE " + join_lines(own, "\n  AND ");
  return out;
}

}  // namespace

BuiltSql build(const JoinQuery& q, Driver dialect) {
  BuiltSql result;
  const auto aliases = q.aliases();
  const std::string select = select_list(q, dialect, aliases);

  // The MySQL rules below rewrite this copy, while q keeps the kinds that were asked for. The
  // select list was already built from q, so both halves of a UNION get the same columns, as SQL
  // requires.
  std::vector<JoinKind> kinds;
  for (const auto& s : q.steps) kinds.push_back(s.kind);

  std::optional<std::size_t> emulated;
  if (dialect == Driver::Mysql) {
    for (std::size_t p = 0; p < kinds.size(); ++p) {
      if (!is_full(kinds[p])) continue;
      // The first full join is the one to emulate; later ones are downgraded on the spot, each
      // with its own note.
      if (!emulated) {
        emulated = p;
        continue;
      }
      kinds[p] = as_left(kinds[p]);
      result.notes.push_back(
          ::fmt::format("MySQL can emulate only one FULL join per query: the join to {} was written as a LEFT join.",
                        q.steps[p].table));
    }
    // A later RIGHT join would add its unmatched rows in both halves of the
    // union, so the emulation could not count like a FULL join.
    if (emulated) {
      for (std::size_t p = *emulated + 1; p < kinds.size(); ++p) {
        if (!is_right(kinds[p])) continue;
        const std::size_t f = *emulated;
        kinds[f] = as_left(kinds[f]);
        result.notes.push_back(::fmt::format(
            "MySQL can emulate a FULL join only when no RIGHT join follows it: the join to {} was written as a "
            "LEFT join.",
            q.steps[f].table));
        emulated.reset();
        break;
      }
    }
  }
  for (const auto& s : q.steps)
    if (s.kind != JoinKind::Cross && s.conds.empty())
      result.notes.push_back(
          ::fmt::format("No ON condition for {}: every pair of rows matches (like a CROSS JOIN).", s.table));

  std::string top;
  std::string tail;
  // TOP goes inside the SELECT and LIMIT at the very end. In the emulated case, which is MySQL
  // only, the tail follows the second half without parentheses, so the limit counts rows of the
  // whole union and not of one half.
  if (q.limit) {
    if (dialect == Driver::Mssql)
      top = ::fmt::format("TOP ({}) ", *q.limit);
    else
      tail = ::fmt::format("\nLIMIT {}", *q.limit);
  }

  if (!emulated) {
    result.sql = ::fmt::format("{}{};", body(q, dialect, kinds, top, select, aliases), tail);
    return result;
  }

  const std::size_t f = *emulated;
  const JoinKind full = kinds[f];
  // The left half returns the left rows and the right half only right rows without a partner, so
  // no matched pair appears twice under UNION ALL. With keys {1, 2} on the left and {2, 3} on the
  // right, Full gives (1, NULL) and (2, 2) from the left half and (NULL, 3) from the right one;
  // FullAnti drops (2, 2) because its left half is LeftAnti.
  auto left_kinds = kinds;
  left_kinds[f] = as_left(full);
  auto right_kinds = kinds;
  right_kinds[f] = JoinKind::RightAnti;

  // Without a usable condition the right half has no null test; it must then
  // add the right rows only when the left side is empty, as FULL JOIN ON TRUE
  // does, instead of the whole product a second time.
  std::vector<std::string> right_filters;
  // The count f ends the chain just before the FULL step, so the subquery names only tables to its
  // left.
  if (!first_usable(q.steps[f], f))
    right_filters.push_back(
        ::fmt::format("NOT EXISTS (SELECT 1 {})", from_chain(q, dialect, kinds, f, aliases, nullptr)));

  result.sql = ::fmt::format("{}\nUNION ALL\n{}{};", body(q, dialect, left_kinds, top, select, aliases),
                             body(q, dialect, right_kinds, top, select, aliases, std::move(right_filters)), tail);
  result.notes.push_back(
      full == JoinKind::Full
          ? "MySQL has no FULL OUTER JOIN: written as LEFT JOIN (all left rows) UNION ALL RIGHT JOIN … WHERE <left "
            "key> IS NULL (the right rows with no match)."
          : "MySQL has no FULL OUTER JOIN: written as LEFT JOIN … WHERE <right key> IS NULL UNION ALL RIGHT JOIN … "
            "WHERE <left key> IS NULL.");
  return result;
}

}  // namespace tavix_core::join
