#pragma once
// The introspection statements of every engine, in one place: catalog
// columns and foreign keys, object lists, table indexes and object
// definitions. MySQL statements bind the database (and table) as "?"
// parameters; PostgreSQL and SQL Server statements carry their names as
// quoted literals. Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/ddl/server_info.hpp"

namespace tavix_core::catalog {

/// MySQL / MariaDB statements (parameters: the database; indexes: database, table).
namespace mysql_sql {
extern const std::string_view kColumns;
/// The key columns with empty rules; kForeignKeyRules gives the rules
/// (with_foreign_key_rules joins the two).
extern const std::string_view kForeignKeys;
extern const std::string_view kForeignKeyRules;
extern const std::string_view kTables;
extern const std::string_view kRoutines;
extern const std::string_view kTriggers;
extern const std::string_view kEvents;
/// MySQL 8: STATISTICS with EXPRESSION and IS_VISIBLE.
extern const std::string_view kIndexes;
/// MariaDB 10.6+: no EXPRESSION (no functional key parts), IGNORED for visibility.
extern const std::string_view kIndexesMariadb;
/// MariaDB before 10.6: neither column; every index is visible.
extern const std::string_view kIndexesMariadbOld;
}  // namespace mysql_sql

/// The answer columns of each statement, in its SELECT order.
enum class MysqlColumnCol : std::size_t {
  Table,
  Name,
  ColumnType,
  DataType,
  Nullable,
  Key,
  Default,
  Extra,
  Comment,
  Charset,
  Collation
};
enum class MysqlForeignKeyCol : std::size_t {
  Name,
  Table,
  Column,
  RefSchema,
  RefTable,
  RefColumn,
  OnUpdate,
  OnDelete,
  Ordinal
};
enum class MysqlForeignKeyRuleCol : std::size_t { Name, Table, OnUpdate, OnDelete };
enum class MysqlTableCol : std::size_t {
  Name,
  Type,
  Engine,
  Rows,
  DataBytes,
  IndexBytes,
  AutoIncrement,
  Collation,
  Comment,
  Created,
  Updated
};
enum class MysqlRoutineCol : std::size_t { Name, Type, Returns };
enum class MysqlTriggerCol : std::size_t { Name, Table, Timing, Event };
enum class MysqlEventCol : std::size_t { Name, Status };
/// All three index statements.
enum class MysqlIndexCol : std::size_t {
  Name,
  NonUnique,
  Column,
  Type,
  SubPart,
  Cardinality,
  Expression,
  Visible,
  Comment
};
enum class PostgresColumnCol : std::size_t {
  Schema,
  Table,
  Name,
  ColumnType,
  DataType,
  Nullable,
  Default,
  Identity,
  Generated,
  Comment,
  Collation,
  Key
};
enum class PostgresTableCol : std::size_t {
  Schema,
  Name,
  Kind,
  Rows,
  DataBytes,
  IndexBytes,
  Comment,
  AccessMethod,
  Collation
};
enum class PostgresRoutineCol : std::size_t { Schema, Name, Kind, Returns };
enum class PostgresTriggerCol : std::size_t { Schema, Name, Table, Type };
/// ddl::postgres::index_rows_sql.
using PostgresIndexCol = ddl::postgres::IndexRowCol;
/// PostgreSQL and SQL Server foreign keys alike.
enum class ForeignKeyCol : std::size_t {
  Name,
  Schema,
  Table,
  Column,
  RefSchema,
  RefTable,
  RefColumn,
  OnUpdate,
  OnDelete
};
enum class MssqlColumnCol : std::size_t {
  Schema,
  Table,
  Name,
  TypeName,
  MaxLength,
  Precision,
  Scale,
  Nullable,
  Identity,
  Computed,
  Default,
  Collation,
  Key,
  Comment,
  HasDefault
};
enum class MssqlTableCol : std::size_t {
  Schema,
  Name,
  Type,
  Rows,
  DataBytes,
  IndexBytes,
  Identity,
  Created,
  Modified,
  Comment,
  Collation
};
enum class MssqlRoutineCol : std::size_t { Schema, Name, Type };
enum class MssqlTriggerCol : std::size_t { Schema, Name, TableSchema, Table, Timing, Events };
enum class MssqlIndexCol : std::size_t { Name, Unique, Primary, Column, Type, Descending, Disabled, Filter, Rows };
/// The one column of the schema lists.
enum class SchemaCol : std::size_t { Name };

/// The index statement for the connected server (the session's version text).
std::string_view mysql_indexes_sql(const ddl::ServerInfo& server);

/// PostgreSQL filter that leaves out the system schemas.
extern const std::string_view kPostgresSchemaFilter;

/// PostgreSQL statements with the schema filter filled in.
/// The columns statement; with `slices` > 1 only over the share `slice` of
/// the tables (by a hash of their oid), every table in exactly one share.
std::string postgres_columns_sql(std::size_t slice = 0, std::size_t slices = 1);
std::string postgres_foreign_keys_sql();
std::string postgres_tables_sql();
std::string postgres_routines_sql();
std::string postgres_triggers_sql();
std::string postgres_schemas_sql();

/// The PostgreSQL catalog load's connections for the columns, and the
/// shares of the tables each of them reads one after another.
inline constexpr std::size_t kPostgresColumnConnections = 4;
inline constexpr std::size_t kPostgresSlicesPerConnection = 4;
/// The texts a PostgreSQL catalog load sends, one per connection, all at
/// once: the columns statements of its shares (each answer in the columns
/// statement's order), and the foreign keys statement. Each turns JIT off for its own
/// implicit transaction.
struct PostgresCatalogTexts {
  std::vector<std::string> columns;
  std::string foreign_keys;
};
PostgresCatalogTexts postgres_catalog_texts();

/// The index statement of one table, named by its parts.
std::string postgres_indexes_sql(const TableRef& table);

/// SQL Server batches (statements joined by ";\n"): catalog columns and
/// foreign keys; tables, routines, triggers and schemas.
std::string mssql_catalog_batch();
std::string mssql_objects_batch();
/// The index statement of one table ("schema.table" or a bare name).
std::string mssql_indexes_sql(const TableRef& table);

/// The statements of a batch, split at every ";\n".
std::vector<std::string> split_batch(std::string_view batch);

/// "TABLE", "VIEW", "PROCEDURE", "FUNCTION", "TRIGGER", "EVENT".
std::string_view mysql_keyword(ObjectKind kind);
/// "SHOW CREATE {keyword} `db`.`name`" (the name alone without a database).
std::string mysql_show_create_sql(ObjectKind kind, std::string_view database, std::string_view name);
/// The column of the SHOW CREATE answer that holds the definition:
/// "Create Table", "Create View", "Create Procedure", "Create Function",
/// "SQL Original Statement", "Create Event".
std::string_view mysql_definition_column(ObjectKind kind);
/// A MySQL CREATE of a routine, trigger or event that runs as written under
/// the object's own `sql_mode`: "SET SQL_MODE = '…';", the CREATE between
/// "DELIMITER ;;" lines, then `restore` (the statement that sets the mode
/// back), each on its own line.
std::string mysql_create_under_mode(std::string_view create, std::string_view sql_mode, std::string_view restore);

/// SQL Server: SELECT OBJECT_DEFINITION(OBJECT_ID(N'[schema].[name]')).
std::string mssql_definition_sql(const TableRef& object);

/// PostgreSQL: the SQL expression that gives the CREATE text of the
/// pg_proc row aliased p (pg_get_functiondef; CREATE OR REPLACE AGGREGATE
/// with its options for an aggregate).
std::string_view postgres_routine_def();

/// PostgreSQL definition statements of views, routines and triggers.
std::string postgres_view_sql(const TableRef& view);
std::string postgres_routine_sql(const TableRef& routine);
std::string postgres_trigger_sql(const TableRef& trigger);

}  // namespace tavix_core::catalog
