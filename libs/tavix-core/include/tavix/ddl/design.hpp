#pragma once
// The table design model: one table's columns, indexes, foreign keys and
// options as plain values, independent of the engine. Every column, index
// and foreign key carries an id from one process-wide counter (it names the
// object while it is edited) and the name it had on the server when loaded.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavix_core::ddl {

/// The process-wide id counter; the first id handed out is 1.
extern std::atomic<std::uint32_t> NEXT_ID;

/// A new id from NEXT_ID (one atomic fetch-and-add). Any thread.
std::uint32_t next_id();

/// A column type: the name in upper case as the engine writes it, and its
/// parameters.
struct ColumnType {
  std::string name;
  /// ENUM / SET members, unquoted.
  std::vector<std::string> values;
  /// Length, display width, precision, M or fractional-second digits.
  std::optional<std::uint32_t> length;
  /// Scale, or D of (M,D).
  std::optional<std::uint32_t> scale;
  /// MySQL UNSIGNED.
  bool is_unsigned = false;
  bool zerofill = false;

  /// A type of that name with the given parameters and nothing else.
  static ColumnType named(std::string name, std::optional<std::uint32_t> length = {},
                          std::optional<std::uint32_t> scale = {}) {
    ColumnType t;
    t.name = std::move(name);
    t.length = length;
    t.scale = scale;
    return t;
  }

  friend bool operator==(const ColumnType&, const ColumnType&) = default;
};

/// A column default.
struct DefaultValue {
  enum class Kind : std::uint8_t { None, Null, Literal, Expression, CurrentTimestamp };
  Kind kind = Kind::None;
  /// The constant (unquoted) of Literal, the expression of Expression.
  std::string text;

  static DefaultValue none() { return {}; }
  static DefaultValue null() { return {Kind::Null, {}}; }
  static DefaultValue literal(std::string t) { return {Kind::Literal, std::move(t)}; }
  static DefaultValue expression(std::string t) { return {Kind::Expression, std::move(t)}; }
  static DefaultValue current_timestamp() { return {Kind::CurrentTimestamp, {}}; }

  friend bool operator==(const DefaultValue&, const DefaultValue&) = default;
};

/// How a generated column is computed.
enum class GeneratedKind : std::uint8_t { Virtual, Stored };

/// A generated (computed) column's expression and kind.
struct Generated {
  std::string expression;
  GeneratedKind kind = GeneratedKind::Virtual;

  friend bool operator==(const Generated&, const Generated&) = default;
};

/// One column of a design.
struct ColumnDef {
  std::uint32_t id = 0;
  std::optional<std::string> original_name;
  std::string name;
  ColumnType ty;
  bool nullable = true;
  DefaultValue default_value;
  /// AUTO_INCREMENT on MySQL, identity on SQL Server and PostgreSQL.
  bool auto_increment = false;
  /// MySQL ON UPDATE CURRENT_TIMESTAMP.
  bool on_update_now = false;
  std::string charset;
  std::string collation;
  std::string comment;
  std::optional<Generated> generated;
  /// MySQL invisible column.
  bool invisible = false;
  /// PostgreSQL, as read from the server and written back by CREATE TABLE
  /// (the designer never edits them, ALTER leaves them): an identity that is
  /// GENERATED ALWAYS; the options of the column's identity or owned
  /// (serial) sequence ("START WITH 1 INCREMENT BY 1 ..."), with "AS type "
  /// in front for an owned one; the owned sequence's quoted name; and a
  /// column that only a parent of INHERITS declares.
  bool identity_always = false;
  std::string sequence_options;
  std::string owned_sequence;
  bool inherited = false;
  /// PostgreSQL: the schema of `collation` when it is not pg_catalog.
  std::string collation_schema;

  /// A nullable column with a new id, no default and no other attribute.
  static ColumnDef create(std::string name, ColumnType ty);

  /// True when both columns define the same thing: everything but id and
  /// names compared, a nullable column without default (not generated, not
  /// AUTO_INCREMENT) counting as DEFAULT NULL, charset and collation ignoring
  /// ASCII case.
  bool same_definition(const ColumnDef& other) const;

  friend bool operator==(const ColumnDef&, const ColumnDef&) = default;
};

/// The kind of an index; PostgreSQL and SQL Server offer the first three.
enum class IndexKind : std::uint8_t { Primary, Unique, Index, Fulltext, Spatial };

/// One key part: a column, or an expression for a functional part.
struct IndexPart {
  std::string column;
  /// A part whose expression is blank is a plain column part.
  std::string expression;
  /// Prefix length of a plain part (MySQL).
  std::optional<std::uint32_t> prefix;
  bool descending = false;

  friend bool operator==(const IndexPart&, const IndexPart&) = default;
};

/// One index, the primary key included.
struct IndexDef {
  std::uint32_t id = 0;
  std::optional<std::string> original_name;
  /// "PRIMARY" for the primary key.
  std::string name;
  IndexKind kind = IndexKind::Index;
  std::vector<IndexPart> parts;
  /// MySQL USING clause, PostgreSQL access method; empty for the default.
  std::string method;
  /// False for a MySQL INVISIBLE / MariaDB IGNORED index.
  bool visible = true;
  std::string comment;
  /// PostgreSQL and SQL Server: the predicate of a partial (filtered)
  /// index, as the server writes it; empty for a whole-table index.
  std::string predicate;
  /// PostgreSQL and SQL Server: the non-key columns of INCLUDE, in order.
  std::vector<std::string> include;
  /// PostgreSQL, as the server writes it, for CREATE TABLE of the loaded
  /// table: the index's CREATE INDEX statement, or for an index that a
  /// UNIQUE or EXCLUDE constraint owns, the constraint ("UNIQUE NULLS NOT
  /// DISTINCT (b)", "EXCLUDE USING gist (...)"). Empty for a new index.
  std::string definition;
  bool constraint = false;

  /// An index with a new id and one ascending plain part per column; a
  /// Primary index is named "PRIMARY" whatever `name` says.
  static IndexDef create(std::string name, IndexKind kind, const std::vector<std::string>& columns);

  /// The columns of the plain parts (blank expression), in part order.
  std::vector<std::string> column_names() const;

  friend bool operator==(const IndexDef&, const IndexDef&) = default;
};

/// One foreign key.
struct ForeignKeyDef {
  std::uint32_t id = 0;
  std::optional<std::string> original_name;
  std::string name;
  std::vector<std::string> columns;
  /// Schema of the referenced table; empty for the table's own schema.
  std::string ref_schema;
  std::string ref_table;
  std::vector<std::string> ref_columns;
  std::string on_update;
  std::string on_delete;
  /// PostgreSQL: " DEFERRABLE", " DEFERRABLE INITIALLY DEFERRED" or empty.
  std::string timing;
  /// PostgreSQL: MATCH FULL, and a key added NOT VALID that was never
  /// validated.
  bool match_full = false;
  bool validated = true;

  /// A key with a new id and "RESTRICT" as both rules.
  static ForeignKeyDef create(std::string name, std::vector<std::string> columns, std::string ref_table,
                              std::vector<std::string> ref_columns);

  friend bool operator==(const ForeignKeyDef&, const ForeignKeyDef&) = default;
};

/// A CHECK constraint (PostgreSQL) as the server writes it.
struct CheckDef {
  std::string name;
  /// "CHECK (...)", with " NOT VALID" or " NO INHERIT" where the server adds them.
  std::string definition;
  /// False for a constraint added NOT VALID and never validated.
  bool validated = true;

  friend bool operator==(const CheckDef&, const CheckDef&) = default;
};

/// Table options; an empty text means not set. Only the comment is used by
/// every engine; the rest are MySQL's.
struct TableOptions {
  std::string engine;
  std::string charset;
  std::string collation;
  std::string comment;
  std::optional<std::uint64_t> auto_increment;
  std::string row_format;
  /// Convert existing columns when the character set changes.
  bool convert = false;

  friend bool operator==(const TableOptions&, const TableOptions&) = default;
};

/// One table's design. Plain value: a copy keeps every id.
struct TableDesign {
  /// The database (MySQL, SQL Server) or schema that holds the table.
  std::string schema;
  /// The name on the server at load time; none for a table still to create.
  std::optional<std::string> original_name;
  /// The name as edited; may carry "schema." in front on PostgreSQL and SQL Server.
  std::string name;
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
  std::vector<ForeignKeyDef> foreign_keys;
  /// CHECK constraints in the server's order (PostgreSQL).
  std::vector<CheckDef> checks;
  TableOptions options;
  /// PostgreSQL partitioning, as the server writes it: the key of a
  /// partitioned table ("RANGE (day)"); for a partition the parent's table
  /// key and the bound ("FOR VALUES FROM (...) TO (...)", "DEFAULT").
  /// Empty when the table is not partitioned or not a partition.
  std::string partition_by;
  std::string partition_of;
  std::string partition_bound;
  /// PostgreSQL: the parents of INHERITS as a quoted list, and UNLOGGED.
  std::string inherits;
  bool unlogged = false;
  /// PostgreSQL row-level security: ENABLE and FORCE, and each policy as
  /// its name and the CREATE POLICY text after "ON table" ("AS PERMISSIVE
  /// FOR SELECT TO PUBLIC USING (...)").
  bool row_security = false;
  bool force_row_security = false;
  std::vector<std::pair<std::string, std::string>> policies;
  /// PostgreSQL, as the server writes them for the loaded table: COMMENT ON
  /// CONSTRAINT statements with the constraint's name, COMMENT ON INDEX
  /// statements with an empty name.
  std::vector<std::pair<std::string, std::string>> object_comments;

  /// Columns whose references (index parts, foreign-key columns) wait under
  /// an earlier name of the column while its own name is empty or another
  /// column's too: the column's id and the name its references carry.
  std::vector<std::pair<std::uint32_t, std::string>> held_names;

  /// Removes the column with that id and its plain index parts (byte-exact
  /// name, the held one while its references wait); indexes left without
  /// parts go too. Foreign keys stay as they are. An unknown id changes
  /// nothing.
  void remove_column(std::uint32_t id);

  /// Renames the column with that id; its references follow it (byte-exact)
  /// in index parts and foreign-key columns, whatever names it passes
  /// through: while the new name is empty or another column's, they keep the
  /// column's last name of its own (see `held_names`) and take the name once
  /// it is free again. Referenced columns and expressions stay. An unknown id
  /// changes nothing; the caller checks the name is free.
  void rename_column(std::uint32_t id, const std::string& name);

  friend bool operator==(const TableDesign&, const TableDesign&) = default;
};

/// How serious a validation finding is; errors block applying.
enum class Severity : std::uint8_t { Error, Warning };

/// The object a finding is about.
struct IssueTarget {
  enum class Kind : std::uint8_t { Table, Column, Index, ForeignKey };
  Kind kind = Kind::Table;
  /// The object's id; 0 for the table.
  std::uint32_t id = 0;

  friend bool operator==(const IssueTarget&, const IssueTarget&) = default;
};

/// The input of the target a finding belongs to.
enum class IssueField : std::uint8_t {
  Name,
  Type,
  Length,
  Scale,
  Values,
  Zerofill,
  Nullable,
  Default,
  AutoIncrement,
  OnUpdate,
  Charset,
  Collation,
  Generated,
  Kind,
  Columns,
  Visible,
  RefTable,
  RefColumns,
  Rules,
  Engine,
  AutoIncrementValue,
  RowFormat,
  Table,
};

/// One validation finding with its final sentence.
struct Issue {
  std::string message;
  IssueTarget target;
  Severity severity = Severity::Error;
  IssueField field = IssueField::Table;

  friend bool operator==(const Issue&, const Issue&) = default;
};

}  // namespace tavix_core::ddl
