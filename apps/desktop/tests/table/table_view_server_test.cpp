// The table tab's widget on the test servers, opened through the workspace:
// paging by the pager's buttons, the exact count, editing and CommitEdits,
// a view's and a keyless table's toolbar. With TAVIX_TABLE_SHOTS set to a
// folder, it saves the Data section with the filter bar and the Structure
// section there.

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <cstdlib>

#include <fmt/format.h>

#include "designer/designer_view.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "home_environment.hpp"
#include "keys/dispatch.hpp"
#include "session_test_support.hpp"
#include "table/filter_bar.hpp"
#include "table/table_tab_view.hpp"
#include "theme/registry.hpp"
#include "theme/ui.hpp"
#include "workspace_support.hpp"

namespace session_test {
namespace {

using tavix::app::Workspace;
using tavix::table::Section;
using tavix::table::TableTabView;

// Drives the table tab on live servers, running the tests once per engine. SetUp fills the tables,
// then opens a Workspace holding one connection. Tests find widgets by object name, click them and
// wait in settled() before they read labels or the model, since loads, counts and commits finish
// later. What a commit stored is checked with a separate query, not through the grid.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

class TableViewServer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure or a skip in the base SetUp only leaves that function, so without this check
    // the lines below would run with no server set up.
    if (HasFatalFailure() || IsSkipped()) return;
    setup("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), qty INT)");
    std::string insert = "INSERT INTO items VALUES ";
    // The 250 rows fill pages of 100, 100 and 50. The comma goes before each row but the first, so
    // the statement ends without a stray one.
    for (int i = 1; i <= 250; ++i) insert += fmt::format("{}({}, 'item {}', {})", i == 1 ? "" : ",", i, i, i % 7);
    setup(insert);
    setup("CREATE TABLE loose (a INT, b VARCHAR(10))");
    setup("INSERT INTO loose VALUES (1, 'x')");
    setup("CREATE VIEW items_v AS SELECT id, name FROM items");
    // The theme is installed only when pictures are wanted, and once per process: ui_installed()
    // keeps the later tests from doing it again.
    if (const char* dir = std::getenv("TAVIX_TABLE_SHOTS"); dir && *dir && !tavix::theme::ui_installed()) {
      tavix::theme::install_ui(tavix::theme::Ui{});
      tavix::theme::apply();
    }
    ws_ = std::make_unique<Workspace>(nullptr, workspace_test::options(home_));
    auto profile = profile_;
    // Changed on a copy and before connect(), so the connection's profile and its session agree
    // and profile_ stays as it was.
    profile.safe_mode = false;
    tavix::app::Conn conn = workspace_test::offline_conn("server");
    conn.profile = profile;
    conn.session = connect(profile);
    conn.current_database = db_;
    ws_->add_conn(std::move(conn));
    ws_->resize(1200, 720);
    ws_->show();
  }
  void TearDown() override {
    // The workspace is destroyed before the base class cleans up, while what the base set up is
    // still there.
    ws_.reset();
    EngineTest::TearDown();
  }

  // Failures here are recorded without ending the test, and the result may be null, so callers
  // assert on it before use.
  TableTabView* open(const std::string& table) {
    ws_->open_table_key(db_, table);
    // QPointer's count is atomic: the analyzer's double delete is no real path.
    auto* view = ws_->active_conn()->active_view()->as<TableTabView>();  // NOLINT(clang-analyzer-cplusplus.NewDelete)
    EXPECT_TRUE(view);
    if (view) {
      EXPECT_TRUE(settled(view));
    }
    return view;
  }
  // Waits up to 30 seconds for the load, the row key, the count and the commit. A result of false
  // means a timeout; the widgets are synced in both cases.
  static bool settled(TableTabView* v) {
    const bool ok = QTest::qWaitFor(
        [&] {
          return !v->model()->polling() && v->model()->row_key() && !v->model()->counting() &&
                 !v->model()->committing();
        },
        30000);
    // Lets events that are still queued run before the widgets are brought in line with the model.
    QTest::qWait(20);
    v->sync();
    return ok;
  }
  template <class W = QWidget>
  static W* find(TableTabView* v, const char* name) {
    return v->findChild<W*>(name);
  }
  // isVisibleTo asks whether the widget would show if the view did, so this also works for a view
  // that is never shown itself.
  static bool shown(TableTabView* v, const char* name) {
    auto* w = find(v, name);
    return w && w->isVisibleTo(v);
  }
  // A missing widget and an empty text both give an empty string, so only a comparison with real
  // text proves that the widget exists.
  static QString text(TableTabView* v, const char* name) {
    if (auto* b = find<QAbstractButton>(v, name)) return b->text();
    if (auto* l = find<QLabel>(v, name)) return l->text();
    return {};
  }
  static void click(TableTabView* v, const char* name) {
    // The assertion returns from click() alone; the calling test carries on after the failure.
    auto* w = find(v, name);
    ASSERT_TRUE(w) << name;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // Does nothing without the variable. The folder must already exist, because save() doesn't
  // create it and its result is dropped.
  static void shot(QWidget* w, const char* file) {
    const char* dir = std::getenv("TAVIX_TABLE_SHOTS");
    if (!dir || !*dir) return;
    QTest::qWait(300);
    w->grab().save(QString::fromStdString(std::string(dir) + "/" + file));
  }

  // Declared before ws_ so that it is destroyed after it: the workspace is built from this home.
  tavix_test::TempHome home_;
  std::unique_ptr<Workspace> ws_;
};

TEST_P(TableViewServer, PagesCountsAndCommitsThroughTheView) {
  auto* v = open("items");
  ASSERT_TRUE(v);
  v->model()->page_size = 100;
  // Size and order are set before the one reload that applies both.
  v->model()->sort = {{"id", true}};
  v->model()->reload();
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(text(v, "pg-range"), QString::fromUtf8("Rows 1–100"));
  click(v, "pg-next");
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(text(v, "pg-range"), QString::fromUtf8("Rows 101–200"));
  EXPECT_FALSE(text(v, "pg-elapsed").isEmpty());
  click(v, "count");
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(text(v, "pg-total"), "of 250");
  click(v, "pg-last");
  ASSERT_TRUE(settled(v));
  // The last page starts at 200, the greatest multiple of 100 below 250, and holds the remaining
  // 50 rows.
  EXPECT_EQ(text(v, "pg-range"), QString::fromUtf8("Rows 201–250"));
  click(v, "pg-next");  // a page of 50 of 100: Next stays
  ASSERT_TRUE(settled(v));
  // Had Next moved on, the offset would be 300, past the last row.
  EXPECT_EQ(v->model()->offset, 200U);

  // A filter by keys: Enter in the value loads the matching rows.
  v->toggle_filters();
  auto* value = v->filter_bar()->value_input(0);
  ASSERT_TRUE(value);
  value->setFocus();
  QTest::keyClicks(value, "42");
  QTest::keyClick(value, Qt::Key_Return);
  ASSERT_TRUE(settled(v));
  // Only id 42 fits: qty stays below 7, and a search for 42 inside the names would also bring
  // items 142 and 242.
  EXPECT_EQ(text(v, "pg-range"), QString::fromUtf8("Rows 1–1"));
  // The 250 counted earlier was for the unfiltered table, so the total is unknown again.
  EXPECT_EQ(text(v, "pg-total"), "of ?");
  EXPECT_EQ(v->model()->grid()->cell_value(0, 1), "item 42");
  shot(v, "table-data-filters.png");

  // Editable: the add-row button; a staged change shows the bar and blocks reloads.
  EXPECT_TRUE(shown(v, "add-row"));
  EXPECT_FALSE(shown(v, "table-badge"));
  v->model()->grid()->stage(0, 1, "renamed");
  // stage() was called on the grid directly, so the view is synced by hand before its labels are
  // read.
  v->sync();
  EXPECT_EQ(text(v, "edit-count"), "1 change");
  click(v, "f-apply");
  click(v, "reload");
  EXPECT_EQ(v->model()->grid()->edits->count(), 1U) << "Apply and Reload refused while edits are staged";
  click(v, "e-preview");
  ASSERT_TRUE(ws_->modal);
  EXPECT_EQ(ws_->modal->modal.title, "Preview SQL");
  EXPECT_NE(ws_->modal->modal.text.find("renamed"), std::string::npos) << ws_->modal->modal.text;
  ws_->close_modal();
  // cmd-s reaches the workspace's CommitEdits, which commits the active table tab.
  tavix::keys::dispatcher().dispatch(tavix::keys::Action::CommitEdits, v->grid_view());
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(rows("SELECT name FROM items WHERE id = 42").s(0, 0), "renamed");
  EXPECT_FALSE(shown(v, "e-commit"));
  // The filter still holds, so row 0 is the same record as before the commit.
  EXPECT_EQ(v->model()->grid()->cell_value(0, 1), "renamed") << "the page reloads after the commit";

  click(v, "s-struct");
  EXPECT_TRUE(v->designer());
  EXPECT_TRUE(v->designer()->isVisibleTo(v));
  auto* designer = qobject_cast<tavix::designer::DesignerView*>(v->designer());
  ASSERT_TRUE(designer);
  // The designer loads its columns on its own and settled() doesn't watch that, hence the separate
  // wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !designer->model().draft.columns.empty(); }, 30000));
  designer->sync();
  shot(v, "table-structure.png");
}

TEST_P(TableViewServer, ViewsAndKeylessTables) {
  tavix::table::TableTab::Init init;
  // This tab is built by hand, outside the workspace's tabs, but runs on the session of the
  // workspace's connection.
  init.session = ws_->active_conn()->session;
  init.database = db_;
  init.table = tavix_core::catalog::table_ref(engine(), "items_v");
  tavix_core::TableInfo info;
  info.name = "items_v";
  info.is_view = true;
  init.info = info;
  init.id = 901;
  TableTabView view(std::move(init));
  view.open();
  ASSERT_TRUE(settled(&view));
  EXPECT_EQ(text(&view, "table-badge"), QString::fromUtf8("View · read-only"));
  EXPECT_FALSE(shown(&view, "add-row"));
  // The button is not created at all for a view, unlike add-row, which is only checked for not
  // being shown.
  EXPECT_FALSE(find(&view, "s-idx"));
  view.set_section(Section::Structure);
  EXPECT_EQ(view.shown_grid(), view.model()->columns_grid());
  EXPECT_EQ(view.model()->columns_grid()->cell_value(0, 0), "id");

  auto* loose = open("loose");
  ASSERT_TRUE(loose);
  EXPECT_TRUE(shown(loose, "no-key-banner"));
  EXPECT_FALSE(shown(loose, "add-row"));
  // A table without a key starts locked; this click trades the banner for the add-row button.
  click(loose, "allow-edit");
  loose->sync();
  EXPECT_FALSE(shown(loose, "no-key-banner"));
  EXPECT_TRUE(shown(loose, "add-row"));
}

// A boolean column is drawn by its value and its check box flips it both
// ways: MariaDB's tinyint(1) holds 1/0, PostgreSQL's boolean true/false.
TEST_P(TableViewServer, BooleanCellsDrawAndToggleByTheirValue) {
  setup("CREATE TABLE flags (id INT PRIMARY KEY, on_sale BOOLEAN NOT NULL)");
  setup("INSERT INTO flags VALUES (1, FALSE), (2, TRUE)");
  auto* v = open("flags");
  ASSERT_TRUE(v);
  v->model()->sort = {{"id", true}};
  v->model()->reload();
  ASSERT_TRUE(settled(v));
  const std::string on = is_mysql() ? "1" : "true", off = is_mysql() ? "0" : "false";
  auto grid = v->model()->grid();
  ASSERT_EQ(grid->cell_value(0, 1), off);
  ASSERT_EQ(grid->cell_value(1, 1), on);
  QWidget* view = v->grid_view();
  // Inside the check box of the flag cell of a row, as last painted.
  auto box = [&](int row) {
    // Read anew on each call, as painting can change it. The x lies 10 pixels into column 1 and
    // the y at mid-row: for row 1, one and a half row heights below the header.
    const tavix::grid::Geom& g = *grid->geom();
    return QPoint(static_cast<int>(g.x + g.gutter_width + g.edges[1] + 10),
                  static_cast<int>(g.y + g.header_height + g.row_height * (static_cast<float>(row) + 0.5F)));
  };
  // grab() paints before box() is evaluated, so the position comes from the geometry just painted.
  auto pixel = [&](int row) { return view->grab().toImage().pixel(box(row)); };
  const QRgb unchecked = pixel(0), checked = pixel(1);
  EXPECT_NE(unchecked, checked) << "false is drawn without its tick";

  QTest::mouseClick(view, Qt::LeftButton, {}, box(0));
  QTest::mouseClick(view, Qt::LeftButton, {}, box(1));
  ASSERT_TRUE(grid->edits);
  // The outer optional is empty when nothing is staged for the cell, so equality proves both that
  // a change exists and what it holds.
  EXPECT_EQ(grid->edits->staged(0, 1), std::optional<std::optional<std::string>>(on));
  EXPECT_EQ(grid->edits->staged(1, 1), std::optional<std::optional<std::string>>(off));
  // Row 0 must now show the very pixel that row 1 showed when its box was ticked.
  EXPECT_EQ(pixel(0), checked);
  EXPECT_NE(pixel(1), checked);
  shot(v, is_mysql() ? "mysql-boolean-cells.png" : "pg-boolean-cells.png");

  tavix::keys::dispatcher().dispatch(tavix::keys::Action::CommitEdits, view);
  ASSERT_TRUE(settled(v));
  // The test's own reader gives libpq's t and f.
  auto stored = rows("SELECT id, on_sale FROM flags ORDER BY id");
  EXPECT_EQ(stored.s(0, 1), is_mysql() ? "1" : "t");
  EXPECT_EQ(stored.s(1, 1), is_mysql() ? "0" : "f");
}

INSTANTIATE_TEST_SUITE_P(Engines, TableViewServer, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace session_test
