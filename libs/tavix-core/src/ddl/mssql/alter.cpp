// SQL Server ALTER TABLE generation: keys and indexes on altered columns are
// dropped first and created again after the column changes; defaults are
// dropped by a batch that finds their constraint on the server.

#include <unordered_set>

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::ddl {

namespace {

// Builds the ordered list of statements that turns the original design into the draft. Foreign
// keys and indexes that changed, or that sit on a column whose type changes, are dropped first;
// columns are then dropped, renamed, added and redefined, and the dropped objects come back in
// their draft form. Up to the table rename near the end, statements address the table by its old
// name, while column names switch to the draft's once the column renames have been emitted. The
// two helper batches that drop indexes and defaults ask the server's catalog at run time, because
// the design doesn't know how those objects were made.
std::string ident(std::string_view name) { return sql::quote_ident_for(Driver::Mssql, name); }
std::string unicode(std::string_view text) { return sql::quote_value_for(Driver::Mssql, text); }

// Uses the table name without its schema: column qty of sales.orders gives DF_orders_qty, quoted
// as an identifier. create_sql follows the same pattern.
std::string default_name(std::string_view table, std::string_view column) {
  return ident("DF_" + std::string(common::base_name(table)) + "_" + std::string(column));
}

// Covers what ALTER COLUMN restates: type, nullability and collation. Collation ignores case, so a
// different spelling of the same name doesn't cause a rebuild.
bool type_changed(const ColumnDef& a, const ColumnDef& b) {
  return a.ty != b.ty || a.nullable != b.nullable || !chars::iequals(a.collation, b.collation);
}

// Yields no value where no constraint should be written: for a computed column, and for a NULL
// default, which is what a column without a default yields anyway. An expression whose text is
// NULL arrives as (NULL) and does pass through.
std::optional<std::string> written_default(const ColumnDef& c) {
  if (c.generated) return std::nullopt;
  auto d = MssqlDialect::default_sql(c);
  if (d && *d == "NULL") return std::nullopt;
  return d;
}

// The default as same_definition sees it: none on a plain nullable column is NULL.
DefaultValue effective(const ColumnDef& c) {
  // Without this, a nullable column read without a default and a draft that says NULL would count
  // as a change, though neither writes a constraint.
  if (c.default_value.kind == DefaultValue::Kind::None && c.nullable && !c.auto_increment && !c.generated)
    return DefaultValue::null();
  return c.default_value;
}

}  // namespace

std::string MssqlDialect::drop_index_sql(const IndexDef& ix, std::string_view r, std::string_view table) {
  // Goes through pk_name so that an empty or "primary" index name resolves to the same constraint
  // name that index_sql and create_sql write.
  if (ix.kind == IndexKind::Primary)
    return ::fmt::format("ALTER TABLE {} DROP CONSTRAINT {}", r, ident(pk_name(ix.name, table)));
  // A unique index may belong to a UNIQUE constraint, which SQL Server won't let DROP INDEX
  // remove. The design holds both as the same kind, so the batch looks the name up in
  // sys.key_constraints and picks the matching statement.
  return ::fmt::format(
      "IF EXISTS (SELECT 1 FROM sys.key_constraints WHERE name = {} AND parent_object_id = OBJECT_ID({}))\n"
      "  ALTER TABLE {} DROP CONSTRAINT {}\nELSE\n  DROP INDEX {} ON {}",
      unicode(ix.name), unicode(mssql::two_part(table)), r, ident(ix.name), ident(ix.name), r);
}

// The constraint's name may have been generated by the server, so it is looked up by table and
// column. A missing constraint leaves @df null and the batch does nothing. Each result must run as
// its own batch, since a second DECLARE of @df in one batch is an error.
std::string MssqlDialect::drop_default_sql(std::string_view table, std::string_view column, std::string_view r) {
  const std::string obj = unicode(mssql::two_part(table));
  std::string inner(r);
  std::string escaped;
  // The table reference ends up inside the N'...' literal given to EXEC, so its quotes are
  // doubled: [dbo].[it's] becomes [dbo].[it''s]. EXEC is needed because DROP CONSTRAINT doesn't
  // accept a variable as the name.
  for (char ch : inner) {
    escaped += ch;
    if (ch == '\'') escaped += '\'';
  }
  return ::fmt::format(
      "DECLARE @df sysname = (SELECT d.name FROM sys.default_constraints d WHERE d.parent_object_id = OBJECT_ID({0}) "
      "AND d.parent_column_id = COLUMNPROPERTY(OBJECT_ID({0}), {1}, 'ColumnId'))\n"
      "IF @df IS NOT NULL EXEC(N'ALTER TABLE {2} DROP CONSTRAINT ' + QUOTENAME(@df))",
      obj, unicode(column), escaped);
}

std::vector<std::string> MssqlDialect::alter_sql(const TableDesign& original, const TableDesign& draft,
                                                 const ServerInfo& server) {
  return statement_texts(alter_statements(original, draft, server));
}

std::vector<AlterStatement> MssqlDialect::alter_statements(const TableDesign& original, const TableDesign& draft,
                                                           const ServerInfo&) {
  // The server still knows the table by its original name, so that one is used until sp_rename has
  // run.
  const std::string table = original.original_name.value_or(original.name);
  const std::string r = sql::qualified_for(Driver::Mssql, original.schema, table);
  const std::string two = mssql::two_part(table);
  const common::RenameMap renames = common::renames(original.columns, draft.columns);
  const common::ColumnPairs pairs(original.columns, draft.columns);
  // Holds draft names, so names taken from the original must go through the rename map before they
  // are looked up here.
  std::unordered_set<std::string> altered;
  for (const auto& c : draft.columns)
    if (const ColumnDef* p = pairs.partner(c); p && type_changed(*p, c)) altered.insert(c.name);
  // Takes original column names. If qty becomes amount and its type changes too, an index on qty
  // is found through "amount" and counts as affected.
  const auto uses_altered = [&](const std::vector<std::string>& names) {
    for (const auto& n : names) {
      const auto it = renames.find(n);
      if (altered.contains(it == renames.end() ? n : it->second)) return true;
    }
    return false;
  };
  std::vector<std::string> out;

  // 1. Foreign keys.
  std::vector<const ForeignKeyDef*> fk_add;
  // A key survives if its definition is unchanged and none of its columns is altered. Keys go
  // before indexes because a self-referencing key depends on the table's own primary or unique
  // key. The collected pointers refer into the draft, which must outlive this call.
  for (const auto& fk : original.foreign_keys) {
    const ForeignKeyDef* partner = common::draft_of(draft.foreign_keys, fk, false);
    if (partner && common::same_fk(fk, *partner, renames, true) && !uses_altered(fk.columns)) continue;
    out.push_back(::fmt::format("ALTER TABLE {} DROP CONSTRAINT {}", r, ident(fk.name)));
    if (partner) fk_add.push_back(partner);
  }
  for (const auto& d : draft.foreign_keys)
    if (!common::partner_of(original.foreign_keys, d, false)) fk_add.push_back(&d);

  const std::size_t fk_drops_end = out.size();

  // 2. Indexes.
  std::vector<common::Rename> index_renames;
  // Original names of the indexes that stay, which rename_order receives as the names in use.
  std::vector<std::string> index_names;
  std::vector<const IndexDef*> index_add;
  for (const auto& ix : original.indexes) {
    const IndexDef* partner = common::draft_of(draft.indexes, ix, true);
    if (partner && common::same_index(ix, *partner, renames) && !uses_altered(ix.column_names())) {
      index_names.push_back(ix.name);
      // A kept primary key gets no rename, even if its name differs in the draft.
      if (ix.name != partner->name && ix.kind != IndexKind::Primary) index_renames.push_back({ix.name, partner->name});
      continue;
    }
    out.push_back(drop_index_sql(ix, r, table));
    if (partner) index_add.push_back(partner);
  }
  for (const auto& d : draft.indexes)
    if (!common::partner_of(original.indexes, d, true)) index_add.push_back(&d);

  // 3. Dropped columns, their defaults first.
  std::vector<std::string> kept;
  for (const auto& c : original.columns) {
    if (pairs.kept(c)) {
      kept.push_back(c.name);
      continue;
    }
    // SQL Server refuses to drop a column while a default constraint still refers to it.
    if (c.default_value.kind != DefaultValue::Kind::None) out.push_back(drop_default_sql(table, c.name, r));
    out.push_back(::fmt::format("ALTER TABLE {} DROP COLUMN {}", r, ident(c.name)));
  }

  // 4. Column renames, so that no new name is still in use.
  std::vector<common::Rename> column_renames;
  for (const auto& c : draft.columns)
    if (const ColumnDef* p = pairs.partner(c); p && p->name != c.name) column_renames.push_back({p->name, c.name});
  // With a to b and b to c, the second rename has to run first. sp_rename takes the old name as a
  // quoted path such as [sales].[orders].[qty], but the new name bare, because brackets there
  // would become part of the name.
  for (const auto& [from, to] : common::rename_order(column_renames, kept, true))
    out.push_back(::fmt::format("EXEC sp_rename {}, {}, N'COLUMN'", unicode(two + "." + ident(from)), unicode(to)));

  // 5. Columns.
  std::vector<std::string> comments;
  for (const auto& c : draft.columns) {
    const ColumnDef* p = pairs.partner(c);
    if (!p) {
      std::string add = ::fmt::format("ALTER TABLE {} ADD {}", r, column_body(c));
      // The default belongs in the same ADD: a NOT NULL column can't be added to a table with rows
      // unless the statement also says what to fill in.
      if (const auto d = written_default(c))
        add += ::fmt::format(" CONSTRAINT {} DEFAULT {}", default_name(table, c.name), *d);
      out.push_back(std::move(add));
      if (!c.comment.empty()) comments.push_back(comment_sql(table, c.name, c.comment));
      continue;
    }
    const bool generation_changed = p->generated != c.generated;
    const bool redefine = (type_changed(*p, c) || generation_changed) && !c.generated;
    const bool default_changed = effective(*p) != effective(c);
    // ALTER COLUMN is refused while a default constraint depends on the column.
    const bool drop_default = p->default_value.kind != DefaultValue::Kind::None && (default_changed || redefine);
    if (drop_default) out.push_back(drop_default_sql(table, c.name, r));
    if (redefine) {
      // A copy without the identity flag, because ALTER COLUMN doesn't accept the IDENTITY clause
      // that column_body would append.
      ColumnDef body = c;
      body.auto_increment = false;
      out.push_back(::fmt::format("ALTER TABLE {} ALTER COLUMN {}", r, column_body(body)));
    }
    // Also restores an unchanged default that was removed to allow the redefinition. INT to BIGINT
    // with default 0 gives three statements: drop the default, alter the column, add DEFAULT 0
    // again.
    if (default_changed || drop_default)
      if (const auto d = written_default(c))
        out.push_back(::fmt::format("ALTER TABLE {} ADD CONSTRAINT {} DEFAULT {} FOR {}", r,
                                    default_name(table, c.name), *d, ident(c.name)));
    if (p->comment != c.comment) comments.push_back(comment_sql(table, c.name, c.comment));
  }

  // 6. to 8. Index renames and creations, key additions.
  for (const auto& [from, to] : common::rename_order(index_renames, index_names, true))
    out.push_back(::fmt::format("EXEC sp_rename {}, {}, N'INDEX'", unicode(two + "." + ident(from)), unicode(to)));
  // Runs after the column changes, because the draft's indexes use the new column names and types.
  for (const IndexDef* ix : index_add) out.push_back(index_sql(*ix, r, table));

  // 9. Descriptions, 10. the table's own name.
  for (auto& c : comments) out.push_back(std::move(c));
  if (original.options.comment != draft.options.comment)
    out.push_back(comment_sql(table, std::nullopt, draft.options.comment));
  // Just the base name is compared, as sp_rename leaves the table in its schema. For sales.orders
  // renamed to invoices, the later key additions therefore keep the sales prefix and address
  // sales.invoices.
  const std::string_view new_base = common::base_name(draft.name);
  if (new_base != common::base_name(table))
    out.push_back(::fmt::format("EXEC sp_rename {}, {}", unicode(two), unicode(new_base)));
  // Key additions last, under the table's new name, so that they can run
  // after every other table's changes too.
  const std::string added_to =
      new_base == common::base_name(table)
          ? r
          : sql::qualified_for(
                Driver::Mssql, original.schema,
                std::string(table.substr(0, table.size() - common::base_name(table).size())) + std::string(new_base));
  const std::size_t fk_adds_begin = out.size();
  for (const ForeignKeyDef* fk : fk_add)
    out.push_back(::fmt::format("ALTER TABLE {} ADD {}", added_to, fk_sql(*fk, original.schema)));
  const std::size_t fk_adds_end = out.size();
  // Statements before fk_drops_end are key drops, and those from fk_adds_begin up to fk_adds_end
  // are key additions. The sizes are taken beforehand because out is moved from in this call.
  return common::with_kinds(std::move(out), fk_drops_end, fk_adds_begin, fk_adds_end);
}

}  // namespace tavix_core::ddl
