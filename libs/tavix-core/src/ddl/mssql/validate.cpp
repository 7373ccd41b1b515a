// SQL Server design validation: the shared checks with SQL Server's limits,
// then the schema move, TIMESTAMP, "Now" defaults, keys into another
// database and unquoted words.

#include <array>

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::ddl {

namespace {

// Runs common::validate with SQL Server's limits, then appends its own findings to the same list,
// each with Error severity and the column, index or foreign key it concerns. Comparisons with the
// table's earlier columns use context.original and are skipped when that is null. A finding
// doesn't end the pass, so one call can report several.
constexpr std::array<std::string_view, 6> kIdentity{"TINYINT", "SMALLINT", "INT", "BIGINT", "DECIMAL", "NUMERIC"};

bool date_time(std::string_view type) {
  const TypeSpec* spec = MssqlDialect::type_spec(type);
  return spec && spec->family == Family::DateTime;
}

// RESTRICT is looked up as NO ACTION, so a design carrying that word isn't reported as having an
// unknown rule.
std::string rule(std::string_view text) {
  std::string r = common::norm_rule(text);
  return r == "RESTRICT" ? "NO ACTION" : r;
}

}  // namespace

std::vector<Issue> MssqlDialect::validate(const TableDesign& d, const ValidationContext& context) {
  const common::EngineRules rules{"SQL Server", kIdentity, 128, true, true};
  std::vector<Issue> out = common::validate(d, rules, &MssqlDialect::type_spec, context.catalog);
  const auto add = [&](std::string message, IssueTarget target, IssueField field) {
    out.push_back({std::move(message), target, Severity::Error, field});
  };
  // Both names go through schema_prefix with "dbo" as the fallback and are compared without case.
  // A new table has no original_name and skips the check.
  if (d.original_name &&
      !chars::iequals(common::schema_prefix(*d.original_name, "dbo"), common::schema_prefix(d.name, "dbo")))
    add("Moving a table to another schema isn't supported here (use ALTER SCHEMA … TRANSFER)", {}, IssueField::Name);
  // Without an original the draft is paired with itself only to have something to build from;
  // partner() is then never asked.
  const common::ColumnPairs pairs(context.original ? context.original->columns : d.columns, d.columns);
  for (const auto& c : d.columns) {
    const IssueTarget t{IssueTarget::Kind::Column, c.id};
    if (c.ty.name == "TIMESTAMP")
      add("TIMESTAMP is ROWVERSION on SQL Server; use DATETIME2 for dates", t, IssueField::Type);
    if (c.default_value.kind == DefaultValue::Kind::CurrentTimestamp && !date_time(c.ty.name))
      add("\"Now\" needs a date/time type", t, IssueField::Default);
    // Null for a new column or a new table, so the in-place limits below apply only to columns
    // that already exist.
    if (const ColumnDef* was = context.original ? pairs.partner(c) : nullptr) {
      if (was->auto_increment != c.auto_increment)
        add(common::not_in_place("SQL Server"), t, IssueField::AutoIncrement);
      if (c.generated && !was->generated) add(common::not_in_place("SQL Server"), t, IssueField::Generated);
    }
    if (!c.collation.empty() && !common::plain_word(c.collation))
      add(::fmt::format("Unknown collation {}", c.collation), t, IssueField::Collation);
  }
  for (const auto& ix : d.indexes) {
    const std::string m = common::to_upper(ix.method);
    // An empty method is accepted and means none was chosen; the comparison is on upper case, so
    // "clustered" passes.
    if (!m.empty() && m != "CLUSTERED" && m != "NONCLUSTERED")
      add(::fmt::format("Unknown index method {}", ix.method), {IssueTarget::Kind::Index, ix.id}, IssueField::Kind);
  }
  for (const auto& fk : d.foreign_keys) {
    const IssueTarget t{IssueTarget::Kind::ForeignKey, fk.id};
    if (!fk.ref_schema.empty() && !chars::iequals(fk.ref_schema, d.schema))
      add("SQL Server can't reference a table in another database", t, IssueField::RefTable);
    for (const std::string* r : {&fk.on_delete, &fk.on_update})
      if (!common::known_rule(rule(*r), fk_rules())) {
        add(::fmt::format("Unknown rule {}", *r), t, IssueField::Rules);
        // One issue per foreign key is enough, even when both of its rules are unknown.
        break;
      }
  }
  return out;
}

}  // namespace tavix_core::ddl
