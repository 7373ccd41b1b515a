/*
 * Builds a fixed five-table shop model through ErdModel::build, so that tests can share one input
 * with known table positions and edges.
 */
#pragma once
// A small model with a composite key, a self reference, a unique nullable
// one-to-one key, nullable keys, every kind of rule text, and names with
// spaces, hyphens, double quotes and non-ASCII letters.

#include "tavix/erd/model.hpp"

namespace erd_fixture {

using tavix_core::erd::ErdColumn;
using tavix_core::erd::ErdModel;
using tavix_core::erd::ErdTable;
using tavix_core::erd::FkSpec;

// The flags are positional: column("id", "int", false, true, false, true) is a primary key that
// isn't nullable and counts up by itself.
inline ErdColumn column(const char* name, const char* type, bool nullable, bool pk = false, bool unique = false,
                        bool ai = false) {
  ErdColumn c;
  c.name = name;
  c.type_text = type;
  c.nullable = nullable;
  c.pk = pk;
  c.unique = unique;
  c.auto_increment = ai;
  return c;
}

// Edges use the positions in t: users 0, orders 1, order-items 2, shipments 3, say "hi" 4. All
// five keys name existing parents, so none is dropped. The order_id key of order-items covers half
// of a composite primary key and is not one-to-one, while the quoted table's unique column makes
// its edge one-to-one and, being nullable, optional. Reordering tables or keys changes the indices
// that callers see.
inline ErdModel shop() {
  std::vector<ErdTable> t(5);
  t[0] = {"users",
          {column("id", "int", false, true, false, true), column("email", "varchar(255)", false, false, true),
           column("display name", "varchar(80)", true)}};
  t[1] = {"orders",
          {column("id", "bigint", false, true, false, true), column("user_id", "int", true),
           column("parent_id", "bigint", true), column("total", "decimal(10,2)", false)}};
  t[2] = {
      "order-items",
      {column("order_id", "bigint", false, true), column("line", "int", false, true), column("note", "text", true)}};
  t[3] = {"shipments",
          {column("id", "int", false, true), column("order_id", "bigint", false), column("line", "int", false),
           column("carrier", "enum('ups','dhl')", true)}};
  t[4] = {"say \"hi\"", {column("user \"id\"", "int", true, false, true), column("naïve", "int unsigned", false)}};
  return ErdModel::build("shop", std::move(t),
                         {{"fk_orders_user", "orders", {"user_id"}, "users", {"id"}, "CASCADE", "SET NULL"},
                          {"orders_parent", "orders", {"parent_id"}, "orders", {"id"}, "No Action", "RESTRICT"},
                          {"items-order", "order-items", {"order_id"}, "orders", {"id"}, "NO ACTION", "CASCADE"},
                          {"ship_item", "shipments", {"order_id", "line"}, "order-items", {"order_id", "line"}, "", ""},
                          {"fk \"q\"", "say \"hi\"", {"user \"id\""}, "users", {"id"}, "restrict", "no action"}});
}

}  // namespace erd_fixture
