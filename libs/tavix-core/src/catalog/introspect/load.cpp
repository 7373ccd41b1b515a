// The session's catalog, object lists and indexes.

#include "tavix/catalog/load.hpp"

#include <array>
#include <chrono>
#include <cstdio>

#include "tavix/catalog/assemble.hpp"
#include "tavix/catalog/statements.hpp"
#include "tavix/complete/complete.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::catalog {

using driver::TextRows;

namespace {

// The text parameters of a prepared statement (kept out of coroutine bodies:
// g++ 12 mishandles braced lists there).
std::vector<std::optional<std::string>> params(std::string a) { return {std::move(a)}; }
std::vector<std::optional<std::string>> params(std::string a, std::string b) { return {std::move(a), std::move(b)}; }

// The statements of a SQL Server batch, one text query each.
asio::awaitable<Result<std::vector<TextRows>>> mssql_sets(Session& s, std::string database, std::string batch) {
  std::vector<TextRows> out;
  for (auto& statement : split_batch(batch)) {
    auto rows = co_await s.query_text(database, std::move(statement));
    if (!rows) co_return std::move(rows).error();
    out.push_back(std::move(rows).value());
  }
  co_return out;
}

// A pooled text query that holds its session, for a task of its own.
asio::awaitable<Result<TextRows>> pooled_text(std::shared_ptr<Session> s, std::string database, std::string query) {
  co_return co_await s->query_text(std::move(database), std::move(query));
}

// The columns of one text's answers, in a builder of their own.
asio::awaitable<Result<PostgresCatalogBuilder>> postgres_columns(std::shared_ptr<Session> s, std::string database,
                                                                 std::string text) {
  PostgresCatalogBuilder built(database);
  auto& pools = *std::get<std::shared_ptr<driver::postgres::Pools>>(s->pool());
  auto read = co_await driver::postgres::stream_answers(pools, std::move(database), std::move(text),
                                                        [&](driver::TextRowView row) { built.add_column(row); });
  if (!read.ok()) co_return std::move(read).error();
  co_return std::move(built);
}

asio::awaitable<Result<Catalog>> read_catalog(std::shared_ptr<Session> session, std::string database) {
  Session& s = *session;
  switch (s.driver()) {
    case Driver::Mysql: {
      auto lease = co_await s.lease(database);
      if (!lease) co_return std::move(lease).error();
      auto cols = co_await (*lease)->prepared(std::string(mysql_sql::kColumns), params(database));
      if (!cols) co_return std::move(cols).error();
      auto fks = co_await (*lease)->prepared(std::string(mysql_sql::kForeignKeys), params(database));
      if (!fks) co_return std::move(fks).error();
      auto rules = co_await (*lease)->prepared(std::string(mysql_sql::kForeignKeyRules), params(database));
      if (!rules) co_return std::move(rules).error();
      with_foreign_key_rules(fks.value(), rules.value());
      co_return build_catalog(Driver::Mysql, database, std::move(cols).value(), std::move(fks).value());
    }
    case Driver::Postgres: {
      const std::string db = s.database_for(database);
      // Every text on a pooled connection of its own, all at once: the
      // server reads the shares of the tables side by side. Each column
      // answer is built into its own builder and freed; all end before the
      // load does. A share that fails on a connection of its own (a server
      // or role at its connection limit) is read again afterwards, one at a
      // time, on a connection the others gave back.
      auto texts = postgres_catalog_texts();
      auto keys = spawn(pooled_text(session, db, texts.foreign_keys));
      std::vector<JoinHandle<Result<PostgresCatalogBuilder>>> others;
      for (std::size_t i = 1; i < texts.columns.size(); ++i)
        others.push_back(spawn(postgres_columns(session, db, texts.columns[i])));
      std::vector<PostgresCatalogBuilder> parts;
      std::vector<std::size_t> again;
      auto first = co_await postgres_columns(session, db, texts.columns.front());
      if (!first)
        again.push_back(0);
      else
        parts.push_back(std::move(first).value());
      for (std::size_t i = 0; i < others.size(); ++i) {
        auto part = co_await others[i].join();
        if (part && *part)
          parts.push_back(std::move(*part).value());
        else
          again.push_back(i + 1);
      }
      auto joined = co_await keys.join();
      Result<TextRows> fks = joined ? std::move(*joined) : Result<TextRows>(std::move(joined).error());
      if (!fks) fks = co_await pooled_text(session, db, std::move(texts.foreign_keys));
      for (const std::size_t i : again) {
        auto part = co_await postgres_columns(session, db, std::move(texts.columns[i]));
        if (!part) co_return std::move(part).error();
        parts.push_back(std::move(part).value());
      }
      if (!fks) co_return std::move(fks).error();
      co_return PostgresCatalogBuilder::merge(std::move(parts), std::move(fks).value());
    }
    case Driver::Mssql: {
      auto sets = co_await mssql_sets(s, database, mssql_catalog_batch());
      if (!sets) co_return std::move(sets).error();
      auto& v = *sets;
      v.resize(2);
      co_return build_catalog(Driver::Mssql, database, std::move(v[0]), std::move(v[1]));
    }
  }
  co_return Error::message("Unknown engine");
}

std::array<std::string_view, 4> mysql_object_statements() {
  return {mysql_sql::kTables, mysql_sql::kRoutines, mysql_sql::kTriggers, mysql_sql::kEvents};
}

std::vector<std::string> postgres_object_statements() {
  return {postgres_tables_sql(), postgres_routines_sql(), postgres_triggers_sql(), postgres_schemas_sql()};
}

}  // namespace

asio::awaitable<Result<std::shared_ptr<const Catalog>>> load(std::shared_ptr<Session> s, std::string database,
                                                             bool reload) {
  if (!reload) {
    if (auto cached = s->cached_catalog(database)) co_return cached;
  }
  auto built = co_await read_catalog(s, database);
  if (!built) co_return std::move(built).error();
  auto shared = std::make_shared<const Catalog>(std::move(built).value());
  // Cached first: the catalog it replaces goes before completion's tables of
  // the new one are made, freed on the blocking pool (a large one takes a
  // while). Those tables are made here on the runtime rather than at the
  // editor's first completion.
  if (auto replaced = s->cache_catalog(database, shared))
    detail::submit_blocking([replaced = std::move(replaced)]() mutable { replaced.reset(); });
  complete::prepare_catalog(*shared);
  co_return shared;
}

asio::awaitable<Result<SchemaObjects>> objects(std::shared_ptr<Session> s, std::string database) {
  switch (s->driver()) {
    case Driver::Mysql: {
      auto lease = co_await s->lease(database);
      if (!lease) co_return std::move(lease).error();
      std::vector<TextRows> answers;
      for (std::string_view statement : mysql_object_statements()) {
        auto rows = co_await (*lease)->prepared(std::string(statement), params(database));
        if (!rows) co_return std::move(rows).error();
        answers.push_back(std::move(rows).value());
      }
      co_return build_mysql_objects(database, answers[0], answers[1], answers[2], answers[3]);
    }
    case Driver::Postgres: {
      const std::string db = s->database_for(database);
      std::vector<TextRows> answers;
      for (std::string statement : postgres_object_statements()) {
        auto rows = co_await s->query_text(db, std::move(statement));
        if (!rows) co_return std::move(rows).error();
        answers.push_back(std::move(rows).value());
      }
      co_return build_postgres_objects(db, answers[0], answers[1], answers[2], answers[3]);
    }
    case Driver::Mssql: {
      auto sets = co_await mssql_sets(*s, database, mssql_objects_batch());
      if (!sets) co_return std::move(sets).error();
      co_return build_mssql_objects(database, *sets);
    }
  }
  co_return Error::message("Unknown engine");
}

asio::awaitable<Result<std::vector<IndexInfo>>> indexes(std::shared_ptr<Session> s, std::string database,
                                                        std::string table) {
  const Driver d = s->driver();
  co_return co_await indexes(std::move(s), std::move(database), table_ref(d, table));
}

asio::awaitable<Result<std::vector<IndexInfo>>> indexes(std::shared_ptr<Session> s, std::string database,
                                                        TableRef table) {
  switch (s->driver()) {
    case Driver::Mysql: {
      auto lease = co_await s->lease(database);
      if (!lease) co_return std::move(lease).error();
      const std::string_view statement = mysql_indexes_sql(ddl::ServerInfo::parse(s->version()));
      auto rows = co_await (*lease)->prepared(std::string(statement), params(database, table.name));
      if (!rows) co_return std::move(rows).error();
      co_return build_indexes(Driver::Mysql, *rows);
    }
    case Driver::Postgres: {
      auto rows = co_await s->query_text(database, postgres_indexes_sql(table));
      if (!rows) co_return std::move(rows).error();
      co_return build_indexes(Driver::Postgres, *rows);
    }
    case Driver::Mssql: {
      auto rows = co_await s->query_text(database, mssql_indexes_sql(table));
      if (!rows) co_return std::move(rows).error();
      co_return build_indexes(Driver::Mssql, *rows);
    }
  }
  co_return Error::message("Unknown engine");
}

}  // namespace tavix_core::catalog
