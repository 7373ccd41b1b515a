#pragma once
// Turning the all-text answers of the introspection statements into the
// schema records. NULL text cells read as empty text (a default stays none),
// missing or non-numeric numbers as 0. Pure; any thread.

#include <memory>
#include <string>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/driver/text_rows.hpp"

namespace tavix_core::catalog {

/// A catalog from the column rows and the foreign-key rows of an engine's
/// two catalog statements; tables keep the order in which the column rows
/// first name them.
Catalog build_catalog(Driver engine, std::string database, driver::TextRows columns, driver::TextRows foreign_keys);

/// A PostgreSQL catalog built from the rows of postgres_columns_sql as they
/// arrive, without holding the answer: each column is copied once out of
/// its row. The same catalog as build_catalog of the same rows. One thread
/// at a time.
class PostgresCatalogBuilder {
 public:
  explicit PostgresCatalogBuilder(std::string database);
  ~PostgresCatalogBuilder();
  PostgresCatalogBuilder(const PostgresCatalogBuilder&) = delete;
  PostgresCatalogBuilder& operator=(const PostgresCatalogBuilder&) = delete;
  PostgresCatalogBuilder(PostgresCatalogBuilder&&) noexcept;
  PostgresCatalogBuilder& operator=(PostgresCatalogBuilder&&) noexcept;

  /// Adds the column of one row, in the statement's order.
  void add_column(driver::TextRowView row);

  /// The catalog, with the keys of postgres_foreign_keys_sql's rows.
  Catalog finish(driver::TextRows foreign_keys) &&;

  /// One catalog from builders that each read disjoint shares of the tables
  /// (postgres_columns_sql of a share, the answers of a builder one after
  /// another): the same catalog as one builder of the whole statement's rows.
  static Catalog merge(std::vector<PostgresCatalogBuilder> parts, driver::TextRows foreign_keys);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// MySQL: the rules of kForeignKeyRules written into the rule cells of the
/// kForeignKeys rows of the same constraint (table and name); a key without
/// a rule row keeps empty rules.
void with_foreign_key_rules(driver::TextRows& keys, const driver::TextRows& rules);

/// MySQL object lists from the tables, routines, triggers and events answers.
SchemaObjects build_mysql_objects(std::string database, const driver::TextRows& tables,
                                  const driver::TextRows& routines, const driver::TextRows& triggers,
                                  const driver::TextRows& events);

/// PostgreSQL object lists; no schema row gives the single schema "public".
SchemaObjects build_postgres_objects(std::string database, const driver::TextRows& tables,
                                     const driver::TextRows& routines, const driver::TextRows& triggers,
                                     const driver::TextRows& schemas);

/// SQL Server object lists from the four result sets (missing ones count as
/// empty); no schema row gives the single schema "dbo".
SchemaObjects build_mssql_objects(std::string database, const std::vector<driver::TextRows>& sets);

/// A PostgreSQL trigger type decoded: timing and the events joined by ", ".
std::pair<std::string, std::string> postgres_trigger_type(std::uint64_t tgtype);

/// The indexes of a table from one engine's index rows, one entry per index
/// in the order the rows first name it.
std::vector<IndexInfo> build_indexes(Driver engine, const driver::TextRows& rows);

}  // namespace tavix_core::catalog
