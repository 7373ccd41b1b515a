// The first candidate where the clause decides it: keywords after a table or
// a parenthesised join, the output columns of derived tables and CTEs, tables
// right after "FROM (", table names before an existing alias, and keywords
// of frames, ON DUPLICATE KEY, WITH ROLLUP, GROUP_CONCAT and IS NOT.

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

constexpr Driver My = Driver::Mysql;
constexpr Driver Pg = Driver::Postgres;

// Both tests of this suite read this one catalog, so a renamed or added table can change which
// candidate comes first. The partial words in the rows rely on it: `cu` has to lead to customer,
// `ren` and `re` to rental, `fi` to film. The star rows also rely on language having exactly
// language_id and name.
Catalog rentals() {
  return make_catalog(
      "sakila",
      {
          {"film", {{"film_id", "PRI"}, {"title"}, {"language_id", "MUL"}, {"length"}, {"rating"}}},
          {"language", {{"language_id", "PRI"}, {"name"}}},
          {"payment", {{"payment_id", "PRI"}, {"customer_id", "MUL"}, {"staff_id"}, {"rental_id", "MUL"}, {"amount"}}},
          {"rental", {{"rental_id", "PRI"}, {"customer_id", "MUL"}, {"staff_id"}}},
          {"customer", {{"customer_id", "PRI"}, {"first_name"}, {"last_name"}}},
          {"staff", {{"staff_id", "PRI"}, {"first_name"}}},
      },
      {make_fk("fk_film_language", "film", {"language_id"}, "language", {"language_id"}),
       make_fk("fk_payment_rental", "payment", {"rental_id"}, "rental", {"rental_id"}),
       make_fk("fk_payment_customer", "payment", {"customer_id"}, "customer", {"customer_id"}),
       make_fk("fk_rental_customer", "rental", {"customer_id"}, "customer", {"customer_id"})});
}

// The first bar in `marked` is the cursor and is cut out before the call. "SELECT * FROM film W|"
// becomes a text of 20 characters with the cursor at 20. The bar has to be there: without one,
// `pos` is npos, `pos + 1` wraps to 0 and the statement would be appended to itself. An SQL `||`
// ahead of the cursor can't be written in a row for the same reason.
CompletionResult at(std::string_view marked, const Catalog& cat, Driver d) {
  auto pos = marked.find('|');
  std::string text(marked.substr(0, pos));
  text += marked.substr(pos + 1);
  // complete_impl has no dialect parameter and works under the current dialect, so the guard has
  // to be alive before the call. It ends with this function, which keeps a PostgreSQL row from
  // leaking into the MySQL row after it.
  DialectGuard guard(d);
  return complete_impl(text, pos, &cat, {});
}

// Labels come back in ranking order. A caller that cares just about the set has to sort them
// first.
std::vector<std::string> labels_of(const CompletionResult& r, K kind) {
  std::vector<std::string> out;
  for (const auto& c : r.completions)
    if (c.kind == kind) out.push_back(c.label);
  return out;
}

// `name` is more than a trace label: a row whose name starts with "name_before" gets an extra
// check in the test below. `insert` is compared with the text that accepting would put in, not
// with the label shown in the list.
struct FirstCase {
  const char* name;
  Driver dialect;
  const char* marked;
  K kind;
  const char* insert;  // the first candidate's insert
};

// The ending _my or _pg is for the reader; the dialect is taken from the second field. Where the
// same statement stands twice, both dialects have to agree on the first candidate. Text after the
// bar matters as much as text before it: in "JOIN re| AS r ON ..." the alias and condition already
// exist, so the bare table name is wanted.
const FirstCase kFirst[] = {
    // A keyword that continues the clause, never the typed word as an alias.
    {"where_after_grouped_join_my", My, "SELECT * FROM (film f JOIN language l ON f.language_id = l.language_id) W|",
     K::Keyword, "WHERE"},
    {"where_after_grouped_join_pg", Pg, "SELECT * FROM (film f JOIN language l ON f.language_id = l.language_id) W|",
     K::Keyword, "WHERE"},
    {"where_after_grouped_join_with_as_pg", Pg,
     "SELECT * FROM (film AS f JOIN language AS l ON f.language_id = l.language_id) AS x W|", K::Keyword, "WHERE"},
    {"where_after_on_condition_my", My, "SELECT * FROM film f JOIN language l ON f.language_id = l.language_id W|",
     K::Keyword, "WHERE"},
    {"where_after_unaliased_table_pg", Pg, "SELECT * FROM film W|", K::Keyword, "WHERE"},
    {"on_after_joined_alias_pg", Pg, "SELECT * FROM film f JOIN language l O|", K::Keyword, "ON"},
    {"from_after_select_list_pg", Pg, "SELECT title, length F|", K::Keyword, "FROM"},
    // Tables right after "FROM (" and "JOIN (".
    {"table_after_from_paren_my", My, "SELECT * FROM (f| f JOIN language l ON f.language_id = l.language_id)", K::Table,
     "film"},
    {"table_after_from_paren_pg", Pg, "SELECT * FROM (f| f JOIN language l ON f.language_id = l.language_id)", K::Table,
     "film"},
    {"table_after_two_parens_pg", Pg, "SELECT * FROM ((cu| c JOIN rental r USING (customer_id)))", K::Table,
     "customer"},
    {"table_after_join_paren_my", My, "SELECT * FROM payment p JOIN (ren| r JOIN customer c USING (customer_id))",
     K::Table, "rental"},
    {"select_after_from_paren_my", My, "SELECT * FROM (sel|", K::Keyword, "SELECT"},
    // The table name alone before an alias or ON the text has.
    {"name_before_as_alias_my", My, "SELECT * FROM payment p INNER JOIN re| AS r ON p.rental_id = r.rental_id",
     K::Table, "rental"},
    {"name_before_as_alias_pg", Pg, "SELECT * FROM payment p INNER JOIN re| AS r ON p.rental_id = r.rental_id",
     K::Table, "rental"},
    {"name_before_alias_pg", Pg, "SELECT * FROM payment p LEFT JOIN re| r ON p.rental_id = r.rental_id", K::Table,
     "rental"},
    {"name_before_on_my", My, "SELECT * FROM payment p JOIN re| ON p.rental_id = rental.rental_id", K::Table, "rental"},
    // Keywords.
    {"nulls_after_desc_pg", Pg, "SELECT title FROM film ORDER BY length DESC N|", K::Keyword, "NULLS LAST"},
    {"preceding_my", My, "SELECT sum(amount) OVER (ORDER BY payment_id ROWS BETWEEN UNBOUNDED P|) FROM payment",
     K::Keyword, "PRECEDING"},
    {"preceding_pg", Pg, "SELECT sum(amount) OVER (ORDER BY payment_id ROWS UNBOUNDED P|) FROM payment", K::Keyword,
     "PRECEDING"},
    {"following_pg", Pg,
     "SELECT sum(amount) OVER (PARTITION BY customer_id ORDER BY payment_id ROWS BETWEEN CURRENT ROW AND 2 F|) "
     "FROM payment",
     K::Keyword, "FOLLOWING"},
    {"current_row_my", My, "SELECT sum(amount) OVER (ORDER BY payment_id RANGE BETWEEN C|) FROM payment", K::Keyword,
     "CURRENT ROW"},
    {"row_after_current_pg", Pg,
     "SELECT sum(amount) OVER w FROM payment WINDOW w AS (ORDER BY payment_id ROWS BETWEEN UNBOUNDED PRECEDING AND "
     "CURRENT R|)",
     K::Keyword, "ROW"},
    {"key_update_my", My, "INSERT INTO language (language_id, name) VALUES (1, 'x') ON DUPLICATE |", K::Keyword,
     "KEY UPDATE"},
    {"update_after_key_my", My, "INSERT INTO language (language_id, name) VALUES (1, 'x') ON DUPLICATE KEY U|",
     K::Keyword, "UPDATE"},
    {"rollup_my", My, "SELECT rating, count(*) FROM film GROUP BY rating WITH R|", K::Keyword, "ROLLUP"},
    {"into_after_select_list_my", My, "SELECT count(*) I|", K::Keyword, "INTO"},
    {"separator_my", My, "SELECT GROUP_CONCAT(title ORDER BY title S|) FROM film", K::Keyword, "SEPARATOR"},
    {"null_after_is_not_my", My, "SELECT * FROM film WHERE length IS NOT N|", K::Keyword, "NULL"},
    {"null_after_is_not_pg", Pg, "SELECT * FROM film WHERE length IS NOT N|", K::Keyword, "NULL"},
    {"distinct_from_after_is_not_pg", Pg, "SELECT * FROM film WHERE length IS NOT D| 90", K::Keyword, "DISTINCT FROM"},
};

// For each row this checks the top candidate's kind and insert, then scans the whole list for
// candidates that must not appear at any rank.
TEST(CompleteClauses, FirstCandidate) {
  const Catalog cat = rentals();
  for (const auto& c : kFirst) {
    SCOPED_TRACE(c.name);
    const auto r = at(c.marked, cat, c.dialect);
    // front() on an empty vector is undefined, so this has to be a fatal check. It also ends the
    // loop, so rows after an empty result are not run.
    ASSERT_FALSE(r.completions.empty());
    EXPECT_EQ(r.completions.front().kind, c.kind) << r.completions.front().label;
    EXPECT_EQ(r.completions.front().insert, c.insert);
    const std::string_view marked = c.marked;
    // Walks back from the bar over letters and digits to find what was typed. In "IS NOT D| 90" it
    // stops at the space and yields "D"; in "ON DUPLICATE |" it doesn't move and yields an empty
    // word. An underscore would stop it too. The cast is needed because isalnum is undefined for
    // negative char values.
    std::size_t start = marked.find('|');
    while (start > 0 && std::isalnum(static_cast<unsigned char>(marked[start - 1]))) --start;
    const std::string typed(marked.substr(start, marked.find('|') - start));
    for (const auto& comp : r.completions) {
      // The typed word is never offered as a name of its own, and a join
      // clause never where its table's name or alias follows.
      if (!typed.empty()) {
        // The comparison is exact, so for a typed "W" the candidate "WHERE" passes while a
        // candidate labelled "W", read from the text as an alias, fails.
        EXPECT_NE(comp.label, typed) << comp.insert;
      }
      if (std::string_view(c.name).starts_with("name_before")) {
        // A join candidate brings its own alias and ON condition. Put in front of "AS r ON
        // p.rental_id = r.rental_id" it would leave the statement with two of each.
        EXPECT_NE(comp.kind, K::Join) << comp.insert;
      }
    }
  }
}

// Neither keyword that breaks the statement: NOT after IS NOT, DESCRIBE's
// tables after ORDER BY ... DESC.
TEST(CompleteClauses, NoKeywordThatBreaksTheStatement) {
  const Catalog cat = rentals();
  for (Driver d : {My, Pg}) {
    // The cursor follows NOT and a space, so no letter narrows the list and all keywords that fit
    // are offered. A second NOT among them would give "IS NOT NOT".
    const auto is_not = at("SELECT * FROM film WHERE length IS NOT |", cat, d);
    const auto keywords = labels_of(is_not, K::Keyword);
    EXPECT_EQ(std::find(keywords.begin(), keywords.end(), "NOT"), keywords.end());
    // DESC is a sort direction here but can also open a statement that describes a table. Only its
    // place in the statement tells the two apart, so both uses are checked: no tables in this one,
    // a table first in the next.
    EXPECT_TRUE(labels_of(at("SELECT title FROM film ORDER BY length DESC N|", cat, d), K::Table).empty());
    // DESC as the statement's first word still names a table.
    EXPECT_EQ(at("DESC fi|", cat, d).completions.front().insert, "film");
  }
}

// `columns` is the complete list, not a sample: a column too many fails the row just as a missing
// one does. Candidates of other kinds are not compared.
struct OutputCase {
  const char* name;
  Driver dialect;
  const char* marked;
  std::vector<std::string> columns;  // the Column labels offered
};

// A derived table or a CTE names its own output columns: aliases, plain
// column references, `*` read from its tables, a column list.
const OutputCase kOutputs[] = {
    {"derived_aliases_my",
     My,
     "SELECT t.| FROM (SELECT customer_id, sum(amount) AS total FROM payment p GROUP BY customer_id) t",
     {"customer_id", "total"}},
    {"derived_aliases_pg",
     Pg,
     "SELECT t.| FROM (SELECT p.customer_id, sum(amount) AS total FROM payment p GROUP BY p.customer_id) AS t",
     {"customer_id", "total"}},
    {"derived_alias_without_as_pg",
     Pg,
     "SELECT d.| FROM (SELECT count(*) AS n, max(amount) Top FROM payment) d",
     {"n", "top"}},
    {"derived_star_my", My, "SELECT t.| FROM (SELECT * FROM language) AS t", {"language_id", "name"}},
    {"derived_star_of_one_pg",
     Pg,
     "SELECT t.| FROM (SELECT l.*, f.title FROM film f JOIN language l USING (language_id)) t",
     {"language_id", "name", "title"}},
    {"derived_column_list_pg", Pg, "SELECT t.| FROM (SELECT 1, 2) AS t (a, b)", {"a", "b"}},
    {"derived_unqualified_pg",
     Pg,
     "SELECT tot| FROM (SELECT customer_id, sum(amount) AS total FROM payment GROUP BY customer_id) t",
     {"total"}},
    {"cte_select_list_my", My, "WITH s AS (SELECT 1 AS a, 2 AS b) SELECT s.| FROM s", {"a", "b"}},
    {"cte_select_list_pg", Pg, "WITH s AS (SELECT 1 AS a, 2 AS b) SELECT s.| FROM s", {"a", "b"}},
    {"cte_column_list_pg",
     Pg,
     "WITH s (x, y) AS (SELECT customer_id, amount FROM payment) SELECT s.| FROM s",
     {"x", "y"}},
    {"cte_star_my", My, "WITH s AS (SELECT * FROM language) SELECT x.| FROM s x", {"language_id", "name"}},
    {"cte_unqualified_pg",
     Pg,
     "WITH s AS (SELECT customer_id, sum(amount) total FROM payment GROUP BY customer_id) SELECT | FROM s",
     {"customer_id", "total"}},
    {"second_cte_reads_first_pg",
     Pg,
     "WITH a AS (SELECT staff_id AS who FROM staff), b AS (SELECT * FROM a) SELECT b.| FROM b",
     {"who"}},
};

// The rows cover the ways an output name arises. "max(amount) Top" is expected as "top" because
// PostgreSQL folds unquoted names to lower case. "l.*, f.title" has to give language's two columns
// plus title and nothing else of film. In the last row `b` selects `*` from `a`, so the columns of
// the first CTE must be known before those of the second.
TEST(CompleteClauses, DerivedTablesAndCtesNameTheirOutputColumns) {
  const Catalog cat = rentals();
  for (const auto& c : kOutputs) {
    SCOPED_TRACE(c.name);
    const auto r = at(c.marked, cat, c.dialect);
    auto got = labels_of(r, K::Column);
    auto want = c.columns;
    // Sorting both sides leaves rank out of the comparison but still counts duplicates, so a
    // column offered twice fails. `want` is a copy, since the table of rows is const.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // The comparison above doesn't stop the test when it fails, so an empty list could still get
    // here and has to be caught before front().
    ASSERT_FALSE(r.completions.empty());
    // Without a qualifier, as in "SELECT | FROM s", functions, keywords or aliases may be offered
    // as well; they have to rank below the output columns.
    EXPECT_EQ(r.completions.front().kind, K::Column);
  }
}

}  // namespace
}  // namespace tavix_core::complete
