// Object definitions: SHOW CREATE on MySQL, the stored definition or the
// generated CREATE TABLE on SQL Server and PostgreSQL.

#include <fmt/format.h>

#include "tavix/catalog/load.hpp"
#include "tavix/catalog/statements.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::catalog {

namespace {

std::string display_name(Driver d, const TableRef& ref) { return key_of(d, ref); }

// The definition cell of a SHOW CREATE answer: the kind's column by its name
// (the longest cell can be sql_mode for routines, triggers and events), else
// the longest cell, the later one on equal lengths.
std::string definition_cell(const driver::TextRows& rows, ObjectKind kind) {
  const std::string_view column = mysql_definition_column(kind);
  for (const auto& name : rows.columns)
    if (name == column) return std::string(rows.get(0, column).value_or(""));
  std::string best;
  const std::size_t n = rows.rows.empty() ? 0 : rows.rows[0].size();
  for (std::size_t c = 0; c < n; ++c) {
    std::string cell = rows.s(0, c);
    if (cell.size() >= best.size()) best = std::move(cell);
  }
  return best;
}

asio::awaitable<Result<std::string>> mysql_ddl(std::shared_ptr<Session> s, std::string database, ObjectKind kind,
                                               std::string name) {
  auto lease = co_await s->lease(database);
  if (!lease) co_return std::move(lease).error();
  auto rows = co_await (*lease)->rows(mysql_show_create_sql(kind, database, name));
  if (!rows) co_return std::move(rows).error();
  if (rows->rows.empty()) co_return Error::server(::fmt::format("{} not found", name));
  std::string create = definition_cell(*rows, kind);
  // A MariaDB sequence is a table whose CREATE TABLE recreates a default
  // sequence; SHOW CREATE SEQUENCE carries its options.
  if (kind == ObjectKind::Table && chars::trim_white_space_end(create).ends_with(" SEQUENCE=1")) {
    auto sequence = co_await (*lease)->rows("SHOW CREATE SEQUENCE " + sql::qualified(database, name));
    if (!sequence) co_return std::move(sequence).error();
    if (!sequence->rows.empty()) co_return definition_cell(*sequence, kind);
  }
  if (kind == ObjectKind::Table || kind == ObjectKind::View) co_return create;
  // A routine's, trigger's or event's body is read under the mode it was
  // created in (|| as concatenation, "…" as a name): run it under that mode,
  // then the session's.
  const auto mode = rows->get(0, "sql_mode");
  if (!mode) co_return create;
  co_return "SET @OLD_SQL_MODE = @@SQL_MODE;\n" +
      mysql_create_under_mode(create, *mode, "SET SQL_MODE = @OLD_SQL_MODE;");
}

asio::awaitable<Result<std::string>> mssql_ddl(std::shared_ptr<Session> s, std::string database, ObjectKind kind,
                                               TableRef ref) {
  const std::string shown = display_name(Driver::Mssql, ref);
  if (kind == ObjectKind::Table) {
    auto design = co_await ddl::mssql::load_design(s, database, shown);
    if (!design) co_return std::move(design).error();
    co_return ddl::MssqlDialect::create_sql(*design, ddl::ServerInfo::parse(s->version()));
  }
  auto rows = co_await s->query_text(database, mssql_definition_sql(ref));
  if (!rows) co_return std::move(rows).error();
  if (rows->rows.empty() || rows->rows[0].empty() || !rows->rows[0][0])
    co_return Error::server(::fmt::format("{} not found (or no permission to view its definition)", shown));
  co_return *rows->rows[0][0];
}

asio::awaitable<Result<std::string>> postgres_ddl(std::shared_ptr<Session> s, std::string database, ObjectKind kind,
                                                  TableRef ref) {
  if (kind == ObjectKind::Event) co_return Error::server("PostgreSQL has no events");
  database = s->database_for(std::move(database));
  const std::string shown = display_name(Driver::Postgres, ref);
  if (kind == ObjectKind::Table) {
    auto design = co_await ddl::postgres::load_design(s, database, ref.schema.value_or(""), ref.name);
    if (!design) co_return std::move(design).error();
    co_return ddl::PostgresDialect::create_sql(*design, ddl::ServerInfo::parse(s->version()));
  }
  if (kind == ObjectKind::View) {
    auto rows = co_await s->query_text(database, postgres_view_sql(ref));
    if (!rows) co_return std::move(rows).error();
    if (rows->rows.empty() || rows->rows[0].size() < 2 || !rows->rows[0][1])
      co_return Error::server(::fmt::format("{} not found", shown));
    const bool materialized = rows->s(0, 0) == "m";
    const char* keyword = materialized ? "CREATE MATERIALIZED VIEW" : "CREATE OR REPLACE VIEW";
    // Storage and view options (check_option, security_barrier) as the
    // server keeps them: plain words and values.
    const std::string options = rows->s(0, 2);
    std::string_view body = chars::trim_white_space_end(*rows->rows[0][1]);
    if (body.ends_with(';')) body.remove_suffix(1);
    std::string text = ::fmt::format("{} {}{} AS\n{}", keyword, qualified(Driver::Postgres, "", ref),
                                     options.empty() ? std::string() : " WITH (" + options + ")", body);
    if (materialized) {
      if (rows->s(0, 3) != "t") text += "\nWITH NO DATA";
      if (const std::string indexes = rows->s(0, 4); !indexes.empty()) text += ";\n" + indexes;
    }
    if (const std::string comments = rows->s(0, 5); !comments.empty()) text += ";\n" + comments;
    co_return text;
  }
  const bool trigger = kind == ObjectKind::Trigger;
  // (Built before the await: g++ 12 destroys a conditional's temporary twice there.)
  std::string query = postgres_trigger_sql(ref);
  if (!trigger) query = postgres_routine_sql(ref);
  auto rows = co_await s->query_text(database, std::move(query));
  if (!rows) co_return std::move(rows).error();
  if (rows->rows.empty() || rows->rows[0].empty() || !rows->rows[0][0])
    co_return Error::server(::fmt::format("{} not found", shown));
  std::string text = *rows->rows[0][0];
  if (trigger) text += ";";
  co_return text;
}

}  // namespace

asio::awaitable<Result<std::string>> ddl(std::shared_ptr<Session> s, std::string database, ObjectKind kind,
                                         std::string name) {
  if (s->driver() == Driver::Mysql)
    co_return co_await mysql_ddl(std::move(s), std::move(database), kind, std::move(name));
  const Driver d = s->driver();
  co_return co_await ddl(std::move(s), std::move(database), kind, table_ref(d, name));
}

asio::awaitable<Result<std::string>> ddl(std::shared_ptr<Session> s, std::string database, ObjectKind kind,
                                         TableRef name) {
  switch (s->driver()) {
    case Driver::Mysql:
      co_return co_await mysql_ddl(std::move(s), std::move(database), kind, std::move(name.name));
    case Driver::Mssql:
      co_return co_await mssql_ddl(std::move(s), std::move(database), kind, std::move(name));
    case Driver::Postgres:
      co_return co_await postgres_ddl(std::move(s), std::move(database), kind, std::move(name));
  }
  co_return Error::message("Unknown engine");
}

}  // namespace tavix_core::catalog
