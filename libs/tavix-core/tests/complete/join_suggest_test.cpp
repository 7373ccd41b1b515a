/*
 * Feeds short statements to complete_impl and checks the join suggestions that come back: whole
 * clauses after JOIN or in place of a half-typed JOIN, and single conditions after ON. Small
 * catalogs supply relations of differing strength, by foreign key, by column name and by a shared
 * keyed column. A '|' in each statement marks the cursor; a helper removes it and completes under
 * MySQL, and the tests then filter the result by kind. One test calls join_targets directly and
 * sees the scores before a clause's extra 1000 points.
 */
#include "tavix/complete/join_suggest.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../join/fixtures.hpp"

namespace tavix_core::complete {
namespace {
using tavix_test::make_catalog;
using tavix_test::make_fk;
using K = CompletionKind;

// odd.user_id has neither key nor constraint, so odd is related to users through its column name
// alone, while orders and order_items have foreign keys. That gives one weaker relation to rank
// below the real ones.
Catalog shop() {
  return make_catalog("shop",
                      {
                          {"users", {{"id", "PRI"}, {"name"}}},
                          {"orders", {{"id", "PRI"}, {"user_id", "MUL"}, {"total"}}},
                          {"order_items", {{"id", "PRI"}, {"order_id", "MUL"}}},
                          {"products", {{"id", "PRI"}}},
                          {"odd", {{"user_id"}, {"note"}}},
                      },
                      {make_fk("fk_orders_user", "orders", {"user_id"}, "users", {"id"}),
                       make_fk("fk_items_order", "order_items", {"order_id"}, "orders", {"id"})});
}

// alpha → beta by a foreign key, beta → alpha by name, and a keyed column
// of the same name in both.
Catalog alpha_beta() {
  return make_catalog("db",
                      {{"alpha", {{"id", "PRI"}, {"beta_id", "MUL"}, {"code", "MUL"}}},
                       {"beta", {{"id", "PRI"}, {"alpha_id"}, {"code", "UNI"}}}},
                      {make_fk("fk_alpha_beta", "alpha", {"beta_id"}, "beta", {"id"})});
}

// The marked text must contain a '|'; its offset becomes the cursor once the mark is cut out. The
// guard is a local so that the dialect holds for the whole call.
CompletionResult at(std::string_view marked, const Catalog* cat) {
  auto pos = marked.find('|');
  std::string text(marked.substr(0, pos));
  text += marked.substr(pos + 1);
  DialectGuard guard(Driver::Mysql);
  return complete_impl(text, pos, cat, {});
}

std::vector<Completion> joins(const CompletionResult& r) {
  std::vector<Completion> out;
  for (const auto& c : r.completions)
    if (c.kind == K::Join) out.push_back(c);
  return out;
}

// Returns a pointer into r, or nullptr when nothing matches. Callers must keep r in a named
// variable, since a pointer into a temporary result would dangle.
const Completion* find(const CompletionResult& r, std::string_view label, K kind) {
  for (const auto& c : r.completions)
    if (c.label == label && c.kind == kind) return &c;
  return nullptr;
}

TEST(JoinSuggest, ClausesAfterJoin) {
  auto cat = shop();
  auto r = at("SELECT * FROM users u JOIN |", &cat);
  // Two clauses plus the catalog's five tables make seven; stopping here keeps the indexing below
  // in range.
  ASSERT_GE(r.completions.size(), 7u);
  // A foreign key clause scores 1600 and a name match 1300. Both may propose the alias o because
  // they are alternatives, and neither is in the statement yet.
  EXPECT_EQ(r.completions[0], (Completion{"orders o ON o.user_id = u.id", "orders o ON o.user_id = u.id",
                                          "FK orders.user_id → users", 1600, K::Join}));
  EXPECT_EQ(r.completions[1],
            (Completion{"odd o ON o.user_id = u.id", "odd o ON o.user_id = u.id", "name match id", 1300, K::Join}));
  EXPECT_EQ(r.completions[2], (Completion{"odd", "odd", "related", 600, K::Table}));
  EXPECT_EQ(r.completions[3], (Completion{"orders", "orders", "related", 600, K::Table}));
  EXPECT_EQ(r.completions[4], (Completion{"users", "users", "", 200, K::Table}));
  // The typed word is matched against the table.
  auto typed = at("SELECT * FROM users u JOIN ord|", &cat);
  EXPECT_EQ(typed.completions[0].label, "orders o ON o.user_id = u.id");
  // 997 is the fuzzy score of orders for ord, 1000 less the three letters still missing, added to
  // the clause's 1600.
  EXPECT_EQ(typed.completions[0].score, 1600 + 997);

  // NATURAL and CROSS joins take no ON condition, so clauses must vanish while the related tables
  // keep their mark.
  for (const char* text : {"SELECT * FROM users u NATURAL JOIN |", "SELECT * FROM users u cross join |"}) {
    auto n = at(text, &cat);
    EXPECT_TRUE(joins(n).empty()) << text;
    EXPECT_EQ(find(n, "orders", K::Table)->detail, "related") << text;
  }
  EXPECT_TRUE(joins(at("SELECT * FROM users u JOIN |", nullptr)).empty());
}

TEST(JoinSuggest, JoinKeywordClauses) {
  auto cat = shop();
  // Here the word being typed is JOIN itself, so the insert has to bring JOIN along. Such clauses
  // score 600 more than those after a finished JOIN: 2200 and 1900.
  for (const char* text : {"SELECT * FROM users u j|", "SELECT * FROM users u jo|", "SELECT * FROM users u JOIN|",
                           "SELECT * FROM users u LEFT jo|", "SELECT * FROM users u LEFT OUTER j|"}) {
    auto r = joins(at(text, &cat));
    ASSERT_EQ(r.size(), 2u) << text;
    EXPECT_EQ(r[0], (Completion{"JOIN orders o ON o.user_id = u.id", "JOIN orders o ON o.user_id = u.id",
                                "FK orders.user_id → users", 2200, K::Join}))
        << text;
    EXPECT_EQ(r[1].score, 1900) << text;
  }
  // x does not begin JOIN and joins runs past it, so neither may turn into a clause.
  EXPECT_TRUE(joins(at("SELECT * FROM users u x|", &cat)).empty());
  EXPECT_TRUE(joins(at("SELECT * FROM users u joins|", &cat)).empty());
}

TEST(JoinSuggest, RelatedTablesAlreadyJoinedAndPlaces) {
  auto cat = shop();
  auto r = joins(at("SELECT * FROM users u JOIN orders o ON o.user_id = u.id JOIN |", &cat));
  std::vector<std::pair<std::string, std::int32_t>> got;
  got.reserve(r.size());
  for (const auto& c : r) got.emplace_back(c.label, c.score);
  // Each step back from the latest reference costs 60, and a table that is already joined costs
  // 700. So orders o2, reached from users, gets 1600 - 60 - 700 = 840. Aliases in use are
  // numbered: o becomes o2.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int32_t>>{
                     {"order_items oi ON oi.order_id = o.id", 1600},
                     {"odd o2 ON o2.user_id = u.id", 1240},
                     {"users u2 ON u2.id = o.user_id", 900},
                     {"orders o2 ON o2.user_id = u.id", 840},
                 }));

  // The same table and condition from two references appear once.
  auto twice = joins(at("SELECT * FROM users, users JOIN |", &cat));
  EXPECT_EQ(twice.size(), 2u);
}

TEST(JoinSuggest, TargetsLatestReferenceFirst) {
  auto cat = make_catalog("db", {{"ant", {{"id", "PRI"}}},
                                 {"bee", {{"id", "PRI"}, {"ant_id"}}},
                                 {"cat", {{"id", "PRI"}, {"ant_id"}, {"bee_id"}}}});
  std::vector<TableRef> refs = {{"ant", std::nullopt, 14, "ant"}, {"bee", "b", 23, "b"}};
  DialectGuard g(Driver::Mysql);
  auto targets = join_targets(cat, refs, {{"ant", "ant"}, {"b", "bee"}});
  // Results are grouped by reference, the latest first, and are not sorted by score: the pair for
  // b precedes the pair for ant although -400 comes before 300.
  EXPECT_EQ(targets, (std::vector<JoinTarget>{
                         {"ant", "a", "a.id = b.ant_id", -400, "name match ant_id"},
                         {"cat", "c", "c.bee_id = b.id", 300, "name match id"},
                         {"bee", "b2", "b2.ant_id = ant.id", -460, "name match id"},
                         {"cat", "c", "c.ant_id = ant.id", 240, "name match id"},
                     }));
  EXPECT_TRUE(join_targets(cat, {}, {}).empty());
}

TEST(JoinSuggest, OnConditions) {
  auto cat = alpha_beta();
  auto r = joins(at("SELECT * FROM alpha JOIN beta ON |", &cat));
  EXPECT_EQ(r, (std::vector<Completion>{
                   {"beta.id = alpha.beta_id", "beta.id = alpha.beta_id", "FK beta_id → beta", 2000, K::Join},
                   {"beta.alpha_id = alpha.id", "beta.alpha_id = alpha.id", "name match id", 1700, K::Join},
                   {"beta.code = alpha.code", "beta.code = alpha.code", "same name", 1500, K::Join},
               }));
  // The condition already written drops out, leaving two of the three.
  auto after_and = joins(at("SELECT * FROM alpha a JOIN beta b ON b.id = a.beta_id AND |", &cat));
  ASSERT_EQ(after_and.size(), 2u);
  EXPECT_EQ(after_and[0].label, "b.alpha_id = a.id");
  // Written the other way round the condition is not recognised.
  EXPECT_EQ(joins(at("SELECT * FROM alpha a JOIN beta b ON a.beta_id = b.id AND |", &cat)).size(), 3u);
  // WHERE ends the join's condition, so an AND after it gets no join suggestions.
  EXPECT_TRUE(joins(at("SELECT * FROM alpha a JOIN beta b ON b.id = a.beta_id WHERE a.id = 1 AND |", &cat)).empty());
  EXPECT_TRUE(joins(at("SELECT * FROM alpha a JOIN beta b ON |", nullptr)).empty());
  // Columns are offered too, after the conditions.
  auto all = at("SELECT * FROM alpha a JOIN beta b ON |", &cat);
  // Both tables have a code column, so the bare name would be ambiguous and the insert carries a
  // qualifier.
  EXPECT_EQ(find(all, "code", K::Column)->insert, "a.code");
}

}  // namespace
}  // namespace tavix_core::complete
