/*
 * Drives the designer's model directly from environment values: first the selection, then the
 * edits, then the apply, so an apply request sees the demonstration edits. The run is only
 * returned; starting it is left to the caller.
 */
#include "dev/designer.hpp"

#include <algorithm>

#include "tavix/text/ascii.hpp"

namespace tavix::app::dev {

using namespace designer;

namespace {

void select(Designer& d, const std::string& value) {
  if (value == "fks") {
    d.section = Section::ForeignKeys;
    d.selected_fk = d.draft.foreign_keys.empty() ? std::nullopt : std::optional(d.draft.foreign_keys.front().id);
  } else if (value == "indexes") {
    // Selects the second index, not the first; a table with a single index gets no selection.
    d.section = Section::Indexes;
    d.selected_index = d.draft.indexes.size() > 1 ? std::optional(d.draft.indexes[1].id) : std::nullopt;
  } else if (value == "options") {
    d.section = Section::Options;
  } else {
    // Any other value is taken as a column name, compared without regard to ASCII case. The
    // section stays as it is, and an unknown name leaves no column selected.
    d.selected_column.reset();
    for (const auto& c : d.draft.columns)
      if (tavix_core::chars::iequals(c.name, value)) {
        d.selected_column = c.id;
        break;
      }
  }
}

// With columns a, b, c, d, e: b is renamed, d becomes an unsigned SMALLINT, `nickname` goes in
// before c, and e is removed. The type change comes before the insertion, which would shift the
// positions.
void demo_edits(Designer& d) {
  auto& cols = d.draft.columns;
  if (cols.size() > 1) d.draft.rename_column(cols[1].id, "contact_email");
  if (cols.size() > 3) {
    auto& ty = cols[3].ty;
    ty = ddl::ColumnType::named("SMALLINT");
    ty.is_unsigned = true;
  }
  auto nick = d.dialect->new_column("nickname");
  nick.ty = ddl::ColumnType::named("VARCHAR", 64);
  // A table of fewer than two columns takes it at the end.
  cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, cols.size())), std::move(nick));
  d.draft.remove_column(cols.back().id);
  // The draft was changed behind the inputs, so they are reset before the refresh.
  d.reset_inputs();
  d.refresh();
}

}  // namespace

std::optional<ApplyRun> run_designer_hooks(Designer& d, const EnvReader& env) {
  if (!env) return std::nullopt;
  if (auto value = env("TAVIX_DEV_DESIGNER")) select(d, *value);
  if (env("TAVIX_DEV_DESIGNER_EDIT") && d.original) demo_edits(d);
  auto apply = env("TAVIX_DEV_DESIGNER_APPLY");
  // Checked before `request_apply`, so on port 3306 not even the confirmation is opened.
  if (!apply || d.profile.port == 3306) return std::nullopt;
  auto run = d.request_apply();
  // A request may stop at a confirmation instead of giving a run; only the value "run" goes past
  // it.
  if (!run && *apply == "run" && d.apply.kind == ApplyState::Kind::Confirm) run = d.confirm_run();
  return run;
}

}  // namespace tavix::app::dev
