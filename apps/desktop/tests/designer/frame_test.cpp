// What the designer's frame shows, decided without a window.

#include <gtest/gtest.h>

#include "designer/model/frame.hpp"
#include "fixtures.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using tavix_core::ddl::Issue;
using tavix_core::ddl::IssueField;
using tavix_core::ddl::IssueTarget;
using tavix_core::ddl::Severity;
using TK = IssueTarget::Kind;

// Checks the texts, the ordering and the enabled states that functions such as issues_panel,
// confirm_panel and toolbar_state derive from a Designer, with no widget built. A test that needs
// a loaded design takes it from designer_with, sets its public fields by hand and compares the
// value returned. The helper here makes the issues fed in, by default an error on the Name field.
// Where a test calls refresh() and also fills d.issues, the refresh comes first, so that the
// hand-made list is the one that counts.
Issue issue(const char* message, TK kind, std::uint32_t id, Severity severity = Severity::Error,
            IssueField field = IssueField::Name) {
  return Issue{message, IssueTarget{kind, id}, severity, field};
}

TEST(DesignerFrame, ScreenChoice) {
  Designer loading({}, kMariaDb, "shop", "users");
  EXPECT_EQ(screen(loading), Screen::Loading);
  // The screen does not follow load_error alone: text set before any on_loaded call still leaves
  // Loading, and the same field set after a good load leaves Editor. The failed on_loaded below is
  // what gives Error.
  loading.load_error = "old";
  EXPECT_EQ(screen(loading), Screen::Loading) << "still loading";
  Designer failed({}, kMariaDb, "shop", "users");
  failed.on_loaded(tavix_core::Error::message("no"));
  EXPECT_EQ(screen(failed), Screen::Error);
  auto empty = designer_with(users());
  empty.draft.columns.clear();
  EXPECT_EQ(screen(empty), Screen::Editor) << "loaded without error: an empty grid";
  auto reloading = designer_with(users());
  reloading.load_error = "Reload failed: x";
  EXPECT_EQ(screen(reloading), Screen::Editor) << "the columns keep the editor";
}

TEST(DesignerFrame, IssuesPanelFiltersTheOpenPanelAndOrdersErrorsFirst) {
  auto d = designer_with(users());
  const auto email = d.draft.columns[1].id;
  const auto ix = d.draft.indexes[1].id;
  // Given as warning, error, warning, error, so the expected order e1, e2, w1, t1 needs a stable
  // sort by severity. Sorting by message would put t1 before w1.
  d.issues = {issue("w1", TK::Column, email, Severity::Warning), issue("e1", TK::Index, ix),
              issue("t1", TK::Table, 0, Severity::Warning), issue("e2", TK::Column, email)};
  auto panel = issues_panel(d);
  ASSERT_EQ(panel.rows.size(), 4u);
  EXPECT_EQ(panel.more, 0u) << "exactly four: no more line";
  EXPECT_EQ(panel.rows[0].message, "e1");
  EXPECT_EQ(panel.rows[1].message, "e2");
  EXPECT_EQ(panel.rows[2].message, "w1") << "equal severities keep their order";
  EXPECT_EQ(panel.rows[3].message, "t1");

  // A fifth issue passes the limit of four rows, so the rows stay at 4 and more becomes 5 - 4 = 1.
  d.issues.push_back(issue("w2", TK::Table, 0, Severity::Warning));
  panel = issues_panel(d);
  EXPECT_EQ(panel.rows.size(), 4u);
  EXPECT_EQ(panel.more, 1u);

  // The selected column's issues go while Columns shows its panel.
  d.selected_column = email;
  // w1 and e2 both sit on email, so 5 - 2 = 3 issues remain: e1, t1 and w2. The filter runs before
  // the limit, which is why more falls back to 0.
  panel = issues_panel(d);
  EXPECT_EQ(panel.rows.size(), 3u);
  EXPECT_EQ(panel.more, 0u);
  d.section = Section::Indexes;
  panel = issues_panel(d);
  EXPECT_EQ(panel.rows.size(), 4u) << "another section shows them again";
  // Now e1 is hidden, as it belongs to the selected index of the open section. The column is still
  // selected but hides nothing here, so e2, w1, t1 and w2 fill the four rows exactly.
  d.selected_index = ix;
  panel = issues_panel(d);
  EXPECT_EQ(panel.rows.size(), 4u);
  EXPECT_EQ(panel.rows[0].message, "e2");
  EXPECT_EQ(panel.more, 0u);
}

TEST(DesignerFrame, TargetLabels) {
  auto d = designer_with(users());
  struct Case {
    IssueTarget target;
    const char* label;
  } cases[] = {
      {{TK::Table, 0}, "Table"},
      {{TK::Column, d.draft.columns[1].id}, "`email`"},
      {{TK::Index, d.draft.indexes[1].id}, "index ix_email"},
      {{TK::ForeignKey, d.draft.foreign_keys[0].id}, "FK fk_name"},
      {{TK::Column, 999999}, ""},
      {{TK::Index, 999999}, ""},
  };
  // An id that matches no object in the draft expects an empty label, so a caller has to cope with
  // a target that has no text.
  for (const auto& c : cases) EXPECT_EQ(target_label(d.draft, c.target), c.label);
}

TEST(DesignerFrame, PreviewCopyAndCountTexts) {
  const std::vector<std::string> two{"ALTER TABLE a", "ALTER TABLE b"};
  EXPECT_EQ(preview_text(two), "ALTER TABLE a;\n\nALTER TABLE b;");
  EXPECT_EQ(copy_text(two), "ALTER TABLE a;\n\nALTER TABLE b;");
  // With no statements the two texts differ: the preview shows a placeholder written as an SQL
  // comment, while the copied text stays empty.
  EXPECT_EQ(preview_text({}), "-- No changes");
  EXPECT_EQ(copy_text({}), "");
  EXPECT_EQ(statement_count(0), "no changes");
  EXPECT_EQ(statement_count(1), "1 statement");
  EXPECT_EQ(statement_count(2), "2 statements");
  EXPECT_EQ(count_label(1, "error"), "1 error");
  EXPECT_EQ(count_label(3, "error"), "3 errors");
}

TEST(DesignerFrame, ConfirmationPanel) {
  // Either of two causes gives danger: DROP in capitals within the question, or a Production
  // profile. The title and the button text depend instead on whether an existing table was loaded.
  struct Case {
    const char* name;
    bool loaded;
    bool production;
    const char* question;
    bool danger;
    const char* title;
    const char* run;
  } cases[] = {
      {"DROP on a plain connection", true, false, "Run DROP COLUMN", true, "Apply structure changes?", "Apply"},
      {"production without DROP", true, true, "Run ALTER TABLE", true, "Apply structure changes?", "Apply"},
      {"lower-case drop is no danger", true, false, "drop it", false, "Apply structure changes?", "Apply"},
      {"a new table", false, false, "Create", false, "Create table?", "Create table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tavix_core::config::ConnectionConfig profile;
    if (c.production) profile.environment = tavix_core::config::Environment::Production;
    auto d = designer_with(c.loaded ? std::optional(users()) : std::nullopt, profile);
    d.apply = ApplyState::confirm(c.question);
    const auto p = confirm_panel(d);
    EXPECT_EQ(p.danger, c.danger);
    EXPECT_EQ(p.production, c.production);
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.run_label, c.run);
    // The panel adds the full stop itself, so a question is passed without one: "Create" becomes
    // "Create. DDL commits immediately and can't be rolled back."
    EXPECT_EQ(p.line, std::string(c.question) + ". DDL commits immediately and can't be rolled back.");
  }
}

TEST(DesignerFrame, ToolbarApplyRulesAndCounts) {
  // The rows fix which reason wins: read-only comes before errors, and errors block even when
  // there is a change to apply. Two warnings alone leave Apply enabled.
  struct Case {
    const char* name;
    bool read_only;
    int errors;
    int warnings;
    bool change;
    bool disabled;
    const char* tooltip;
  } cases[] = {
      {"read-only wins over errors", true, 1, 0, true, true, "Read-only connection: changes can't be applied"},
      {"errors", false, 1, 0, true, true, "Fix the errors first"},
      {"changes", false, 0, 2, true, false, "Review and run the SQL"},
      {"nothing", false, 0, 0, false, true, "No changes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tavix_core::config::ConnectionConfig profile;
    profile.read_only = c.read_only;
    auto d = designer_with(users(), profile);
    // The edit has to come before refresh(), which brings the designer's derived state up to date
    // with the draft.
    if (c.change) d.draft.columns[1].comment = "x";
    d.refresh();
    d.issues.clear();
    for (int k = 0; k < c.errors; ++k) d.issues.push_back(issue("e", TK::Table, 0));
    for (int k = 0; k < c.warnings; ++k) d.issues.push_back(issue("w", TK::Table, 0, Severity::Warning));
    const auto t = toolbar_state(d);
    EXPECT_EQ(t.errors, static_cast<std::size_t>(c.errors));
    EXPECT_EQ(t.warnings, static_cast<std::size_t>(c.warnings));
    EXPECT_EQ(t.apply_disabled, c.disabled);
    EXPECT_EQ(t.apply_tooltip, c.tooltip);
    EXPECT_EQ(t.apply_label, "Apply");
  }
  auto d = designer_with(users());
  d.draft.columns[1].comment = "x";
  d.refresh();
  d.running = true;
  EXPECT_TRUE(toolbar_state(d).apply_disabled) << "a run in flight dims Apply after a dismiss";

  auto n = designer_with(std::nullopt);
  // No issue is pushed by hand here: the empty name of a new table has to produce it through
  // refresh().
  n.draft.name.clear();
  n.refresh();
  const auto t = toolbar_state(n);
  EXPECT_EQ(t.apply_label, "Create");
  ASSERT_TRUE(t.name_issue);
  EXPECT_EQ(t.name_issue->severity, Severity::Error);
}

TEST(DesignerFrame, FieldIssuePrefersTheFirstError) {
  const std::vector<Issue> issues{issue("w", TK::Column, 1, Severity::Warning), issue("e1", TK::Column, 1),
                                  issue("e2", TK::Column, 1), issue("other", TK::Column, 2)};
  EXPECT_EQ(field_issue(issues, {TK::Column, 1}, IssueField::Name)->message, "e1");
  EXPECT_EQ(field_issue(issues, {TK::Column, 2}, IssueField::Name)->message, "other");
  // A match needs the target and the field together, and null is the answer when there is none, so
  // callers must test the pointer first.
  EXPECT_EQ(field_issue(issues, {TK::Column, 1}, IssueField::Type), nullptr);
  EXPECT_EQ(field_issue({issues[0]}, {TK::Column, 1}, IssueField::Name)->message, "w");
}

TEST(DesignerFrame, JumpOpensTheIssuesObject) {
  auto d = designer_with(users());
  d.selected_index = d.draft.indexes[0].id;
  d.jump({TK::Column, d.draft.columns[1].id});
  EXPECT_EQ(d.section, Section::Columns);
  EXPECT_EQ(d.selected_column, d.draft.columns[1].id);
  EXPECT_EQ(d.selected_index, d.draft.indexes[0].id) << "other selections kept";
  d.jump({TK::Table, 0});
  EXPECT_EQ(d.section, Section::Options);
  // The ids 7 and 8 are made up rather than read from the draft, and jump is expected to store
  // them as given.
  d.jump({TK::ForeignKey, 7});
  EXPECT_EQ(d.section, Section::ForeignKeys);
  EXPECT_EQ(d.selected_fk, 7u);
  d.jump({TK::Index, 8});
  EXPECT_EQ(d.section, Section::Indexes);
  EXPECT_EQ(d.selected_index, 8u);
}

}  // namespace
}  // namespace tavix::designer
