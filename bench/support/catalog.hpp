#pragma once
// A MySQL catalog for the completion benchmarks: `tables` tables named after
// a few nouns ("customers_0", "orders_1", …) of 30 columns each: the key
// "id", three id-like columns and varchar columns ("col_4_account", …).

#include <string>
#include <utility>

#include "tavix/catalog/catalog.hpp"

namespace bench_catalog {

inline constexpr const char* kNouns[] = {"customer", "order",    "invoice", "product", "account", "payment", "shipment",
                                         "supplier", "employee", "region",  "ticket",  "session", "device",  "event"};

inline tavix_core::Catalog make_catalog(int tables, std::string database = "bench") {
  tavix_core::Catalog cat;
  cat.database = std::move(database);
  cat.driver = tavix_core::Driver::Mysql;
  for (int t = 0; t < tables; ++t) {
    std::string name = std::string(kNouns[t % 14]) + "s_" + std::to_string(t);
    cat.tables.push_back(name);
    auto& cols = cat.table_columns[name];
    for (int c = 0; c < 30; ++c) {
      tavix_core::ColumnInfo col;
      col.column_type = "int";
      col.data_type = "int";
      if (c == 0) {
        col.name = "id";
        col.key = "PRI";
      } else if (c < 4) {
        col.name = std::string(kNouns[(t + c) % 14]) + "_id";  // id-like: name matches to scan
        col.key = "MUL";
      } else {
        col.name = "col_" + std::to_string(c) + "_" + std::string(kNouns[c % 14]);
        col.column_type = "varchar(64)";
      }
      cols.push_back(std::move(col));
    }
  }
  return cat;
}

}  // namespace bench_catalog
