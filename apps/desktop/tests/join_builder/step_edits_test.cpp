// The step cards' edits, removing steps, the base table and the column chips.

#include <gtest/gtest.h>

#include "join_builder/model/step_edits.hpp"
#include "shop_catalog.hpp"

namespace tavix::join_builder {
namespace {

using tavix_core::Driver;
using tavix_core::join::Cond;
using Chosen = std::vector<std::pair<std::size_t, std::string>>;

// Tests the edits behind the step cards on a builder that gets the in-memory shop catalog
// directly, so nothing here waits for a server. Conditions and chosen columns refer to tables by
// number, and the active step is an index. Removing a step or changing the base must therefore
// keep all three in line. The tests mostly write the query's fields directly to set up a state,
// call one edit and compare the result.
std::shared_ptr<JoinBuilder> loaded(std::optional<std::string> first, std::optional<std::string> second) {
  JoinBuilder::Options options;
  options.dialect = Driver::Postgres;
  options.database = "shop";
  options.first = std::move(first);
  options.second = std::move(second);
  auto b = std::make_shared<JoinBuilder>(std::move(options));
  b->loaded(test::shop());
  return b;
}

// customers c, orders o, invoices i, line_notes l.
std::shared_ptr<JoinBuilder> four() {
  // The base is table 0 and step n is table n + 1, so orders is step 0 and table 1, and line_notes
  // is step 2 and table 3.
  auto b = loaded("customers", "orders");
  b->add_table("invoices");
  b->add_table("line_notes");
  EXPECT_EQ(b->query.steps.size(), 3u);
  return b;
}

TEST(JoinSteps, RemovingStepZeroOfThreeRenumbers) {
  auto b = four();
  // A condition reads left column, right column, then the number of the left column's table.
  b->query.steps[1].conds = {{"id", "order_id", 1}, {"id", "id", 0}};     // on B, on A
  b->query.steps[2].conds = {{"id", "id", 2}, {"customer_id", "id", 1}};  // on C, on B
  b->chosen = {{0, "name"}, {1, "total"}, {2, "amount"}, {3, "body"}};
  b->active = 2;
  // Step 0 is table 1, so conditions and chosen columns on table 1 go away and higher numbers drop
  // by one. {"id", "id", 2} becomes {"id", "id", 1}, and {3, "body"} becomes {2, "body"}. The
  // active step 2 is still line_notes, now at index 1.
  remove_step(*b, 0);
  ASSERT_EQ(b->query.steps.size(), 2u);
  EXPECT_EQ(b->query.steps[0].table, "invoices");
  EXPECT_EQ(b->query.steps[0].conds, (std::vector<Cond>{{"id", "id", 0}}));
  EXPECT_EQ(b->query.steps[1].conds, (std::vector<Cond>{{"id", "id", 1}}));
  EXPECT_EQ(b->chosen, (Chosen{{0, "name"}, {1, "amount"}, {2, "body"}}));
  EXPECT_EQ(b->active, 1u);
}

TEST(JoinSteps, RemovingTheOnlyOrTheLastActiveStep) {
  struct Case {
    const char* what;
    std::size_t steps;
    std::size_t active;
    std::size_t removed;
    std::size_t after;
  };
  // Removing the last of three while it is active moves the active index from 2 to 1. With no step
  // left it rests at 0, which then points at nothing.
  const Case cases[] = {
      {"the only step", 1, 0, 0, 0},
      {"the last of three while active", 3, 2, 2, 1},
      {"an earlier step keeps a smaller active one", 3, 0, 1, 0},
      {"a step past the end changes nothing", 1, 0, 4, 0},
  };
  for (const auto& c : cases) {
    auto b = four();
    while (b->query.steps.size() > c.steps) b->query.steps.pop_back();
    b->active = c.active;
    std::size_t before = b->query.steps.size();
    remove_step(*b, c.removed);
    EXPECT_EQ(b->active, c.after) << c.what;
    EXPECT_EQ(b->query.steps.size(), c.removed < before ? before - 1 : before) << c.what;
  }
}

TEST(JoinSteps, BaseTableGetsAFreshAliasAndKeepsTheActiveStep) {
  auto b = four();
  b->active = 1;
  b->chosen = {{0, "name"}, {1, "total"}};
  // orders is now in the query twice, as base and as step 0, so the base needs an alias that no
  // step uses.
  set_base(*b, "orders");  // "o" is the step's
  EXPECT_EQ(b->query.base, "orders");
  EXPECT_NE(b->query.base_alias, b->query.steps[0].alias);
  for (const auto& s : b->query.steps) EXPECT_NE(s.alias, b->query.base_alias);
  // Picks on table 0 belonged to the old base and are dropped, while those of the steps keep their
  // numbers.
  EXPECT_EQ(b->chosen, (Chosen{{1, "total"}}));
  EXPECT_EQ(b->active, 1u);
}

TEST(JoinSteps, ConditionsAndColumns) {
  auto b = four();
  // Adding takes the first columns; of A again when the last condition's left side is A.
  b->query.steps[1].conds = {{"name", "id", 0}};
  // Set to another step first, so that the check below shows add_condition making its own step
  // active.
  b->active = 0;
  add_condition(*b, 1);
  EXPECT_EQ(b->query.steps[1].conds.back(), (Cond{"id", "id", 0}));
  EXPECT_EQ(b->active, 1u);
  b->query.steps[2].conds.clear();
  add_condition(*b, 2);
  EXPECT_EQ(b->query.steps[2].conds.back(), (Cond{"id", "id", 2})) << "table i, the one before the step";
  // Left values: only the first ':' separates; bad values change nothing; the active step stays.
  b->active = 0;
  // The column may itself contain a colon. It is not looked up in the catalog either: orders has
  // no column of this name, yet it is taken.
  set_left(*b, 2, 0, "1:odd:name");
  EXPECT_EQ(b->query.steps[2].conds[0], (Cond{"odd:name", "id", 1}));
  for (const char* bad : {"nocolon", "x:id", ":id", "-1:id"}) {
    set_left(*b, 2, 0, bad);
    EXPECT_EQ(b->query.steps[2].conds[0], (Cond{"odd:name", "id", 1})) << bad;
  }
  // A leading plus sign still counts as a number, unlike the minus sign above.
  set_left(*b, 2, 0, "+0:email");
  EXPECT_EQ(b->query.steps[2].conds[0], (Cond{"email", "id", 0}));
  set_right(*b, 2, 0, "body");
  EXPECT_EQ(b->query.steps[2].conds[0].right, "body");
  // There is no condition 9, so nothing is written. The setters also leave the active step alone,
  // unlike add_condition.
  set_right(*b, 2, 9, "x");
  EXPECT_EQ(b->active, 0u);
  remove_condition(*b, 2, 0);
  EXPECT_TRUE(b->query.steps[2].conds.empty());
  // Left choices of step 2: A, then B, then C; right choices: D's columns.
  auto left = left_choices(*b, 2);
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.front().value, "0:id");
  EXPECT_EQ(left.front().label, b->query.base_alias + ".id");
  EXPECT_EQ(left.front().detail, "customers");
  // The choices end with table 2, because a step can only join to the tables before it.
  EXPECT_EQ(left.back().value, "2:amount");
  EXPECT_EQ(left_choices(*b, 0).size(), 3u) << "only the base table's columns";
  auto right = right_choices(*b, 2);
  ASSERT_EQ(right.size(), 4u);
  EXPECT_EQ(right[0].value, "id");
  EXPECT_EQ(right[0].detail, "");
}

TEST(JoinSteps, CrossHidesNothingItKeeps) {
  auto b = four();
  auto conds = b->query.steps[0].conds;
  set_kind(*b, 0, JoinKind::Cross);
  // CROSS has no use for conditions but keeps them, so that switching back to another kind
  // restores them.
  EXPECT_EQ(b->query.steps[0].conds, conds);
  set_kind(*b, 0, JoinKind::Inner);
  EXPECT_EQ(b->query.steps[0].conds, conds);
  EXPECT_EQ(kind_texts(JoinKind::FullAnti).label, "FULL ANTI");
  EXPECT_EQ(kind_texts(JoinKind::Cross).tooltip, "Every A paired with every B");
}

TEST(JoinSteps, ChipsKeepTheOrderOfPicks) {
  auto b = four();
  b->choose = true;
  toggle_chip(*b, 0, "name");
  toggle_chip(*b, 1, "id");
  toggle_chip(*b, 0, "id");
  // The order is that of the clicks, not of the tables: id of table 0 comes after id of table 1.
  EXPECT_EQ(b->chosen, (Chosen{{0, "name"}, {1, "id"}, {0, "id"}}));
  // A second toggle takes the column out and leaves the order of the others as it was.
  toggle_chip(*b, 0, "name");
  EXPECT_EQ(b->chosen, (Chosen{{1, "id"}, {0, "id"}}));
  // "All columns" and back keeps them.
  b->choose = false;
  b->choose = true;
  EXPECT_EQ(b->chosen, (Chosen{{1, "id"}, {0, "id"}}));
  EXPECT_NE(b->built().sql.find("o.id"), std::string::npos) << b->built().sql;
}

}  // namespace
}  // namespace tavix::join_builder
