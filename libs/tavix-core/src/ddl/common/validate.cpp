// The design checks PostgreSQL and SQL Server share.

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/common.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::common {

namespace {

using Target = IssueTarget::Kind;

// Collects issues in the order the checks run; nothing stops at the first one. Issues about the
// table as a whole carry id 0.
struct Findings {
  std::vector<Issue> out;
  void add(std::string message, Target kind, std::uint32_t id, IssueField field, Severity severity = Severity::Error) {
    out.push_back({std::move(message), {kind, id}, severity, field});
  }
};

bool blank(std::string_view text) { return chars::trim_white_space(text).empty(); }

// Gives the first match, or null when there is none. The pointer refers into the design's columns,
// so it must not outlive a change to them.
const ColumnDef* find_column(const TableDesign& d, std::string_view name) {
  for (const auto& c : d.columns)
    if (chars::iequals(c.name, name)) return &c;
  return nullptr;
}

// A type the engine's lookup doesn't know ends the check early, as there are no limits to compare
// with. For a known type the spec's kind decides what a and b mean: the length range, or the
// highest precision and scale.
void check_type(Findings& f, const ColumnDef& c, const TypeSpec* (*type_spec)(std::string_view),
                std::string_view engine) {
  const std::string& name = c.ty.name;
  const TypeSpec* spec = type_spec(name);
  if (!spec) {
    // Array types and names of several words pass without a warning when the lookup misses them,
    // for example "integer[]".
    if (name.ends_with("[]") || name.find(' ') != std::string::npos) return;
    if (!blank(name))
      f.add(::fmt::format("{} isn't a type Tavix knows for {}; it's passed through as written", name, engine),
            Target::Column, c.id, IssueField::Type, Severity::Warning);
    else
      f.add("Pick a type", Target::Column, c.id, IssueField::Type);
    return;
  }
  switch (spec->kind) {
    case ParamKind::Length: {
      // A lower limit of 0 is raised to 1, so a length of 0 is reported even when the spec itself
      // would let it through.
      const std::uint32_t low = std::max<std::uint32_t>(spec->a, 1);
      if (c.ty.length) {
        if (*c.ty.length < low || *c.ty.length > spec->b)
          f.add(::fmt::format("{} length must be {}–{}", spec->name, low, spec->b), Target::Column, c.id,
                IssueField::Length);
      } else if (spec->needs_length) {
        f.add(::fmt::format("{} needs a length", spec->name), Target::Column, c.id, IssueField::Length);
      }
      break;
    }
    case ParamKind::PrecisionScale: {
      // A missing precision counts as 18, so that a scale given alone can still be checked: scale
      // 20 without a precision is reported, since 20 > 18.
      const std::uint32_t p = c.ty.length.value_or(18);
      if (p == 0 || p > spec->a)
        f.add(::fmt::format("Precision must be 1–{}", spec->a), Target::Column, c.id, IssueField::Length);
      if (c.ty.scale && (*c.ty.scale > spec->b || *c.ty.scale > p))
        f.add("Scale must be ≤ precision", Target::Column, c.id, IssueField::Scale);
      break;
    }
    // The length field holds the number of fractional digits here; leaving it unset is fine.
    case ParamKind::FractionalSeconds:
      if (c.ty.length && *c.ty.length > 7)
        f.add("Fractional seconds must be 0–7", Target::Column, c.id, IssueField::Length);
      break;
    default:
      break;
  }
}

// Returns whether the column counts as an identity column.
bool check_identity(Findings& f, const ColumnDef& c, const EngineRules& rules) {
  if (!c.auto_increment) return false;
  // The engine's list is compared exactly against this uppercase form, so its entries must be in
  // upper case to match.
  const std::string upper = to_upper(c.ty.name);
  const bool listed =
      std::find(rules.identity_types.begin(), rules.identity_types.end(), upper) != rules.identity_types.end();
  const bool decimal = upper == "DECIMAL" || upper == "NUMERIC";
  // DECIMAL and NUMERIC pass only as whole numbers, with the scale unset or 0: DECIMAL(10,0) is
  // accepted, DECIMAL(10,2) is not.
  if (!listed || (decimal && c.ty.scale && *c.ty.scale != 0))
    f.add(::fmt::format("Identity needs an integer type (not {})", c.ty.name), Target::Column, c.id,
          IssueField::AutoIncrement);
  const auto k = c.default_value.kind;
  if (k == DefaultValue::Kind::Literal || k == DefaultValue::Kind::Expression ||
      k == DefaultValue::Kind::CurrentTimestamp)
    f.add("An identity column can't also have a default", Target::Column, c.id, IssueField::Default);
  // True even when issues were just added, so a faulty identity column still counts toward the
  // limit per table.
  return true;
}

void check_columns(Findings& f, const TableDesign& d, const EngineRules& rules,
                   const TypeSpec* (*type_spec)(std::string_view)) {
  // Holds lowercased names, so "Id" and "id" collide. The later of the two gets the issue.
  std::unordered_set<std::string> seen;
  std::size_t identities = 0;
  for (const auto& c : d.columns) {
    // One chain, so a column gets at most one issue about its name. A blank or overlong name never
    // enters the set and can't make another column a duplicate.
    if (blank(c.name)) {
      f.add("Column name is required", Target::Column, c.id, IssueField::Name);
    } else if (c.name.size() > rules.max_name_len) {
      f.add(::fmt::format("Column names are limited to {} characters", rules.max_name_len), Target::Column, c.id,
            IssueField::Name);
    } else if (!seen.insert(chars::lowered(c.name)).second) {
      f.add(::fmt::format("Duplicate column name \"{}\"", c.name), Target::Column, c.id, IssueField::Name);
    }
    check_type(f, c, type_spec, rules.engine);
    if (check_identity(f, c, rules)) ++identities;
    if (c.generated && blank(c.generated->expression))
      f.add("The computed expression is empty", Target::Column, c.id, IssueField::Generated);
  }
  // Reported once against the table, as no single column is at fault.
  if (rules.single_identity && identities > 1)
    f.add(::fmt::format("{} allows one identity column per table", rules.engine), Target::Table, 0,
          IssueField::AutoIncrement);
}

void check_indexes(Findings& f, const TableDesign& d, const EngineRules& rules) {
  const auto primaries = std::count_if(d.indexes.begin(), d.indexes.end(),
                                       [](const IndexDef& ix) { return ix.kind == IndexKind::Primary; });
  if (primaries > 1) f.add("Only one primary key per table", Target::Table, 0, IssueField::Kind);
  std::unordered_set<std::string> seen;
  for (const auto& ix : d.indexes) {
    // A primary key may go without a name, and its name isn't compared with those of the other
    // indexes.
    if (ix.kind != IndexKind::Primary) {
      if (blank(ix.name))
        f.add("Index name is required", Target::Index, ix.id, IssueField::Name);
      else if (!seen.insert(chars::lowered(ix.name)).second)
        f.add(::fmt::format("Duplicate index name \"{}\"", ix.name), Target::Index, ix.id, IssueField::Name);
      else if (ix.name.size() > rules.max_name_len)
        f.add(::fmt::format("Index names are limited to {} characters", rules.max_name_len), Target::Index, ix.id,
              IssueField::Name);
    }
    if (ix.parts.empty()) f.add("Add at least one column", Target::Index, ix.id, IssueField::Columns);
    for (const auto& part : ix.parts) {
      // A part with an expression names no column to look up, so neither the existence check nor
      // the NOT NULL check applies to it.
      if (!blank(part.expression)) continue;
      const ColumnDef* c = find_column(d, part.column);
      if (!c)
        f.add(::fmt::format("Column \"{}\" doesn't exist", part.column), Target::Index, ix.id, IssueField::Columns);
      else if (ix.kind == IndexKind::Primary && c->nullable && rules.pk_not_null)
        f.add(::fmt::format("Primary key column \"{}\" must be NOT NULL", c->name), Target::Column, c->id,
              IssueField::Nullable);
    }
    if (ix.kind == IndexKind::Fulltext || ix.kind == IndexKind::Spatial)
      f.add(::fmt::format("{} indexes aren't supported on {}", ix.kind == IndexKind::Fulltext ? "FULLTEXT" : "SPATIAL",
                          rules.engine),
            Target::Index, ix.id, IssueField::Kind);
  }
}

// The catalog's columns of a table named ignoring case, or none when absent.
const std::vector<ColumnInfo>* catalog_columns(const Catalog& catalog, std::string_view table) {
  // The list is asked for with the catalog's own spelling of the name, not the caller's.
  for (const auto& t : catalog.tables)
    if (chars::iequals(t, table)) return &catalog.columns(t);
  return nullptr;
}

// Checks the referencing side against the design. The referenced side is checked against the
// catalog for another table, or against the design when the table refers to itself. A null catalog
// skips the checks on other tables; the rest still runs.
void check_foreign_keys(Findings& f, const TableDesign& d, const Catalog* catalog) {
  for (const auto& fk : d.foreign_keys) {
    const auto id = fk.id;
    if (fk.columns.empty() || std::any_of(fk.columns.begin(), fk.columns.end(), blank))
      f.add("Pick the referencing column(s)", Target::ForeignKey, id, IssueField::Columns);
    // Empty names are passed over because the check above has already reported them.
    for (const auto& name : fk.columns)
      if (!name.empty() && !find_column(d, name))
        f.add(::fmt::format("Column \"{}\" doesn't exist", name), Target::ForeignKey, id, IssueField::Columns);
    // The order of this chain matters: the later branches compare columns, which makes sense only
    // once there is a table name and both lists have the same length.
    if (blank(fk.ref_table)) {
      f.add("Pick the referenced table", Target::ForeignKey, id, IssueField::RefTable);
    } else if (fk.ref_columns.size() != fk.columns.size()) {
      f.add("Referenced columns must match the referencing columns one to one", Target::ForeignKey, id,
            IssueField::RefColumns);
    } else if (catalog && !chars::iequals(fk.ref_table, d.name)) {
      const auto* cols = catalog_columns(*catalog, fk.ref_table);
      if (!cols) {
        // Just a warning, unlike the other issues about foreign keys, so a table the catalog
        // doesn't list isn't treated as an error.
        f.add(::fmt::format("Table \"{}\" isn't in this database's catalog", fk.ref_table), Target::ForeignKey, id,
              IssueField::RefTable, Severity::Warning);
      } else {
        // The key check waits until every referenced column was found; otherwise one misspelled
        // name would bring a second message about a missing key.
        bool all_found = true;
        for (const auto& rc : fk.ref_columns)
          if (std::none_of(cols->begin(), cols->end(),
                           [&](const ColumnInfo& ci) { return chars::iequals(ci.name, rc); })) {
            f.add(::fmt::format("\"{}\" has no column \"{}\"", fk.ref_table, rc), Target::ForeignKey, id,
                  IssueField::RefColumns);
            all_found = false;
          }
        if (all_found && !may_be_key(*cols, fk.ref_columns))
          f.add(not_a_key(fk.ref_table, fk.ref_columns, '"'), Target::ForeignKey, id, IssueField::RefColumns);
      }
    } else if (chars::iequals(fk.ref_table, d.name) &&
               std::all_of(fk.ref_columns.begin(), fk.ref_columns.end(),
                           [&](const std::string& rc) { return find_column(d, rc) != nullptr; }) &&
               !is_key(d, fk.ref_columns)) {
      f.add(not_a_key(fk.ref_table, fk.ref_columns, '"'), Target::ForeignKey, id, IssueField::RefColumns);
    }
    // Either rule is enough, since both would write NULL into the referencing columns.
    if (norm_rule(fk.on_delete) == "SET NULL" || norm_rule(fk.on_update) == "SET NULL") {
      for (const auto& name : fk.columns) {
        const ColumnDef* c = find_column(d, name);
        // A column that isn't in the design is skipped here; its absence was reported above.
        if (c && !c->nullable) {
          f.add("SET NULL needs nullable columns", Target::ForeignKey, id, IssueField::Rules);
          // One issue for the foreign key is enough, however many of its columns are NOT NULL.
          break;
        }
      }
    }
  }
}

}  // namespace

// True when a primary or unique index covers exactly these columns, in whatever order: a key on
// (a, b) matches (b, a) but not (a) alone. An empty list is never a key.
bool is_key(const TableDesign& design, const std::vector<std::string>& columns) {
  if (columns.empty()) return false;
  auto same = [&](const IndexDef& ix) {
    if (ix.parts.size() != columns.size()) return false;
    for (const auto& part : ix.parts) {
      // An expression isn't a column, so an index with such a part can't match a list of names.
      if (!blank(part.expression)) return false;
      if (std::none_of(columns.begin(), columns.end(),
                       [&](const std::string& c) { return chars::iequals(c, part.column); }))
        return false;
    }
    // The lookup is needed in this direction too: with parts (a, a) and columns (a, b) the sizes
    // agree and both parts are found, yet b isn't covered.
    for (const auto& c : columns)
      if (std::none_of(ix.parts.begin(), ix.parts.end(),
                       [&](const IndexPart& part) { return chars::iequals(c, part.column); }))
        return false;
    return true;
  };
  return std::any_of(design.indexes.begin(), design.indexes.end(), [&](const IndexDef& ix) {
    return (ix.kind == IndexKind::Primary || ix.kind == IndexKind::Unique) && same(ix);
  });
}

// Looser than is_key: one listed column marked as primary or unique is enough. For (a, b) with
// only a marked the answer is true, so true means "can't be ruled out" and false means that none
// of the columns carries a mark.
bool may_be_key(const std::vector<ColumnInfo>& table, const std::vector<std::string>& columns) {
  return std::any_of(columns.begin(), columns.end(), [&](const std::string& name) {
    return std::any_of(table.begin(), table.end(), [&](const ColumnInfo& c) {
      return chars::iequals(c.name, name) && (c.key == "PRI" || c.key == "UNI");
    });
  });
}

// The caller's quote character goes around the table and the columns alike. With a double quote,
// table t and columns a and b read: "t" has no primary or unique key on "a", "b".
std::string not_a_key(std::string_view table, const std::vector<std::string>& columns, char quote) {
  std::string names;
  for (const auto& c : columns) {
    if (!names.empty()) names += ", ";
    names += ::fmt::format("{0}{1}{0}", quote, c);
  }
  return ::fmt::format("{0}{1}{0} has no primary or unique key on {2}", quote, table, names);
}

// Compares with ASCII ranges, so the locale has no say and accented letters fail. Empty text is
// not a word, while a leading digit is accepted.
bool plain_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
}

// The rule comes back as norm_rule spells it, not as it was typed, and the entries in rules must
// use that same spelling to be found.
std::optional<std::string> known_rule(std::string_view text, std::span<const std::string_view> rules) {
  std::string r = norm_rule(text);
  if (std::find(rules.begin(), rules.end(), r) == rules.end()) return std::nullopt;
  return r;
}

std::string not_in_place(std::string_view engine) {
  return ::fmt::format("{} can't change this in place: drop the column and add it again", engine);
}

// Splits at the first dot: "sales.orders" gives "sales". Without a dot, or with nothing on one
// side of it, as in ".orders" or "sales.", the fallback is used. The result is a view into one of
// the two arguments, which must outlive it.
std::string_view schema_prefix(std::string_view table, std::string_view fallback) {
  const std::size_t dot = table.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == table.size()) return fallback;
  return table.substr(0, dot);
}

// Uses the same test as schema_prefix, so the two agree on whether a name is split. "sales.orders"
// gives "orders"; a name that isn't split comes back whole, stray dot included.
std::string_view base_name(std::string_view table) {
  const std::size_t dot = table.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == table.size()) return table;
  return table.substr(dot + 1);
}

// The issues come out in a fixed order: the table, its columns, its indexes, its foreign keys. The
// catalog may be null. The type lookup comes from the engine and may return null for a type it
// doesn't know.
std::vector<Issue> validate(const TableDesign& d, const EngineRules& rules,
                            const TypeSpec* (*type_spec)(std::string_view), const Catalog* catalog) {
  Findings f;
  // Only the part after the last dot is checked, so a schema prefix doesn't use up the length
  // limit. "sales." leaves an empty name and is reported as missing.
  const std::size_t dot = d.name.rfind('.');
  const std::string_view last =
      dot == std::string::npos ? std::string_view(d.name) : std::string_view(d.name).substr(dot + 1);
  if (blank(last))
    f.add("Table name is required", Target::Table, 0, IssueField::Name);
  else if (last.size() > rules.max_name_len)
    f.add(::fmt::format("Table names are limited to {} characters on {}", rules.max_name_len, rules.engine),
          Target::Table, 0, IssueField::Name);
  if (d.columns.empty()) f.add("A table needs at least one column", Target::Table, 0, IssueField::Table);
  check_columns(f, d, rules, type_spec);
  check_indexes(f, d, rules);
  check_foreign_keys(f, d, catalog);
  // A member of a local isn't moved on return by itself; without the move the whole list would be
  // copied.
  return std::move(f.out);
}

}  // namespace tavix_core::ddl::common
