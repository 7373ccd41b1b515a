// PostgreSQL design validation: the shared checks with PostgreSQL's limits,
// then the schema move, time precision, "Now" defaults and unquoted words.

#include <array>

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::ddl {

namespace {

// Checks a table design against PostgreSQL's rules and returns the problems found as a list of
// issues. The shared checker runs first with PostgreSQL's limits and type table, and the checks
// here append to its list, so one call can report several problems at once. Each added issue is an
// error that names the field at fault and, where there is one, the column, index or foreign key.
// When the context carries an original table, generated columns are also compared with their
// earlier form.
constexpr std::array<std::string_view, 3> kIdentity{"SMALLINT", "INTEGER", "BIGINT"};

// A type name missing from the type table gives null and counts as not date/time, so a "Now"
// default on it is reported.
bool date_time(std::string_view type) {
  const TypeSpec* spec = PostgresDialect::type_spec(type);
  return spec && spec->family == Family::DateTime;
}

}  // namespace

std::vector<Issue> PostgresDialect::validate(const TableDesign& d, const ValidationContext& context) {
  const common::EngineRules rules{"PostgreSQL", kIdentity, 63, false, false};
  std::vector<Issue> out = common::validate(d, rules, &PostgresDialect::type_spec, context.catalog);
  const auto add = [&](std::string message, IssueTarget target, IssueField field) {
    out.push_back({std::move(message), target, Severity::Error, field});
  };
  if (d.original_name &&
      !chars::iequals(common::schema_prefix(*d.original_name, "public"), common::schema_prefix(d.name, "public")))
    add("Moving a table to another schema isn't supported here (use ALTER TABLE … SET SCHEMA)", {}, IssueField::Name);
  // Without an original, the design is paired with itself only to have something to construct
  // from; `was` is then null below and the pairs go unread.
  const common::ColumnPairs pairs(context.original ? context.original->columns : d.columns, d.columns);
  for (const auto& c : d.columns) {
    const IssueTarget t{IssueTarget::Kind::Column, c.id};
    const std::string& n = c.ty.name;
    // TIMESTAMP with length 7 is reported, with 6 or with no length it is not.
    if (c.ty.length && *c.ty.length > 6 && (n == "TIME" || n == "TIMETZ" || n == "TIMESTAMP" || n == "TIMESTAMPTZ"))
      add("Precision must be 0–6", t, IssueField::Length);
    if (c.default_value.kind == DefaultValue::Kind::CurrentTimestamp && !date_time(n))
      add("\"Now\" needs a date/time type", t, IssueField::Default);
    // A generation can only be dropped in place.
    if (const ColumnDef* was = context.original ? pairs.partner(c) : nullptr;
        was && c.generated && (!was->generated || was->generated->expression != c.generated->expression))
      add(common::not_in_place("PostgreSQL"), t, IssueField::Generated);
    // The server refuses an identity on a nullable column.
    if (c.auto_increment && !c.generated && c.nullable)
      add("An identity column must be NOT NULL on PostgreSQL", t, IssueField::Nullable);
  }
  for (const auto& ix : d.indexes)
    if (!ix.method.empty() && !common::plain_word(ix.method))
      add(::fmt::format("Unknown index method {}", ix.method), {IssueTarget::Kind::Index, ix.id}, IssueField::Kind);
  // At most one issue per foreign key: when both rules are unknown, only the ON DELETE one is
  // named, since it is tested first.
  for (const auto& fk : d.foreign_keys)
    for (const std::string* r : {&fk.on_delete, &fk.on_update})
      if (!common::known_rule(*r, fk_rules())) {
        add(::fmt::format("Unknown rule {}", *r), {IssueTarget::Kind::ForeignKey, fk.id}, IssueField::Rules);
        break;
      }
  return out;
}

}  // namespace tavix_core::ddl
