// Reading an existing PostgreSQL table's design from the system catalogs.

#include <fmt/format.h>

#include "tavix/catalog/table_ref.hpp"
#include "tavix/ddl/common.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::postgres {

namespace {

// The braces take an SQL expression for the table's oid. A NULL there matches no row, which is how
// a missing relation shows up as an empty answer. System columns (attnum of 0 or less) and dropped
// ones are left out. The default is the one value that may come back NULL on purpose, because
// design_from_rows tells "no default" from a default by it.
constexpr std::string_view kColumns =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), NOT a.attnotnull, pg_get_expr(ad.adbin, ad.adrelid), "
    "a.attidentity, a.attgenerated, COALESCE(co.collname, ''), COALESCE(col_description(a.attrelid, a.attnum), ''), "
    "a.attislocal, COALESCE(sq.options, ''), COALESCE(sq.owned, ''), CASE WHEN con.nspname <> 'pg_catalog' THEN "
    "con.nspname ELSE '' END "
    "FROM pg_attribute a LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum "
    "LEFT JOIN pg_collation co ON co.oid = a.attcollation AND co.collname <> 'default' "
    "LEFT JOIN pg_namespace con ON con.oid = co.collnamespace "
    // The identity's sequence, or the owned one of a serial column.
    "LEFT JOIN LATERAL (SELECT CASE WHEN dp.deptype = 'a' THEN 'AS ' || format_type(s.seqtypid, NULL) || ' ' ELSE '' "
    "END || format('START WITH %s INCREMENT BY %s MINVALUE %s MAXVALUE %s CACHE %s', s.seqstart, s.seqincrement, "
    "s.seqmin, s.seqmax, s.seqcache) || CASE WHEN s.seqcycle THEN ' CYCLE' ELSE '' END AS options, CASE WHEN "
    "dp.deptype = 'a' THEN quote_ident(sn.nspname) || '.' || quote_ident(sc.relname) END AS owned FROM pg_depend dp "
    "JOIN pg_sequence s ON s.seqrelid = dp.objid JOIN pg_class sc ON sc.oid = s.seqrelid JOIN pg_namespace sn ON "
    "sn.oid = sc.relnamespace WHERE dp.classid = 'pg_class'::regclass AND dp.refclassid = 'pg_class'::regclass AND "
    "dp.refobjid = a.attrelid AND dp.refobjsubid = a.attnum AND dp.deptype IN ('a', 'i') LIMIT 1) sq ON true "
    "WHERE a.attrelid = {} AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";

// Gives one row per index column. WITH ORDINALITY counts from 1 while indoption counts from 0,
// hence k.ord - 1; its lowest bit means descending. An attnum of 0 marks an expression, whose text
// comes from pg_get_indexdef instead of a column name. Columns past indnkeyatts are INCLUDE
// columns. Sorting by index name and then k.ord keeps one index's rows together, and
// design_from_rows relies on that.
constexpr std::string_view kIndexes =
    "SELECT i.relname, ix.indisprimary, ix.indisunique, COALESCE(a.attname, ''), CASE WHEN k.attnum = 0 THEN "
    "pg_get_indexdef(ix.indexrelid, k.ord::int, true) ELSE '' END, (ix.indoption[(k.ord - 1)::int] & 1) = 1, "
    "am.amname, ix.indisvalid, COALESCE(pg_get_expr(ix.indpred, ix.indrelid), ''), k.ord > ix.indnkeyatts, EXISTS "
    "(SELECT 1 FROM pg_inherits h WHERE h.inhrelid = ix.indexrelid), GREATEST(i.reltuples, 0)::bigint, "
    "COALESCE((SELECT pg_get_constraintdef(con.oid) FROM pg_constraint con WHERE con.conindid = ix.indexrelid AND "
    "con.conrelid = ix.indrelid AND con.contype IN ('u', 'x')), ''), pg_get_indexdef(ix.indexrelid) FROM pg_index "
    "ix JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_am am ON am.oid = i.relam CROSS JOIN LATERAL "
    "unnest(ix.indkey) WITH ORDINALITY AS k(attnum, ord) LEFT JOIN pg_attribute a ON a.attrelid = ix.indrelid AND "
    "a.attnum = k.attnum AND k.attnum > 0 WHERE ix.indrelid = {} ORDER BY ix.indisprimary DESC, i.relname, k.ord";

// Unnesting conkey and confkey side by side pairs the columns by position: a key (a, b) that
// references (x, y) yields the rows a/x and b/y. The sort keeps those rows adjacent and in key
// order.
constexpr std::string_view kForeignKeys =
    "SELECT con.conname, a.attname, rn.nspname, rc.relname, ra.attname, con.confupdtype, con.confdeltype, "
    "con.conparentid <> 0, CASE WHEN NOT con.condeferrable THEN '' WHEN con.condeferred THEN ' DEFERRABLE "
    "INITIALLY DEFERRED' ELSE ' DEFERRABLE' END, con.confmatchtype = 'f', con.convalidated FROM "
    "pg_constraint con JOIN pg_class rc ON rc.oid = con.confrelid JOIN pg_namespace rn ON rn.oid = rc.relnamespace "
    "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(col, refcol, ord) JOIN pg_attribute a "
    "ON a.attrelid = con.conrelid AND a.attnum = k.col JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND "
    "ra.attnum = k.refcol WHERE con.contype = 'f' AND con.conrelid = {} ORDER BY con.conname, k.ord";

// The relation is used twice, so the placeholder is numbered and a single argument fills both.
constexpr std::string_view kComment =
    "SELECT COALESCE(obj_description({0}, 'pg_class'), ''), c.relrowsecurity, c.relforcerowsecurity FROM pg_class c "
    "WHERE c.oid = {0}";

// The comments of the table's constraints (with the constraint's name) and
// indexes (with none).
constexpr std::string_view kObjectComments =
    "SELECT n, s FROM (SELECT k.conname AS n, format('COMMENT ON CONSTRAINT %I ON %s IS ', k.conname, "
    "k.conrelid::regclass) || quote_literal(obj_description(k.oid, 'pg_constraint')) AS s FROM pg_constraint k "
    "WHERE k.conrelid = {0} UNION ALL SELECT '', format('COMMENT ON INDEX %s IS ', i.indexrelid::regclass) || "
    "quote_literal(obj_description(i.indexrelid, 'pg_class')) FROM pg_index i WHERE i.indrelid = {0}) x WHERE s IS "
    "NOT NULL ORDER BY n, s";

// Each policy: its name and the CREATE POLICY text after "ON table".
constexpr std::string_view kPolicies =
    "SELECT p.polname, format('AS %s FOR %s TO %s%s%s', CASE WHEN p.polpermissive THEN 'PERMISSIVE' ELSE "
    "'RESTRICTIVE' END, CASE p.polcmd WHEN 'r' THEN 'SELECT' WHEN 'a' THEN 'INSERT' WHEN 'w' THEN 'UPDATE' WHEN 'd' "
    "THEN 'DELETE' ELSE 'ALL' END, CASE WHEN p.polroles = '{{0}}' THEN 'PUBLIC' ELSE (SELECT string_agg(CASE WHEN "
    "r.oid = 0 THEN 'PUBLIC' ELSE quote_ident(r.rolname) END, ', ' ORDER BY r.rolname) FROM unnest(p.polroles) u(oid) "
    "LEFT JOIN pg_roles r ON r.oid = u.oid) END, ' USING (' || pg_get_expr(p.polqual, p.polrelid) || ')', "
    "' WITH CHECK (' || pg_get_expr(p.polwithcheck, p.polrelid) || ')') FROM pg_policy p WHERE p.polrelid = {} "
    "ORDER BY p.polname";

// relispartition splits the two meanings of pg_inherits. For a partition the join supplies its
// parent and the inherits list is empty; for a plain child the join finds nothing and all its
// parents are gathered in inhseqno order. The answer is thus a single row, even with several
// parents.
constexpr std::string_view kPartition =
    "SELECT CASE WHEN c.relkind = 'p' THEN pg_get_partkeydef(c.oid) ELSE '' END, COALESCE(pn.nspname, ''), "
    "COALESCE(p.relname, ''), COALESCE(pg_get_expr(c.relpartbound, c.oid), ''), c.relpersistence = 'u', "
    "COALESCE((SELECT string_agg(quote_ident(hn.nspname) || '.' || quote_ident(hp.relname), ', ' ORDER BY "
    "hh.inhseqno) FROM pg_inherits hh JOIN pg_class hp ON hp.oid = hh.inhparent JOIN pg_namespace hn ON hn.oid = "
    "hp.relnamespace WHERE hh.inhrelid = c.oid AND NOT c.relispartition), '') FROM pg_class c LEFT JOIN "
    "pg_inherits h ON h.inhrelid = c.oid AND c.relispartition LEFT JOIN pg_class p ON p.oid = h.inhparent LEFT JOIN "
    "pg_namespace pn ON pn.oid = p.relnamespace WHERE c.oid = {}";

// pg_get_constraintdef returns the whole clause with its CHECK keyword, not just the condition.
constexpr std::string_view kChecks =
    "SELECT con.conname, pg_get_constraintdef(con.oid), con.convalidated, con.conislocal FROM pg_constraint con "
    "WHERE con.contype = 'c' AND con.conrelid = {} ORDER BY con.conname";

// The select lists of the statements above, in order (the foreign keys'
// begin with common::ForeignKeyRowCol).
enum class ColumnCol : std::size_t {
  Name,
  Type,
  Nullable,
  Default,
  // Empty for an ordinary column, "a" for GENERATED ALWAYS and "d" for BY DEFAULT.
  Identity,
  Generated,
  Collation,
  Comment,
  // "f" when the column exists only because a parent table has it.
  Local,
  // For a serial column the text starts with the sequence's type, as in "AS integer START WITH 1
  // INCREMENT BY 1 ...". An identity's sequence has no such prefix.
  SequenceOptions,
  // Filled for a serial column's sequence (deptype 'a') and empty for an identity's, so it also
  // tells the two apart.
  OwnedSequence,
  CollationSchema
};
// Numbering starts at 7 because the first seven columns, from the constraint name to the delete
// rule, are at positions 0 to 6. A column added to kForeignKeys before these shifts every value
// here.
enum class ForeignKeyCol : std::size_t { Inherited = 7, Timing = 8, MatchFull = 9, Validated = 10 };
enum class CommentCol : std::size_t { Comment, RowSecurity, ForceRowSecurity };
enum class PartitionCol : std::size_t { PartitionBy, ParentSchema, Parent, Bound, Unlogged, Inherits };
enum class CheckCol : std::size_t { Name, Definition, Validated, Local };

// Needed where a row's cells are indexed directly, since a scoped enum does not convert to an
// index by itself.
constexpr std::size_t at(auto col) { return static_cast<std::size_t>(col); }

// The order of the eight statements is a contract: load.cpp passes the answers to design_from_rows
// by position. The columns must stay first, because an empty first answer is what ends the reading
// of a missing relation.
std::vector<std::string> statements_for(const std::string& quoted) {
  // The name is quoted twice: first as an identifier by the caller, then here as a string literal
  // for to_regclass. That function returns NULL for an unknown relation where a ::regclass cast
  // would raise an error, so a missing table gives no rows instead of a failed statement.
  const std::string rel =
      ::fmt::format("to_regclass({})", sql::quote_value_for(Driver::Postgres, std::string_view(quoted)));
  return {::fmt::format(::fmt::runtime(kColumns), rel),     index_rows_sql(rel),
          ::fmt::format(::fmt::runtime(kForeignKeys), rel), ::fmt::format(::fmt::runtime(kComment), rel),
          ::fmt::format(::fmt::runtime(kPartition), rel),   ::fmt::format(::fmt::runtime(kChecks), rel),
          ::fmt::format(::fmt::runtime(kPolicies), rel),    ::fmt::format(::fmt::runtime(kObjectComments), rel)};
}

}  // namespace

// The argument is pasted in as SQL, without quoting. It must be an expression that yields the
// table's oid, such as the to_regclass call built in statements_for, and not a bare table name.
std::string index_rows_sql(std::string_view relation) { return ::fmt::format(::fmt::runtime(kIndexes), relation); }

// Decodes the one-letter confupdtype and confdeltype codes. PostgreSQL's "a" has no branch of its
// own: it reaches the last line, as would an empty or unknown code.
std::string foreign_key_rule(std::string_view code) {
  if (code == "c") return "CASCADE";
  if (code == "n") return "SET NULL";
  if (code == "r") return "RESTRICT";
  if (code == "d") return "SET DEFAULT";
  return "NO ACTION";
}

// Sorts the text of pg_get_expr into null, literal or expression, with expression as the fallback
// that keeps the text as it is. For example, 'new'::text becomes the literal new, 42 stays a
// literal, and nextval('s'::regclass) becomes an expression because it does not start with a
// quote.
DefaultValue parse_default(std::string_view text) {
  const std::string_view t = chars::trim_white_space(text);
  const std::string l = chars::lowered(t);
  if (l == "null") return DefaultValue::null();
  // Catches a typed null such as NULL::character varying.
  if (l.size() > 5 && l.substr(0, 6) == "null::") return DefaultValue::null();
  std::string_view lit = t;
  if (!t.empty() && t.front() == '\'') {
    // The search runs from the end because the literal may hold "::" itself: 'a::b'::text must be
    // cut after the second quote, leaving 'a::b'.
    const std::size_t cast = t.rfind("::");
    if (cast != std::string_view::npos) lit = t.substr(0, cast);
  }
  if (auto s = common::string_literal(lit)) return DefaultValue::literal(*s);
  // This and the next test look at the full text, not at the part before a cast, so only a bare
  // number or a bare true or false matches.
  if (common::is_number(t)) return DefaultValue::literal(std::string(t));
  if (t == "true" || t == "false") return DefaultValue::literal(std::string(t));
  return DefaultValue::expression(std::string(t));
}

std::vector<std::string> design_statements(std::string_view table) {
  return statements_for(sql::qualified_for(Driver::Postgres, "", table));
}

std::vector<std::string> design_statements(std::string_view schema, std::string_view name) {
  return statements_for(catalog::qualified(Driver::Postgres, "", catalog::table_ref(Driver::Postgres, schema, name)));
}

// Builds the design from the eight answers in the order statements_for lists them. The partition
// row is read before the indexes, keys and checks, since whether the table is a partition decides
// which of those are kept.
Result<TableDesign> design_from_rows(std::string_view database, std::string_view table, const driver::TextRows& cols,
                                     const driver::TextRows& idx, const driver::TextRows& fks,
                                     const driver::TextRows& comment, const driver::TextRows& partition,
                                     const driver::TextRows& checks, const driver::TextRows& policies,
                                     const driver::TextRows& object_comments) {
  auto design = common::design_with_columns(database, table, cols, [&](std::size_t r) {
    using C = ColumnCol;
    ColumnDef c = ColumnDef::create(cols.s(r, C::Name), PostgresDialect::parse_type(cols.s(r, C::Type)));
    // Values arrive as text, so PostgreSQL's booleans are compared with "t" and "f" throughout.
    c.nullable = cols.s(r, C::Nullable) == "t";
    // Both kinds of identity count. A serial column has no attidentity and stays false here; its
    // nextval default, sequence_options and owned_sequence describe it instead.
    c.auto_increment = !cols.s(r, C::Identity).empty();
    const auto& row = cols.rows[r];
    // Looks at the raw cell, because s() returns plain text and would not show whether the value
    // was NULL.
    const bool has_default = row.size() > at(C::Default) && row[at(C::Default)].has_value();
    const std::string generated = cols.s(r, C::Generated);
    // PostgreSQL keeps a generated column's expression in pg_attrdef, just like a default. The
    // attgenerated code therefore has to be checked first, or the expression would be recorded as
    // a default.
    if (generated.size() == 1 && has_default && generated == "s")
      c.generated = Generated{*row[at(C::Default)], GeneratedKind::Stored};
    else if (has_default)
      c.default_value = parse_default(*row[at(C::Default)]);
    c.collation = cols.s(r, C::Collation);
    c.collation_schema = cols.s(r, C::CollationSchema);
    c.comment = cols.s(r, C::Comment);
    c.inherited = cols.s(r, C::Local) == "f";
    c.identity_always = cols.s(r, C::Identity) == "a";
    c.sequence_options = cols.s(r, C::SequenceOptions);
    c.owned_sequence = cols.s(r, C::OwnedSequence);
    return c;
  });
  // Must come before the dereference below; a failed result goes back to the caller unchanged.
  if (!design) return design;
  TableDesign& d = *design;
  using P = PartitionCol;
  d.partition_by = partition.s(0, P::PartitionBy);
  if (!partition.s(0, P::Parent).empty()) {
    d.partition_of = sql::object_key(Driver::Postgres, partition.s(0, P::ParentSchema), partition.s(0, P::Parent));
    // For example "FOR VALUES FROM (1) TO (10)".
    d.partition_bound = partition.s(0, P::Bound);
  }
  d.unlogged = partition.s(0, P::Unlogged) == "t";
  // Set only for a table that is not a partition, so partition_of and inherits are never both
  // filled.
  d.inherits = partition.s(0, P::Inherits);
  // A partition's design holds what it has of its own: the parent gives it
  // the rest when it is created as a partition.
  const bool partition_copy = !d.partition_of.empty();
  using I = IndexRowCol;
  for (std::size_t r = 0; r < idx.rows.size(); ++r) {
    // An index attached to a parent's index is created by the parent. One made on the partition
    // alone has no pg_inherits row and is kept.
    if (partition_copy && idx.s(r, I::Inherited) == "t") continue;
    const std::string method = idx.s(r, I::Method);
    // Called once per index column, so a two-column index comes through twice with the same name.
    // Primary is tested before unique because a primary key's index has indisunique set too. The
    // default method btree is stored as an empty string.
    common::add_index_row(d, {.name = idx.s(r, I::Name),
                              .kind = idx.s(r, I::Primary) == "t"  ? IndexKind::Primary
                                      : idx.s(r, I::Unique) == "t" ? IndexKind::Unique
                                                                   : IndexKind::Index,
                              .method = method == "btree" ? std::string() : method,
                              .visible = idx.s(r, I::Valid) == "t",
                              .predicate = idx.s(r, I::Predicate),
                              .part = IndexPart{idx.s(r, I::Column), idx.s(r, I::Expression), std::nullopt,
                                                idx.s(r, I::Descending) == "t"},
                              .included = idx.s(r, I::Included) == "t"});
    // Rows of one index are consecutive: it is the last one added.
    IndexDef& ix = d.indexes.back();
    // Only unique and exclusion constraints fill this cell. A primary key is not flagged here, and
    // its definition is the full CREATE INDEX text.
    ix.constraint = !idx.s(r, I::Constraint).empty();
    ix.definition = ix.constraint ? idx.s(r, I::Constraint) : idx.s(r, I::Definition);
  }
  // A key with a parent is the server's: a partition's copy of its parent's
  // key, or a clone per partition of a referenced partitioned table.
  driver::TextRows own_fks;
  // A row too short to have the inherited cell, or with a NULL in it, is kept as the table's own
  // key.
  for (const auto& row : fks.rows)
    if (row.size() <= at(ForeignKeyCol::Inherited) || row[at(ForeignKeyCol::Inherited)] != "t")
      own_fks.rows.push_back(row);
  common::add_foreign_key_rows(
      d, own_fks,
      [](const std::string& schema, const std::string& table) {
        return sql::object_key(Driver::Postgres, schema, table);
      },
      [](const std::string& text) { return foreign_key_rule(text); });
  // Copies the PostgreSQL-only properties that add_foreign_key_rows gets no callback for. Matching
  // by name is enough, as constraint names are unique within a table. A two-column key matches
  // twice and gets the same values again.
  for (std::size_t r = 0; r < own_fks.rows.size(); ++r)
    for (auto& fk : d.foreign_keys)
      if (fk.name == own_fks.s(r, common::ForeignKeyRowCol::Name)) {
        // Either empty or text with a leading space, such as " DEFERRABLE".
        fk.timing = own_fks.s(r, ForeignKeyCol::Timing);
        fk.match_full = own_fks.s(r, ForeignKeyCol::MatchFull) == "t";
        // Anything other than an explicit "f" counts as validated.
        fk.validated = own_fks.s(r, ForeignKeyCol::Validated) != "f";
      }
  using K = CheckCol;
  for (std::size_t r = 0; r < checks.rows.size(); ++r) {
    // A check that is only inherited comes from the parent, for partitions and plain children
    // alike. One that the child also declares itself has conislocal true and stays.
    if ((partition_copy || !d.inherits.empty()) && checks.s(r, K::Local) == "f") continue;
    d.checks.push_back(CheckDef{checks.s(r, K::Name), checks.s(r, K::Definition), checks.s(r, K::Validated) != "f"});
  }
  d.options.comment = comment.s(0, CommentCol::Comment);
  d.row_security = comment.s(0, CommentCol::RowSecurity) == "t";
  d.force_row_security = comment.s(0, CommentCol::ForceRowSecurity) == "t";
  // Pairs a constraint's name with its complete COMMENT ON statement; an index's comment has an
  // empty name.
  for (std::size_t r = 0; r < object_comments.rows.size(); ++r)
    d.object_comments.emplace_back(object_comments.s(r, 0), object_comments.s(r, 1));
  for (std::size_t r = 0; r < policies.rows.size(); ++r) d.policies.emplace_back(policies.s(r, 0), policies.s(r, 1));
  return design;
}

}  // namespace tavix_core::ddl::postgres
