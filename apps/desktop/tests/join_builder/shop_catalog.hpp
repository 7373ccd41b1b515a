#pragma once
// The in-memory "shop" catalog of the join builder's model tests.

#include <memory>

#include "join/fixtures.hpp"
#include "tavix/catalog/catalog.hpp"

namespace tavix::join_builder::test {

using tavix_test::make_catalog;
using tavix_test::make_fk;

// orders → customers declared; employees → employees; invoices.order_id
// only by name; line_notes → order_lines on two columns; notes has one
// column, blank none.
inline std::shared_ptr<const tavix_core::Catalog> shop() {
  return std::make_shared<const tavix_core::Catalog>(
      make_catalog("shop",
                   {
                       {"customers", {{"id", "PRI"}, {"name"}, {"email"}}},
                       {"orders", {{"id", "PRI"}, {"customer_id", "MUL"}, {"total"}}},
                       {"employees", {{"id", "PRI"}, {"manager_id", "MUL"}, {"name"}}},
                       {"invoices", {{"id", "PRI"}, {"order_id"}, {"amount"}}},
                       {"order_lines", {{"order_id", "PRI"}, {"line_no", "PRI"}, {"qty"}}},
                       {"line_notes", {{"id", "PRI"}, {"order_id"}, {"line_no"}, {"body"}}},
                       {"notes", {{"body"}}},
                       {"blank", {}},
                   },
                   {
                       make_fk("fk_orders_customer", "orders", {"customer_id"}, "customers", {"id"}, "shop"),
                       make_fk("fk_emp_manager", "employees", {"manager_id"}, "employees", {"id"}, "shop"),
                       make_fk("fk_notes_line", "line_notes", {"order_id", "line_no"}, "order_lines",
                               {"order_id", "line_no"}, "shop"),
                   }));
}

}  // namespace tavix::join_builder::test
