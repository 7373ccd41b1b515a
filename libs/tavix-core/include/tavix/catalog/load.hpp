#pragma once
// The session's schema introspection: the cached catalog of a database, its
// object lists, a table's indexes and an object's definition. Each call
// borrows pooled connections of the session (never a console's) and runs on
// the database runtime.

#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::catalog {

/// The catalog of `database` (the session's Session::catalog): from the
/// session's cache unless `reload` is set or nothing is cached; otherwise
/// loaded with the engine's catalog statements and stored in the cache
/// under the name as given. A failure keeps the cached entry and returns
/// the error. PostgreSQL reads the name, else the profile's database, else
/// "postgres", with the texts of postgres_catalog_texts at once on as many
/// pooled connections (one share's answer held at a time on each).
asio::awaitable<Result<std::shared_ptr<const Catalog>>> load(std::shared_ptr<Session> session, std::string database,
                                                             bool reload);

/// The objects of `database` (Session::objects); never cached.
asio::awaitable<Result<SchemaObjects>> objects(std::shared_ptr<Session> session, std::string database);

/// The indexes of a table key (Session::indexes); a missing table gives an
/// empty list.
asio::awaitable<Result<std::vector<IndexInfo>>> indexes(std::shared_ptr<Session> session, std::string database,
                                                        std::string table);
/// The same for a table named by its parts.
asio::awaitable<Result<std::vector<IndexInfo>>> indexes(std::shared_ptr<Session> session, std::string database,
                                                        TableRef table);

/// The SQL text that defines an object (Session::ddl). `name` is the name
/// the object tree shows ("schema.name" outside the default schema). MySQL
/// shows it with SHOW CREATE (the definition column taken by its name);
/// SQL Server and PostgreSQL tables are generated from their design; other
/// objects come from the server's definition functions. A MySQL routine,
/// trigger or event runs under its own sql_mode and sets the session's back
/// after it (mysql_create_under_mode). Fails with "{} not found", "{} not
/// found (or no permission to view its definition)", "PostgreSQL has no
/// events" (Server) or the server's error.
asio::awaitable<Result<std::string>> ddl(std::shared_ptr<Session> session, std::string database, ObjectKind kind,
                                         std::string name);
/// The same for an object named by its parts.
asio::awaitable<Result<std::string>> ddl(std::shared_ptr<Session> session, std::string database, ObjectKind kind,
                                         TableRef name);

}  // namespace tavix_core::catalog
