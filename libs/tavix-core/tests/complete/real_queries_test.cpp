// Completion inside statements as servers print them and people write them:
// grouped joins, joins written after the cursor, subqueries, two-word keywords,
// and inserts shaped by the text after the cursor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../join/fixtures.hpp"
#include "tavix/complete/complete.hpp"

namespace tavix_core::complete {
namespace {
using tavix_test::make_catalog;
using tavix_test::make_fk;
using K = CompletionKind;

// Several columns occur in one table only: total and customer_id in orders, email in customers,
// qty in order_items. Finding such a label therefore proves which table was resolved. Adding one
// of these names to another table would weaken the tests below. sales.invoices covers a table
// outside the default schema.
Catalog shop() {
  return make_catalog("shop",
                      {
                          {"customers", {{"id", "PRI"}, {"name", "", "varchar(80)"}, {"email", "", "varchar(80)"}}},
                          {"orders", {{"id", "PRI"}, {"customer_id", "MUL"}, {"total", "", "decimal(10,2)"}}},
                          {"order_items", {{"id", "PRI"}, {"order_id", "MUL"}, {"product_id", "MUL"}, {"qty"}}},
                          {"products", {{"id", "PRI"}, {"title", "", "varchar(80)"}}},
                          {"sales.invoices", {{"id", "PRI"}, {"order_id", "MUL"}}},
                      },
                      {make_fk("fk_orders_customer", "orders", {"customer_id"}, "customers", {"id"}),
                       make_fk("fk_items_order", "order_items", {"order_id"}, "orders", {"id"}),
                       make_fk("fk_items_product", "order_items", {"product_id"}, "products", {"id"}),
                       make_fk("fk_invoices_order", "sales.invoices", {"order_id"}, "orders", {"id"})});
}

// A statement without its cursor mark, plus the byte offset where the mark stood. Tests keep it so
// that they can later splice an insert into the same text.
struct Marked {
  std::string text;
  std::size_t cursor;
};

// Splits at the first '|', so the input needs one and cannot use that character as SQL before the
// cursor. "ORDER B|" gives the text "ORDER B" and the cursor 7.
Marked unmark(std::string_view marked) {
  auto pos = marked.find('|');
  return {std::string(marked.substr(0, pos)) + std::string(marked.substr(pos + 1)), pos};
}

// The dialect is set through a guard that lives until the call returns, which lets one test loop
// over several dialects without one run affecting the next.
CompletionResult at(const Marked& m, const Catalog& cat, Driver d) {
  DialectGuard guard(d);
  return complete_impl(m.text, m.cursor, &cat, {});
}

// Builds the statement a user would have after accepting c: text before the range, the insert,
// then the rest. Taking the later of r.end and the cursor drops everything typed up to the cursor
// even if the range ends earlier. With "ORDER B|", a start at B and the insert BY, the result is
// "ORDER BY".
std::string accept(const Marked& m, const CompletionResult& r, const Completion& c) {
  return m.text.substr(0, r.start) + c.insert + m.text.substr(std::max(r.end, m.cursor));
}

// Keeps the order of the completions and any duplicates. Tests that expect a label exactly once,
// or compare the whole list, depend on that.
std::vector<std::string> labels_of(const CompletionResult& r, K kind) {
  std::vector<std::string> out;
  for (const auto& c : r.completions)
    if (c.kind == kind) out.push_back(c.label);
  return out;
}

// The qualifiers ("x" of "x.col") a condition text uses.
std::vector<std::string> qualifiers_in(std::string_view cond) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < cond.size(); ++i) {
    if (cond[i] != '.') continue;
    // Walks back from the dot over letters, digits and underscores. "i.order_id = o.id" yields i
    // and o. A quoted name would yield an empty string, because the quote stops the walk at once.
    std::size_t b = i;
    while (b > 0 && (std::isalnum(static_cast<unsigned char>(cond[b - 1])) || cond[b - 1] == '_')) --b;
    out.emplace_back(cond.substr(b, i - b));
  }
  return out;
}

// One printed or handwritten statement whose joins are wrapped in parentheses. The dialect belongs
// to the case because the quoting does: the backquoted names need MySQL.
struct GroupedCase {
  const char* name;
  Driver dialect;
  const char* marked;
  const char* column;  // a column the qualifier's table has
};

// How MariaDB and PostgreSQL print view definitions with joins, and the
// same written by hand with AS.
const GroupedCase kGrouped[] = {
    {"postgres_first_alias", Driver::Postgres,
     "SELECT o.| FROM ((orders o JOIN customers c ON ((o.customer_id = c.id))) LEFT JOIN order_items i ON "
     "((i.order_id = o.id)))",
     "customer_id"},
    {"postgres_inner_alias", Driver::Postgres,
     "SELECT c.| FROM ((orders o JOIN customers c ON ((o.customer_id = c.id))) LEFT JOIN order_items i ON "
     "((i.order_id = o.id)))",
     "email"},
    {"postgres_outer_alias", Driver::Postgres,
     "SELECT i.| FROM ((orders o JOIN customers c ON ((o.customer_id = c.id))) LEFT JOIN order_items i ON "
     "((i.order_id = o.id)))",
     "qty"},
    {"mariadb_backquoted_names", Driver::Mysql,
     "select `o`.`id` AS `id`, `c`.| from ((`shop`.`orders` `o` join `shop`.`customers` `c` "
     "on(`o`.`customer_id` = `c`.`id`)) left join `shop`.`order_items` `i` on(`i`.`order_id` = `o`.`id`))",
     "email"},
    {"mariadb_first_of_three", Driver::Mysql,
     "select `o`.| from ((`shop`.`orders` `o` join `shop`.`customers` `c` on(`o`.`customer_id` = `c`.`id`)) "
     "left join `shop`.`order_items` `i` on(`i`.`order_id` = `o`.`id`))",
     "total"},
    {"with_as", Driver::Mysql, "SELECT x.| FROM ((orders AS x JOIN customers AS y ON x.customer_id = y.id))", "total"},
    {"second_schema", Driver::Postgres, "SELECT v.| FROM ((sales.invoices v JOIN orders o ON ((o.id = v.order_id))))",
     "order_id"},
};

// The cursor stands in the select list, ahead of the FROM that defines the alias, so the text
// after the cursor has to be read, through one or two levels of parentheses, to resolve it.
TEST(CompleteRealQueries, GroupedJoinsNameTheirTables) {
  const Catalog cat = shop();
  for (const auto& c : kGrouped) {
    SCOPED_TRACE(c.name);
    const auto r = at(unmark(c.marked), cat, c.dialect);
    const auto cols = labels_of(r, K::Column);
    // Only presence is checked; other columns may be offered as well.
    EXPECT_NE(std::find(cols.begin(), cols.end(), c.column), cols.end());
  }
}

// Pairs what the outer alias must offer with a name it must hide.
struct JoinAliasCase {
  const char* name;
  const char* marked;
  std::vector<std::string> columns;  // offered, each once
  const char* hidden;                // a qualifier no insert may use
};

// A parenthesised join with an alias, as PostgreSQL reads it: outside the
// parentheses only the alias names the joined tables.
TEST(CompleteRealQueries, JoinAliasHidesTheNamesInside) {
  const Catalog cat = shop();
  // Held as a std::string so that the statement below can be put together with +.
  const std::string group = "(orders o JOIN customers c ON c.id = o.customer_id)";
  const JoinAliasCase cases[] = {
      {"after_alias",
       "SELECT x.| FROM (orders o JOIN customers c ON c.id = o.customer_id) x",
       {"id", "customer_id", "total", "name", "email"},
       "o."},
      {"after_alias_with_as",
       "SELECT * FROM (orders o JOIN customers c ON c.id = o.customer_id) AS x WHERE x.t|",
       {"total"},
       "c."},
      {"nested",
       "SELECT y.| FROM ((orders o JOIN customers c ON c.id = o.customer_id) x JOIN order_items i ON "
       "i.order_id = x.id) y",
       {"total", "email", "qty", "product_id"},
       "x."},
      {"unqualified", "SELECT | FROM (orders o JOIN customers c ON c.id = o.customer_id) x", {"total", "email"}, "o."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = at(unmark(c.marked), cat, Driver::Postgres);
    const auto cols = labels_of(r, K::Column);
    // Both orders and customers have an id, yet the label may appear once, since x.id is a single
    // name to the person typing.
    for (const auto& col : c.columns) EXPECT_EQ(std::count(cols.begin(), cols.end(), col), 1) << col;
    for (const auto& comp : r.completions) {
      // This runs over completions of every kind, so a hidden name cannot slip in as part of a
      // column's insert.
      EXPECT_FALSE(comp.insert.starts_with(c.hidden)) << comp.insert;
      // Cuts "o." down to "o" to make sure the bare alias is not offered either. It works because
      // each hidden qualifier is a single letter and a dot.
      EXPECT_NE(comp.insert, std::string_view(c.hidden).substr(0, 1)) << comp.label;
    }
  }
  // The inner names: hidden outside, seen inside the parentheses.
  EXPECT_TRUE(labels_of(at(unmark("SELECT o.| FROM " + group + " x"), cat, Driver::Postgres), K::Column).empty());
  // The cursor is now within the ON condition of the group, where c is still in scope and must
  // resolve to customers.
  const auto inside =
      labels_of(at(unmark("SELECT * FROM (orders o JOIN customers c ON c.| = o.customer_id) x"), cat, Driver::Postgres),
                K::Column);
  EXPECT_NE(std::find(inside.begin(), inside.end(), "email"), inside.end());
}

// The parentheses hold a SELECT and not a join, so x must be treated as a derived table. Its star
// passes on the columns of orders, both with and without the qualifier.
TEST(CompleteRealQueries, ParenthesisedSubqueryStaysASubquery) {
  const Catalog cat = shop();
  // x names the subquery, whose SELECT reads orders.
  const auto r = at(unmark("SELECT | FROM (SELECT * FROM orders) x"), cat, Driver::Postgres);
  const auto cols = labels_of(r, K::Column);
  EXPECT_NE(std::find(cols.begin(), cols.end(), "total"), cols.end());
  // An exact comparison: orders, which is read inside the subquery, must not show up as a second
  // alias.
  EXPECT_EQ(labels_of(r, K::Alias), std::vector<std::string>{"x"});
  const auto dotted =
      labels_of(at(unmark("SELECT x.| FROM (SELECT * FROM orders) x"), cat, Driver::Postgres), K::Column);
  EXPECT_NE(std::find(dotted.begin(), dotted.end(), "total"), dotted.end());
}

// Each statement already has ".col" after the cursor, which leaves only a qualifier to complete.
struct SubqueryAliasCase {
  const char* name;
  const char* marked;
  std::vector<std::string> qualifiers;  // the aliases offered, in any order
};

// Before ".col" only what the cursor's level can name: a subquery's alias,
// a LATERAL one, the outer tables inside a correlated subquery, never the
// names read inside a subquery from outside it.
const SubqueryAliasCase kSubqueryAliases[] = {
    {"derived", "SELECT |.total FROM (SELECT o.id, o.total FROM orders o) AS t", {"t"}},
    {"derived_without_as",
     "SELECT |.total FROM (SELECT * FROM orders o) t JOIN customers c ON c.id = t.customer_id",
     {"t", "c"}},
    {"lateral", "SELECT |.qty FROM orders o JOIN LATERAL (SELECT 1 AS qty) li ON true", {"o", "li"}},
    {"correlated",
     "SELECT * FROM orders o WHERE EXISTS (SELECT 1 FROM order_items i WHERE |.order_id = o.id)",
     {"o", "i"}},
    {"cte_body_hidden",
     "WITH s AS (SELECT * FROM orders o) SELECT |.total FROM s JOIN customers c ON true",
     {"s", "c"}},
};

TEST(CompleteRealQueries, SubqueryAliasesBeforeADot) {
  const Catalog cat = shop();
  for (const auto& c : kSubqueryAliases) {
    SCOPED_TRACE(c.name);
    auto got = labels_of(at(unmark(c.marked), cat, Driver::Postgres), K::Alias);
    // Copied because the case table is const and the list is about to be sorted.
    auto want = c.qualifiers;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // Sorting removes the order from the comparison, but whole lists are still compared, so an
    // extra, missing or repeated alias fails. In the correlated case o comes from the outer query
    // and i from the inner one, and both are required.
    EXPECT_EQ(got, want);
  }
}

// The cursor sits at a join in the middle of a statement, or inside a subquery, where some tables
// in the text are not yet joined or belong to another level.
struct JoinCase {
  const char* name;
  const char* marked;
  std::vector<std::string> allowed;  // qualifiers a suggested condition may use, besides new aliases
};

// A condition can refer only to tables to the left of its join on the same level. In the first
// case customers c follows the cursor, so i is the sole partner; in the last one the outer c must
// not be used, although a subquery's WHERE could name it.
TEST(CompleteRealQueries, JoinSuggestionsUseOnlyTablesJoinedBefore) {
  const Catalog cat = shop();
  const JoinCase cases[] = {
      {"clause_before_a_later_join",
       "SELECT * FROM order_items i JOIN | JOIN customers c ON c.id = o.customer_id",
       {"i"}},
      {"keyword_clause_before_a_later_join", "SELECT * FROM order_items i jo| JOIN customers c ON c.id = 1", {"i"}},
      {"on_before_a_later_join",
       "SELECT * FROM customers c JOIN orders o ON | JOIN order_items i ON i.order_id = o.id",
       {"c", "o"}},
      {"and_before_a_later_join",
       "SELECT * FROM customers c JOIN orders o ON o.id > 0 AND | JOIN products p ON p.id = 1",
       {"c", "o"}},
      {"outer_tables_are_not_partners_inside_a_subquery",
       "SELECT * FROM customers c WHERE EXISTS (SELECT 1 FROM orders o JOIN |)",
       {"o"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Marked m = unmark(c.marked);
    const auto r = at(m, cat, Driver::Mysql);
    // Counted so that a case cannot pass merely because no join was suggested.
    int joins = 0;
    for (const auto& comp : r.completions) {
      if (comp.kind != K::Join) continue;
      ++joins;
      // A clause names its new table's alias right before ON.
      std::string own;
      // In "products p ON p.id = i.product_id" the " ON " is at 10 and the space before it at 8,
      // which leaves "p". A plain condition has no " ON ", so own stays empty and only the allowed
      // names pass.
      if (auto on = comp.label.find(" ON "); on != std::string::npos) {
        auto space = comp.label.rfind(' ', on - 1);
        own = comp.label.substr(space + 1, on - space - 1);
      }
      // Only the part from " ON " onwards is scanned. The dot in a table name such as
      // sales.invoices would otherwise make the schema look like a qualifier.
      const auto on = comp.insert.find(" ON ");
      for (const auto& q : qualifiers_in(on == std::string::npos ? comp.insert : comp.insert.substr(on)))
        EXPECT_TRUE(q == own || std::find(c.allowed.begin(), c.allowed.end(), q) != c.allowed.end())
            << comp.insert << " uses " << q;
    }
    EXPECT_GT(joins, 0);
  }
}

// When one alias stands for two references, pairing them by name could give "i.id = i.id", a
// condition that says nothing about the join. Such pairs must not be suggested.
TEST(CompleteRealQueries, NoConditionComparesAColumnWithItself) {
  const Catalog cat = shop();
  const char* cases[] = {
      // The alias of the outer statement is reused inside the subquery.
      "SELECT * FROM order_items i WHERE EXISTS (SELECT 1 FROM orders o JOIN order_items i ON |)",
      // One name written twice on one level.
      "SELECT * FROM order_items i JOIN order_items i ON |",
  };
  for (const char* marked : cases) {
    SCOPED_TRACE(marked);
    const auto r = at(unmark(marked), cat, Driver::Postgres);
    for (const auto& comp : r.completions) {
      if (comp.kind != K::Join) continue;
      auto eq = comp.insert.find(" = ");
      ASSERT_NE(eq, std::string::npos) << comp.insert;
      // For "i.order_id = o.id" the separator is at 10; the left side is the first ten characters
      // and the right side starts three later, past " = ".
      EXPECT_NE(comp.insert.substr(0, eq), comp.insert.substr(eq + 3)) << comp.insert;
    }
  }
  // The subquery's own partners still give their condition.
  const auto r = at(unmark(cases[0]), cat, Driver::Postgres);
  const auto joins = labels_of(r, K::Join);
  EXPECT_NE(std::find(joins.begin(), joins.end(), "i.order_id = o.id"), joins.end());
}

// The label names the whole keyword while the insert may be shorter, because part of it can
// already stand before or after the cursor.
struct KeywordCase {
  const char* name;
  const char* marked;
  const char* label;   // the keyword entry offered
  const char* insert;  // what accepting it inserts
};

// Counts whole-word occurrences without regard to the case of text. Only text is converted, so
// word must be given in upper case.
std::size_t count_word(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  std::string upper;
  for (char ch : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (std::size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) {
    // The underscore counts as part of a word, so ORDER is not found in order_items, nor in
    // orders, where an S follows it.
    auto word_char = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    const bool start = at == 0 || !word_char(upper[at - 1]);
    // The comparison with the size comes first and keeps the index in range when the match ends
    // the text.
    const bool end = at + word.size() == upper.size() || !word_char(upper[at + word.size()]);
    n += start && end;
  }
  return n;
}

// In "L| JOIN customers" the missing word is LEFT; inserting the full label would leave "LEFT JOIN
// JOIN". In "ORDER B|" the first word is typed already, so BY is enough. An OUTER between LEFT and
// J does not change this.
TEST(CompleteRealQueries, TwoWordKeywordsInsertOnlyTheMissingWord) {
  const Catalog cat = shop();
  const KeywordCase cases[] = {
      {"word_after_the_range", "SELECT * FROM orders o L| JOIN customers c ON c.id = o.customer_id", "LEFT JOIN",
       "LEFT"},
      {"group_before", "SELECT name FROM customers GROUP B| name", "GROUP BY", "BY"},
      {"order_before", "SELECT name FROM customers ORDER B|", "ORDER BY", "BY"},
      {"left_outer_before", "SELECT * FROM orders o LEFT OUTER J| customers c ON c.id = o.customer_id", "LEFT JOIN",
       "JOIN"},
  };
  for (Driver d : {Driver::Mysql, Driver::Postgres, Driver::Mssql}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " in dialect " << static_cast<int>(d));
      const Marked m = unmark(c.marked);
      const auto r = at(m, cat, d);
      auto it = std::find_if(r.completions.begin(), r.completions.end(),
                             [&](const Completion& x) { return x.kind == K::Keyword && x.label == c.label; });
      // Has to be an ASSERT: the next check dereferences the iterator.
      ASSERT_NE(it, r.completions.end());
      EXPECT_EQ(it->insert, c.insert);
      // Applies to every completion, not just the expected one. No statement here holds any of the
      // words twice to begin with, so a count of two means that the insert repeated one.
      for (const auto& comp : r.completions) {
        const std::string after = accept(m, r, comp);
        for (std::string_view w : {"LEFT", "OUTER", "JOIN", "GROUP", "ORDER", "BY"})
          EXPECT_LE(count_word(after, w), 1u) << after;
      }
    }
  }
}

// Adds to the previous cases a keyword that must be missing, and a dialect of its own, as NULLS
// LAST or FULL JOIN is not tried in all of them.
struct TypedWordsCase {
  const char* name;
  Driver dialect;
  const char* marked;
  const char* label;   // a keyword offered
  const char* insert;  // what accepting it inserts
  const char* absent;  // a keyword not offered there, or null
};

// Words of a two-word keyword typed before the cursor, and words after it.
const TypedWordsCase kTypedWords[] = {
    {"partition_by_pg", Driver::Postgres,
     "SELECT id, rank() OVER (PARTITION B| customer_id ORDER BY total) FROM orders", "PARTITION BY", "BY", nullptr},
    {"partition_by_my", Driver::Mysql, "SELECT id, rank() OVER (PARTITION B|) FROM orders", "PARTITION BY", "BY",
     nullptr},
    {"partition_by_ms", Driver::Mssql, "SELECT id, rank() OVER (PARTITION B| customer_id) FROM orders", "PARTITION BY",
     "BY", nullptr},
    {"nulls_last", Driver::Postgres, "SELECT name FROM customers ORDER BY name NULLS L|", "NULLS LAST", "LAST",
     nullptr},
    {"nulls_first_after_desc", Driver::Postgres, "SELECT name FROM customers ORDER BY name DESC NULLS F|",
     "NULLS FIRST", "FIRST", nullptr},
    {"left_outer_my", Driver::Mysql, "SELECT * FROM orders o LEFT O| JOIN customers c ON c.id = o.customer_id", "OUTER",
     "OUTER", "LEFT JOIN"},
    {"left_outer_pg", Driver::Postgres, "SELECT * FROM orders o LEFT O| JOIN customers c ON c.id = o.customer_id",
     "OUTER", "OUTER", "LEFT JOIN"},
    {"right_outer_ms", Driver::Mssql, "SELECT * FROM orders o RIGHT O| JOIN customers c ON c.id = o.customer_id",
     "OUTER", "OUTER", "RIGHT JOIN"},
    {"full_outer_pg", Driver::Postgres, "SELECT * FROM orders o FULL O| JOIN customers c ON c.id = o.customer_id",
     "OUTER", "OUTER", "FULL JOIN"},
    {"left_outer_without_join", Driver::Postgres, "SELECT * FROM orders o LEFT O|", "OUTER JOIN", "OUTER JOIN",
     nullptr},
};

// With "LEFT O|" the word OUTER is being typed. If JOIN follows the cursor, OUTER alone is
// inserted; if nothing follows, OUTER JOIN is. LEFT JOIN must not be offered there, as LEFT is
// already written and O does not begin JOIN.
TEST(CompleteRealQueries, TypedWordsOfKeywordsAreNotTypedAgain) {
  const Catalog cat = shop();
  for (const auto& c : kTypedWords) {
    SCOPED_TRACE(c.name);
    const Marked m = unmark(c.marked);
    const auto r = at(m, cat, c.dialect);
    const auto keywords = labels_of(r, K::Keyword);
    auto it = std::find_if(r.completions.begin(), r.completions.end(),
                           [&](const Completion& x) { return x.kind == K::Keyword && x.label == c.label; });
    ASSERT_NE(it, r.completions.end());
    EXPECT_EQ(it->insert, c.insert);
    // A null means the case makes no claim about a missing keyword, and it must be skipped before
    // the comparison with the labels.
    if (c.absent) {
      EXPECT_EQ(std::find(keywords.begin(), keywords.end(), c.absent), keywords.end());
    }
    for (const auto& comp : r.completions) {
      const std::string after = accept(m, r, comp);
      for (std::string_view w : {"PARTITION", "NULLS", "LEFT", "RIGHT", "FULL", "OUTER", "JOIN"})
        EXPECT_LE(count_word(after, w), 1u) << after;
    }
  }
}

// marked does not own its text. Where a statement is built at run time, the string behind it must
// outlive the array of cases.
struct AfterCase {
  const char* name;
  Driver dialect;
  const char* marked;
  const char* first;  // the first candidate's insert
};

// Ends in a space so that a clause can be appended directly.
const char* const kJoined = "SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id ";

// The text right after the cursor: ".", "(" and a table name.
TEST(CompleteRealQueries, InsertsFitTheTextAfterTheCursor) {
  const Catalog cat = shop();
  const std::string where = std::string(kJoined) + "WHERE ";
  // Named variables, because the cases below keep the pointers from c_str(); a temporary would be
  // gone before the loop reads it.
  const std::string before_dot_typed = where + "o|.total > 10";
  const std::string before_dot = where + "|.total > 10";
  const AfterCase dots[] = {
      {"before_dot_typed_my", Driver::Mysql, before_dot_typed.c_str(), "o"},
      {"before_dot_typed_pg", Driver::Postgres, before_dot_typed.c_str(), "o"},
      {"before_dot_typed_ms", Driver::Mssql, before_dot_typed.c_str(), "o"},
      {"before_dot_pg", Driver::Postgres, before_dot.c_str(), "c"},
      {"before_dot_in_select_my", Driver::Mysql, "SELECT c|.name FROM customers c", "c"},
      {"before_dot_unaliased_pg", Driver::Postgres, "SELECT ord|.total FROM orders", "orders"},
      {"schema_before_dot_pg", Driver::Postgres, "SELECT * FROM sal|.invoices", "sales"},
      {"printed_view_select_pg", Driver::Postgres,
       "SELECT o|.total FROM ((orders o JOIN customers c ON ((o.customer_id = c.id))) LEFT JOIN order_items i ON "
       "((i.order_id = o.id)))",
       "o"},
      {"printed_view_condition_pg", Driver::Postgres,
       "SELECT o.total FROM ((orders o JOIN customers c ON ((o.customer_id = c|.id))) LEFT JOIN order_items i ON "
       "((i.order_id = o.id)))",
       "c"},
  };
  for (const auto& c : dots) {
    SCOPED_TRACE(c.name);
    const Marked m = unmark(c.marked);
    const auto r = at(m, cat, c.dialect);
    // Guards the front() call in the next line.
    ASSERT_FALSE(r.completions.empty());
    EXPECT_EQ(r.completions.front().insert, c.first);
    for (const auto& comp : r.completions) {
      // Only an alias, a table or a schema can stand before a dot. A column, function or keyword
      // there would break the name that follows.
      EXPECT_TRUE(comp.kind == K::Alias || comp.kind == K::Table || comp.kind == K::Database) << comp.label;
    }
  }

  // The parenthesis is already in the text, so the insert must be the bare name: "COU|(*)" becomes
  // "COUNT(*)", whereas an insert ending in "(" would give "COUNT((*)".
  const AfterCase calls[] = {
      {"count_my", Driver::Mysql, "SELECT COU|(*) FROM orders", "COUNT"},
      {"count_pg", Driver::Postgres, "SELECT cou|(*) FROM orders", "count"},
      {"sum_ms", Driver::Mssql, "SELECT SU|(total) FROM orders", "SUM"},
      {"row_number_pg", Driver::Postgres, "SELECT row_n|() OVER (ORDER BY id) FROM orders", "row_number"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    const Marked m = unmark(c.marked);
    const auto r = at(m, cat, c.dialect);
    ASSERT_FALSE(r.completions.empty());
    EXPECT_EQ(r.completions.front().kind, K::Function);
    EXPECT_EQ(r.completions.front().insert, c.first);
    for (const auto& comp : r.completions) {
      if (comp.kind == K::Function) {
        EXPECT_EQ(comp.insert.find('('), std::string::npos) << comp.insert;
      }
    }
  }

  // A table name already follows the cursor. A full clause would put a second table and its
  // condition in front of it, as in "JOIN order_items oi ON ... customers c". This holds after a
  // finished JOIN, with a table name half typed, at "LEFT J|" and before a name with a schema.
  const char* const tables[] = {
      "SELECT * FROM orders o JOIN | customers c ON c.id = o.customer_id",
      "SELECT * FROM orders o LEFT JOIN | customers c ON c.id = o.customer_id",
      "SELECT * FROM orders o JOIN cu| customers c ON c.id = o.customer_id",
      "SELECT * FROM orders o LEFT J| customers c ON c.id = o.customer_id",
      "SELECT * FROM orders o JOIN | sales.invoices v ON v.order_id = o.id",
  };
  for (Driver d : {Driver::Mysql, Driver::Postgres, Driver::Mssql}) {
    for (const char* marked : tables) {
      SCOPED_TRACE(::testing::Message() << marked << " in dialect " << static_cast<int>(d));
      const auto r = at(unmark(marked), cat, d);
      EXPECT_TRUE(labels_of(r, K::Join).empty());
      // Suppressing the clauses must not empty the list.
      EXPECT_FALSE(r.completions.empty());
    }
  }
  // Not before a table name: the clauses stay.
  EXPECT_FALSE(labels_of(at(unmark("SELECT * FROM orders o JOIN |"), cat, Driver::Mysql), K::Join).empty());
  // WHERE is a word after the cursor too, but a keyword and not a table name, so the join clauses
  // must remain.
  EXPECT_FALSE(
      labels_of(at(unmark("SELECT * FROM orders o LEFT J| WHERE o.id = 1"), cat, Driver::Postgres), K::Join).empty());
}

// The counterpart to the shortened inserts: neither GROUP before the cursor nor BY after it is
// present, so "G|" must receive both words.
TEST(CompleteRealQueries, KeywordsWithoutTheirWordsAroundStayWhole) {
  const Catalog cat = shop();
  const auto r = at(unmark("SELECT name FROM customers G|"), cat, Driver::Mysql);
  auto it = std::find_if(r.completions.begin(), r.completions.end(),
                         [](const Completion& x) { return x.label == "GROUP BY"; });
  ASSERT_NE(it, r.completions.end());
  EXPECT_EQ(it->insert, "GROUP BY");
}

}  // namespace
}  // namespace tavix_core::complete
