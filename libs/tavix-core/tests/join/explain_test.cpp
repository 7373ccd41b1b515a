/*
 * Pins the English sentences that example() and explain() give for a join, along with the helpers
 * noun(), one() and cap() that turn table names into readable words. One test holds the table
 * names fixed and varies the join kind, comparing whole sentences, so a changed comma fails it.
 * The other varies the names, first through the helpers alone and then through complete sentences.
 * The tests share no state and need no database.
 */
#include "tavix/join/explain.hpp"

#include <gtest/gtest.h>

namespace tavix_core::join {
namespace {

struct KindText {
  JoinKind kind;
  const char* example;
  const char* explanation;
};

TEST(JoinExplain, OrdersAndCustomers) {
  // Argument order matters: "orders" is passed first and is the left side, so Left keeps the
  // orders and RightAnti reports customers. The list is written by hand, so a new join kind is
  // tested only once it gets a row here.
  const KindText cases[] = {
      {JoinKind::Inner, "Orders that have matching customers, side by side",
       "Keeps a row only when an order row and a customer row match on the ON condition. Rows without a partner on "
       "the other side are left out."},
      {JoinKind::Left, "All orders, with their customers if they have any",
       "Keeps every order row. When matching customer rows exist they appear next to it; when none do, the customer "
       "columns are empty (NULL)."},
      {JoinKind::Right, "All customers, with their orders if they have any",
       "Keeps every customer row. When matching order rows exist they appear next to it; when none do, the order "
       "columns are empty (NULL)."},
      {JoinKind::Full, "All orders and all customers, side by side where they match",
       "Keeps every row from both tables. Matching order and customer rows are paired; the rest appear once with "
       "NULLs on the side that has no match."},
      {JoinKind::LeftAnti, "Orders with no customers",
       "Finds the order rows that have no matching customer row: a LEFT JOIN, then keep only the rows where the "
       "customer side stayed empty."},
      {JoinKind::RightAnti, "Customers with no orders",
       "Finds the customer rows that have no matching order row: a RIGHT JOIN, then keep only the rows where the "
       "order side stayed empty."},
      {JoinKind::FullAnti, "Orders with no customers, and customers with no orders",
       "The opposite of an inner join: order rows with no customer, plus customer rows with no order. Matched pairs "
       "are left out."},
      {JoinKind::Cross, "Every combination of orders and customers",
       "No condition: every order row is combined with every customer row, so the result has rows(A) × rows(B) "
       "rows. Use with care on big tables."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(example(c.kind, "orders", "customers"), c.example);
    EXPECT_EQ(explain(c.kind, "orders", "customers"), c.explanation);
  }
}

TEST(JoinExplain, Nouns) {
  // Columns are the raw name, the noun() result and the one() result. A schema prefix is dropped,
  // underscores, hyphens and lower-to-upper case changes split words, and a run of separators
  // counts as one. A run of capitals is not split, hence "htmlparser". A name with nothing left,
  // such as "__", falls back to "rows" and "row".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"OrderItems", "order items", "order item"},
      {"order_items", "order items", "order item"},
      {"order-items", "order items", "order item"},
      {"sales.user_accounts", "user accounts", "user account"},
      {"sales.OrderItems", "order items", "order item"},
      {"HTMLParser", "htmlparser", "htmlparser"},
      {"__", "rows", "row"},
      {"categories", "categories", "category"},
      {"  Big__Boxes ", "big boxes", "big box"},
  };
  for (const auto& [name, plural, single] : cases) {
    EXPECT_EQ(noun(name), plural) << name;
    EXPECT_EQ(one(name), single) << name;
  }
  EXPECT_EQ(cap("order"), "Order");
  // Capitalizing has to work on whole UTF-8 characters, not bytes: "é" takes two bytes, and "ß"
  // grows into the two letters "SS".
  EXPECT_EQ(cap("éte"), "Éte");
  EXPECT_EQ(cap("ßx"), "SSx");
  EXPECT_EQ(cap(""), "");
  EXPECT_EQ(example(JoinKind::LeftAnti, "sales.OrderItems", "__"), "Order items with no rows");
  // rfind() with position 0 can match only at the very start, so this is a prefix test: 0 means
  // the sentence begins this way, npos that it doesn't. Only the last word turns singular,
  // "item_prices" giving "item price".
  EXPECT_EQ(explain(JoinKind::Inner, "item_prices", "users")
                .rfind("Keeps a row only when an item price row and an user row", 0),
            0u);
}

}  // namespace
}  // namespace tavix_core::join
