/*
 * Derives display values from a Designer without changing it. Each function takes the state or a
 * piece of it by const reference and returns texts, flags or copied issues, so a frame can call
 * them again after the state changes. The toolbar and the issues panel both read d.issues: the
 * toolbar counts the whole list, while the panel leaves out issues that belong to the object open
 * in the current section. The preview and the clipboard text share one join, so they differ only
 * when there are no statements.
 */
#include "designer/model/frame.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavix::designer {

using ddl::Issue;
using ddl::IssueTarget;
using ddl::Severity;

// Loading and Error need a draft without columns. Once columns exist, a reload or a failed load
// keeps the editor on screen. An empty draft that is neither loading nor failed also gets the
// editor.
Screen screen(const Designer& d) {
  if (d.loading && d.draft.columns.empty()) return Screen::Loading;
  if (d.draft.columns.empty() && d.load_error) return Screen::Error;
  return Screen::Editor;
}

std::string count_label(std::size_t n, const char* word) { return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s"); }

// The result points into `issues`, so it is valid only while that vector lives unchanged. An error
// ends the search at once; a warning is only remembered, since an error may follow it.
const Issue* field_issue(const std::vector<Issue>& issues, const IssueTarget& target, ddl::IssueField field) {
  const Issue* warning = nullptr;
  for (const auto& i : issues) {
    if (i.target != target || i.field != field) continue;
    if (i.severity == Severity::Error) return &i;
    if (!warning) warning = &i;
  }
  return warning;
}

ToolbarState toolbar_state(const Designer& d) {
  ToolbarState t;
  t.errors = d.error_count();
  // Whatever is not an error counts as a warning here.
  t.warnings = d.issues.size() - t.errors;
  t.read_only = d.profile.read_only;
  const bool blocked = t.read_only || t.errors > 0;
  t.apply_disabled =
      blocked || d.statements.empty() || d.loading || d.apply.kind == ApplyState::Kind::Applying || d.running;
  t.apply_label = d.original ? "Apply" : "Create";
  // The first matching reason wins: a read-only connection with errors shows the read-only text,
  // because fixing the errors would not enable Apply.
  if (t.read_only)
    t.apply_tooltip = "Read-only connection: changes can't be applied";
  else if (t.errors > 0)
    t.apply_tooltip = "Fix the errors first";
  else if (!d.statements.empty())
    t.apply_tooltip = "Review and run the SQL";
  else
    t.apply_tooltip = "No changes";
  // Only a table not yet created reports its name issue here. The issue is copied, so the result
  // does not depend on d.issues staying alive.
  if (!d.original)
    if (const Issue* i = field_issue(d.issues, IssueTarget{}, ddl::IssueField::Name)) t.name_issue = *i;
  return t;
}

IssuesPanel issues_panel(const Designer& d) {
  using K = IssueTarget::Kind;
  std::vector<Issue> left;
  for (const auto& i : d.issues) {
    // An issue is hidden only if its kind fits the shown section and its id is the selected one.
    // Table issues never match, so they stay in the panel.
    const auto open = [&](K kind, Section section, const std::optional<std::uint32_t>& sel) {
      return i.target.kind == kind && d.section == section && sel && *sel == i.target.id;
    };
    if (open(K::Column, Section::Columns, d.selected_column) || open(K::Index, Section::Indexes, d.selected_index) ||
        open(K::ForeignKey, Section::ForeignKeys, d.selected_fk))
      continue;
    left.push_back(i);
  }
  // The stable sort keeps the original order among errors and among the rest.
  std::stable_sort(left.begin(), left.end(), [](const Issue& a, const Issue& b) {
    return a.severity == Severity::Error && b.severity != Severity::Error;
  });
  IssuesPanel panel;
  // `more` is taken before the list is cut: 7 issues leave 4 rows and more = 3, while exactly 4
  // leave more = 0.
  if (left.size() >= 5) {
    panel.more = left.size() - 4;
    left.resize(4);
  }
  panel.rows = std::move(left);
  return panel;
}

std::string target_label(const ddl::TableDesign& draft, const IssueTarget& target) {
  auto named = [&](const auto& list) -> const std::string* {
    for (const auto& x : list)
      if (x.id == target.id) return &x.name;
    return nullptr;
  };
  switch (target.kind) {
    case IssueTarget::Kind::Table:
      return "Table";
    case IssueTarget::Kind::Column: {
      const auto* n = named(draft.columns);
      return n ? fmt::format("`{}`", *n) : std::string();
    }
    case IssueTarget::Kind::Index: {
      const auto* n = named(draft.indexes);
      return n ? fmt::format("index {}", *n) : std::string();
    }
    case IssueTarget::Kind::ForeignKey: {
      const auto* n = named(draft.foreign_keys);
      return n ? fmt::format("FK {}", *n) : std::string();
    }
  }
  return {};
}

std::string copy_text(const std::vector<std::string>& statements) {
  std::string out;
  // Statements "A" and "B" become "A;", a blank line, then "B;". The separator is added before a
  // statement, so none trails the last.
  for (const auto& s : statements) {
    if (!out.empty()) out += "\n\n";
    out += s;
    out += ';';
  }
  return out;
}

std::string preview_text(const std::vector<std::string>& statements) {
  return statements.empty() ? std::string("-- No changes") : copy_text(statements);
}

std::string statement_count(std::size_t n) { return n == 0 ? std::string("no changes") : statements_word(n); }

ConfirmPanel confirm_panel(const Designer& d) {
  ConfirmPanel p;
  p.production = d.profile.environment == tavix_core::config::Environment::Production;
  // The search is case-sensitive and covers the whole apply text, the same text that opens the
  // panel's line.
  p.danger = p.production || d.apply.text.find("DROP") != std::string::npos;
  p.title = d.original ? "Apply structure changes?" : "Create table?";
  p.run_label = d.original ? "Apply" : "Create table";
  p.line = fmt::format("{}. DDL commits immediately and can't be rolled back.", d.apply.text);
  return p;
}

}  // namespace tavix::designer
