/*
 * Finds how tables can be joined, from declared foreign keys and from column names such as
 * "customer_id". relations() works in three passes: foreign keys, then columns of the table that
 * seem to name another table, then columns of other tables that seem to name this one. The later
 * passes ask the RelationSet what is already known, so the order of the passes decides which
 * relation is kept. Names are compared through stems: the column loses its "id" ending and the
 * table name is put into the singular. same_named() is a looser search, for columns that two
 * tables share.
 */
#include "tavix/join/relations.hpp"
#include "tavix/join/relation_set.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "names.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::join {
using chars::iequals;

std::vector<std::string> words(std::string_view name) {
  std::string_view s = detail::last_part(name);
  std::vector<std::string> out;
  std::string cur;
  bool after_lower = false;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(std::move(cur));
    // A moved-from string has an unspecified value, so it must be cleared before the next word is
    // collected.
    cur.clear();
  };
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = chars::next_code_point(s, i);
    const bool ascii = cp < 0x80;
    const bool upper = ascii ? (cp >= 'A' && cp <= 'Z') : chars::is_uppercase(cp);
    const bool lower = ascii ? (cp >= 'a' && cp <= 'z') : chars::is_lowercase(cp);
    const bool alnum =
        ascii ? (upper || lower || detail::is_ascii_digit(cp)) : (chars::is_alphabetic(cp) || chars::is_numeric(cp));
    if (!alnum) {
      flush();
      after_lower = false;
      continue;
    }
    // A capital starts a new word only after a lower-case letter or digit: "userID" gives "user"
    // and "id", while "HTTPServer" stays one word, "httpserver".
    if (upper && after_lower) {
      flush();
      chars::append_lower(cur, cp);
      after_lower = false;
      continue;
    }
    chars::append_lower(cur, cp);
    after_lower = lower || detail::is_ascii_digit(cp);
  }
  flush();
  return out;
}

std::string singular(std::string_view text) {
  std::string t = chars::lowered(text);
  const std::size_t n = t.size();
  auto ends = [&](std::string_view suffix) { return t.size() >= suffix.size() && t.ends_with(suffix); };
  // The order of the rules matters, as the first that fits wins. "categories" gives "category"
  // here, but would end as "categorie" under the plain "s" rule. "classes" gives "class", "boxes"
  // gives "box", and "address" is kept by the "ss" test, which must come before the one for "s".
  if (n >= 3 && ends("ies")) return t.substr(0, n - 3) + "y";
  if (n > 3 && ends("sses")) return t.substr(0, n - 2);
  if (n > 3 && ends("ses") && t[n - 4] == 'x') return t.substr(0, n - 2);
  if (n >= 3 && ends("xes")) return t.substr(0, n - 3) + "x";
  if (t == "s") return {};
  if (ends("ss")) return t;
  if (ends("s")) return t.substr(0, n - 1);
  return t;
}

std::pair<std::string, std::string> table_stems(std::string_view table) {
  auto w = words(table);
  std::string snake;
  std::string compact;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (i) snake += '_';
    snake += w[i];
    compact += w[i];
  }
  // singular() sees the joined text, so only its end changes: "order_items" gives "order_item" and
  // "orderitem".
  return {singular(snake), singular(compact)};
}

std::optional<std::string_view> raw_id_stem(std::string_view column) {
  const std::size_t n = column.size();
  if (n < 2 || chars::lower(column[n - 2]) != 'i' || chars::lower(column[n - 1]) != 'd') return std::nullopt;
  // The result is a view into column, so it is valid only as long as the caller's text is. Both
  // "user_id" and "userId" give "user".
  std::string_view s = column.substr(0, n - 2);
  while (!s.empty() && s.back() == '_') s.remove_suffix(1);
  // A stem needs at least two characters, which rules out a bare "id" and also "a_id".
  if (s.size() < 2) return std::nullopt;
  return s;
}

std::optional<std::string> id_stem(std::string_view column) {
  const auto raw = raw_id_stem(column);
  if (!raw) return std::nullopt;
  return chars::lowered(*raw);
}

std::optional<std::string> key_col(const Catalog& catalog, std::string_view table) {
  const auto& cols = catalog.columns(table);
  const ColumnInfo* pri = nullptr;
  int pri_count = 0;
  for (const auto& c : cols)
    if (c.key == "PRI") {
      pri = &c;
      ++pri_count;
    }
  // A primary key over several columns cannot be matched by one column, so it is passed over in
  // favour of a column named "id"; without one there is no key.
  if (pri_count == 1) return pri->name;
  for (const auto& c : cols)
    if (iequals(c.name, "id")) return c.name;
  return std::nullopt;
}

namespace {

// `a` (ASCII case-insensitively, underscores skipped when `skip_a`) equals `b`
// (underscores skipped when `skip_b`).
bool same_text(std::string_view a, bool skip_a, std::string_view b, bool skip_b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    if (skip_a)
      while (i < a.size() && a[i] == '_') ++i;
    if (skip_b)
      while (j < b.size() && b[j] == '_') ++j;
    // Underscores are skipped before this test, so trailing ones do not make two equal texts
    // differ. The texts are equal only if both end together.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    // Only a is lowered, so b must already be in lower case, as the table stems are.
    if (chars::lower(a[i]) != b[j]) return false;
    ++i;
    ++j;
  }
}

struct Stems {
  std::string snake;
  std::string compact;
};

// The matching rule between an id stem and a table's stems.
bool stem_matches(std::string_view raw_stem, const Stems& t) {
  // The forms cover the ways a name may be split. For table "order_items", "order_item" equals the
  // snake stem and "OrderItem" the compact one. For table "orderitems", "order_item" matches only
  // through the last test, which ignores the underscore in the column.
  return same_text(raw_stem, false, t.snake, false) || same_text(raw_stem, false, t.compact, true) ||
         same_text(raw_stem, true, t.compact, false);
}

// First byte that a matching stem must begin with (after any "_"), or 0 when
// the table's name gives no cheap test. The letters of the name are its
// compact stem before singular(), which keeps the first letter except for the
// bare "ies" (→ "y").
char stem_lead(std::string_view table) {
  char first = 0;
  std::size_t letters = 0;
  bool ies = true;
  for (char ch : detail::last_part(table)) {
    if (static_cast<unsigned char>(ch) >= 0x80) return 0;
    char c = chars::lower(ch);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) continue;
    // Tracks whether the first three letters are "ies"; the length test before the index keeps it
    // within the literal. A table named just "ies" has the stem "y", so a lead of "i" would
    // wrongly reject it.
    if (letters < 3) ies = ies && c == "ies"[letters];
    if (!letters) first = c;
    ++letters;
  }
  return letters == 3 && ies ? 0 : first;
}

char raw_lead(std::string_view raw_stem) {
  for (char ch : raw_stem)
    if (ch != '_') return static_cast<unsigned char>(ch) >= 0x80 ? 0 : chars::lower(ch);
  return 0;
}

}  // namespace

std::vector<Relation> relations(const Catalog& catalog, std::string_view table) {
  std::vector<Relation> out;
  RelationSet found(out);
  const std::string subject(table);

  // Declared foreign keys.
  for (const auto& fk : catalog.foreign_keys) {
    if (!fk.ref_schema.empty() && !iequals(fk.ref_schema, catalog.database)) continue;
    // zip() pairs the columns by position, so a key with lists of different length cannot be used.
    if (fk.columns.empty() || fk.columns.size() != fk.ref_columns.size()) continue;
    if (fk.table == table)
      found.add({subject, fk.ref_table, zip(fk.columns, fk.ref_columns), fk.name, RelationKind::Outgoing});
    // Column lists are swapped here so that the first of each pair is always the subject's column.
    // A table that refers to itself meets both tests, and the extra condition reports it once, as
    // Outgoing.
    if (fk.ref_table == table && fk.table != table)
      found.add({subject, fk.table, zip(fk.ref_columns, fk.columns), fk.name, RelationKind::Incoming});
  }

  const auto own_key = key_col(catalog, table);
  const auto& own_cols = catalog.columns(table);

  // Columns of the subject that point at other tables. The stems of a table
  // are worked out once per call, and only for tables that pass the cheap
  // first-letter test.
  std::vector<std::optional<Stems>> stems_of(catalog.tables.size());
  std::vector<char> leads;
  for (const auto& col : own_cols) {
    auto stem = raw_id_stem(col.name);
    if (!stem) continue;
    if (leads.empty()) {
      leads.reserve(catalog.tables.size());
      for (const auto& other : catalog.tables) leads.push_back(stem_lead(other));
    }
    const char lead = raw_lead(*stem);
    for (std::size_t ti = 0; ti < catalog.tables.size(); ++ti) {
      // A table is skipped only when both first letters are known and differ; 0 means unknown and
      // leads to the full comparison.
      if (lead && leads[ti] && leads[ti] != lead) continue;
      const auto& other = catalog.tables[ti];
      if (other == table) continue;
      if (!stems_of[ti]) {
        auto [snake, compact] = table_stems(other);
        stems_of[ti] = Stems{std::move(snake), std::move(compact)};
      }
      if (!stem_matches(*stem, *stems_of[ti])) continue;
      if (found.related(other, col.name, std::nullopt)) continue;
      // The subject's own key identifies its rows and is not taken as a pointer: "users" keyed by
      // "user_id" gets no link to a table named "user" from that column.
      if (own_key && *own_key == col.name) continue;
      auto k = key_col(catalog, other);
      if (!k) continue;
      if (found.related(other, col.name, *k)) continue;
      found.add({subject, other, {{col.name, *k}}, {}, RelationKind::NameMatch});
    }
  }

  // Columns of other tables that point at the subject.
  if (own_key) {
    auto [snake, compact] = table_stems(table);
    const Stems stems{std::move(snake), std::move(compact)};
    for (const auto& other : catalog.tables) {
      if (other == table) continue;
      // The outer optional tells whether the lookup was made, the inner one whether a key was
      // found. A table without a key is therefore not looked up again for each column.
      std::optional<std::optional<std::string>> other_key;  // looked up on first need
      for (const auto& col : catalog.columns(other)) {
        auto stem = raw_id_stem(col.name);
        if (!stem || !stem_matches(*stem, stems)) continue;
        if (found.related(other, *own_key, col.name)) continue;
        if (!other_key) other_key = key_col(catalog, other);
        if (*other_key && **other_key == col.name) continue;
        found.add({subject, other, {{*own_key, col.name}}, {}, RelationKind::NameMatch});
      }
    }
  }
  return out;
}

std::string Relation::hint() const {
  std::string first;
  std::string second;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) {
      first += ", ";
      second += ", ";
    }
    first += pairs[i].first;
    second += pairs[i].second;
  }
  switch (kind) {
    case RelationKind::Outgoing:
      return ::fmt::format("FK {} → {}", first, to);
    case RelationKind::Incoming:
      // For an incoming key the other table holds the columns, so its name goes in front: seen
      // from customers, "FK orders.customer_id → customers".
      return ::fmt::format("FK {}.{} → {}", to, second, from);
    case RelationKind::NameMatch:
      break;
  }
  return ::fmt::format("name match {}", first);
}

std::vector<ColumnPair> same_named(const Catalog& catalog, std::string_view a, std::string_view b) {
  std::vector<ColumnPair> out;
  const auto& bcols = catalog.columns(b);
  for (const auto& ca : catalog.columns(a)) {
    auto it = std::find_if(bcols.begin(), bcols.end(), [&](const ColumnInfo& cb) { return iequals(cb.name, ca.name); });
    if (it == bcols.end()) continue;
    // A column named "id" usually numbers the rows of its own table, so equal values in two tables
    // would not mean related rows.
    if (iequals(ca.name, "id")) continue;
    // A shared name counts if it has an id stem or is keyed in both tables, which leaves out pairs
    // like "name" without keys. The order follows the columns of a, and add_step() uses the first
    // pair.
    if (id_stem(ca.name) || (!ca.key.empty() && !it->key.empty())) out.emplace_back(ca.name, it->name);
  }
  return out;
}

}  // namespace tavix_core::join
