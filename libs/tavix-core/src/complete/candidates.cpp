#include <algorithm>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "catalog_index.hpp"
#include "engine.hpp"
#include "lists.hpp"
#include "tavix/complete/fuzzy.hpp"
#include "tavix/complete/join_suggest.hpp"
#include "tavix/join/query.hpp"
#include "tavix/sql/format.hpp"

namespace tavix_core::complete::detail {
namespace {

using Kind = CompletionKind;

bool in(std::string_view w, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), w) != set.end();
}

bool has_inner_dot(std::string_view key, std::size_t& dot) {
  dot = key.find('.');
  return dot != std::string_view::npos && dot != 0 && dot + 1 != key.size();
}

std::string_view default_schema(Driver d) { return d == Driver::Mssql ? "dbo" : "public"; }

std::int32_t place_penalty(std::size_t place, std::int32_t step) {
  return step * static_cast<std::int32_t>(std::min<std::size_t>(place, 5));
}

// Step 8.1: a word after "q."; before another "." only what qualifies.
void qualified_candidates(const Request& rq, const std::vector<TableRef>& refs, bool before_dot, Candidates& list) {
  const Catalog& cat = *rq.catalog;
  const std::string& q = *rq.qualifier;
  const Driver d = rq.dialect;

  const TableKeys& keys = index_of(cat)->keys(cat);
  const std::string lower_q = lowered(q);
  auto add_columns = [&](const auto& cols) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const auto& col = cols[i];
      list.add(
          col.name, Kind::Column, 100 - static_cast<std::int32_t>(i / 4), [&] { return quote_if_needed(col.name); },
          [&] { return col.full_type(); });
    }
  };
  if (rq.qualifier_schema) {
    if (before_dot) return;
    // schema.table.|: the columns of that schema's table, or none.
    const std::string& schema = *rq.qualifier_schema;
    auto it = keys.first.find(lowered(schema) + "." + lower_q);
    const bool home = d == Driver::Mysql ? iequals(schema, cat.database) : iequals(schema, default_schema(d));
    std::size_t dot = 0;
    if (it == keys.first.end() && home) {
      it = keys.first.find(lower_q);
      if (it != keys.first.end() && has_inner_dot(cat.tables[it->second], dot)) it = keys.first.end();
    }
    if (it != keys.first.end()) add_columns(cat.columns(cat.tables[it->second]));
    return;
  }

  // A derived table or a CTE names its own output columns.
  bool own = false;
  for (const auto& r : refs)
    if (!r.columns.empty() && iequals(r.display(), q)) {
      own = true;
      if (before_dot) continue;
      for (std::size_t i = 0; i < r.columns.size(); ++i) {
        const std::string& name = r.columns[i];
        list.add(
            name, Kind::Column, 100 - static_cast<std::int32_t>(i / 4), [&] { return quote_if_needed(name); },
            [] { return std::string(); });
      }
    }

  // An alias of a join group names several tables.
  std::vector<std::string_view> grouped;
  for (const auto& r : refs)
    if (r.alias && iequals(*r.alias, q) && r.columns.empty() && !r.name.empty()) grouped.push_back(r.name);
  if (own && grouped.empty()) return;
  std::optional<std::string_view> table;
  if (!grouped.empty()) table = grouped.front();
  if (!table)
    for (const auto& r : refs)
      if (iequals(r.name, q)) {
        table = r.name;
        break;
      }
  if (!table)
    if (auto it = keys.first.find(lower_q); it != keys.first.end()) table = cat.tables[it->second];

  // Tables of schema q in catalog order: keys "q.name", and on the default
  // schema also the keys without a schema part.
  std::vector<std::pair<std::string_view, std::string_view>> schema_tables;
  if (d != Driver::Mysql) {
    static const Positions kNone;
    auto in_schema = keys.by_schema.find(lower_q);
    const Positions& dotted = in_schema == keys.by_schema.end() ? kNone : in_schema->second;
    const Positions& plain = iequals(q, default_schema(d)) ? keys.unqualified : kNone;
    Positions all;
    std::merge(dotted.begin(), dotted.end(), plain.begin(), plain.end(), std::back_inserter(all));
    for (std::uint32_t i : all) {
      const std::string_view key = cat.tables[i];
      std::size_t dot = 0;
      schema_tables.emplace_back(key, has_inner_dot(key, dot) ? key.substr(dot + 1) : key);
    }
  }

  if (table && !before_dot) {
    if (grouped.empty()) grouped.push_back(*table);
    bool any = false;
    for (std::string_view t : grouped) {
      const auto& cols = cat.columns(t);
      any = any || !cols.empty();
      // A name the group has twice is offered once.
      add_columns(cols);
    }
    if (any || schema_tables.empty()) return;
  }
  if (!schema_tables.empty()) {
    for (const auto& entry : schema_tables) {
      const std::string_view part = entry.second;
      list.add(
          part, Kind::Table, 0, [&] { return quote_if_needed(part); }, [] { return std::string(); });
    }
    return;
  }
  if (iequals(q, cat.database))
    for (std::size_t i = 0; i < cat.tables.size(); ++i) {
      const std::string& key = cat.tables[i];
      list.add_lowered(
          key, keys.lowered[i], Kind::Table, 0, [&] { return quote_name(key); }, [] { return std::string(); });
    }
}

// Before an existing ".": what can stand before it, a reference, a table,
// a schema or a database; in a table position schemas and databases only.
void qualifier_candidates(const Request& rq, const std::vector<TableRef>& refs, const StatementNames& names,
                          bool table_pos, Candidates& list) {
  const Catalog* cat = rq.catalog;
  if (!table_pos) {
    for (const auto& r : refs)
      list.add(
          r.display(), Kind::Alias, 400, [&] { return r.sql_name(); }, [&] { return r.name; });
    for (const auto& cte : names.ctes)
      list.add(
          cte.name, Kind::Table, 300, [&] { return cte.insert; }, [] { return std::string("CTE"); });
    if (cat) {
      const TableKeys& keys = index_of(*cat)->keys(*cat);
      for (std::size_t i = 0; i < cat->tables.size(); ++i) {
        const std::string& key = cat->tables[i];
        list.add_lowered(
            key, keys.lowered[i], Kind::Table, 0, [&] { return quote_name(key); }, [] { return std::string(); });
      }
    }
  }
  if (cat && rq.dialect != Driver::Mysql) {
    for (const auto& [lower_schema, positions] : index_of(*cat)->keys(*cat).by_schema) {
      const std::string_view schema = std::string_view(cat->tables[positions.front()]).substr(0, lower_schema.size());
      list.add(
          schema, Kind::Database, 100, [&] { return quote_if_needed(schema); }, [] { return std::string("schema"); });
    }
  }
  for (const auto& db : *rq.databases)
    list.add(
        db, Kind::Database, 0, [&] { return quote_if_needed(db); }, [] { return std::string("database"); });
}

// The word after the range names a table: a table key, a reference, a CTE,
// or a schema followed by ".".
bool table_follows(const Request& rq, const std::vector<Tok>& stmt_toks, const StatementNames& names,
                   const std::vector<TableRef>& refs) {
  const std::size_t end = rq.word_end - rq.lo;
  auto it = std::partition_point(stmt_toks.begin(), stmt_toks.end(), [&](const Tok& t) { return t.start < end; });
  if (it == stmt_toks.end() || !(it->is_word() || it->is_quoted())) return false;
  const std::string_view word = it->text;
  for (const auto& r : refs)
    if (iequals(r.name, word)) return true;
  for (const auto& cte : names.ctes)
    if (iequals(cte.name, word)) return true;
  if (!rq.catalog) return false;
  const TableKeys& keys = index_of(*rq.catalog)->keys(*rq.catalog);
  const std::string lower = lowered(word);
  if (keys.first.count(lower)) return true;
  return it + 1 != stmt_toks.end() && it[1].is_sym('.') && keys.by_schema.count(lower);
}

// The column names of `outputs`, with each `*` read from the tables on
// `level` it names.
std::vector<std::string> output_names(const Catalog* cat, const StatementNames& names,
                                      const std::vector<OutputColumn>& outputs, std::uint32_t level) {
  std::vector<std::string> out;
  auto push = [&](const std::string& name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  for (const auto& o : outputs) {
    if (!o.star) {
      push(o.name);
      continue;
    }
    for (std::size_t i = 0; i < names.refs.size(); ++i) {
      const TableRef& r = names.refs[i];
      if (names.levels[i] != level || (!o.star_of.empty() && !iequals(o.star_of, r.display()))) continue;
      if (!r.columns.empty()) {
        for (const auto& c : r.columns) push(c);
      } else if (cat) {
        for (const auto& c : cat->columns(r.name)) push(c.name);
      }
    }
  }
  return out;
}

// Gives each reference to a CTE the CTE's columns, earlier CTEs first so
// that a later one's `*` reads them.
void cte_columns(const Catalog* cat, StatementNames& names) {
  for (const auto& cte : names.ctes) {
    const std::vector<std::string> cols = output_names(cat, names, cte.outputs, cte.level);
    if (cols.empty()) continue;
    for (auto& r : names.refs)
      if (!r.name.empty() && iequals(r.name, cte.name)) r.columns = cols;
  }
}

// The word after the range is an alias, AS, ON or USING: the table's name
// is all that is missing before it.
bool alias_follows(const Request& rq, const std::vector<Tok>& stmt_toks) {
  const std::size_t end = rq.word_end - rq.lo;
  auto it = std::partition_point(stmt_toks.begin(), stmt_toks.end(), [&](const Tok& t) { return t.start < end; });
  if (it == stmt_toks.end()) return false;
  if (it->is_quoted()) return true;
  if (!it->is_word()) return false;
  const std::string w = lowered(it->text);
  return w == "as" || w == "on" || w == "using" || (!is_stop_word(w) && !is_list_keyword(rq.dialect, it->text));
}

// The last token is the ")" of parentheses right after FROM or JOIN: a
// parenthesised join or a derived table.
bool closes_from_paren(const std::vector<Tok>& toks) {
  if (toks.empty() || !toks.back().is_sym(')')) return false;
  std::size_t open = toks.size() - 1;
  for (int depth = 0; open > 0; --open) {
    if (toks[open].is_sym(')')) ++depth;
    if (toks[open].is_sym('(') && --depth == 0) break;
  }
  if (!toks[open].is_sym('(')) return false;
  while (open > 0 && toks[open - 1].is_sym('(')) --open;
  if (open == 0 || !toks[open - 1].is_word()) return false;
  const std::string_view w = toks[open - 1].text;
  return iequals(w, "from") || iequals(w, "join") || iequals(w, "straight_join") || iequals(w, "lateral");
}

struct Context {
  std::vector<Tok> toks;
  std::string keyword;  // lower case; empty when none
  const Tok* last = nullptr;

  bool last_is_word(std::string_view w) const { return last && last->is_word() && iequals(last->text, w); }
  bool last_is_sym(char ch) const { return last && last->is_sym(ch); }
};

Context context_of(std::string_view before, Driver d) {
  Context ctx;
  ctx.toks = tokenize(before);
  for (auto it = ctx.toks.rbegin(); it != ctx.toks.rend(); ++it) {
    if (!it->is_word()) continue;
    std::string w = lowered(it->text);
    if (is_stop_word(w) || is_list_keyword(d, it->text)) {
      ctx.keyword = std::move(w);
      break;
    }
  }
  if (!ctx.toks.empty()) ctx.last = &ctx.toks.back();
  return ctx;
}

// Step 4.123/4: conditions right after ON or AND in an ON clause.
void on_conditions(const Request& rq, const std::vector<TableRef>& refs, const Context& ctx, Candidates& list) {
  const Catalog& cat = *rq.catalog;
  const Driver d = rq.dialect;
  const std::size_t ws = rq.word_start - rq.lo;

  const TableRef* joined = nullptr;
  for (const auto& r : refs)
    if (r.pos < ws && (!joined || r.pos > joined->pos)) joined = &r;
  if (!joined) return;

  std::vector<const TableRef*> earlier;
  for (const auto& r : refs)
    if (r.pos < joined->pos) earlier.push_back(&r);
  std::stable_sort(earlier.begin(), earlier.end(),
                   [](const TableRef* a, const TableRef* b) { return a->pos > b->pos; });

  std::size_t on_start = rq.lo;
  for (auto it = ctx.toks.rbegin(); it != ctx.toks.rend(); ++it)
    if (it->is_word() && iequals(it->text, "on")) {
      on_start = rq.lo + it->start;
      break;
    }
  const std::string on_text = lowered(rq.text.substr(on_start, rq.cursor - on_start));

  auto offer = [&](std::string cond, std::string detail, std::int32_t bonus) {
    if (on_text.find(lowered(cond)) != std::string::npos) return;
    auto s = fuzzy(cond, rq.typed);
    if (!s) return;
    list.offer(
        cond, Kind::Join, bonus + *s, [&] { return cond; }, [&] { return std::move(detail); });
  };
  const JoinTables& joins = index_of(cat)->joins(cat);
  for (std::size_t place = 0; place < earlier.size(); ++place) {
    const TableRef& e = *earlier[place];
    // A reference written twice under one name would compare a column with itself.
    const bool same_ref = iequals(e.sql_name(), joined->sql_name());
    for (const auto& rel : relations(cat, joins, e.name)) {
      if (rel.to != joined->name) continue;
      if (same_ref &&
          std::all_of(rel.pairs.begin(), rel.pairs.end(), [](const auto& p) { return p.first == p.second; }))
        continue;
      std::int32_t bonus = (rel.kind == join::RelationKind::NameMatch ? 1700 : 2000) - place_penalty(place, 40);
      offer(join::condition(d, e.sql_name(), joined->sql_name(), rel.pairs), rel.hint(), bonus);
    }
    for (const auto& pair : join::same_named(cat, e.name, joined->name)) {
      if (same_ref && pair.first == pair.second) continue;
      offer(join::condition(d, e.sql_name(), joined->sql_name(), {pair}), "same name", 1500 - place_penalty(place, 40));
    }
  }
}

void column_candidates(const Request& rq, const std::vector<TableRef>& refs, Candidates& list) {
  const Catalog& cat = *rq.catalog;
  if (!refs.empty()) {
    const bool several = refs.size() > 1;
    for (const auto& r : refs) {
      for (std::size_t i = 0; i < r.columns.size(); ++i) {
        const std::string& name = r.columns[i];
        list.add(
            name, Kind::Column, 300 - static_cast<std::int32_t>(i / 4),
            [&] {
              return several ? ::fmt::format("{}.{}", r.sql_name(), quote_if_needed(name)) : quote_if_needed(name);
            },
            [&] { return several ? r.display() : std::string(); });
      }
      static const std::vector<ColumnInfo> kNone;
      const auto& cols = r.columns.empty() ? cat.columns(r.name) : kNone;
      for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto& col = cols[i];
        const std::int32_t bonus = 300 - static_cast<std::int32_t>(i / 4);
        if (several)
          list.add(
              col.name, Kind::Column, bonus,
              [&] { return ::fmt::format("{}.{}", r.sql_name(), quote_if_needed(col.name)); },
              [&] { return ::fmt::format("{} · {}", r.display(), col.full_type()); });
        else
          list.add(
              col.name, Kind::Column, bonus, [&] { return quote_if_needed(col.name); },
              [&] { return col.full_type(); });
      }
      if (several || r.alias)
        list.add(
            r.display(), Kind::Alias, 150, [&] { return r.sql_name(); }, [&] { return r.name; });
    }
    return;
  }
  if (rq.typed.empty()) return;
  // Same label, same score: only the first column of a name can be kept.
  for (const auto& e : index_of(cat)->names(cat).with_prefix(rq.typed)) {
    const ColumnInfo* col = column_at(cat, e.table, e.column);
    if (!col) continue;
    list.add_lowered(
        e.name, e.lowered, Kind::Column, 0, [&] { return quote_if_needed(e.name); },
        [&] { return ::fmt::format("{} · {}", cat.tables[e.table], col->full_type()); });
  }
}

// The keyword words right before the typed word, and the words right after
// the range, in text order; enough for the longest keyword entry.
struct Around {
  std::vector<std::string_view> before;
  std::vector<std::string_view> after;
};

Around words_around(const Request& rq, const Context& ctx, const std::vector<Tok>& stmt_toks) {
  constexpr std::size_t kMost = 4;
  Around a;
  for (auto it = ctx.toks.rbegin(); it != ctx.toks.rend() && a.before.size() < kMost; ++it) {
    if (!it->is_word() || !(is_stop_word(lowered(it->text)) || is_list_keyword(rq.dialect, it->text) ||
                            is_keyword_part(rq.dialect, it->text)))
      break;
    a.before.push_back(it->text);
  }
  std::reverse(a.before.begin(), a.before.end());
  const std::size_t end = rq.word_end - rq.lo;
  auto it = std::partition_point(stmt_toks.begin(), stmt_toks.end(), [&](const Tok& t) { return t.start < end; });
  for (; it != stmt_toks.end() && it->is_word() && a.after.size() < kMost; ++it) a.after.push_back(it->text);
  return a;
}

// A keyword entry of several words without the words the text already has
// around the typed word: leading words said, in order, by the keywords just
// before it, and trailing words that follow the range. None when none of
// its words is there; empty when all of them are (it would only double),
// which for a one-word entry is when it follows the range.
std::optional<std::string> missing_words(std::string_view entry, const Around& around) {
  if (entry.find(' ') == std::string_view::npos) {
    if (!around.after.empty() && iequals(around.after.front(), entry)) return std::string();
    return std::nullopt;
  }
  const std::vector<std::string_view> words = entry_words(entry);
  const std::size_t n = words.size();
  std::size_t lead = 0;
  for (std::string_view w : around.before)
    if (lead + 1 < n && iequals(w, words[lead])) ++lead;
  // Some word is left for the typed one to begin, unless leading words were
  // said: then the rest may all follow already.
  std::size_t trail = 0;
  for (std::size_t m = std::min(n - (lead == 0 ? 1 : lead), around.after.size()); m > 0 && trail == 0; --m) {
    bool same = true;
    for (std::size_t i = 0; i < m && same; ++i) same = iequals(words[n - m + i], around.after[i]);
    if (same) trail = m;
  }
  if (lead == 0 && trail == 0) return std::nullopt;
  std::string out;
  for (std::size_t i = lead; i < n - trail; ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

// The "(" left open at the end of `toks` (npos when none), and in `word`
// the nearest word of `set` after it that no closed parentheses hide
// (npos when none), both searched backwards from before `end`.
std::size_t scope_of(const std::vector<Tok>& toks, std::size_t end, std::span<const std::string_view> set,
                     std::size_t& word) {
  word = std::string_view::npos;
  int depth = 0;
  for (std::size_t j = end; j-- > 0;) {
    const Tok& t = toks[j];
    if (t.is_sym(')')) {
      ++depth;
    } else if (t.is_sym('(')) {
      if (depth == 0) return j;
      --depth;
    } else if (depth == 0 && word == std::string_view::npos && t.is_word() && t.text.size() <= 13 &&
               std::find(set.begin(), set.end(), lowered(t.text)) != set.end()) {
      word = j;
    }
  }
  return std::string_view::npos;
}

constexpr std::string_view kClauseWords[] = {
    "select", "from", "join",   "straight_join", "where",  "on",   "using",  "group", "order",    "having",
    "limit",  "set",  "values", "into",          "update", "with", "window", "union", "returning"};
constexpr std::string_view kFrameWords[] = {"rows", "range", "groups"};

// The token ends an operand: a name, a number, a quoted name, ")" or `*`.
bool ends_operand(const Tok& t, Driver d) {
  if (t.is_quoted() || t.is_sym(')') || t.is_sym('*')) return true;
  if (!t.is_word()) return false;
  const std::string w = lowered(t.text);
  return w == "null" || w == "true" || w == "false" || (!is_stop_word(w) && !is_list_keyword(d, t.text));
}

// Keywords that continue the clause at the cursor, with the bonus that puts
// them before columns and aliases: entries of the dialect list, and words
// offered though the list lacks them.
struct Expected {
  std::vector<std::string_view> words;
  std::vector<std::string_view> extra;
  std::vector<std::string_view> dropped;
  bool has(std::string_view k) const {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return w == k; });
  }
  bool drops(std::string_view k) const {
    return std::any_of(dropped.begin(), dropped.end(), [&](std::string_view w) { return w == k; });
  }
};
constexpr std::int32_t kExpectedBonus = 700;

// `from_item`: the cursor follows a table reference, its alias or the ")"
// of a parenthesised join or derived table.
Expected expected_keywords(const Context& ctx, Driver d, bool from_item) {
  Expected e;
  const auto& toks = ctx.toks;
  const std::size_t n = toks.size();
  if (n == 0) return e;
  auto word_at = [&](std::size_t back) -> std::string {
    if (back >= n || !toks[n - 1 - back].is_word() || toks[n - 1 - back].text.size() > 13) return {};
    return lowered(toks[n - 1 - back].text);
  };
  const std::string w1 = word_at(0);
  const std::string w2 = word_at(1);
  auto add = [&](std::initializer_list<std::string_view> words) {
    e.extra.insert(e.extra.end(), words.begin(), words.end());
  };
  auto boost = [&](std::initializer_list<std::string_view> words) {
    e.words.insert(e.words.end(), words.begin(), words.end());
  };
  const bool mysql = d == Driver::Mysql;

  if (mysql && w2 == "on" && w1 == "duplicate") {
    add({"KEY UPDATE"});
    return e;
  }
  if (mysql && w2 == "duplicate" && w1 == "key") {
    boost({"UPDATE"});
    return e;
  }
  if (w2 == "is" && w1 == "not") {
    boost({"NULL"});
    if (!mysql) add({"DISTINCT FROM"});
    e.dropped = {"NOT", "NOT NULL"};
  }
  if (w1 == "is") boost({"NULL", "NOT NULL"});
  if (d == Driver::Postgres && (w1 == "desc" || w1 == "asc") && n > 1) boost({"NULLS FIRST", "NULLS LAST"});

  std::size_t clause = std::string_view::npos;
  const std::size_t open = scope_of(toks, n, kClauseWords, clause);
  const std::string clause_word = clause == std::string_view::npos ? std::string() : lowered(toks[clause].text);
  if (w1 == "with" && d != Driver::Postgres) {
    std::size_t group = std::string_view::npos;
    scope_of(toks, n - 1, kClauseWords, group);
    if (group != std::string_view::npos && iequals(toks[group].text, "group")) add({"ROLLUP"});
  }

  // A window frame: ROWS, RANGE or GROUPS inside OVER (...) or WINDOW w AS (...).
  if (open != std::string_view::npos && open > 0 && toks[open - 1].is_word() &&
      (iequals(toks[open - 1].text, "over") || iequals(toks[open - 1].text, "as"))) {
    std::size_t frame = std::string_view::npos;
    scope_of(toks, n, kFrameWords, frame);
    if (frame != std::string_view::npos && frame > open) {
      const bool number = toks.back().is_word() && chars::is_digit(toks.back().text.front());
      if (frame == n - 1) add({"BETWEEN", "UNBOUNDED PRECEDING", "CURRENT ROW"});
      if (w1 == "between") add({"UNBOUNDED PRECEDING", "CURRENT ROW"});
      if (w1 == "and") add({"UNBOUNDED FOLLOWING", "CURRENT ROW"});
      if (w1 == "unbounded" || number) add({"PRECEDING", "FOLLOWING"});
      if (w1 == "current") add({"ROW"});
    }
  }

  if (!ends_operand(toks.back(), d)) return e;
  if (mysql && open != std::string_view::npos && open > 0 && toks[open - 1].is_word() &&
      iequals(toks[open - 1].text, "group_concat")) {
    add({"SEPARATOR"});
    boost({"ORDER BY"});
  }
  if (open == std::string_view::npos || open < clause) {
    if (clause_word == "select") {
      boost({"FROM"});
      if (mysql) add({"INTO"});
    }
    if (from_item || clause_word == "on") {
      boost({"WHERE",      "JOIN",        "INNER JOIN",  "LEFT JOIN", "RIGHT JOIN", "FULL JOIN",
             "CROSS JOIN", "CROSS APPLY", "OUTER APPLY", "GROUP BY",  "ORDER BY",   "HAVING",
             "LIMIT",      "OFFSET",      "UNION",       "UNION ALL", "EXCEPT",     "INTERSECT",
             "WINDOW",     "FETCH FIRST", "FETCH NEXT",  "RETURNING"});
      if (clause_word == "update") boost({"SET"});
      if (clause_word == "join" && from_item) boost({"ON", "USING"});
      if (clause_word == "on") boost({"AND", "OR"});
    }
  }
  return e;
}

std::string function_label(std::string_view text) {
  if (text.ends_with("()")) text.remove_suffix(2);
  return std::string(text);
}

}  // namespace

void candidates(const Request& rq, Candidates& list) {
  const Driver d = rq.dialect;
  const Catalog* cat = rq.catalog;

  const std::string_view stmt = rq.text.substr(rq.lo, rq.hi - rq.lo);
  const auto stmt_toks = tokenize(stmt);
  const std::size_t ws = rq.word_start - rq.lo;
  StatementNames names = statement_names(stmt_toks, d, ws);
  // A name being typed is no reference yet: neither one that starts at the
  // word nor one whose name runs into the word's qualifier (FROM shop.|).
  // Join partners are those written before the typed word on its own
  // subquery level: a join can only name tables already joined.
  const std::uint32_t level = names.level_at(stmt_toks, ws);
  cte_columns(cat, names);
  // The last token of each reference with its alias, and each group's ")".
  std::vector<std::size_t> item_ends;
  for (std::size_t i = 0; i < names.refs.size(); ++i) {
    std::size_t last = names.last_tokens[i];
    item_ends.push_back(last);
    if (!names.refs[i].alias || names.refs[i].name.empty()) continue;
    std::size_t a = last + 1;
    if (a < stmt_toks.size() && stmt_toks[a].is_word() && iequals(stmt_toks[a].text, "as")) ++a;
    if (a < stmt_toks.size()) item_ends.push_back(a);
  }
  for (const auto& g : names.groups) {
    auto it = std::partition_point(stmt_toks.begin(), stmt_toks.end(), [&](const Tok& t) { return t.start < g.close; });
    std::size_t a = static_cast<std::size_t>(it - stmt_toks.begin()) + 1;
    if (a < stmt_toks.size() && stmt_toks[a].is_word() && iequals(stmt_toks[a].text, "as")) ++a;
    if (a < stmt_toks.size()) item_ends.push_back(a);
  }
  // Outside a join group only its alias names its tables; the outermost
  // group around a reference wins.
  for (auto g = names.groups.rbegin(); g != names.groups.rend(); ++g) {
    if (g->open < ws && ws <= g->close) continue;
    for (std::size_t i = 0; i < names.refs.size(); ++i) {
      TableRef& r = names.refs[i];
      if (g->inner != 0 && g->listed && r.pos == g->open && r.name.empty())
        for (const auto& out : g->outputs)
          if (!out.star) r.columns.push_back(out.name);
      if (r.pos <= g->open || r.pos >= g->close) continue;
      if (g->inner != 0) {
        // Only the subquery's own tables, seen where the subquery stands,
        // and of those only the ones a `*` of its list reads.
        if (names.levels[i] != g->inner) continue;
        if (g->listed && std::none_of(g->outputs.begin(), g->outputs.end(), [&](const OutputColumn& out) {
              return out.star && (out.star_of.empty() || iequals(out.star_of, r.display()));
            }))
          continue;
        names.levels[i] = g->around;
      }
      r.alias = g->alias;
      r.qualifier = g->qualifier;
    }
  }
  // A subquery's alias stands alone only when no table of its own carries it.
  auto carried = [&](const TableRef& alias_only) {
    return alias_only.columns.empty() && std::any_of(names.refs.begin(), names.refs.end(), [&](const TableRef& r) {
             return !r.name.empty() && r.alias && alias_only.alias && *r.alias == *alias_only.alias;
           });
  };
  std::vector<TableRef> refs;
  std::vector<TableRef> partners;
  for (std::size_t i = 0; i < names.refs.size(); ++i) {
    if (names.refs[i].name.empty() && carried(names.refs[i])) continue;
    const std::size_t last = names.last_tokens[i];
    const bool typed_here =
        stmt_toks[last].start == ws ||
        (last + 1 < stmt_toks.size() && stmt_toks[last + 1].is_sym('.') && stmt_toks[last + 1].start + 1 == ws);
    if (names.refs[i].pos == ws || typed_here || !names.sees(level, names.levels[i])) continue;
    if (names.refs[i].pos < ws && names.levels[i] == level) partners.push_back(names.refs[i]);
    refs.push_back(std::move(names.refs[i]));
  }

  // What follows the range shapes the inserts.
  const char next = rq.word_end < rq.hi ? rq.text[rq.word_end] : '\0';
  if (rq.qualifier) {
    if (cat) qualified_candidates(rq, refs, next == '.', list);
    return;
  }

  const Context ctx = context_of(rq.text.substr(rq.lo, rq.word_start - rq.lo), d);
  const std::string& kw = ctx.keyword;
  const bool from_item =
      !ctx.toks.empty() && (std::find(item_ends.begin(), item_ends.end(), ctx.toks.size() - 1) != item_ends.end() ||
                            closes_from_paren(ctx.toks));
  // Right after "FROM (" or "JOIN (": a table, or the SELECT of a derived table.
  bool after_paren = false;
  if (ctx.last_is_sym('(')) {
    std::size_t j = ctx.toks.size() - 1;
    while (j > 0 && ctx.toks[j - 1].is_sym('(')) --j;
    after_paren = j > 0 && ctx.toks[j - 1].is_word() &&
                  (iequals(ctx.toks[j - 1].text, "from") || iequals(ctx.toks[j - 1].text, "join") ||
                   iequals(ctx.toks[j - 1].text, "straight_join"));
  }
  const bool describe = kw == "describe" || kw == "desc";
  const bool table_pos =
      (in(kw, {"from", "join", "into", "table", "update", "describe", "truncate", "desc", "straight_join"}) &&
       ctx.last_is_word(kw) && (!describe || ctx.toks.size() == 1)) ||
      (kw == "from" && ctx.last_is_sym(',')) || after_paren;

  if (next == '.') {
    qualifier_candidates(rq, refs, names, table_pos, list);
    return;
  }
  // A join clause before the table it would name again.
  // Nor before an alias or ON that the text already has.
  const bool clauses = !table_follows(rq, stmt_toks, names, refs) && !alias_follows(rq, stmt_toks);

  TakenNames taken;
  for (const auto& r : refs) taken.emplace_back(r.display(), r.name);

  if (table_pos) {
    std::unordered_set<std::string_view> related;
    std::vector<JoinTarget> targets;
    if (after_paren)
      list.add(
          "SELECT", Kind::Keyword, 100, [] { return std::string("SELECT"); }, [] { return std::string(); });
    if (cat && (kw == "join" || kw == "straight_join") && !after_paren) {
      targets = join_targets(*cat, partners, taken);
      for (const auto& t : targets)
        if (t.weight > 0) related.insert(t.table);
      const std::size_t n = ctx.toks.size();
      const bool plain = !(n >= 2 && ctx.toks[n - 2].is_word() &&
                           (iequals(ctx.toks[n - 2].text, "natural") || iequals(ctx.toks[n - 2].text, "cross")));
      if (plain && clauses)
        for (const auto& t : targets) {
          auto s = fuzzy(t.table, rq.typed);
          if (!s) continue;
          list.offer(
              ::fmt::format("{} {} ON {}", t.table, t.alias, t.condition), Kind::Join, *s + t.weight + 1000,
              [&] { return ::fmt::format("{} {} ON {}", quote_name(t.table), t.alias, t.condition); },
              [&] { return t.hint; });
        }
    }
    if (cat) {
      const TableKeys& keys = index_of(*cat)->keys(*cat);
      for (std::size_t i = 0; i < cat->tables.size(); ++i) {
        const std::string& key = cat->tables[i];
        const bool rel = !related.empty() && related.count(key) > 0;
        list.add_lowered(
            key, keys.lowered[i], Kind::Table, rel ? 600 : 200, [&] { return quote_name(key); },
            [&] { return std::string(rel ? "related" : ""); });
      }
    }
    for (const auto& cte : names.ctes)
      list.add(
          cte.name, Kind::Table, 300, [&] { return cte.insert; }, [] { return std::string("CTE"); });
    for (const auto& db : *rq.databases)
      list.add(
          db, Kind::Database, 0, [&] { return quote_if_needed(db) + "."; }, [] { return std::string("database"); });
    return;
  }

  if (cat && clauses && !rq.typed.empty() && rq.typed.size() <= 4 && std::string_view("join").starts_with(rq.typed) &&
      ((in(kw, {"left", "full", "right", "inner", "outer"}) && ctx.last_is_word(kw)) || kw == "from" || kw == "join")) {
    for (const auto& t : join_targets(*cat, partners, taken))
      list.offer(
          ::fmt::format("JOIN {} {} ON {}", t.table, t.alias, t.condition), Kind::Join, t.weight + 1600,
          [&] { return ::fmt::format("JOIN {} {} ON {}", quote_name(t.table), t.alias, t.condition); },
          [&] { return t.hint; });
  }

  if (cat && (kw == "on" || kw == "and") && ctx.last_is_word(kw)) {
    std::string clause;
    for (auto it = ctx.toks.rbegin(); it != ctx.toks.rend(); ++it) {
      if (!it->is_word()) continue;
      std::string w = lowered(it->text);
      if (in(w, {"on", "set", "join", "where", "group", "order", "limit", "using", "having", "select"})) {
        clause = std::move(w);
        break;
      }
    }
    if (clause == "on") on_conditions(rq, partners, ctx, list);
  }

  const bool column_pos = kw.empty() ||
                          in(kw, {"or", "on", "by", "and", "set", "not", "when", "then", "else", "case", "where",
                                  "using", "select", "having", "values", "distinct"}) ||
                          ctx.last_is_sym('(') || ctx.last_is_sym(',') || ctx.last_is_sym('<') ||
                          ctx.last_is_sym('=') || ctx.last_is_sym('>');
  if (column_pos) {
    if (cat) column_candidates(rq, refs, list);
    // Before an existing "(" a function is likely, and its name is enough.
    const bool call_follows = next == '(';
    for (const auto& f : functions_for(d)) {
      std::string label = function_label(f.text);
      list.add(
          label, Kind::Function, call_follows ? 400 : -50,
          [&] { return std::string(call_follows ? f.text.substr(0, f.text.find('(')) : f.text); },
          [&] { return std::string(f.category); });
    }
  }

  const Around around = words_around(rq, ctx, stmt_toks);
  const Expected expected = expected_keywords(ctx, d, from_item);
  std::vector<std::string_view> listed;
  for (std::string_view k : sql::keywords_for(d)) {
    if (expected.drops(k)) continue;
    const bool wanted =
        expected.has(k) || std::find(expected.extra.begin(), expected.extra.end(), k) != expected.extra.end();
    if (wanted) listed.push_back(k);
    const std::int32_t bonus = -100 + (wanted ? kExpectedBonus : 0);
    std::optional<std::string> rest = missing_words(k, around);
    if (!rest) {
      list.add(
          k, Kind::Keyword, bonus, [&] { return std::string(k); }, [] { return std::string(); });
    } else if (rest->empty()) {
      continue;
    } else if (auto s = fuzzy(*rest, rq.typed)) {
      list.offer(
          k, Kind::Keyword, bonus + *s, [&] { return std::move(*rest); }, [] { return std::string(); });
    }
  }
  for (std::string_view k : expected.extra)
    if (std::find(listed.begin(), listed.end(), k) == listed.end())
      list.add(
          k, Kind::Keyword, -100 + kExpectedBonus, [&] { return std::string(k); }, [] { return std::string(); });
  // OUTER is no entry of its own: offered between LEFT, RIGHT or FULL and JOIN.
  if (!around.before.empty() && in(lowered(around.before.back()), {"left", "right", "full"}) &&
      !(d == Driver::Mysql && iequals(around.before.back(), "full"))) {
    const bool join_follows = !around.after.empty() && iequals(around.after.front(), "join");
    const std::string_view outer = join_follows ? "OUTER" : "OUTER JOIN";
    list.add(
        outer, Kind::Keyword, -100, [&] { return std::string(outer); }, [] { return std::string(); });
  }
}

}  // namespace tavix_core::complete::detail
