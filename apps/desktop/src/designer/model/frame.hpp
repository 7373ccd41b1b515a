#pragma once
// What the designer's frame shows, decided from its state without a window:
// the screen, the toolbar's counts and Apply rules, the issues panel, the
// SQL preview's texts and the confirmation.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "designer/model/designer.hpp"

namespace tavix::designer {

/// The screen a sync shows.
enum class Screen : std::uint8_t { Loading, Error, Editor };
Screen screen(const Designer& d);

/// The toolbar's derived values.
struct ToolbarState {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  bool read_only = false;
  bool apply_disabled = true;
  std::string apply_label;
  std::string apply_tooltip;
  /// The new table's name issue, when there is one.
  std::optional<ddl::Issue> name_issue;
};
ToolbarState toolbar_state(const Designer& d);

/// "{} error{}" / "{} warning{}" with "s" unless one.
std::string count_label(std::size_t n, const char* word);

/// Among the issues on the target and field, the first error, else the
/// first warning.
const ddl::Issue* field_issue(const std::vector<ddl::Issue>& issues, const ddl::IssueTarget& target,
                              ddl::IssueField field);

/// The issues panel: the issues left once the open detail panel's are taken
/// out, errors first, at most four drawn, and how many more there are.
struct IssuesPanel {
  std::vector<ddl::Issue> rows;
  std::size_t more = 0;
  bool empty() const { return rows.empty(); }
};
IssuesPanel issues_panel(const Designer& d);

/// The issue row's label: "Table", "`{}`", "index {}", "FK {}"; empty when
/// the object is gone from the draft.
std::string target_label(const ddl::TableDesign& draft, const ddl::IssueTarget& target);

/// Each statement with ";", joined by a blank line; "-- No changes" when none.
std::string preview_text(const std::vector<std::string>& statements);
/// The same join; empty when none.
std::string copy_text(const std::vector<std::string>& statements);
/// "{} statement{}", or "no changes".
std::string statement_count(std::size_t n);

/// The confirmation panel's texts and colour.
struct ConfirmPanel {
  std::string title;
  std::string line;
  std::string run_label;
  bool production = false;
  bool danger = false;
};
ConfirmPanel confirm_panel(const Designer& d);

}  // namespace tavix::designer
