// The developer hook runner: bound to the auto-connect's connection, on
// injected timers.

#include <gtest/gtest.h>

#include <map>

#include <QCoreApplication>
#include <QTest>

#include "app/services.hpp"
#include "backup/backup_tab.hpp"
#include "dev/join.hpp"
#include "dev/table.hpp"
#include "dev_support.hpp"
#include "grid/model/data_grid.hpp"
#include "grid_results.hpp"
#include "table/table_tab_view.hpp"
#include "workspace/workspace.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::offline_conn;
using Vars = std::map<std::string, std::string>;

// Keeps its own copy of the variables, so the reader stays valid after the Vars it was made from
// are gone. Unset and empty remain different answers.
EnvReader reader(Vars vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

/// A workspace with two offline connections, the first the developer's.
struct DevWorkspace {
  // The timer service given to the workspace stores each function with its delay instead of
  // starting a clock. Tests can read the delays and run the functions when they choose, without
  // waiting.
  explicit DevWorkspace(Vars vars)
      : ws(nullptr,
           workspace_test::dev_options(home, false, reader(std::move(vars)), [this](int ms, std::function<void()> fn) {
             timers.emplace_back(ms, std::move(fn));
           })) {
    Conn dev = offline_conn("dev");
    // A port other than 3306, where the edit hooks refuse to work.
    dev.profile.port = 5432;
    dev_id = ws.add_conn(std::move(dev)).id;
    other_id = ws.add_conn(offline_conn("other")).id;
    // Marks by hand the connection that the hooks belong to. It is kept as an id, so it stays
    // right when positions in `conns` shift.
    ws.dev_conn = dev_id;
    ws.active = 0;
  }
  // Runs what is queued in the order it was queued, whatever the delays. The list is moved out
  // first because a function may queue another timer, which would upset the loop; such a timer
  // waits for the next fire(). A moved-from vector has no promised content, hence the clear().
  void fire() {
    auto due = std::move(timers);
    timers.clear();
    for (auto& [ms, fn] : due) fn();
  }
  // Declared before `ws`, whose options need it during construction. Members are destroyed in
  // reverse, so the home also outlasts the workspace.
  tavix_test::TempHome home;
  Workspace ws;
  std::uint64_t dev_id = 0;
  std::uint64_t other_id = 0;
  std::vector<std::pair<int, std::function<void()>>> timers;
};

TEST(DevRun, NoUsableUrlArmsNothing) {
  tavix_test::TempHome home;
  Workspace ws(
      nullptr,
      workspace_test::dev_options(
          home, true,
          reader({{"TAVIX_DEV_SQL", "SELECT 1"}, {"TAVIX_DEV_SETTINGS", "1"}, {"TAVIX_DEV_URL", "not a url"}})));
  // Two hooks are set, but the unusable URL yields no connection to bind them to, so neither is
  // armed.
  EXPECT_FALSE(ws.dev_hooks_pending);
  EXPECT_TRUE(ws.conns.empty());
  // Called by hand although nothing is pending; even then the settings hook must not open its
  // page.
  ws.run_dev_hooks();
  EXPECT_FALSE(ws.modal);
}

TEST(DevRun, HooksActOnlyOnTheDevelopersConnection) {
  enum class Active { Developers, Another, DevelopersClosed };
  struct Case {
    const char* name;
    Active active;
    bool acts;
  } cases[] = {{"the developer's", Active::Developers, true},
               {"another", Active::Another, false},
               {"the developer's, closed", Active::DevelopersClosed, false}};
  for (const auto& c : cases) {
    // At once: the settings page.
    {
      DevWorkspace d(Vars{{"TAVIX_DEV_SETTINGS", "1"}});
      // `active` is a position in `conns`: 0 is the developer's connection and 1 the other.
      if (c.active == Active::Another) d.ws.active = 1;
      // Removing position 0 moves the other connection into it. A hook that went by position would
      // now act on the wrong connection, so the id has to be compared.
      if (c.active == Active::DevelopersClosed) d.ws.remove_conn(0);
      d.ws.run_dev_hooks();
      EXPECT_EQ(d.ws.modal.has_value(), c.acts) << c.name;
    }
    // Delayed: a grid script's "confirm" step, bound when it acts.
    {
      DevWorkspace d(Vars{{"TAVIX_DEV_GRID", "confirm"}});
      d.ws.run_dev_hooks();
      // The step is queued in all three cases, because the switch or the close comes after
      // run_dev_hooks(). What matters is the connection found when the timer fires.
      ASSERT_EQ(d.timers.size(), 1U) << c.name;
      EXPECT_EQ(d.timers[0].first, 3200);
      bool confirmed = false;
      d.ws.show_modal(Modal::confirm("Commit", "Sure?", "OK", [&] { confirmed = true; }));
      if (c.active == Active::Another) d.ws.active = 1;
      if (c.active == Active::DevelopersClosed) d.ws.remove_conn(0);
      d.fire();
      // The step needs a grid; "confirm" without one does nothing either way.
      EXPECT_FALSE(confirmed) << c.name;
    }
  }
}

TEST(DevRun, EveryNewBackupViewOpensTheDumpFolderOfItsVariable) {
  for (const bool set : {true, false}) {
    SCOPED_TRACE(set);
    // A folder that does not exist, so that the attempt to read it leaves an error to look for.
    const std::string folder = "/nonexistent/tavix-dev-dump";
    DevWorkspace d(set ? Vars{{"TAVIX_DEV_BACKUP_DUMP", folder}} : Vars{});
    d.ws.open_backup(BackupPage::Restore);
    ASSERT_EQ(d.ws.conns[0].tabs.size(), 1U);
    auto* tab = qobject_cast<backup::BackupTabView*>(d.ws.conns[0].tabs[0].view.view.data());
    ASSERT_TRUE(tab);
    const backup::RestoreForm& form = tab->view().restore;
    // Counts the reads asked for: one when the variable is set, none otherwise.
    EXPECT_EQ(form.dump_request, set ? 1U : 0U);
    // The folder is read off the UI thread; its error reaches the form.
    for (int i = 0; i < 200 && form.loading_dump; ++i) QTest::qWait(10);
    // The loop above ends when loading does, or after 200 waits of 10 ms, about two seconds. A
    // read that is still going then fails here instead of hanging the test. qWait() runs the event
    // loop, through which a result from another thread can arrive.
    EXPECT_FALSE(form.loading_dump);
    EXPECT_EQ(form.dump_error.has_value(), set);
  }
}

TEST(DevRun, GridScriptStepsAreSpacedAndZoomWaitsASecond) {
  DevWorkspace d(Vars{{"TAVIX_DEV_GRID", "a,b,c"}, {"TAVIX_DEV_ZOOM", "-3"}, {"TAVIX_DEV_SELECT", "0,0,5"}});
  d.ws.run_dev_hooks();
  std::vector<int> delays;
  for (const auto& t : d.timers) delays.push_back(t.first);
  // Grid steps start at 3200 ms and follow 900 ms apart: 3200, 4100, 5000. The zoom comes last in
  // the list because it is queued last, though it is due first.
  EXPECT_EQ(delays, (std::vector<int>{3200, 4100, 5000, 1000})) << "three numbers start no selection";
}

TEST(DevRun, LaterModalsReplaceEarlierOnes) {
  DevWorkspace d(Vars{{"TAVIX_DEV_SETTINGS", "1"}, {"TAVIX_DEV_ABOUT", "1"}});
  d.ws.run_dev_hooks();
  ASSERT_TRUE(d.ws.modal);
  // Both hooks open their modal at once and there is room for one, so the settings page must have
  // given way.
  EXPECT_NE(d.ws.modal->modal.kind, Modal::Kind::Settings);
}

/// A finished result of `rows` rows and `cols` text columns; cell (r, c) is "r.c".
std::shared_ptr<tavix_core::ResultSet> numbered(std::size_t rows, std::size_t cols) {
  std::vector<tavix_core::ColumnMeta> metas;
  for (std::size_t c = 0; c < cols; ++c) metas.push_back(grid::test::column_meta("c" + std::to_string(c)));
  std::vector<std::string> texts;
  texts.reserve(rows * cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) texts.push_back(std::to_string(r) + "." + std::to_string(c));
  // The cells point into `texts`, so they are filled after it has stopped growing. Growth moves
  // the strings, and the c_str() of a short one would then dangle.
  std::vector<std::vector<const char*>> cells(rows);
  // Texts lie row by row: with three columns, cell (2, 1) is text 2 * 3 + 1 = 7, which reads
  // "2.1".
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) cells[r].push_back(texts[r * cols + c].c_str());
  return grid::test::finished_result(std::move(metas), cells);
}

/// Puts an editable result into a grid.
void fill(grid::DataGrid& grid, std::size_t rows, std::size_t cols) {
  grid.set_result(numbered(rows, cols));
  // `edits` is an optional and must hold a value before the keys can be set through it.
  grid.edits = grid::Edits{};
  grid.edits->keys = {0};
  grid.editable = true;
}

TEST(DevRun, DemonstrationEdit) {
  // The row is the one in the result, which differs from the displayed position once the grid is
  // sorted.
  struct Staged {
    std::uint64_t row;
    std::size_t col;
  };
  struct Case {
    const char* name;
    std::size_t rows, cols;
    std::size_t inserted_before = 0;
    bool editable = true;
    bool update_only = false;
    bool reversed = false;
    std::optional<Staged> staged;
    std::vector<std::uint64_t> deleted;
    // The cells of the row the demonstration adds, or nullopt when it must add none.
    std::optional<std::vector<grid::InsertCell>> inserted;
  };
  const grid::InsertCell unset{};
  const grid::InsertCell fresh{true, std::string("new")};
  // The edit needs six rows. It changes the second displayed row in the third column, or in the
  // last if there are fewer: column 1 of two, column 0 of one. It then deletes the fourth
  // displayed row and adds a row with "new" in column 1, which a one-column table lacks.
  const Case cases[] = {
      {"five rows stage nothing", 5, 3, 0, true, false, false, {}, {}, {}},
      {"a read-only grid stages nothing", 20, 3, 0, false, false, false, {}, {}, {}},
      {"six rows of two columns: the last column",
       6,
       2,
       0,
       true,
       false,
       false,
       Staged{1, 1},
       {3},
       std::vector<grid::InsertCell>{unset, fresh}},
      {"three columns and more: the third",
       8,
       4,
       0,
       true,
       false,
       false,
       Staged{1, 2},
       {3},
       std::vector<grid::InsertCell>{unset, fresh, unset, unset}},
      {"one column: no \"new\"", 6, 1, 0, true, false, false, Staged{1, 0}, {3}, std::vector<grid::InsertCell>{unset}},
      {"update only", 6, 3, 0, true, true, false, Staged{1, 2}, {}, {}},
      {"inserted rows count towards six",
       4,
       3,
       2,
       true,
       false,
       false,
       Staged{1, 2},
       {3},
       std::vector<grid::InsertCell>{unset, fresh, unset}},
      {"the display order picks the rows",
       6,
       3,
       0,
       true,
       false,
       true,
       Staged{4, 2},
       {2},
       std::vector<grid::InsertCell>{unset, fresh, unset}},
  };
  for (const auto& c : cases) {
    ui::ManualForeground fg;
    auto g = grid::DataGrid::create(grid::OwnerKind::Table, fg);
    fill(*g, c.rows, c.cols);
    // Set after fill(), which makes the grid editable and would undo the case's value.
    g->editable = c.editable;
    // Each added row is a list of `cols` unset cells. Four result rows and two of these reach the
    // six.
    for (std::size_t i = 0; i < c.inserted_before; ++i) g->edits->inserted.emplace_back(c.cols);
    if (c.reversed) {
      auto perm = std::make_shared<std::vector<std::uint32_t>>();
      // Counting down with r-- > 0 ends at 0 without wrapping the unsigned index. Six rows give
      // the order 5, 4, 3, 2, 1, 0, so displayed row 1 is row 4 and displayed row 3 is row 2.
      for (std::size_t r = c.rows; r-- > 0;) perm->push_back(static_cast<std::uint32_t>(r));
      g->sort_perm = perm;
    }
    bool announced = false;
    auto sub = g->subscribe([&](const grid::GridEvent& e) {
      if (std::holds_alternative<grid::grid_event::EditsChanged>(e)) announced = true;
    });
    app::dev::demo_edit(*g, c.update_only);
    const auto& edits = *g->edits;
    if (!c.staged) {
      EXPECT_EQ(edits.updated_count(), 0U) << c.name;
    } else {
      EXPECT_EQ(edits.updated_rows().rows(), std::vector<std::uint64_t>{c.staged->row}) << c.name;
      // The outer optional tells whether the cell has a staged edit and the inner one holds its
      // text.
      EXPECT_EQ(edits.staged(c.staged->row, c.staged->col), std::optional<std::optional<std::string>>("edited value"))
          << c.name;
      EXPECT_TRUE(announced) << c.name;
    }
    EXPECT_EQ(edits.deleted.rows(), c.deleted) << c.name;
    // At most one row is added, at the end, and rows inserted earlier stay.
    ASSERT_EQ(edits.inserted.size(), c.inserted_before + (c.inserted ? 1 : 0)) << c.name;
    if (c.inserted) {
      EXPECT_EQ(edits.inserted.back(), *c.inserted) << c.name;
    }
  }
}

/// The table tab TAVIX_DEV_TABLE opens on the developer's connection.
table::TableTabView* dev_table(DevWorkspace& d) {
  // Opens the tab and also queues the delayed task, so callers can still change the tab before
  // fire(). Returns null when no tab is active.
  d.ws.run_dev_hooks();
  const Conn& conn = d.ws.conns[0];
  return conn.active_tab < conn.tabs.size() ? conn.tabs[conn.active_tab].view.as<table::TableTabView>() : nullptr;
}

TEST(DevRun, TableTabTaskShowsTheSectionAndTogglesFilters) {
  struct Case {
    const char* name;
    std::optional<std::string> seg;
    bool filter;
    bool panel_open_before;
    table::Section section;
    bool panel_open_after;
    std::size_t filter_rows;
  } cases[] = {
      {"indexes", "indexes", false, false, table::Section::Indexes, false, 0},
      {"foreign keys, filters opened with an empty row", "fks", true, false, table::Section::ForeignKeys, true, 1},
      {"\"data\" is Data", "data", false, false, table::Section::Data, false, 0},
      {"capitals are not compared away", "Structure", false, false, table::Section::Data, false, 0},
      {"an open panel closes and gains no row", std::nullopt, true, true, table::Section::Data, false, 0},
  };
  for (const auto& c : cases) {
    Vars vars{{"TAVIX_DEV_TABLE", "items"}};
    // The variable is entered only for cases that have a section, because unset leaves the section
    // alone while an unknown name selects Data.
    if (c.seg) vars["TAVIX_DEV_SEG"] = *c.seg;
    if (c.filter) vars["TAVIX_DEV_FILTER"] = "1";
    DevWorkspace d(vars);
    auto* tab = dev_table(d);
    ASSERT_TRUE(tab) << c.name;
    ASSERT_EQ(d.timers.size(), 1U) << c.name;
    EXPECT_EQ(d.timers[0].first, 1800) << c.name;
    // Starts away from Data, so that "data" and the unknown "Structure" have to move the section
    // to pass. Without a section variable the start is Data, and the task must leave it there.
    tab->model()->section = table::Section::Structure;
    tab->model()->show_filters = c.panel_open_before;
    if (!c.seg) tab->model()->section = table::Section::Data;
    d.fire();
    EXPECT_EQ(tab->model()->section, c.section) << c.name;
    // The filter hook toggles: a closed panel opens and gets an empty row to type in, and an open
    // one closes with its rows unchanged.
    EXPECT_EQ(tab->model()->show_filters, c.panel_open_after) << c.name;
    EXPECT_EQ(tab->model()->filters.size(), c.filter_rows) << c.name;
  }
}

TEST(DevRun, TableTabTaskEditsOnlyAnOpenTabOffPort3306) {
  struct Case {
    const char* name;
    std::string edit;
    std::uint16_t port;
    bool close_first;
    // The full demonstration counts one changed cell, one deleted row and one added row, so 3. The
    // update alone counts 1.
    std::size_t changes;
  } cases[] = {
      {"the full demonstration", "", 5432, false, 3},
      {"update only", "update", 5432, false, 1},
      {"port 3306", "update", 3306, false, 0},
      {"the tab was closed meanwhile", "", 5432, true, 0},
  };
  for (const auto& c : cases) {
    DevWorkspace d(Vars{{"TAVIX_DEV_TABLE", "items"}, {"TAVIX_DEV_EDIT", c.edit}, {"TAVIX_DEV_SEG", "ddl"}});
    // Set before the hooks run, replacing the 5432 the workspace was built with.
    d.ws.conns[0].profile.port = c.port;
    auto* tab = dev_table(d);
    ASSERT_TRUE(tab) << c.name;
    // Shares ownership of the model, so its grid can still be read after the tab is closed. `tab`
    // must not be used past that point.
    std::shared_ptr<table::TableTab> model = tab->model();
    // Ten rows are enough for the demonstration's minimum of six. With fewer, the cases that
    // expect 0 changes would pass for the wrong reason.
    fill(*model->grid(), 10, 3);
    if (c.close_first) d.ws.close_tab(d.ws.conns[0].active_tab);
    d.fire();
    EXPECT_EQ(model->grid()->edits->count(), c.changes) << c.name;
    // On port 3306 the section still changes, so the port rule holds back just the edit. A closed
    // tab gets neither.
    EXPECT_EQ(model->section == table::Section::Ddl, !c.close_first) << c.name;
  }
}

TEST(DevRun, JoinOptionsFromTheirVariables) {
  using Insert = join_builder::JoinDevSettings::Insert;
  using tavix_core::join::JoinKind;
  struct Case {
    const char* name;
    Vars vars;
    std::optional<JoinKind> kind;
    std::optional<std::string> add;
    bool counts, columns, pick;
    Insert insert;
  } cases[] = {
      {"nothing set", {}, std::nullopt, std::nullopt, false, false, false, Insert::None},
      {"a kind with capitals and a blank",
       {{"TAVIX_DEV_JOIN_KIND", "Full Outer"}},
       JoinKind::Full,
       std::nullopt,
       false,
       false,
       false,
       Insert::None},
      {"an unknown kind is none",
       {{"TAVIX_DEV_JOIN_KIND", "leftanti"}},
       std::nullopt,
       std::nullopt,
       false,
       false,
       false,
       Insert::None},
      {"right anti",
       {{"TAVIX_DEV_JOIN_KIND", "right-anti"}},
       JoinKind::RightAnti,
       std::nullopt,
       false,
       false,
       false,
       Insert::None},
      {"an empty table to add is none",
       {{"TAVIX_DEV_JOIN_ADD", ""}, {"TAVIX_DEV_JOIN_INSERT", ""}},
       std::nullopt,
       std::nullopt,
       false,
       false,
       false,
       Insert::None},
      {"flags only on \"1\"",
       {{"TAVIX_DEV_JOIN_COUNTS", "1"}, {"TAVIX_DEV_JOIN_COLUMNS", "true"}, {"TAVIX_DEV_JOIN_PICK", "1"}},
       std::nullopt,
       std::nullopt,
       true,
       false,
       true,
       Insert::None},
      {"Run inserts without running",
       {{"TAVIX_DEV_JOIN_INSERT", "Run"}, {"TAVIX_DEV_JOIN_ADD", "items"}},
       std::nullopt,
       "items",
       false,
       false,
       false,
       Insert::Insert},
      {"run inserts and runs",
       {{"TAVIX_DEV_JOIN_INSERT", "run"}},
       std::nullopt,
       std::nullopt,
       false,
       false,
       false,
       Insert::InsertAndRun},
  };
  // The settings are read straight from the variables, without a workspace. A flag is on for
  // exactly "1", so "true" leaves it off. An insert value must be exactly "run" to run, other text
  // just inserts, and empty does nothing.
  for (const auto& c : cases) {
    const auto s = dev::join_settings(reader(c.vars));
    EXPECT_EQ(s.kind, c.kind) << c.name;
    EXPECT_EQ(s.add, c.add) << c.name;
    EXPECT_EQ(s.counts, c.counts) << c.name;
    EXPECT_EQ(s.columns, c.columns) << c.name;
    EXPECT_EQ(s.pick, c.pick) << c.name;
    EXPECT_EQ(s.insert, c.insert) << c.name;
  }
}

}  // namespace
}  // namespace tavix::app
