// Introspection answers turned into the schema records.

#include "tavix/catalog/assemble.hpp"

#include <charconv>
#include <unordered_map>

#include <fmt/format.h>

#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::catalog {

namespace {

using driver::TextRows;

std::optional<std::string> cell(const TextRows& t, std::size_t r, std::size_t c) {
  if (r >= t.rows.size() || c >= t.rows[r].size()) return std::nullopt;
  return t.rows[r][c];
}

std::int64_t to_i64(const std::string& text) {
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && ptr == text.data() + text.size() ? v : 0;
}

std::string underscores_to_spaces(std::string s) {
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

// Appends the column of one row to its table, in first-seen table order.
class CatalogBuilder {
 public:
  explicit CatalogBuilder(Catalog& c) : c_(c) {}

  void column(std::string key, ColumnInfo info) {
    auto it = c_.table_columns.find(key);
    if (it == c_.table_columns.end()) {
      c_.tables.push_back(key);
      it = c_.table_columns.emplace(std::move(key), std::vector<ColumnInfo>{}).first;
    }
    it->second.push_back(std::move(info));
  }

  void foreign_key(ForeignKey row) {
    const std::string id = row.table + '\0' + row.name;
    auto it = fk_index_.find(id);
    if (it != fk_index_.end()) {
      ForeignKey& fk = c_.foreign_keys[it->second];
      fk.columns.push_back(std::move(row.columns.front()));
      fk.ref_columns.push_back(std::move(row.ref_columns.front()));
      return;
    }
    fk_index_.emplace(id, c_.foreign_keys.size());
    c_.foreign_keys.push_back(std::move(row));
  }

 private:
  Catalog& c_;
  std::unordered_map<std::string, std::size_t> fk_index_;
};

}  // namespace

Catalog build_catalog(Driver engine, std::string database, const TextRows& cols, const TextRows& fks) {
  Catalog c;
  c.database = std::move(database);
  c.driver = engine;
  CatalogBuilder b(c);
  for (std::size_t r = 0; r < cols.rows.size(); ++r) {
    ColumnInfo col;
    std::string key;
    switch (engine) {
      case Driver::Mysql:
        key = cols.s(r, 0);
        col.name = cols.s(r, 1);
        col.column_type = cols.s(r, 2);
        col.data_type = cols.s(r, 3);
        col.nullable = cols.s(r, 4) == "YES";
        col.key = cols.s(r, 5);
        col.default_value = cell(cols, r, 6);
        col.extra = cols.s(r, 7);
        col.comment = cols.s(r, 8);
        col.charset = cols.s(r, 9);
        col.collation = cols.s(r, 10);
        break;
      case Driver::Postgres:
        key = sql::object_key(engine, cols.s(r, 0), cols.s(r, 1));
        col.name = cols.s(r, 2);
        col.column_type = cols.s(r, 3);
        col.data_type = cols.s(r, 4);
        col.nullable = cols.s(r, 5) == "t";
        col.default_value = cell(cols, r, 6);
        if (!cols.s(r, 7).empty())
          col.extra = "IDENTITY";
        else if (cols.s(r, 8) == "s")
          col.extra = "GENERATED";
        else if (col.default_value && col.default_value->rfind("nextval(", 0) == 0)
          col.extra = "SERIAL";
        col.comment = cols.s(r, 9);
        col.collation = cols.s(r, 10);
        col.key = cols.s(r, 11);
        break;
      case Driver::Mssql:
        key = sql::object_key(engine, cols.s(r, 0), cols.s(r, 1));
        col.name = cols.s(r, 2);
        col.column_type = ddl::mssql::type_text(cols.s(r, 3), to_i64(cols.s(r, 4)), cols.n(r, 5), cols.n(r, 6));
        col.data_type = chars::lowered(cols.s(r, 3));
        col.nullable = cols.s(r, 7) == "1";
        if (cols.s(r, 8) == "1")
          col.extra = "IDENTITY";
        else if (cols.s(r, 9) == "1")
          col.extra = "COMPUTED";
        if (cols.s(r, 14) == "1") col.default_value = ddl::mssql::unwrap_default(cols.s(r, 10));
        col.collation = cols.s(r, 11);
        col.key = cols.s(r, 12);
        col.comment = cols.s(r, 13);
        break;
    }
    b.column(std::move(key), std::move(col));
  }
  for (std::size_t r = 0; r < fks.rows.size(); ++r) {
    ForeignKey fk;
    fk.name = fks.s(r, 0);
    if (engine == Driver::Mysql) {
      fk.table = fks.s(r, 1);
      fk.columns = {fks.s(r, 2)};
      fk.ref_schema = fks.s(r, 3);
      fk.ref_table = fks.s(r, 4);
      fk.ref_columns = {fks.s(r, 5)};
      fk.on_update = fks.s(r, 6);
      fk.on_delete = fks.s(r, 7);
    } else {
      fk.table = sql::object_key(engine, fks.s(r, 1), fks.s(r, 2));
      fk.columns = {fks.s(r, 3)};
      fk.ref_schema = c.database;
      fk.ref_table = sql::object_key(engine, fks.s(r, 4), fks.s(r, 5));
      fk.ref_columns = {fks.s(r, 6)};
      if (engine == Driver::Postgres) {
        fk.on_update = ddl::postgres::foreign_key_rule(fks.s(r, 7));
        fk.on_delete = ddl::postgres::foreign_key_rule(fks.s(r, 8));
      } else {
        fk.on_update = underscores_to_spaces(fks.s(r, 7));
        fk.on_delete = underscores_to_spaces(fks.s(r, 8));
      }
    }
    b.foreign_key(std::move(fk));
  }
  return c;
}

SchemaObjects build_mysql_objects(std::string database, const TextRows& tables, const TextRows& routines,
                                  const TextRows& triggers, const TextRows& events) {
  SchemaObjects o;
  o.database = std::move(database);
  for (std::size_t r = 0; r < tables.rows.size(); ++r) {
    TableInfo t;
    t.name = tables.s(r, 0);
    t.is_view = tables.s(r, 1).find("VIEW") != std::string::npos;
    t.engine = tables.s(r, 2);
    t.rows = tables.n(r, 3);
    t.data_bytes = tables.n(r, 4);
    t.index_bytes = tables.n(r, 5);
    t.auto_increment = tables.n(r, 6);
    t.collation = tables.s(r, 7);
    t.comment = tables.s(r, 8);
    t.created = tables.s(r, 9);
    t.updated = tables.s(r, 10);
    o.tables.push_back(std::move(t));
  }
  for (std::size_t r = 0; r < routines.rows.size(); ++r)
    o.routines.push_back({routines.s(r, 0), "",
                          routines.s(r, 1) == "FUNCTION" ? ObjectKind::Function : ObjectKind::Procedure,
                          routines.s(r, 2)});
  for (std::size_t r = 0; r < triggers.rows.size(); ++r)
    o.triggers.push_back({triggers.s(r, 0), "", triggers.s(r, 1), triggers.s(r, 2), triggers.s(r, 3)});
  for (std::size_t r = 0; r < events.rows.size(); ++r) o.events.push_back({events.s(r, 0), events.s(r, 1)});
  return o;
}

std::pair<std::string, std::string> postgres_trigger_type(std::uint64_t t) {
  std::string timing = (t & 2) ? "BEFORE" : (t & 64) ? "INSTEAD OF" : "AFTER";
  std::string events;
  const std::pair<std::uint64_t, const char*> bits[] = {{4, "INSERT"}, {8, "DELETE"}, {16, "UPDATE"}, {32, "TRUNCATE"}};
  for (const auto& [bit, name] : bits) {
    if (!(t & bit)) continue;
    if (!events.empty()) events += ", ";
    events += name;
  }
  return {std::move(timing), std::move(events)};
}

SchemaObjects build_postgres_objects(std::string database, const TextRows& tables, const TextRows& routines,
                                     const TextRows& triggers, const TextRows& schemas) {
  constexpr Driver pg = Driver::Postgres;
  SchemaObjects o;
  o.database = std::move(database);
  for (std::size_t r = 0; r < tables.rows.size(); ++r) {
    TableInfo t;
    t.schema = tables.s(r, 0);
    t.name = sql::object_key(pg, t.schema, tables.s(r, 1));
    const std::string kind = tables.s(r, 2);
    t.is_view = kind == "v" || kind == "m";
    t.engine = kind == "p" ? "partitioned" : kind == "m" ? "materialized" : kind == "f" ? "foreign" : tables.s(r, 7);
    t.rows = tables.n(r, 3);
    t.data_bytes = tables.n(r, 4);
    t.index_bytes = tables.n(r, 5);
    t.comment = tables.s(r, 6);
    t.collation = tables.s(r, 8);
    o.tables.push_back(std::move(t));
  }
  for (std::size_t r = 0; r < routines.rows.size(); ++r)
    o.routines.push_back({sql::object_key(pg, routines.s(r, 0), routines.s(r, 1)), routines.s(r, 0),
                          routines.s(r, 2) == "p" ? ObjectKind::Procedure : ObjectKind::Function, routines.s(r, 3)});
  for (std::size_t r = 0; r < triggers.rows.size(); ++r) {
    auto [timing, event] = postgres_trigger_type(triggers.n(r, 3));
    o.triggers.push_back({sql::object_key(pg, triggers.s(r, 0), triggers.s(r, 1)), triggers.s(r, 0),
                          sql::object_key(pg, triggers.s(r, 0), triggers.s(r, 2)), std::move(timing),
                          std::move(event)});
  }
  for (std::size_t r = 0; r < schemas.rows.size(); ++r) o.schemas.push_back(schemas.s(r, 0));
  if (o.schemas.empty()) o.schemas.push_back("public");
  return o;
}

SchemaObjects build_mssql_objects(std::string database, const std::vector<TextRows>& sets) {
  constexpr Driver ms = Driver::Mssql;
  static const TextRows kEmpty;
  const auto set = [&](std::size_t i) -> const TextRows& { return i < sets.size() ? sets[i] : kEmpty; };
  SchemaObjects o;
  o.database = std::move(database);
  const TextRows& tables = set(0);
  for (std::size_t r = 0; r < tables.rows.size(); ++r) {
    TableInfo t;
    t.schema = tables.s(r, 0);
    t.name = sql::object_key(ms, t.schema, tables.s(r, 1));
    t.is_view = chars::trim_space(tables.s(r, 2)) == "V";
    t.rows = tables.n(r, 3);
    t.data_bytes = tables.n(r, 4);
    t.index_bytes = tables.n(r, 5);
    t.auto_increment = tables.n(r, 6);
    t.created = tables.s(r, 7);
    t.updated = tables.s(r, 8);
    t.comment = tables.s(r, 9);
    t.collation = tables.s(r, 10);
    o.tables.push_back(std::move(t));
  }
  const TextRows& routines = set(1);
  for (std::size_t r = 0; r < routines.rows.size(); ++r) {
    const std::string code(chars::trim_space(routines.s(r, 2)));
    RoutineInfo info{sql::object_key(ms, routines.s(r, 0), routines.s(r, 1)), routines.s(r, 0), ObjectKind::Function, ""};
    if (code == "P" || code == "PC")
      info.kind = ObjectKind::Procedure;
    else if (code == "FN" || code == "FS")
      info.returns = "scalar";
    else if (code == "IF" || code == "TF" || code == "FT")
      info.returns = "table";
    o.routines.push_back(std::move(info));
  }
  const TextRows& triggers = set(2);
  for (std::size_t r = 0; r < triggers.rows.size(); ++r) {
    std::string event;
    for (char ch : triggers.s(r, 5)) event += ch == ',' ? std::string(", ") : std::string(1, ch);
    o.triggers.push_back({sql::object_key(ms, triggers.s(r, 0), triggers.s(r, 1)), triggers.s(r, 0),
                          sql::object_key(ms, triggers.s(r, 2), triggers.s(r, 3)), triggers.s(r, 4),
                          std::move(event)});
  }
  const TextRows& schemas = set(3);
  for (std::size_t r = 0; r < schemas.rows.size(); ++r) o.schemas.push_back(schemas.s(r, 0));
  if (o.schemas.empty()) o.schemas.push_back("dbo");
  return o;
}

std::vector<IndexInfo> build_indexes(Driver engine, const TextRows& rows) {
  std::vector<IndexInfo> out;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const std::string name = rows.s(r, 0);
    std::string part;
    IndexInfo info;
    info.name = name;
    switch (engine) {
      case Driver::Mysql: {
        const std::string column = rows.s(r, 2);
        const std::uint64_t sub = rows.n(r, 4);
        part = column.empty() ? ::fmt::format("({})", rows.s(r, 6))
               : sub != 0     ? ::fmt::format("{}({})", column, sub)
                              : column;
        info.primary = name == "PRIMARY";
        info.unique = rows.n(r, 1) == 0;
        info.index_type = rows.s(r, 3);
        info.cardinality = rows.n(r, 5);
        info.visible = rows.s(r, 7) != "NO";
        info.detail = rows.s(r, 8);
        break;
      }
      case Driver::Postgres: {
        // The rows of the design's index statement; INCLUDE columns are no key parts.
        if (rows.s(r, 9) == "t") continue;
        info.primary = rows.s(r, 1) == "t";
        info.unique = rows.s(r, 2) == "t";
        part = rows.s(r, 3).empty() ? rows.s(r, 4) : rows.s(r, 3);
        info.index_type = rows.s(r, 6);
        for (char& c : info.index_type) c = chars::upper(c);
        info.cardinality = rows.n(r, 11);
        info.visible = rows.s(r, 7) == "t";
        info.detail = rows.s(r, 8);
        break;
      }
      case Driver::Mssql: {
        info.unique = rows.s(r, 1) == "1";
        info.primary = rows.s(r, 2) == "1";
        part = rows.s(r, 3);
        info.index_type = rows.s(r, 4);
        info.visible = rows.s(r, 6) != "1";
        info.detail = rows.s(r, 7);
        info.cardinality = rows.n(r, 8);
        break;
      }
    }
    IndexInfo* found = nullptr;
    for (auto& ix : out)
      if (ix.name == name) found = &ix;
    if (found) {
      found->columns.push_back(std::move(part));
      continue;
    }
    info.columns.push_back(std::move(part));
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace tavix_core::catalog
