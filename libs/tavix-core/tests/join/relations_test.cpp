#include "tavix/join/relations.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace tavix_core::join {
namespace {
using tavix_test::make_catalog;
using tavix_test::make_fk;

TEST(JoinWords, CasesOfNames) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"order_items", {"order", "items"}},
      {"OrderItems", {"order", "items"}},
      {"sales.OrderItems", {"order", "items"}},
      {"userID", {"user", "id"}},
      {"HTMLParser", {"htmlparser"}},
      {"tbl2Items", {"tbl2", "items"}},
      {"___", {}},
      {"ÉtatCivil", {"état", "civil"}},
      {"Straße-Nr", {"straße", "nr"}},
      {"user\xC1\x89\x44", {"user", "d"}},  // an overlong "I" is two ill-formed bytes, not a letter
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(words(name), expected) << name;
}

TEST(JoinWords, Singular) {
  const std::pair<const char*, const char*> cases[] = {
      {"categories", "category"}, {"ies", "y"},
      {"addresses", "address"},   {"boxes", "box"},
      {"indexes", "index"},       {"s", ""},
      {"class", "class"},         {"users", "user"},
      {"statuses", "statuse"},    {"bus", "bu"},
      {"USERS", "user"},          {"taxses", "taxs"},
      {"person", "person"},       {"order items", "order item"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(singular(in), out) << in;
}

TEST(JoinWords, StemsAndIdStems) {
  EXPECT_EQ(table_stems("order_items"), std::make_pair(std::string("order_item"), std::string("orderitem")));
  EXPECT_EQ(table_stems("OrderItems"), std::make_pair(std::string("order_item"), std::string("orderitem")));
  EXPECT_EQ(table_stems("customers"), std::make_pair(std::string("customer"), std::string("customer")));

  const std::pair<const char*, std::optional<std::string>> ids[] = {
      {"customer_id", "customer"},
      {"CustomerID", "customer"},
      {"customerId", "customer"},
      {"user__id", "user"},
      {"id", std::nullopt},
      {"ID", std::nullopt},
      {"a_id", std::nullopt},
      {"uuid", "uu"},
      {"paid", "pa"},
      {"name", std::nullopt},
  };
  for (const auto& [col, stem] : ids) EXPECT_EQ(id_stem(col), stem) << col;
}

TEST(JoinKeyCol, SingleCompositeAndNone) {
  auto cat = make_catalog("db", {{"a", {{"code", "PRI"}, {"id"}}},
                                 {"b", {{"x", "PRI"}, {"y", "PRI"}, {"ID"}}},
                                 {"c", {{"x", "PRI"}, {"y", "PRI"}}},
                                 {"d", {{"name"}}}});
  EXPECT_EQ(key_col(cat, "a"), "code");
  EXPECT_EQ(key_col(cat, "b"), "ID");
  EXPECT_EQ(key_col(cat, "c"), std::nullopt);
  EXPECT_EQ(key_col(cat, "d"), std::nullopt);
  EXPECT_EQ(key_col(cat, "missing"), std::nullopt);
}

Relation rel(std::string from, std::string to, std::vector<ColumnPair> pairs, std::string constraint,
             RelationKind kind) {
  return {std::move(from), std::move(to), std::move(pairs), std::move(constraint), kind};
}

TEST(JoinRelations, ForeignKeyWinsOverNameMatch) {
  auto with_fk =
      make_catalog("shop", {{"customers", {{"id", "PRI"}, {"name"}}}, {"orders", {{"id", "PRI"}, {"customer_id"}}}},
                   {make_fk("fk_orders_customer", "orders", {"customer_id"}, "customers", {"id"})});
  auto out = relations(with_fk, "orders");
  ASSERT_EQ(
      out,
      (std::vector{rel("orders", "customers", {{"customer_id", "id"}}, "fk_orders_customer", RelationKind::Outgoing)}));
  EXPECT_EQ(out[0].hint(), "FK customer_id → customers");
  auto in = relations(with_fk, "customers");
  ASSERT_EQ(
      in,
      (std::vector{rel("customers", "orders", {{"id", "customer_id"}}, "fk_orders_customer", RelationKind::Incoming)}));
  EXPECT_EQ(in[0].hint(), "FK orders.customer_id → customers");

  auto plain =
      make_catalog("shop", {{"customers", {{"id", "PRI"}, {"name"}}}, {"orders", {{"id", "PRI"}, {"customer_id"}}}});
  auto o = relations(plain, "orders");
  ASSERT_EQ(o, (std::vector{rel("orders", "customers", {{"customer_id", "id"}}, "", RelationKind::NameMatch)}));
  EXPECT_EQ(o[0].hint(), "name match customer_id");
  auto c = relations(plain, "customers");
  ASSERT_EQ(c, (std::vector{rel("customers", "orders", {{"id", "customer_id"}}, "", RelationKind::NameMatch)}));
  EXPECT_EQ(c[0].hint(), "name match id");
}

TEST(JoinRelations, IgnoredForeignKeysAndKeyColumns) {
  auto cat = make_catalog("shop",
                          {{"users", {{"id", "PRI"}}},
                           {"profiles", {{"user_id", "PRI"}, {"bio"}}},
                           {"links", {{"a", "PRI"}, {"b", "PRI"}, {"user_id"}}},
                           {"tags", {{"x", "PRI"}, {"y", "PRI"}}},
                           {"notes", {{"id", "PRI"}, {"tag_id"}, {"note_id"}}}},
                          {make_fk("fk_other_db", "notes", {"tag_id"}, "tags", {"x"}, "elsewhere"),
                           make_fk("fk_bad_len", "notes", {"tag_id"}, "tags", {"x", "y"})});
  // The primary key user_id of profiles points nowhere, and users gets no
  // relation to it; links has no key column, so its user_id is not its own.
  EXPECT_TRUE(relations(cat, "profiles").empty());
  auto users = relations(cat, "users");
  ASSERT_EQ(users, (std::vector{rel("users", "links", {{"id", "user_id"}}, "", RelationKind::NameMatch)}));
  // tags has a composite key and no id column: never a name-match target.
  EXPECT_TRUE(relations(cat, "notes").empty());
  EXPECT_TRUE(relations(cat, "tags").empty());
}

TEST(JoinRelations, SelfReferenceSchemasAndPhasesInOrder) {
  auto cat = tavix_test::shop_catalog();
  auto emp = relations(cat, "employees");
  ASSERT_EQ(
      emp,
      (std::vector{rel("employees", "employees", {{"manager_id", "id"}}, "fk_emp_manager", RelationKind::Outgoing)}));

  auto orders = relations(cat, "orders");
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0],
            rel("orders", "customers", {{"customer_id", "id"}}, "fk_orders_customer", RelationKind::Outgoing));
  EXPECT_EQ(orders[1], rel("orders", "order_items", {{"id", "order_id"}}, "fk_items_order", RelationKind::Incoming));
  // sales.invoices is stemmed on "invoices"; its order_id points at orders.
  EXPECT_EQ(orders[2], rel("orders", "sales.invoices", {{"id", "order_id"}}, "", RelationKind::NameMatch));

  auto inv = relations(cat, "sales.invoices");
  ASSERT_EQ(inv.size(), 2u);
  EXPECT_EQ(inv[0].to, "orders");
  EXPECT_EQ(inv[1].to, "customers");

  // Unknown tables get only the foreign keys that name them.
  auto ghost =
      make_catalog("shop", {{"users", {{"id", "PRI"}}}}, {make_fk("fk_ghost", "ghost", {"user_id"}, "users", {"id"})});
  ASSERT_EQ(relations(ghost, "ghost"),
            (std::vector{rel("ghost", "users", {{"user_id", "id"}}, "fk_ghost", RelationKind::Outgoing)}));
}

TEST(JoinRelations, StemSpellingsAndSeveralTargets) {
  auto cat =
      make_catalog("db", {{"order_items", {{"id", "PRI"}}},
                          {"user", {{"id", "PRI"}}},
                          {"users", {{"id", "PRI"}}},
                          {"t", {{"id", "PRI"}, {"order_item_id"}, {"orderitemid"}, {"orderItemId"}, {"user_id"}}}});
  auto out = relations(cat, "t");
  std::vector<std::pair<std::string, std::string>> got;
  got.reserve(out.size());
  for (const auto& r : out) got.emplace_back(r.to, r.pairs[0].first);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"order_items", "order_item_id"},
                                                                   {"order_items", "orderitemid"},
                                                                   {"user", "user_id"},
                                                                   {"users", "user_id"}}));
  // orderItemId is orderitemid again (column names compare case-insensitively).
  auto camel = make_catalog("db", {{"order_items", {{"id", "PRI"}}}, {"t", {{"orderItemId"}}}});
  ASSERT_EQ(relations(camel, "t").size(), 1u);
  EXPECT_EQ(relations(camel, "t")[0].to, "order_items");
  // A table never name-matches itself.
  auto self = make_catalog("db", {{"users", {{"id", "PRI"}, {"user_id"}}}});
  EXPECT_TRUE(relations(self, "users").empty());
}

TEST(JoinSameNamed, IdLikeOrBothKeyed) {
  auto cat = make_catalog("db", {{"orders", {{"id", "PRI"}, {"Customer_ID"}, {"email", "MUL"}, {"note"}}},
                                 {"invoices", {{"id", "PRI"}, {"customer_id"}, {"EMAIL", "UNI"}, {"note", "MUL"}}}});
  EXPECT_EQ(same_named(cat, "orders", "invoices"),
            (std::vector<ColumnPair>{{"Customer_ID", "customer_id"}, {"email", "EMAIL"}}));
  EXPECT_TRUE(same_named(cat, "orders", "missing").empty());
}

}  // namespace
}  // namespace tavix_core::join
