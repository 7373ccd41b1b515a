/*
 * Holds the designer's core: it builds the initial state, makes structural edits to the draft and
 * derives everything shown from it. An edit changes draft, selects the new object where there is
 * one, switches section and ends in refresh, which validates the draft and rebuilds the statements
 * against original. Objects are tracked by id rather than by pointer or position, because inserts
 * and moves shift the vectors.
 */
#include "designer/model/designer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/dialects.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::designer {

using tavix_core::chars::iequals;

// The body reads the members, as the parameters they came from have been moved out. The table name
// is copied into draft.name before it is moved into original_name, so those two lines can't be
// swapped.
Designer::Designer(tavix_core::config::ConnectionConfig profile_, std::string_view server_version,
                   std::string database_, std::string table)
    : profile(std::move(profile_)), database(std::move(database_)) {
  dialect = &ddl::dialect_for(profile.driver);
  meta.server = ddl::ServerInfo::parse(server_version);
  draft.schema = database;
  draft.name = table;
  draft.original_name = std::move(table);
}

void Designer::reset_inputs() {
  // The callback is optional, so the designer also works with no view attached.
  if (on_reset_inputs) on_reset_inputs();
}

// A result without a value from alter_sql becomes an empty list, which looks the same as a draft
// with no changes.
std::vector<std::string> statements_for(const ddl::Dialect& dialect, const std::optional<ddl::TableDesign>& original,
                                        const ddl::TableDesign& draft, const ddl::ServerInfo& server) {
  if (!original) return {dialect.create_sql(draft, server)};
  return dialect.alter_sql(*original, draft, server).value_or(std::vector<std::string>{});
}

// Must follow every change to draft, original or meta, since issues and statements are plain
// copies that don't update themselves.
void Designer::refresh() {
  ddl::ValidationContext context{meta, catalog.get(), original ? &*original : nullptr};
  issues = dialect->validate(draft, context).value_or(std::vector<ddl::Issue>{});
  statements = statements_for(*dialect, original, draft, meta.server);
  sql_dirty = true;
  // A finished report stays while there is nothing to run, so a success message survives the
  // refresh after an apply. The first new statement clears it; Confirm and Applying are left
  // alone.
  if ((apply.kind == ApplyState::Kind::Done || apply.kind == ApplyState::Kind::Failed) && !statements.empty())
    apply = ApplyState::idle();
}

const ddl::ColumnDef* Designer::column(std::uint32_t id) const {
  for (const auto& c : draft.columns)
    if (c.id == id) return &c;
  return nullptr;
}

ddl::ColumnDef* Designer::column(std::uint32_t id) {
  // Without as_const the call would pick this overload again and never end. The const_cast only
  // takes off the const added here.
  return const_cast<ddl::ColumnDef*>(std::as_const(*this).column(id));
}

// Names ignore case when checked: with "Column_1" present and next_column at 1, the new column is
// column_2 and the counter moves on to 3.
void Designer::add_column() {
  auto taken = [this](const std::string& name) {
    return std::any_of(draft.columns.begin(), draft.columns.end(),
                       [&](const ddl::ColumnDef& c) { return iequals(c.name, name); });
  };
  std::uint32_t n = next_column;
  std::string name = fmt::format("column_{}", n++);
  while (taken(name)) name = fmt::format("column_{}", n++);
  next_column = n;
  ddl::ColumnDef col = dialect->new_column(std::move(name));
  // Read before col is moved into the vector.
  const std::uint32_t id = col.id;
  auto at = draft.columns.end();
  if (selected_column) {
    auto sel = std::find_if(draft.columns.begin(), draft.columns.end(),
                            [&](const ddl::ColumnDef& c) { return c.id == *selected_column; });
    // The new column goes right after the selected one; with no selection, or one whose column is
    // gone, it goes last.
    if (sel != draft.columns.end()) at = sel + 1;
  }
  draft.columns.insert(at, std::move(col));
  selected_column = id;
  section = Section::Columns;
  refresh();
}

// For table orders with email selected, a unique index is named uq_orders_email, then
// uq_orders_email_2 if that is taken. With no column selected the name uses "col" and the index
// starts without columns.
void Designer::add_index(ddl::IndexKind kind) {
  std::string col_name = "col";
  std::vector<std::string> cols;
  if (selected_column) {
    if (const auto* c = column(*selected_column)) {
      col_name = c->name;
      cols = {c->name};
    }
  }
  const char* prefix = "ix";
  switch (kind) {
    case ddl::IndexKind::Unique:
      prefix = "uq";
      break;
    case ddl::IndexKind::Fulltext:
      prefix = "ft";
      break;
    case ddl::IndexKind::Spatial:
      prefix = "sp";
      break;
    default:
      break;
  }
  auto taken = [this](const std::string& name) {
    return std::any_of(draft.indexes.begin(), draft.indexes.end(),
                       [&](const ddl::IndexDef& i) { return iequals(i.name, name); });
  };
  std::string name = fmt::format("{}_{}_{}", prefix, draft.name, col_name);
  for (int k = 2; taken(name); ++k) name = fmt::format("{}_{}_{}_{}", prefix, draft.name, col_name, k);
  auto index = ddl::IndexDef::create(std::move(name), kind, cols);
  selected_index = index.id;
  draft.indexes.push_back(std::move(index));
  section = Section::Indexes;
  refresh();
}

// Starts from the selected column, else the first one; in a table without columns the name is
// empty.
void Designer::add_fk() {
  std::string col_name;
  const ddl::ColumnDef* sel = selected_column ? column(*selected_column) : nullptr;
  if (sel)
    col_name = sel->name;
  else if (!draft.columns.empty())
    col_name = draft.columns.front().name;
  auto key = ddl::ForeignKeyDef::create(fmt::format("fk_{}_{}", draft.name, col_name), {col_name}, "", {});
  // One blank entry pairs with the one local column until the user picks a target.
  key.ref_columns = {""};
  selected_fk = key.id;
  draft.foreign_keys.push_back(std::move(key));
  section = Section::ForeignKeys;
  refresh();
}

// The target counts positions after the column has been taken out: moving a to 2 in a, b, c, d
// gives b, c, a, d. A target past the end means last, and an unknown id changes nothing.
void Designer::move_col(std::uint32_t id, std::size_t to) {
  auto it =
      std::find_if(draft.columns.begin(), draft.columns.end(), [&](const ddl::ColumnDef& c) { return c.id == id; });
  if (it == draft.columns.end()) return;
  ddl::ColumnDef col = std::move(*it);
  draft.columns.erase(it);
  const std::size_t at = std::min(to, draft.columns.size());
  draft.columns.insert(draft.columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(col));
  refresh();
}

// The pending confirmation is cleared too, because it asked about statements of the abandoned
// draft. Refresh comes last so that it sees the restored draft.
void Designer::discard() {
  draft = original ? *original : dialect->starter_table(database, meta);
  reset_inputs();
  apply = ApplyState::idle();
  confirmed.clear();
  refresh();
}

// Changes only what is shown, so it needs no refresh. A table issue has no object to select and
// leaves the selections as they are.
void Designer::jump(const ddl::IssueTarget& target) {
  using K = ddl::IssueTarget::Kind;
  switch (target.kind) {
    case K::Table:
      section = Section::Options;
      break;
    case K::Column:
      section = Section::Columns;
      selected_column = target.id;
      break;
    case K::Index:
      section = Section::Indexes;
      selected_index = target.id;
      break;
    case K::ForeignKey:
      section = Section::ForeignKeys;
      selected_fk = target.id;
      break;
  }
}

// Counts the findings of the last refresh, leaving out those of any other severity.
std::size_t Designer::error_count() const {
  return static_cast<std::size_t>(std::count_if(
      issues.begin(), issues.end(), [](const ddl::Issue& i) { return i.severity == ddl::Severity::Error; }));
}

std::string statements_word(std::size_t n) { return fmt::format("{} statement{}", n, n == 1 ? "" : "s"); }

}  // namespace tavix::designer
