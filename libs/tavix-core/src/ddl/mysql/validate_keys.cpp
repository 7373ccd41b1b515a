// MySQL validation of indexes and foreign keys.

#include <unordered_set>

#include "tavix/ddl/common.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"
#include "validate_run.hpp"

namespace tavix_core::ddl::mysql::detail {

namespace {

// Checks a table design's indexes and foreign keys and appends what it finds to the shared Run.
// check_keys passes each index to index_rules and then each foreign key to fk_rules, handing along
// the sets of names seen so far so that duplicates show up across calls. Index parts are tested
// one by one while their bytes are added up for the InnoDB key limit. Foreign keys are compared
// with the referenced table's columns, taken from the design itself for a self-reference and
// otherwise from the catalog. What the catalog can't tell is let through without an issue.
bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (chars::iequals(value, n)) return true;
  return false;
}

// The bytes a column part adds to the key length.
std::uint64_t part_bytes(const Run& run, const ColumnDef& c, const IndexPart& p, Family f) {
  // The column's own character set wins over the table's. The 64-bit type also keeps the products
  // below from wrapping.
  const std::uint64_t b = run.bytes_per_char(c.charset.empty() ? std::string_view(run.table_charset) : c.charset);
  switch (f) {
    case Family::String:
      // Without a prefix the whole column counts, and one without a length counts as a single
      // character, as CHAR means CHAR(1). VARCHAR(255) at 4 bytes per character adds 1020.
      return b * (p.prefix ? *p.prefix : c.ty.length.value_or(1));
    case Family::Text:
      // A missing prefix adds nothing here, because index_rules reports it separately.
      return p.prefix ? b * *p.prefix : 0;
    case Family::Binary:
    case Family::Blob:
      // Binary lengths and prefixes are already in bytes, so the character set plays no part.
      return p.prefix ? *p.prefix : c.ty.length.value_or(0);
    default:
      return row_bytes(c.ty, 1);
  }
}

// names and primaries belong to the caller and carry over from one index to the next; the
// duplicate-name and second-primary-key checks depend on that.
void index_rules(Run& run, const IndexDef& ix, std::unordered_set<std::string>& names, std::size_t& primaries) {
  const IssueTarget t{IssueTarget::Kind::Index, ix.id};
  const std::string& engine = run.design.options.engine;
  const bool primary = ix.kind == IndexKind::Primary;
  if (!primary) {
    check_name(run, ix.name, "Index", t);
    if (chars::iequals(ix.name, "PRIMARY")) run.add(t, IssueField::Name, "PRIMARY is reserved for the primary key");
  } else if (++primaries == 2) {
    // Testing for exactly 2 reports the extra primary key once; a third one adds no further issue
    // of this kind.
    run.add(t, IssueField::Kind, "A table can have only one PRIMARY KEY");
  }
  // Names are stored in lower case, so `Idx_a` and `idx_a` collide. Empty names are not recorded
  // and so never count as duplicates.
  if (!ix.name.empty() && !names.insert(chars::lowered(ix.name)).second)
    run.add(t, IssueField::Name, fmt::format("Duplicate index name `{}`", ix.name));
  if (ix.parts.empty()) run.add(t, IssueField::Columns, "Pick at least one column");
  // An empty engine means that none was chosen, so there is nothing to hold against it.
  if (ix.kind == IndexKind::Fulltext && !engine.empty() && !is_one_of(engine, {"InnoDB", "MyISAM", "Aria", "Mroonga"}))
    run.add(t, IssueField::Kind, fmt::format("FULLTEXT indexes need InnoDB or MyISAM, not {}", engine));
  if (ix.kind == IndexKind::Spatial && ix.parts.size() != 1)
    run.add(t, IssueField::Columns, "A SPATIAL index covers exactly one column");
  // The primary key is tested first because no server version lets it be invisible; the version
  // matters only for other indexes.
  if (!ix.visible && primary)
    run.add(t, IssueField::Visible, "The primary key can't be invisible");
  else if (!ix.visible && !run.mysql_at(8, 0) && !run.mariadb_at(10, 6))
    run.add(t, IssueField::Visible,
            fmt::format("Invisible indexes need MySQL 8.0 / MariaDB 10.6 ({} here)", run.server.label()));
  // A method other than these two is left out of the DDL.
  if (!ix.method.empty() && !index_method_sql(ix.method))
    run.add(t, IssueField::Kind, fmt::format("Unknown index method {}", ix.method));

  // Holds lower-case column names. Expression parts never enter it, so the same expression twice
  // is not reported as a duplicate.
  std::unordered_set<std::string> columns;
  std::uint64_t key = 0;
  for (const IndexPart& p : ix.parts) {
    // A part with a non-blank expression is treated as an expression even if it also names a
    // column.
    if (!chars::trim_white_space(p.expression).empty()) {
      if (!run.mysql_at(8, 0, 13))
        run.add(t, IssueField::Columns,
                fmt::format("Functional key parts need MySQL 8.0.13+ ({} here)", run.server.label()));
      if (primary) run.add(t, IssueField::Columns, "The primary key can't contain expressions");
      if (ix.kind == IndexKind::Fulltext || ix.kind == IndexKind::Spatial)
        run.add(t, IssueField::Columns, "FULLTEXT/SPATIAL indexes can't contain expressions");
      // There is no single column to look up or measure, so the part skips the column rules and
      // adds nothing to the key length.
      continue;
    }
    if (!columns.insert(chars::lowered(p.column)).second)
      run.add(t, IssueField::Columns, fmt::format("`{}` appears twice", p.column));
    // A warning, since the statement still runs and only the sort order is lost.
    if (p.descending && !run.mysql_at(8, 0) && !run.mariadb_at(10, 8, 1))
      run.add(t, IssueField::Columns, fmt::format("DESC is parsed but ignored on {}", run.server.label()),
              Severity::Warning);
    const ColumnDef* c = find_column(run.design, p.column);
    if (!c) {
      run.add(t, IssueField::Columns, fmt::format("Unknown column `{}`", p.column));
      continue;
    }
    const Family f = family_of(c->ty);
    const std::string& type = c->ty.name;
    if (ix.kind == IndexKind::Spatial) {
      if (f == Family::Spatial && c->nullable)
        run.add(t, IssueField::Columns, fmt::format("Columns in a SPATIAL index must be NOT NULL: `{}`", c->name));
      if (f != Family::Spatial)
        run.add(t, IssueField::Columns,
                fmt::format("SPATIAL indexes need a geometry column; `{}` is {}", c->name, type));
      // SPATIAL and FULLTEXT parts leave the loop early: the prefix, primary-key and key-length
      // rules below are for ordinary indexes.
      continue;
    }
    if (ix.kind == IndexKind::Fulltext) {
      if (f != Family::String && f != Family::Text)
        run.add(t, IssueField::Columns,
                fmt::format("FULLTEXT only indexes CHAR, VARCHAR and TEXT; `{}` is {}", c->name, type));
      if (p.prefix) run.add(t, IssueField::Columns, "FULLTEXT indexes don't take prefix lengths");
      continue;
    }
    const bool stringy = f == Family::String || f == Family::Text || f == Family::Binary || f == Family::Blob;
    if (f == Family::Json)
      run.add(t, IssueField::Columns,
              fmt::format("JSON column `{}` can't be indexed directly: index a generated column or an expression",
                          c->name));
    if (f == Family::Spatial)
      run.add(t, IssueField::Columns, fmt::format("Use a SPATIAL index for geometry column `{}`", c->name));
    // A TEXT or BLOB column has to say how much of it is indexed; the other string families can go
    // in whole.
    if ((f == Family::Text || f == Family::Blob) && !p.prefix)
      run.add(t, IssueField::Columns, fmt::format("{} column `{}` needs a prefix length in this index", type, c->name));
    if (p.prefix && stringy && *p.prefix == 0) run.add(t, IssueField::Columns, "Prefix length must be at least 1");
    // Requires a prefix above 0 so that a zero prefix gets only the message above. A prefix as
    // long as the column is allowed: 50 on VARCHAR(50) passes, 51 does not.
    if (p.prefix && *p.prefix > 0 && (f == Family::String || f == Family::Binary) && c->ty.length &&
        *p.prefix > *c->ty.length)
      run.add(t, IssueField::Columns,
              fmt::format("Prefix {} is longer than `{}` ({})", *p.prefix, c->name, *c->ty.length));
    if (p.prefix && !stringy)
      run.add(t, IssueField::Columns,
              fmt::format("Prefix lengths only apply to string columns; `{}` is {}", c->name, type));
    if (primary && c->nullable)
      run.add(t, IssueField::Columns,
              fmt::format("All parts of a PRIMARY KEY must be NOT NULL: untick Null on `{}`", c->name));
    if (primary && c->generated && c->generated->kind == GeneratedKind::Virtual)
      run.add(t, IssueField::Columns,
              fmt::format("A VIRTUAL generated column can't be in the primary key: make `{}` STORED", c->name));
    // Parts reported above are still counted, so a length problem shows up in the same pass.
    key += part_bytes(run, *c, p, f);
  }
  // The sum of all counted parts is tested, not each part. At 4 bytes per character VARCHAR(768)
  // gives exactly 3072 and passes, while two VARCHAR(400) columns give 3200 and are reported. An
  // empty engine is treated as InnoDB.
  if (key > 3072 && (engine.empty() || chars::iequals(engine, "InnoDB")))
    run.add(t, IssueField::Columns,
            fmt::format("Key is {} bytes; InnoDB allows at most {}. Use prefix lengths", key, 3072));
}

// The type is kept as SQL text, so that design and catalog columns have the same form; fk_rules
// parses it again to compare.
struct RefColumn {
  std::string name;
  std::string type;
};

// Whether the referenced columns may be a key of their table: the design's
// own keys for a self-reference, else the catalog's marks.
bool may_be_key(const Run& run, const ForeignKeyDef& fk) {
  const TableDesign& d = run.design;
  const bool own_schema = fk.ref_schema.empty() || chars::iequals(fk.ref_schema, d.schema);
  if (chars::iequals(fk.ref_table, d.name) && own_schema) return common::is_key(d, fk.ref_columns);
  // Without a catalog, or for a schema it doesn't cover, the keys are unknown. Answering true
  // keeps fk_rules from reporting a problem it can't prove.
  if (!run.catalog || !(fk.ref_schema.empty() || chars::iequals(fk.ref_schema, run.catalog->database))) return true;
  return common::may_be_key(run.catalog->columns(fk.ref_table), fk.ref_columns);
}

// The referenced table's columns, and whether it is known to be missing.
std::vector<RefColumn> ref_columns(const Run& run, const ForeignKeyDef& fk, bool& missing) {
  const TableDesign& d = run.design;
  std::vector<RefColumn> out;
  missing = false;
  const bool own_schema = fk.ref_schema.empty() || chars::iequals(fk.ref_schema, d.schema);
  // A self-reference reads the design, so columns that have been added or renamed but not yet
  // saved are found.
  if (chars::iequals(fk.ref_table, d.name) && own_schema) {
    for (const auto& c : d.columns) out.push_back({c.name, MySqlDialect::type_sql(c.ty)});
    return out;
  }
  // An empty list with missing still false means "unknown": fk_rules then skips the comparison of
  // referenced columns.
  if (!run.catalog) return out;
  if (fk.ref_schema.empty() || chars::iequals(fk.ref_schema, run.catalog->database))
    for (const auto& c : run.catalog->columns(fk.ref_table))
      out.push_back({c.name, MySqlDialect::type_sql(MySqlDialect::parse_type(c.full_type()))});
  const auto& tables = run.catalog->tables;
  // A table is called missing only when the reference points to the design's own schema; for
  // another schema its absence from this list proves nothing.
  missing =
      !fk.ref_table.empty() && own_schema && std::find(tables.begin(), tables.end(), fk.ref_table) == tables.end();
  return out;
}

// Takes a copy, so the caller's type keeps its length. Display width and ZEROFILL don't change
// what an integer stores: INT(11) and INT give the same text.
std::string base_text(ColumnType t) {
  t.length.reset();
  t.zerofill = false;
  return MySqlDialect::type_sql(t);
}

// Integers may differ in display width, but fixed-point types must agree in length and scale:
// DECIMAL(10,2) does not match DECIMAL(12,2). Other types need only share a family, so VARCHAR(50)
// may reference VARCHAR(100).
bool incompatible(const ColumnType& mine, const ColumnType& theirs) {
  const Family f = family_of(mine);
  if (f == Family::Integer) return base_text(mine) != base_text(theirs);
  if (f == Family::FixedPoint)
    return base_text(mine) != base_text(theirs) || mine.length != theirs.length || mine.scale != theirs.scale;
  return f != family_of(theirs);
}

void fk_rules(Run& run, const ForeignKeyDef& fk, std::unordered_set<std::string>& names) {
  const IssueTarget t{IssueTarget::Kind::ForeignKey, fk.id};
  const std::string& engine = run.design.options.engine;
  // A constraint name is optional, as the server makes one up, so an empty name skips both the
  // name rules and the duplicate check.
  if (!fk.name.empty()) {
    check_name(run, fk.name, "Constraint", t);
    if (!names.insert(chars::lowered(fk.name)).second)
      run.add(t, IssueField::Name, fmt::format("Duplicate constraint name `{}`", fk.name));
  }
  if (!engine.empty() && !is_one_of(engine, {"InnoDB", "NDB", "NDBCLUSTER"}))
    run.add(t, IssueField::Table, fmt::format("Foreign keys need InnoDB; {} ignores them", engine));
  if (fk.columns.empty()) run.add(t, IssueField::Columns, "Pick at least one column");
  if (fk.ref_table.empty()) run.add(t, IssueField::RefTable, "Pick the referenced table");
  // Reported once for the whole key. The loop below still runs and has its own guard for columns
  // without a partner.
  if (fk.ref_columns.size() != fk.columns.size())
    run.add(t, IssueField::RefColumns, "Pick one referenced column per column");
  for (const std::string* rule : {&fk.on_delete, &fk.on_update}) {
    if (!rule->empty() && !is_one_of(*rule, {"RESTRICT", "CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT"}))
      run.add(t, IssueField::Rules, fmt::format("Unknown rule {}", *rule));
    // Applies only when InnoDB is named outright; an empty engine does not trigger it.
    if (chars::iequals(*rule, "SET DEFAULT") && chars::iequals(engine, "InnoDB"))
      run.add(t, IssueField::Rules, "InnoDB rejects SET DEFAULT");
  }
  bool missing = false;
  const std::vector<RefColumn> refs = ref_columns(run, fk, missing);
  if (missing) run.add(t, IssueField::RefTable, fmt::format("Table `{}` doesn't exist", fk.ref_table));
  const bool set_null = chars::iequals(fk.on_delete, "SET NULL") || chars::iequals(fk.on_update, "SET NULL");
  // Decides whether the key check at the end makes sense: the referenced columns must be known,
  // equal in number and, after the loop, all found.
  bool refs_found = !refs.empty() && fk.ref_columns.size() == fk.columns.size();
  for (std::size_t i = 0; i < fk.columns.size(); ++i) {
    const std::string& name = fk.columns[i];
    const ColumnDef* c = find_column(run.design, name);
    if (!c) {
      run.add(t, IssueField::Columns, fmt::format("Unknown column `{}`", name));
      continue;
    }
    // One SET NULL rule, on delete or on update, is enough to require that every column of the key
    // can hold NULL.
    if (set_null && !c->nullable) run.add(t, IssueField::Rules, fmt::format("SET NULL needs `{}` to allow NULL", name));
    if (c->generated && c->generated->kind == GeneratedKind::Virtual)
      run.add(t, IssueField::Columns, fmt::format("Foreign keys can't use VIRTUAL column `{}`", name));
    // Guards the index into ref_columns when the two lists differ in length, and skips the
    // comparison when the referenced table's columns are unknown.
    if (i >= fk.ref_columns.size() || refs.empty()) continue;
    const std::string& ref = fk.ref_columns[i];
    // Points into refs, which is not changed while the loop runs.
    const RefColumn* found = nullptr;
    for (const auto& r : refs)
      if (chars::iequals(r.name, ref)) {
        found = &r;
        break;
      }
    if (!found) {
      run.add(t, IssueField::RefColumns, fmt::format("`{}` has no column `{}`", fk.ref_table, ref));
      // Stops the final check from also complaining that a column which doesn't exist is no key.
      refs_found = false;
    } else if (incompatible(c->ty, MySqlDialect::parse_type(found->type))) {
      run.add(t, IssueField::RefColumns,
              fmt::format("`{}` ({}) and `{}`.`{}` ({}) are incompatible types", name, MySqlDialect::type_sql(c->ty),
                          fk.ref_table, ref, found->type));
    }
  }
  // A type mismatch does not clear refs_found, so a key can be reported both for its types and for
  // lacking a matching key.
  if (refs_found && !fk.columns.empty() && !may_be_key(run, fk))
    run.add(t, IssueField::RefColumns, common::not_a_key(fk.ref_table, fk.ref_columns, '`'));
}

}  // namespace

// Index and constraint names go into separate sets, so an index and a foreign key may share a
// name. Both sets and the counter start afresh on each call, since they describe one table.
void check_keys(Run& run) {
  std::unordered_set<std::string> index_names, fk_names;
  std::size_t primaries = 0;
  for (const auto& ix : run.design.indexes) index_rules(run, ix, index_names, primaries);
  for (const auto& fk : run.design.foreign_keys) fk_rules(run, fk, fk_names);
}

}  // namespace tavix_core::ddl::mysql::detail
