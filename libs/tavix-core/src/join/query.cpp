/*
 * Writes names, aliases and conditions as SQL for a given dialect, and grows a JoinQuery step by
 * step. ident() leaves a name bare only if it is plain and not reserved, and table_ref(),
 * condition() and the SQL builders rely on it for quoting. add_step() picks an unused alias, then
 * looks for join conditions in the relations of the tables already in the query, and falls back to
 * a column name shared with the base. The reserved words are collected once per dialect and shared
 * by later calls.
 */
#include "tavix/join/query.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "tavix/sql/format.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::join {
using chars::iequals;

namespace {

// Entries must be in lower case, since is_keyword() lowers the word before the lookup. The array
// size has to follow the number of words: a size that is too large would add empty entries.
constexpr std::array<std::string_view, 42> kReservedWords = {
    "order",  "group", "by",    "key",   "keys",   "index", "table",   "user",       "desc",    "asc",     "limit",
    "offset", "range", "rows",  "row",   "column", "check", "default", "references", "primary", "foreign", "unique",
    "full",   "left",  "right", "inner", "outer",  "cross", "natural", "join",       "on",      "using",   "case",
    "when",   "then",  "else",  "end",   "to",     "of",    "all",     "any",        "some"};

// Anything but ASCII letters, digits and "_" means the name must be quoted, as does a leading
// digit. Postgres also sets no_upper, because it folds unquoted names to lower case: a bare UserId
// would look for userid.
bool plain_identifier(std::string_view name, bool no_upper) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char ch : name) {
    const bool upper = ch >= 'A' && ch <= 'Z';
    const bool ok = upper || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (!ok || (upper && no_upper)) return false;
  }
  return true;
}

// The first "." that is neither the first nor the last character.
std::size_t inner_dot(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
  return dot;
}

std::string_view always_true(Driver dialect) { return dialect == Driver::Postgres ? "TRUE" : "1 = 1"; }

std::string qualified_column(Driver dialect, std::string_view alias, std::string_view column) {
  return ::fmt::format("{}.{}", alias, ident(dialect, column));
}

}  // namespace

std::string_view keyword(JoinKind kind) {
  switch (kind) {
    case JoinKind::Inner:
      return "INNER JOIN";
    case JoinKind::Left:
    case JoinKind::LeftAnti:
      return "LEFT JOIN";
    case JoinKind::Right:
    case JoinKind::RightAnti:
      return "RIGHT JOIN";
    case JoinKind::Full:
    case JoinKind::FullAnti:
      return "FULL OUTER JOIN";
    case JoinKind::Cross:
      break;
  }
  return "CROSS JOIN";
}

namespace {

// The reserved words of one dialect in lower case: the fixed words and every
// space-separated word of its keyword list.
struct ReservedSet {
  // The transparent hash and comparison let find() take a string_view, so a lookup builds no
  // std::string.
  std::unordered_set<std::string, CatalogKeyHash, std::equal_to<>> words;
  std::size_t longest = 0;

  explicit ReservedSet(Driver dialect) {
    auto keep = [&](std::string_view w) {
      words.insert(chars::lowered(w));
      longest = std::max(longest, w.size());
    };
    for (auto w : kReservedWords) keep(w);
    for (std::string_view entry : sql::keywords_for(dialect)) {
      // An entry such as "order by" is stored as "order" and "by", since a name is checked as a
      // single word.
      while (!entry.empty()) {
        auto space = entry.find(' ');
        keep(entry.substr(0, space));
        if (space == std::string_view::npos) break;
        entry.remove_prefix(space + 1);
      }
    }
  }
};

const ReservedSet& reserved(Driver dialect) {
  // The index is the numeric value of dialect, so the order here must match the enumerators of
  // Driver. The sets are built on the first call, and C++ makes that initialization thread-safe.
  static const ReservedSet sets[] = {ReservedSet(Driver::Mysql), ReservedSet(Driver::Mssql),
                                     ReservedSet(Driver::Postgres)};
  return sets[static_cast<std::size_t>(dialect) % 3];
}

}  // namespace

bool is_keyword(Driver dialect, std::string_view word) {
  const ReservedSet& set = reserved(dialect);
  if (word.empty() || word.size() > set.longest) return false;
  char buf[64];
  // This test must stay before the loop, as it is what keeps the copy within buf.
  if (word.size() > sizeof buf) return false;
  for (std::size_t i = 0; i < word.size(); ++i) buf[i] = chars::lower(word[i]);
  return set.words.find(std::string_view(buf, word.size())) != set.words.end();
}

std::string ident(Driver dialect, std::string_view name) {
  if (plain_identifier(name, dialect == Driver::Postgres) && !is_keyword(dialect, name)) return std::string(name);
  return sql::quote_ident_for(dialect, name);
}

std::string table_ref(Driver dialect, std::string_view name) {
  // Outside MySQL, schema and table are quoted separately, so the dot remains a separator. Only
  // the first dot splits: "a.b.c" becomes "a" and "b.c", and the second part is then quoted
  // because of its dot.
  if (dialect != Driver::Mysql) {
    auto dot = inner_dot(name);
    if (dot != std::string_view::npos)
      return ::fmt::format("{}.{}", ident(dialect, name.substr(0, dot)), ident(dialect, name.substr(dot + 1)));
  }
  return ident(dialect, name);
}

std::string alias_for(Driver dialect, std::string_view table, const std::vector<std::string>& taken) {
  std::string base;
  // The alias is made of the initials of the words: "order_items" gives "oi", or "oi2" if that is
  // taken. Initials outside a-z are skipped, and "t" stands in when none is left. Reserved words
  // count as taken too, so "table_orders" gives "to2" and not "to".
  for (const auto& w : words(table)) {
    char first = w.front();
    if (first >= 'a' && first <= 'z') base.push_back(first);
  }
  if (base.empty()) base = "t";
  auto free = [&](std::string_view candidate) {
    if (is_keyword(dialect, candidate)) return false;
    for (const auto& t : taken)
      if (iequals(t, candidate)) return false;
    return true;
  };
  if (free(base)) return base;
  for (unsigned n = 2;; ++n) {
    std::string candidate = ::fmt::format("{}{}", base, n);
    if (free(candidate)) return candidate;
  }
}

std::string condition(Driver dialect, std::string_view left_alias, std::string_view right_alias,
                      const std::vector<ColumnPair>& pairs) {
  std::string out;
  // The first column of a pair belongs to the left alias and the second to the right one, though
  // the right is written first. No pairs give an empty string, which callers must replace before
  // using it after ON or WHERE.
  for (const auto& [x, y] : pairs) {
    if (!out.empty()) out += " AND ";
    out +=
        ::fmt::format("{} = {}", qualified_column(dialect, right_alias, y), qualified_column(dialect, left_alias, x));
  }
  return out;
}

std::string region_counts_sql(Driver dialect, std::string_view a_name, std::string_view b_name,
                              const std::vector<ColumnPair>& pairs) {
  const std::string a = table_ref(dialect, a_name);
  const std::string b = table_ref(dialect, b_name);
  std::string c = condition(dialect, "l", "r", pairs);
  // Without pairs every row of A matches every row of B.
  if (c.empty()) c = always_true(dialect);
  // The middle count is of pairs, not rows: one row of A with three partners in B adds 3. Rows
  // whose key is NULL fall under a_only or b_only, because a comparison with NULL is not true and
  // NOT EXISTS then holds.
  return ::fmt::format(
      "SELECT (SELECT COUNT(*) FROM {0} l WHERE NOT EXISTS (SELECT 1 FROM {1} r WHERE {2})) AS a_only, "
      "(SELECT COUNT(*) FROM {0} l INNER JOIN {1} r ON {2}) AS matched, "
      "(SELECT COUNT(*) FROM {1} r WHERE NOT EXISTS (SELECT 1 FROM {0} l WHERE {2})) AS b_only",
      a, b, c);
}

std::vector<std::string> JoinQuery::aliases() const {
  std::vector<std::string> out;
  out.reserve(steps.size() + 1);
  // The base must come first: a condition's left_index points into this list, with 0 for the base
  // and i + 1 for steps[i].
  out.push_back(base_alias);
  for (const auto& s : steps) out.push_back(s.alias);
  return out;
}

void JoinQuery::add_step(const Catalog* catalog, std::string_view table, JoinKind kind, Driver dialect) {
  // A null catalog must return here, because the lambda below dereferences the pointer. The empty
  // RelationsOf makes the other overload skip the search for conditions.
  if (!catalog) return add_step(nullptr, table, kind, dialect, RelationsOf{});
  add_step(catalog, table, kind, dialect, [catalog](std::string_view t) { return relations(*catalog, t); });
}

void JoinQuery::add_step(const Catalog* catalog, std::string_view table, JoinKind kind, Driver dialect,
                         const RelationsOf& relations_of) {
  Step step;
  step.table = std::string(table);
  step.alias = alias_for(dialect, table, aliases());
  step.kind = kind;
  if (catalog && relations_of) {
    bool found = false;
    // The search runs from the newest table back to the base, so with two steps index takes 2, 1,
    // 0. The closest related table wins.
    for (std::size_t index = steps.size() + 1; index-- > 0 && !found;) {
      const std::string& earlier = index == 0 ? base : steps[index - 1].table;
      for (const auto& rel : relations_of(earlier)) {
        if (rel.to != table) continue;
        for (const auto& [l, r] : rel.pairs) step.conds.push_back({l, r, index});
        found = true;
        // Only the first relation to the new table is used. Adding a second one, such as another
        // foreign key to the same table, would require both to hold for the same row.
        break;
      }
    }
    if (!found) {
      // Only the base is compared here, hence index 0, and just the first shared column becomes a
      // condition.
      auto same = same_named(*catalog, base, table);
      if (!same.empty()) step.conds.push_back({same.front().first, same.front().second, 0});
    }
  }
  steps.push_back(std::move(step));
}

}  // namespace tavix_core::join
