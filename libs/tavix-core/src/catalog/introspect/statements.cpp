// The introspection statements of every engine.

#include "tavix/catalog/statements.hpp"

#include <fmt/format.h>

#include "tavix/ddl/postgres.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::catalog {

namespace mysql_sql {

// Takes the schema as its single parameter. COLUMN_DEFAULT is left uncoalesced, so a NULL default
// stays distinct from an empty-string default. Character set and collation are NULL for
// non-character columns and come back as ''. The order keeps a table's columns together and in
// declared order.
const std::string_view kColumns =
    "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, IS_NULLABLE, COLUMN_KEY, COLUMN_DEFAULT, EXTRA, "
    "COLUMN_COMMENT, COALESCE(CHARACTER_SET_NAME,''), COALESCE(COLLATION_NAME,'') FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = ? ORDER BY TABLE_NAME, ORDINAL_POSITION";

// Two statements joined in the client: a join of the two views names the
// schema of only one, and the server opens every table of every database
// for the other.
const std::string_view kForeignKeys =
    "SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, "
    "REFERENCED_COLUMN_NAME, '', '', ORDINAL_POSITION FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = ? "
    "AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION";

// The other half of kForeignKeys, whose two '' columns hold the places of the update and delete
// rules. read_catalog runs both with the same schema, and with_foreign_key_rules fills the rules
// in. TABLE_NAME travels with the constraint name so that rows can be matched on both.
const std::string_view kForeignKeyRules =
    "SELECT CONSTRAINT_NAME, TABLE_NAME, UPDATE_RULE, DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS "
    "WHERE CONSTRAINT_SCHEMA = ?";

// Views have no engine, sizes or auto-increment value, so their NULLs become '' or 0. Both times
// are formatted by the server and arrive as plain text, '' when it records none.
const std::string_view kTables =
    "SELECT TABLE_NAME, TABLE_TYPE, COALESCE(ENGINE,''), COALESCE(TABLE_ROWS,0), COALESCE(DATA_LENGTH,0), "
    "COALESCE(INDEX_LENGTH,0), COALESCE(AUTO_INCREMENT,0), COALESCE(TABLE_COLLATION,''), COALESCE(TABLE_COMMENT,''), "
    "COALESCE(DATE_FORMAT(CREATE_TIME,'%Y-%m-%d %H:%i:%s'),''), COALESCE(DATE_FORMAT(UPDATE_TIME,'%Y-%m-%d "
    "%H:%i:%s'),'') FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? ORDER BY TABLE_NAME";

// DTD_IDENTIFIER is a function's return type; a procedure has none and gives ''.
const std::string_view kRoutines =
    "SELECT ROUTINE_NAME, ROUTINE_TYPE, COALESCE(DTD_IDENTIFIER,'') FROM information_schema.ROUTINES WHERE "
    "ROUTINE_SCHEMA = ? ORDER BY ROUTINE_NAME";

// A trigger lives in its table's schema; the server looks up by the
// table's schema only (by TRIGGER_SCHEMA it reads every database).
const std::string_view kTriggers =
    "SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION FROM information_schema.TRIGGERS "
    "WHERE EVENT_OBJECT_SCHEMA = ? ORDER BY TRIGGER_NAME";

// Runs last of the four object statements, and objects passes the answers on by position, so its
// place in mysql_object_statements matters.
const std::string_view kEvents =
    "SELECT EVENT_NAME, STATUS FROM information_schema.EVENTS WHERE EVENT_SCHEMA = ? ORDER BY EVENT_NAME";

// Takes two parameters, the schema and then the table. Gives one row per key part: INDEX_NAME =
// 'PRIMARY' is 1 for the primary key, so DESC puts it first, and SEQ_IN_INDEX keeps the parts of
// an index in key order. SUB_PART 0 means the whole column is indexed, not a prefix. EXPRESSION is
// set for functional key parts, which have no COLUMN_NAME.
const std::string_view kIndexes =
    "SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, INDEX_TYPE, COALESCE(SUB_PART,0), COALESCE(CARDINALITY,0), "
    "COALESCE(EXPRESSION,''), IS_VISIBLE, COALESCE(INDEX_COMMENT,'') FROM information_schema.STATISTICS WHERE "
    "TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY INDEX_NAME = 'PRIMARY' DESC, INDEX_NAME, SEQ_IN_INDEX";

// The same nine columns as kIndexes, so one reader serves both. MariaDB's view has no EXPRESSION,
// hence '', and it reports IGNORED, the reverse of IS_VISIBLE: an ignored index (YES) becomes
// visible NO.
const std::string_view kIndexesMariadb =
    "SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, INDEX_TYPE, COALESCE(SUB_PART,0), COALESCE(CARDINALITY,0), '', "
    "CASE WHEN IGNORED = 'YES' THEN 'NO' ELSE 'YES' END, COALESCE(INDEX_COMMENT,'') FROM "
    "information_schema.STATISTICS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY INDEX_NAME = 'PRIMARY' DESC, "
    "INDEX_NAME, SEQ_IN_INDEX";

// For servers whose STATISTICS view lacks the IGNORED column: naming it would fail the statement,
// so every index is reported as visible.
const std::string_view kIndexesMariadbOld =
    "SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, INDEX_TYPE, COALESCE(SUB_PART,0), COALESCE(CARDINALITY,0), '', "
    "'YES', COALESCE(INDEX_COMMENT,'') FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
    "ORDER BY INDEX_NAME = 'PRIMARY' DESC, INDEX_NAME, SEQ_IN_INDEX";

}  // namespace mysql_sql

// Picks the variant whose columns the server has; all three take the same parameters and return
// the same column layout, so the caller need not know which one ran.
std::string_view mysql_indexes_sql(const ddl::ServerInfo& server) {
  if (server.flavor != ddl::Flavor::MariaDb) return mysql_sql::kIndexes;
  // IGNORED came with MariaDB 10.6: 10.5.x gets the old text, 10.6.0 and later the one that reads
  // the column.
  return server.at_least(10, 6, 0) ? mysql_sql::kIndexesMariadb : mysql_sql::kIndexesMariadbOld;
}

// A condition on pg_namespace, which the statement using it must alias as n. The C++ \\_ reaches
// the server as \_, a literal underscore; a bare _ would match any character. Numbered per-session
// schemas such as pg_temp_3 are covered by the trailing %.
const std::string_view kPostgresSchemaFilter =
    "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT "
    "LIKE 'pg\\_temp%'";

namespace {

// The key marks come from one pass over pg_index grouped by column, the
// comments from a join: a subquery or function call per column row costs
// the server more than the rest of the statement. {0} is the schema filter,
// {1} and {2} the share of the tables (on c.oid and i.indrelid) or empty.
constexpr std::string_view kPgColumns =
    "SELECT n.nspname, c.relname, a.attname, format_type(a.atttypid, a.atttypmod), format_type(a.atttypid, NULL), "
    "NOT (a.attnotnull OR COALESCE(dt.typnotnull, false)), pg_get_expr(ad.adbin, ad.adrelid), a.attidentity, "
    "a.attgenerated, COALESCE(ds.description, ''), COALESCE(co.collname, ''), CASE WHEN k.pri THEN 'PRI' WHEN "
    "k.uni THEN 'UNI' WHEN k.mul THEN 'MUL' ELSE '' END FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = "
    "a.attnum LEFT JOIN pg_collation co ON co.oid = a.attcollation AND co.collname <> 'default' LEFT JOIN pg_type dt "
    "ON dt.oid = a.atttypid AND dt.typtype = 'd' LEFT JOIN pg_description ds ON ds.objoid = c.oid AND ds.classoid = "
    "'pg_class'::regclass AND ds.objsubid = a.attnum LEFT JOIN (SELECT i.indrelid, u.attnum, bool_or(i.indisprimary) "
    "AS pri, bool_or(i.indisunique AND u.pos = 1) AS uni, bool_or(u.pos = 1) AS mul FROM pg_index i CROSS JOIN "
    "LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS u(attnum, pos) WHERE u.attnum > 0{2} GROUP BY i.indrelid, "
    "u.attnum) k ON k.indrelid = a.attrelid AND k.attnum = a.attnum WHERE a.attnum > 0 AND NOT a.attisdropped AND "
    "c.relkind IN ('r', 'p', 'v', 'm', 'f') AND {0}{1} ORDER BY n.nspname, c.relname, a.attnum";

// unnest over conkey and confkey together pairs each referencing column with its referenced one,
// and ord keeps the pairs of a composite key in order. conparentid = 0 drops the copies that
// partitions inherit from their parent's constraint. The schema filter goes on n, the referencing
// side, so a key that points into another schema is kept. The update and delete actions come as
// one-letter codes.
constexpr std::string_view kPgForeignKeys =
    "SELECT con.conname, n.nspname, c.relname, a.attname, rn.nspname, rc.relname, ra.attname, con.confupdtype, "
    "con.confdeltype FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid JOIN pg_namespace n ON n.oid = "
    "c.relnamespace JOIN pg_class rc ON rc.oid = con.confrelid JOIN pg_namespace rn ON rn.oid = rc.relnamespace "
    "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(col, refcol, ord) JOIN pg_attribute a "
    "ON a.attrelid = con.conrelid AND a.attnum = k.col JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND "
    "ra.attnum = k.refcol WHERE con.contype = 'f' AND con.conparentid = 0 AND {} ORDER BY n.nspname, c.relname, "
    "con.conname, k.ord";

// reltuples can be -1 on a table never analyzed, which GREATEST turns into 0. Sizes are asked for
// only where the relation has storage of its own or is partitioned; views and foreign tables get
// 0. The last column is the database's collation, the same value on every row.
constexpr std::string_view kPgTables =
    "SELECT n.nspname, c.relname, c.relkind, GREATEST(c.reltuples, 0)::bigint, CASE WHEN c.relkind IN ('r', 'p', "
    "'m') THEN pg_table_size(c.oid) ELSE 0 END, CASE WHEN c.relkind IN ('r', 'p', 'm') THEN pg_indexes_size(c.oid) "
    "ELSE 0 END, COALESCE(obj_description(c.oid, 'pg_class'), ''), COALESCE(am.amname, ''), COALESCE((SELECT "
    "co.collname FROM pg_database d JOIN pg_collation co ON co.collname = d.datcollate WHERE d.datname = "
    "current_database() LIMIT 1), '') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_am "
    "am ON am.oid = c.relam WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND {} ORDER BY n.nspname, c.relname";

// Window functions (prokind 'w') are left out, and the pg_depend test drops routines that belong
// to an extension or are internal to another object. Overloads give one row each under the same
// name. A procedure has no result type and gives ''.
constexpr std::string_view kPgRoutines =
    "SELECT n.nspname, p.proname, p.prokind, COALESCE(pg_get_function_result(p.oid), '') FROM pg_proc p JOIN "
    "pg_namespace n ON n.oid = p.pronamespace WHERE p.prokind IN ('f', 'p', 'a') AND {} AND NOT EXISTS (SELECT 1 FROM "
    "pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype IN ('e', 'i')) ORDER BY "
    "n.nspname, p.proname";

// A pg_proc row p's CREATE text; an aggregate's from pg_aggregate.
constexpr std::string_view kPgRoutineDef =
    "CASE WHEN p.prokind <> 'a' THEN pg_get_functiondef(p.oid) ELSE (SELECT format('CREATE OR REPLACE AGGREGATE "
    "%s.%s(%s) (%s)', quote_ident(pn.nspname), quote_ident(p.proname), CASE WHEN p.pronargs = 0 THEN '*' ELSE "
    "pg_get_function_arguments(p.oid) END, concat_ws(', ', 'SFUNC = ' || ag.aggtransfn::regproc, 'STYPE = ' || "
    "format_type(ag.aggtranstype, NULL), 'SSPACE = ' || NULLIF(ag.aggtransspace, 0), 'FINALFUNC = ' || "
    "NULLIF(ag.aggfinalfn, 0)::regproc, CASE WHEN ag.aggfinalextra THEN 'FINALFUNC_EXTRA' END, CASE WHEN "
    "ag.aggfinalfn <> 0 THEN 'FINALFUNC_MODIFY = ' || CASE ag.aggfinalmodify WHEN 's' THEN 'SHAREABLE' WHEN 'w' "
    "THEN 'READ_WRITE' ELSE 'READ_ONLY' END END, 'COMBINEFUNC = ' || NULLIF(ag.aggcombinefn, 0)::regproc, "
    "'SERIALFUNC = ' || NULLIF(ag.aggserialfn, 0)::regproc, 'DESERIALFUNC = ' || NULLIF(ag.aggdeserialfn, "
    "0)::regproc, 'INITCOND = ' || quote_literal(ag.agginitval), 'MSFUNC = ' || NULLIF(ag.aggmtransfn, "
    "0)::regproc, 'MINVFUNC = ' || NULLIF(ag.aggminvtransfn, 0)::regproc, CASE WHEN ag.aggmtransfn <> 0 THEN "
    "'MSTYPE = ' || format_type(ag.aggmtranstype, NULL) END, 'MSSPACE = ' || NULLIF(ag.aggmtransspace, 0), "
    "'MFINALFUNC = ' || NULLIF(ag.aggmfinalfn, 0)::regproc, CASE WHEN ag.aggmfinalextra THEN 'MFINALFUNC_EXTRA' "
    "END, 'MINITCOND = ' || quote_literal(ag.aggminitval), (SELECT format('SORTOP = OPERATOR(%I.%s)', "
    "son.nspname, so.oprname) FROM pg_operator so JOIN pg_namespace son ON son.oid = so.oprnamespace WHERE so.oid "
    "= ag.aggsortop), CASE p.proparallel WHEN 's' THEN 'PARALLEL = SAFE' WHEN 'r' THEN 'PARALLEL = RESTRICTED' "
    "END, CASE WHEN ag.aggkind = 'h' THEN 'HYPOTHETICAL' END)) FROM pg_aggregate ag JOIN pg_namespace pn ON pn.oid "
    "= p.pronamespace WHERE ag.aggfnoid = p.oid) END || COALESCE(E';\\nCOMMENT ON ' || CASE p.prokind WHEN 'p' "
    "THEN 'PROCEDURE ' WHEN 'a' THEN 'AGGREGATE ' ELSE 'FUNCTION ' END || p.oid::regprocedure::text || ' IS ' || "
    "quote_literal(obj_description(p.oid, 'pg_proc')), '')";

// tgtype is a bit mask of timing and events, returned undecoded. tgisinternal removes the triggers
// the server creates itself, such as those that enforce foreign keys. A trigger has no schema of
// its own, so n is its table's.
constexpr std::string_view kPgTriggers =
    "SELECT n.nspname, t.tgname, c.relname, t.tgtype FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN "
    "pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal AND {} ORDER BY n.nspname, t.tgname";

// false sorts before true, so the comparison puts public first and the rest follow by name.
constexpr std::string_view kPgSchemas =
    "SELECT n.nspname FROM pg_namespace n WHERE {} ORDER BY n.nspname <> 'public', n.nspname";

// max_length counts bytes, so nvarchar(50) reports 100, and -1 stands for max. The key mark takes
// the strongest match: any primary key column is PRI, the first column of another unique index
// UNI, the first column of any other index MUL. The last column tells a column without a default
// from one whose definition the server returns as NULL, since both show '' in the default's own
// column.
constexpr std::string_view kMssqlColumns =
    "SELECT s.name, t.name, c.name, TYPE_NAME(c.user_type_id), c.max_length, c.precision, c.scale, c.is_nullable, "
    "c.is_identity, c.is_computed, COALESCE(OBJECT_DEFINITION(c.default_object_id), ''), COALESCE(c.collation_name, "
    "''), CASE WHEN pk.column_id IS NOT NULL THEN 'PRI' WHEN uq.column_id IS NOT NULL THEN 'UNI' WHEN ix.column_id IS "
    "NOT NULL THEN 'MUL' ELSE '' END, COALESCE(CAST(ep.value AS nvarchar(4000)), ''), CASE WHEN c.default_object_id = "
    "0 THEN 0 ELSE 1 END FROM sys.columns c JOIN sys.objects t ON t.object_id = c.object_id JOIN sys.schemas s ON "
    "s.schema_id = t.schema_id LEFT JOIN (SELECT DISTINCT ic.object_id, ic.column_id FROM sys.index_columns ic JOIN "
    "sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id WHERE i.is_primary_key = 1) pk ON "
    "pk.object_id = c.object_id AND pk.column_id = c.column_id LEFT JOIN (SELECT DISTINCT ic.object_id, ic.column_id "
    "FROM sys.index_columns ic JOIN sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id WHERE "
    "i.is_unique = 1 AND i.is_primary_key = 0 AND ic.key_ordinal = 1) uq ON uq.object_id = c.object_id AND "
    "uq.column_id = c.column_id LEFT JOIN (SELECT DISTINCT ic.object_id, ic.column_id FROM sys.index_columns ic "
    "WHERE ic.key_ordinal = 1) ix ON ix.object_id = c.object_id AND ix.column_id = c.column_id LEFT JOIN "
    "sys.extended_properties ep ON ep.class = 1 AND ep.major_id = c.object_id AND ep.minor_id = c.column_id AND "
    "ep.name = 'MS_Description' WHERE t.type IN ('U', 'V') AND t.is_ms_shipped = 0 ORDER BY s.name, t.name, "
    "c.column_id";

// One row per column pair, ordered by constraint_column_id so that a composite key keeps its
// column order. The actions arrive as words such as NO_ACTION, not as the letters PostgreSQL
// gives.
constexpr std::string_view kMssqlForeignKeys =
    "SELECT fk.name, ps.name, pt.name, pc.name, rs.name, rt.name, rc.name, fk.update_referential_action_desc, "
    "fk.delete_referential_action_desc FROM sys.foreign_keys fk JOIN sys.foreign_key_columns fkc ON "
    "fkc.constraint_object_id = fk.object_id JOIN sys.objects pt ON pt.object_id = fk.parent_object_id JOIN "
    "sys.schemas ps ON ps.schema_id = pt.schema_id JOIN sys.columns pc ON pc.object_id = fkc.parent_object_id AND "
    "pc.column_id = fkc.parent_column_id JOIN sys.objects rt ON rt.object_id = fk.referenced_object_id JOIN "
    "sys.schemas rs ON rs.schema_id = rt.schema_id JOIN sys.columns rc ON rc.object_id = fkc.referenced_object_id "
    "AND rc.column_id = fkc.referenced_column_id ORDER BY ps.name, pt.name, fk.name, fkc.constraint_column_id";

// index_id 0 is a heap and 1 a clustered index; a table has one or the other, so summing those
// rows counts each table row once. Rows are summed apart from the pages because joining allocation
// units would repeat them per unit. A page is 8192 bytes: 100 data pages out of 130 used give
// 819200 bytes of data and 245760 of indexes. IDENT_CURRENT is NULL without an identity column and
// becomes 0.
constexpr std::string_view kMssqlTables =
    "SELECT s.name, o.name, o.type, COALESCE(r.rows_, 0), COALESCE(z.data_pages, 0) * 8192, (COALESCE(z.used_pages, "
    "0) - COALESCE(z.data_pages, 0)) * 8192, COALESCE(CAST(IDENT_CURRENT(QUOTENAME(s.name) + '.' + QUOTENAME(o.name)) "
    "AS bigint), 0), CONVERT(varchar(19), o.create_date, 120), CONVERT(varchar(19), o.modify_date, 120), "
    "COALESCE(CAST(ep.value AS nvarchar(4000)), ''), CAST(DATABASEPROPERTYEX(DB_NAME(), 'Collation') AS "
    "nvarchar(128)) FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id LEFT JOIN (SELECT object_id, "
    "SUM(rows) rows_ FROM sys.partitions WHERE index_id IN (0, 1) GROUP BY object_id) r ON r.object_id = o.object_id "
    "LEFT JOIN (SELECT p.object_id, SUM(CASE WHEN p.index_id IN (0, 1) THEN a.data_pages ELSE 0 END) data_pages, "
    "SUM(a.used_pages) used_pages FROM sys.partitions p JOIN sys.allocation_units a ON a.container_id = "
    "p.partition_id GROUP BY p.object_id) z ON z.object_id = o.object_id LEFT JOIN sys.extended_properties ep ON "
    "ep.class = 1 AND ep.major_id = o.object_id AND ep.minor_id = 0 AND ep.name = 'MS_Description' WHERE o.type IN "
    "('U', 'V') AND o.is_ms_shipped = 0 ORDER BY s.name, o.name";

// The type codes cover T-SQL and CLR procedures and functions. sys.objects.type is char(2), so a
// one-letter code arrives padded, as 'P '.
constexpr std::string_view kMssqlRoutines =
    "SELECT s.name, o.name, o.type FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id WHERE o.type "
    "IN ('P', 'PC', 'FN', 'IF', 'TF', 'FS', 'FT') AND o.is_ms_shipped = 0 ORDER BY s.name, o.name";

// FOR XML PATH('') strings the events together with a comma before each, and STUFF cuts the first
// one: ',INSERT,UPDATE' becomes 'INSERT,UPDATE'. parent_class = 1 keeps triggers on tables and
// views and leaves out database-level ones. sys.triggers has no schema column, so the schema comes
// through sys.objects.
constexpr std::string_view kMssqlTriggers =
    "SELECT s.name, t.name, ps.name, po.name, CASE WHEN t.is_instead_of_trigger = 1 THEN 'INSTEAD OF' ELSE 'AFTER' "
    "END, COALESCE(STUFF((SELECT ',' + te.type_desc FROM sys.trigger_events te WHERE te.object_id = t.object_id FOR "
    "XML PATH('')), 1, 1, ''), '') FROM sys.triggers t JOIN sys.objects o ON o.object_id = t.object_id JOIN "
    "sys.schemas s ON s.schema_id = o.schema_id JOIN sys.objects po ON po.object_id = t.parent_id JOIN sys.schemas ps "
    "ON ps.schema_id = po.schema_id WHERE t.parent_class = 1 AND t.is_ms_shipped = 0 ORDER BY s.name, t.name";

// The brackets make the underscore literal: db[_]% drops db_owner and its like but keeps dbo,
// which the plain pattern db_% would match as well. dbo sorts first.
constexpr std::string_view kMssqlSchemas =
    "SELECT name FROM sys.schemas WHERE name NOT IN ('sys', 'INFORMATION_SCHEMA', 'guest') AND name NOT LIKE 'db[_]%' "
    "ORDER BY CASE WHEN name = 'dbo' THEN 0 ELSE 1 END, name";

// {} takes the quoted object name. type > 0 skips the heap entry, which is no index, and included
// columns are skipped so that just key columns are listed. The row count is summed over the
// index's partitions and repeated on each of its rows.
constexpr std::string_view kMssqlIndexes =
    "SELECT i.name, i.is_unique, i.is_primary_key, c.name, i.type_desc, ic.is_descending_key, i.is_disabled, "
    "COALESCE(i.filter_definition, ''), COALESCE((SELECT SUM(p.rows) FROM sys.partitions p WHERE p.object_id = "
    "i.object_id AND p.index_id = i.index_id), 0) FROM sys.indexes i JOIN sys.index_columns ic ON ic.object_id = "
    "i.object_id AND ic.index_id = i.index_id JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = "
    "ic.column_id WHERE i.object_id = OBJECT_ID({}) AND i.type > 0 AND ic.is_included_column = 0 ORDER BY "
    "i.is_primary_key DESC, i.name, ic.key_ordinal";

// The statement must hold one {} and no other braces, or fmt throws at run time. The filter goes
// in as an argument, so its own text is not parsed as a format. kPgColumns needs three arguments
// and cannot pass through here.
std::string with_filter(std::string_view statement) {
  return ::fmt::format(::fmt::runtime(statement), kPostgresSchemaFilter);
}

// These PostgreSQL statements are sent as whole texts without bound parameters, so names enter
// them as quoted literals.
std::string pg_literal(const std::string& text) {
  return sql::quote_value_for(Driver::Postgres, std::string_view(text));
}

// Two layers: to_regclass parses its argument as an SQL name, so the qualified name is built first
// and then quoted as a string value.
std::string pg_regclass_literal(const TableRef& table) { return pg_literal(qualified(Driver::Postgres, "", table)); }

// The SQL Server counterpart, for OBJECT_ID, which likewise parses a qualified name out of a
// string.
std::string mssql_object_literal(const TableRef& object) {
  return sql::quote_value_for(Driver::Mssql, std::string_view(qualified(Driver::Mssql, "", object)));
}

}  // namespace

// With slices at 0 or 1 the statement reads all tables; above that, slice must lie in 0 to slices
// - 1. The slices are disjoint and together cover every table, and a table's columns stay within
// one slice.
std::string postgres_columns_sql(std::size_t slice, std::size_t slices) {
  std::string tables;
  std::string indexes;
  if (slices > 1) {
    // hashoid returns a signed integer, and % keeps the sign. Clearing the sign bit makes the
    // remainder non-negative: a hash of -5 becomes 2147483643, which is 3 modulo 4, while -5 % 4
    // would be -1, match no slice and lose the table.
    tables = ::fmt::format(" AND (hashoid(c.oid) & 2147483647) % {} = {}", slices, slice);
    // The same test on the index side, so that the key marks are gathered just for this slice's
    // tables. The two conditions must agree: if they differed, columns would come back without
    // their marks.
    indexes = ::fmt::format(" AND (hashoid(i.indrelid) & 2147483647) % {} = {}", slices, slice);
  }
  return ::fmt::format(::fmt::runtime(kPgColumns), kPostgresSchemaFilter, tables, indexes);
}

// Builds one text per connection, each holding several slices, plus one for the foreign keys.
// read_catalog runs the texts side by side and, when one fails, sends it again by its index.
PostgresCatalogTexts postgres_catalog_texts() {
  // JIT compiling these statements takes the server longer than running them.
  constexpr std::string_view kNoJit = "SET LOCAL jit = off; ";
  constexpr std::size_t kSlices = kPostgresColumnConnections * kPostgresSlicesPerConnection;
  PostgresCatalogTexts out;
  // The strings start out empty, which the loop below uses to recognize the first slice of a text.
  out.columns.resize(kPostgresColumnConnections);
  for (std::size_t slice = 0; slice < kSlices; ++slice) {
    // Slices are dealt out in turn: with 3 connections and 2 slices each, text 0 would hold slices
    // 0 and 3, text 1 slices 1 and 4.
    std::string& text = out.columns[slice % kPostgresColumnConnections];
    // SET LOCAL lasts until the end of its transaction, so it has to travel in the same text as
    // the statements it is for. It opens the text once; later slices are just separated.
    text += text.empty() ? kNoJit : "; ";
    text += postgres_columns_sql(slice, kSlices);
  }
  out.foreign_keys = std::string(kNoJit) + postgres_foreign_keys_sql();
  return out;
}
std::string postgres_foreign_keys_sql() { return with_filter(kPgForeignKeys); }
std::string postgres_tables_sql() { return with_filter(kPgTables); }
std::string postgres_routines_sql() { return with_filter(kPgRoutines); }
std::string postgres_triggers_sql() { return with_filter(kPgTriggers); }
std::string postgres_schemas_sql() { return with_filter(kPgSchemas); }

// The design reading's statement: one reader of index rows for both.
std::string postgres_indexes_sql(const TableRef& table) {
  // to_regclass gives NULL for a name that does not exist, where a cast to regclass would raise an
  // error.
  return ddl::postgres::index_rows_sql(::fmt::format("to_regclass({})", pg_regclass_literal(table)));
}

// The separator is the one split_batch cuts at, and none follows the last statement, which would
// add an empty one. read_catalog takes the answers by position: columns first, then foreign keys.
std::string mssql_catalog_batch() { return ::fmt::format("{};\n{}", kMssqlColumns, kMssqlForeignKeys); }

// The answers reach build_mssql_objects as a list in this order: tables, routines, triggers,
// schemas.
std::string mssql_objects_batch() {
  return ::fmt::format("{};\n{};\n{};\n{}", kMssqlTables, kMssqlRoutines, kMssqlTriggers, kMssqlSchemas);
}

std::string mssql_indexes_sql(const TableRef& table) {
  // The name is an argument, not part of the format, so braces in a table name do no harm.
  return ::fmt::format(::fmt::runtime(kMssqlIndexes), mssql_object_literal(table));
}

// A plain search that knows nothing of quotes or comments, so no statement in a batch may contain
// a semicolon directly followed by a line break. "a;\nb" gives "a" and "b"; an empty batch gives
// one empty string, and a trailing separator an empty last piece.
std::vector<std::string> split_batch(std::string_view batch) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    const std::size_t sep = batch.find(";\n", i);
    out.emplace_back(batch.substr(i, sep == std::string_view::npos ? std::string_view::npos : sep - i));
    if (sep == std::string_view::npos) break;
    // Steps over both characters of the separator.
    i = sep + 2;
  }
  return out;
}

std::string_view mysql_keyword(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Table:
      return "TABLE";
    case ObjectKind::View:
      return "VIEW";
    case ObjectKind::Procedure:
      return "PROCEDURE";
    case ObjectKind::Function:
      return "FUNCTION";
    case ObjectKind::Trigger:
      return "TRIGGER";
    case ObjectKind::Event:
      return "EVENT";
  }
  // Reached just for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "TABLE";
}

std::string mysql_show_create_sql(ObjectKind kind, std::string_view database, std::string_view name) {
  return ::fmt::format("SHOW CREATE {} {}", mysql_keyword(kind), sql::qualified(database, name));
}

// The heading MySQL gives the definition in its SHOW CREATE answer. definition_cell compares it
// exactly and falls back to the longest cell when the heading is absent.
std::string_view mysql_definition_column(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Table:
      return "Create Table";
    case ObjectKind::View:
      return "Create View";
    case ObjectKind::Procedure:
      return "Create Procedure";
    case ObjectKind::Function:
      return "Create Function";
    case ObjectKind::Trigger:
      // Triggers break the "Create ..." pattern of the other kinds.
      return "SQL Original Statement";
    case ObjectKind::Event:
      return "Create Event";
  }
  return "Create Table";
}

// The body may contain semicolons, so the statement is ended by ;; instead. DELIMITER is a command
// of the client, not of the server, so the script needs a client that understands it. restore is
// put in after the delimiter is back to ; and must bring its own semicolon, as the one from
// mysql_ddl does.
std::string mysql_create_under_mode(std::string_view create, std::string_view sql_mode, std::string_view restore) {
  return ::fmt::format("SET SQL_MODE = {};\nDELIMITER ;;\n{};;\nDELIMITER ;\n{}\n",
                       sql::quote_value_for(Driver::Mysql, sql_mode), chars::trim_white_space_end(create), restore);
}

// OBJECT_DEFINITION is NULL both for a missing object and for one the login may not view, which is
// why mssql_ddl names both in a single error.
std::string mssql_definition_sql(const TableRef& object) {
  return ::fmt::format("SELECT OBJECT_DEFINITION(OBJECT_ID({}))", mssql_object_literal(object));
}

// postgres_ddl reads the six columns by position: kind, body, options, populated flag, index
// definitions, comments. An unknown name makes to_regclass NULL, so no row comes back.
// Concatenating a NULL comment yields NULL, which the outer WHERE removes; the view's own comment
// has order 0 and so comes before those of its columns, numbered from 1.
std::string postgres_view_sql(const TableRef& view) {
  return ::fmt::format(
      "SELECT c.relkind, pg_get_viewdef(c.oid, true), COALESCE(array_to_string(c.reloptions, ', '), ''), "
      "c.relispopulated, COALESCE((SELECT string_agg(pg_get_indexdef(i.indexrelid), E';\\n' ORDER BY "
      "i.indexrelid::regclass::text) FROM pg_index i WHERE i.indrelid = c.oid), ''), COALESCE((SELECT "
      "string_agg(s, E';\\n' ORDER BY o) FROM (SELECT 0 AS o, format('COMMENT ON %s %s IS ', CASE c.relkind WHEN 'm' "
      "THEN 'MATERIALIZED VIEW' ELSE 'VIEW' END, c.oid::regclass) || quote_literal(obj_description(c.oid, "
      "'pg_class')) AS s UNION ALL SELECT a.attnum, format('COMMENT ON COLUMN %s.%I IS ', c.oid::regclass, "
      "a.attname) || quote_literal(col_description(c.oid, a.attnum)) FROM pg_attribute a WHERE a.attrelid = c.oid "
      "AND a.attnum > 0) x WHERE s IS NOT NULL), '') FROM pg_class c WHERE c.oid = to_regclass({})",
      pg_regclass_literal(view));
}

// An expression, not a statement: the query that embeds it must have pg_proc in scope as p.
std::string_view postgres_routine_def() { return kPgRoutineDef; }

// All overloads of the name are joined into one text, with a semicolon between them and none after
// the last. An aggregate without GROUP BY returns a row even when nothing matches, so a missing
// routine shows as a NULL cell, not as an empty answer. Without a schema, public is assumed.
std::string postgres_routine_sql(const TableRef& routine) {
  return ::fmt::format(
      "SELECT string_agg({}, E';\\n\\n') FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
      "n.nspname = {} AND p.proname = {}",
      kPgRoutineDef, pg_literal(routine.schema.value_or("public")), pg_literal(routine.name));
}

// Trigger names are unique per table, not per schema, so triggers of the same name on several
// tables are joined. An ordinarily enabled trigger adds no ALTER TABLE; the disabled, replica and
// always states each add theirs, since pg_get_triggerdef leaves the state out. The last statement
// has no semicolon, and postgres_ddl appends it.
std::string postgres_trigger_sql(const TableRef& trigger) {
  return ::fmt::format(
      "SELECT string_agg(pg_get_triggerdef(t.oid, true) || CASE t.tgenabled WHEN 'D' THEN format(E';\\nALTER "
      "TABLE %s DISABLE TRIGGER %I', t.tgrelid::regclass, t.tgname) WHEN 'R' THEN format(E';\\nALTER TABLE %s "
      "ENABLE REPLICA TRIGGER %I', t.tgrelid::regclass, t.tgname) WHEN 'A' THEN format(E';\\nALTER TABLE %s ENABLE "
      "ALWAYS TRIGGER %I', t.tgrelid::regclass, t.tgname) ELSE '' END || COALESCE(format(E';\\nCOMMENT ON TRIGGER "
      "%I ON %s IS ', t.tgname, t.tgrelid::regclass) || quote_literal(obj_description(t.oid, 'pg_trigger')), ''), "
      "E';\\n') FROM "
      "pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
      "n.nspname = {} AND t.tgname = {}",
      pg_literal(trigger.schema.value_or("public")), pg_literal(trigger.name));
}

}  // namespace tavix_core::catalog
