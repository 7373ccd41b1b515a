#include "tavix/edit/row_change.hpp"

#include <fmt/format.h>

#include "tavix/sql/quote.hpp"

namespace tavix_core::edit {

namespace {

std::string assignments(Driver d, const ColumnValues& values) {
  std::string out;
  for (const auto& [column, value] : values) {
    if (!out.empty()) out += ", ";
    out += sql::quote_ident_for(d, column) + " = " + sql::quote_value_for(d, value);
  }
  return out;
}

}  // namespace

std::string where_key(Driver d, const ColumnValues& key) {
  std::string out;
  for (const auto& [column, value] : key) {
    if (!out.empty()) out += " AND ";
    out += sql::quote_ident_for(d, column);
    out += value ? " = " + sql::quote_value_for(d, value) : std::string(" IS NULL");
  }
  return out;
}

std::string change_sql_for(Driver d, std::string_view database, std::string_view table, const RowChange& change) {
  return change_sql_for(d, database, catalog::table_ref(d, table), change);
}

std::string change_sql_for(Driver d, std::string_view database, const catalog::TableRef& table,
                           const RowChange& change) {
  const std::string t = catalog::qualified(d, database, table);
  switch (change.kind) {
    case RowChange::Kind::Update: {
      const std::string set = assignments(d, change.values), key = where_key(d, change.key);
      if (d == Driver::Mysql) return ::fmt::format("UPDATE {} SET {} WHERE {} LIMIT 1", t, set, key);
      if (d == Driver::Mssql) return ::fmt::format("UPDATE TOP (1) {} SET {} WHERE {}", t, set, key);
      return ::fmt::format(
          "UPDATE {0} SET {1} WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM {0} WHERE {2} LIMIT 1)", t, set,
          key);
    }
    case RowChange::Kind::Insert: {
      if (change.values.empty())
        return d == Driver::Mysql ? ::fmt::format("INSERT INTO {} () VALUES ()", t)
                                  : ::fmt::format("INSERT INTO {} DEFAULT VALUES", t);
      std::string columns, values;
      for (const auto& [column, value] : change.values) {
        if (!columns.empty()) {
          columns += ", ";
          values += ", ";
        }
        columns += sql::quote_ident_for(d, column);
        values += sql::quote_value_for(d, value);
      }
      return ::fmt::format("INSERT INTO {} ({}) VALUES ({})", t, columns, values);
    }
    case RowChange::Kind::Delete: {
      const std::string key = where_key(d, change.key);
      if (d == Driver::Mysql) return ::fmt::format("DELETE FROM {} WHERE {} LIMIT 1", t, key);
      if (d == Driver::Mssql) return ::fmt::format("DELETE TOP (1) FROM {} WHERE {}", t, key);
      return ::fmt::format("DELETE FROM {0} WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM {0} WHERE {1} LIMIT 1)",
                           t, key);
    }
  }
  return {};
}

std::string preview_for(Driver d, std::string_view database, std::string_view table,
                        const std::vector<RowChange>& changes) {
  std::string out = d == Driver::Mysql ? "START TRANSACTION;\n" : d == Driver::Mssql ? "BEGIN TRANSACTION;\n" : "BEGIN;\n";
  for (const auto& c : changes) out += change_sql_for(d, database, table, c) + ";\n";
  out += "COMMIT;";
  return out;
}

std::string key_exists_sql_for(Driver d, std::string_view database, const catalog::TableRef& table,
                               const ColumnValues& key) {
  const std::string t = catalog::qualified(d, database, table);
  if (d == Driver::Mssql) return ::fmt::format("SELECT TOP (1) 1 FROM {} WHERE {}", t, where_key(d, key));
  return ::fmt::format("SELECT 1 FROM {} WHERE {} LIMIT 1", t, where_key(d, key));
}

std::string no_match_message(std::size_t number, std::string_view statement) {
  return rolled_back_message(
      ::fmt::format("Change {} matched no row: the row was changed or deleted in the meantime", number), statement);
}

std::string rolled_back_message(std::string_view error, std::string_view statement) {
  return ::fmt::format("{}\n\nRolled back. Statement:\n{}", error, statement);
}

}  // namespace tavix_core::edit
