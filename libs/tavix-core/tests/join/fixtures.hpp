/*
 * Builds catalog objects in memory from nested brace lists, so a test can describe tables, columns
 * and foreign keys without a database. Col and Table exist only as input notation: make_catalog()
 * copies them into the catalog's own structures, and make_fk() fills the key records it takes as
 * its last argument. shop_catalog() combines both into a ready sample. The functions are inline so
 * that several test sources can include this header and still link.
 */
#pragma once
// Small in-code catalogs for the join and completion tests.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tavix/catalog/catalog.hpp"

namespace tavix_test {

/// A column: name, key marker and type.
struct Col {
  // Not explicit on purpose, so {"id", "PRI"} works as a Col inside a table list. Left-out parts
  // mean no key marker and type int; giving a type therefore requires a key first, if only "", as
  // in {"name", "", "varchar(80)"}.
  Col(std::string n, std::string k = "", std::string t = "int")  // NOLINT: brace lists in tables
      : name(std::move(n)), key(std::move(k)), type(std::move(t)) {}
  // Lets a bare literal stand for a column. Without it, "qty" would need two user-defined
  // conversions, to std::string and then to Col, and C++ applies only one implicitly.
  Col(const char* n) : Col(std::string(n)) {}  // NOLINT
  std::string name;
  std::string key;
  std::string type;
};

struct Table {
  std::string name;
  std::vector<Col> cols;
};

// Both column lists are stored as given, with no check that their lengths agree. ref_schema comes
// last because it is optional, and it stays empty when omitted.
inline tavix_core::ForeignKey make_fk(std::string name, std::string table, std::vector<std::string> cols,
                                      std::string ref_table, std::vector<std::string> ref_cols,
                                      std::string ref_schema = "") {
  tavix_core::ForeignKey fk;
  fk.name = std::move(name);
  fk.table = std::move(table);
  fk.columns = std::move(cols);
  fk.ref_schema = std::move(ref_schema);
  fk.ref_table = std::move(ref_table);
  fk.ref_columns = std::move(ref_cols);
  return fk;
}

inline tavix_core::Catalog make_catalog(std::string database, std::initializer_list<Table> tables,
                                        std::vector<tavix_core::ForeignKey> fks = {}) {
  tavix_core::Catalog cat;
  cat.database = std::move(database);
  for (const auto& t : tables) {
    cat.tables.push_back(t.name);
    // operator[] creates the entry, so even a table without columns gets an empty list. The full
    // name is the key, schema included, as in "sales.invoices". Listing a name twice would append
    // to the same column list and repeat it in tables.
    auto& list = cat.table_columns[t.name];
    for (const auto& c : t.cols) {
      tavix_core::ColumnInfo info;
      info.name = c.name;
      info.key = c.key;
      info.column_type = c.type;
      // Both type fields get the same text, so data_type here reads "varchar(80)", not the bare
      // "varchar".
      info.data_type = c.type;
      list.push_back(std::move(info));
    }
  }
  cat.foreign_keys = std::move(fks);
  return cat;
}

/// customers / orders / order_items with declared keys, a second schema
/// (sales.invoices), a composite-key table and a self-reference.
inline tavix_core::Catalog shop_catalog() {
  // sales.invoices has MUL columns order_id and customer_id but no foreign key below, so its links
  // show only in column names and markers. The four declared keys all name "shop" as the
  // referenced schema.
  return make_catalog("shop",
                      {
                          {"customers", {{"id", "PRI"}, {"name", "", "varchar(80)"}, {"email", "UNI", "varchar(120)"}}},
                          {"orders", {{"id", "PRI"}, {"customer_id", "MUL"}, {"total", "", "decimal(10,2)"}}},
                          {"order_items", {{"order_id", "PRI"}, {"line", "PRI"}, {"product_id", "MUL"}, {"qty"}}},
                          {"products", {{"id", "PRI"}, {"name", "", "varchar(80)"}}},
                          {"employees", {{"id", "PRI"}, {"manager_id", "MUL"}, {"name", "", "varchar(80)"}}},
                          {"sales.invoices", {{"id", "PRI"}, {"order_id", "MUL"}, {"customer_id", "MUL"}}},
                      },
                      {
                          make_fk("fk_orders_customer", "orders", {"customer_id"}, "customers", {"id"}, "shop"),
                          make_fk("fk_items_order", "order_items", {"order_id"}, "orders", {"id"}, "shop"),
                          make_fk("fk_items_product", "order_items", {"product_id"}, "products", {"id"}, "shop"),
                          make_fk("fk_emp_manager", "employees", {"manager_id"}, "employees", {"id"}, "shop"),
                      });
}

}  // namespace tavix_test
