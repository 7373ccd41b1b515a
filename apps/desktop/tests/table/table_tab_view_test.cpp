// The table tab's widget offscreen, found by object name: the toolbar and
// its sections, the filter bar by clicks and keys, the pager's texts and
// page-size menu, the edit bar, the keys through the key map and Copy.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>

#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "keys/defaults.hpp"
#include "keys/keymap.hpp"
#include "keys/keymap_filter.hpp"
#include "table/filter_bar.hpp"
#include "table/model/texts.hpp"
#include "table/pager.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/elements.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::table {
namespace {

using tavix_core::Driver;

// Handling one event can post others, such as a layout or repaint request, so the queue is run
// several times. It does not wait for timers.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Builds a finished result of n rows with ids from 1 and names such as "row 1". With n = 0 no
// batch is appended, but the result is still completed.
std::shared_ptr<tavix_core::ResultSet> rows_of(std::size_t n) {
  std::vector<tavix_core::ColumnMeta> metas(2);
  metas[0].name = "id";
  metas[1].name = "name";
  auto rs = tavix_core::ResultSet::create("SELECT", metas);
  tavix_core::RowBatch batch(2);
  for (std::size_t i = 0; i < n; ++i) {
    batch.add(std::to_string(i + 1));
    batch.add("row " + std::to_string(i + 1));
  }
  if (n) rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  return rs;
}

// Drives a real widget without a session: make() builds and shows it, show_page() hands it rows,
// and the helpers find its parts by object name. What it emits gathers in events, which lasts for
// the whole test, even across several calls of make().
class TableView : public testing::Test {
 protected:
  // The key map is installed once for the suite, before any view exists; the shortcut tests depend
  // on it.
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }

  // May be called again within a test: the new view replaces the old one, while events and
  // designers carry on.
  void make(std::optional<tavix_core::TableInfo> info = std::nullopt, std::optional<app::TabId> origin = std::nullopt,
            std::optional<app::TableFilter> filter = std::nullopt) {
    TableTab::Init init;
    init.database = "shop";
    init.table = tavix_core::catalog::table_ref(Driver::Mysql, "orders");
    init.info = std::move(info);
    init.origin = origin;
    init.filter = std::move(filter);
    init.id = 9;
    view = std::make_unique<TableTabView>(std::move(init), nullptr, fg);
    // Puts a plain widget in the designer's place and counts how often one is asked for. The
    // widget is a child of the view, so Qt deletes it with the view.
    view->designer_factory = [this](TableTabView& v) {
      ++designers;
      auto* w = new QWidget(&v);
      w->setObjectName("designer-stand-in");
      return w;
    };
    QObject::connect(view.get(), &TableTabView::tab_event, [this](const app::TabEvent& e) { events.push_back(e); });
    view->resize(1000, 600);
    view->show();
    view->activateWindow();
    settle();
  }

  // Returns null when no child has that name and type. Hidden children are found too, so "not
  // built" and "not visible" are separate checks.
  template <class W = QWidget>
  W* find(const char* name) const {
    return view->findChild<W*>(name);
  }
  bool shown(const char* name) const {
    auto* w = find(name);
    // isVisibleTo() asks whether the widget would show if the view did, so the answer does not
    // depend on the state of the window itself.
    return w && w->isVisibleTo(view.get());
  }
  QString text(const char* name) const {
    if (auto* b = find<QAbstractButton>(name)) return b->text();
    if (auto* l = find<QLabel>(name)) return l->text();
    return {};
  }
  // The assertion leaves only this helper when the widget is missing; the calling test goes on.
  void click(const char* name) {
    auto* w = find(name);
    ASSERT_TRUE(w) << name;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  // Changing the model directly does not by itself promise a redraw, so sync() brings the toolbar,
  // pager and bars up to date with it.
  void show_page(std::size_t rows) {
    view->model()->grid()->set_result(rows_of(rows));
    view->sync();
  }

  // Declared before view, so it is destroyed after the view that holds on to it.
  ui::ManualForeground fg;
  std::unique_ptr<TableTabView> view;
  std::vector<app::TabEvent> events;
  int designers = 0;
};

TEST_F(TableView, SegmentsKeepEachSectionsPage) {
  struct Case {
    const char* name;
    bool is_view;
    std::vector<const char*> segments;
  };
  // A view has no index or foreign key segment; those buttons must be absent, not merely hidden.
  const Case cases[] = {{"table", false, {"s-data", "s-struct", "s-idx", "s-fk", "s-ddl"}},
                        {"view", true, {"s-data", "s-struct", "s-ddl"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tavix_core::TableInfo info;
    info.name = "orders";
    info.is_view = c.is_view;
    make(info);
    // The fixture is shared by both cases, so the count has to start over.
    designers = 0;
    for (const char* id : {"s-data", "s-struct", "s-idx", "s-fk", "s-ddl"}) {
      const bool listed = std::find_if(c.segments.begin(), c.segments.end(),
                                       [&](const char* s) { return std::string(s) == id; }) != c.segments.end();
      EXPECT_EQ(find(id) != nullptr, listed) << id;
    }
    click("s-struct");
    EXPECT_EQ(view->model()->section, Section::Structure);
    // A table shows the designer, made once; a view its column list.
    EXPECT_EQ(designers, c.is_view ? 0 : 1);
    EXPECT_EQ(view->sections()->currentWidget()->findChild<QWidget*>(c.is_view ? "columns-grid"
                                                                               : "designer-stand-in") != nullptr,
              true);
    EXPECT_EQ(view->shown_grid(), c.is_view ? view->model()->columns_grid() : nullptr);
    EXPECT_FALSE(shown("filters"));
    EXPECT_FALSE(shown("pager"));
    click("s-data");
    // The second visit must bring back the page made on the first, so the designer count stays at
    // 1 and its state is not lost.
    click("s-struct");
    EXPECT_EQ(designers, c.is_view ? 0 : 1);
    click("s-ddl");
    EXPECT_TRUE(shown("copy-ddl"));
    EXPECT_EQ(view->shown_grid(), nullptr);
    click("s-data");
    EXPECT_EQ(view->shown_grid(), view->model()->grid());
    EXPECT_TRUE(shown("pager"));
    EXPECT_TRUE(std::holds_alternative<app::tab_event::SelectionChanged>(events.back()));
  }
}

TEST_F(TableView, BackHeaderAndBadge) {
  make();
  EXPECT_FALSE(find("back")) << "opened from the sidebar";
  EXPECT_EQ(text("table-header"), "shop");
  // Without a session the tab counts as read-only: the badge in Data only.
  EXPECT_TRUE(shown("table-badge"));
  EXPECT_EQ(text("table-badge"), "Read-only connection");
  view->set_section(Section::Indexes);
  EXPECT_FALSE(shown("table-badge"));

  tavix_core::TableInfo info;
  info.name = "orders";
  info.rows = 12345;
  info.data_bytes = 16384;
  info.index_bytes = 4096;
  make(info, app::TabId{3});
  // The size is data plus index: 16384 + 4096 = 20480 bytes, which is 20.0 KB. The row count is an
  // estimate, so it is shortened and marked with ~.
  EXPECT_EQ(text("table-header"), QString::fromUtf8("shop · ~12.3K rows · 20.0 KB"));
  click("back");
  ASSERT_FALSE(events.empty());
  auto* close = std::get_if<app::tab_event::Close>(&events.back());
  ASSERT_TRUE(close);
  EXPECT_EQ(close->back, app::TabId{3});
}

TEST_F(TableView, PagerTextsAndPageSizeMenu) {
  tavix_core::TableInfo info;
  info.name = "orders";
  info.rows = 12345;
  make(info);
  // No result has been set yet, so the range is empty while the total already comes from the
  // table's estimated row count.
  EXPECT_EQ(text("pg-range"), "No rows");
  EXPECT_EQ(text("pg-total"), "of ~12.3K");
  show_page(300);
  EXPECT_EQ(text("pg-range"), QString::fromUtf8("Rows 1–300"));
  EXPECT_EQ(text("count"), "Count");
  EXPECT_EQ(text("pagesize"), "300 / page");
  auto* menu = view->pager()->page_size_menu();
  ASSERT_TRUE(menu);
  QStringList labels;
  QString checked;
  for (auto* a : menu->actions()) {
    labels << a->text();
    if (a->isChecked()) checked = a->text();
  }
  EXPECT_EQ(labels, (QStringList{"100", "300", "1,000", "5,000"}));
  EXPECT_EQ(checked, "300");
  // An offset of 600 is no page boundary at 1,000 rows a page, so changing the size must return to
  // the first page.
  view->model()->offset = 600;
  menu->actions()[2]->trigger();
  settle();
  EXPECT_EQ(view->model()->offset, 0U);
  EXPECT_EQ(text("pagesize"), "1,000 / page");
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  // An exact count replaces the estimate and is written in full, without the ~.
  view->model()->exact_count = 1000;
  view->sync();
  EXPECT_EQ(text("pg-total"), "of 1,000");
  view->model()->exact_count.reset();
  // The raw condition marks the button by itself, even with no filter row.
  view->model()->raw_where = "id > 2";
  view->sync();
  EXPECT_EQ(text("filters"), QString::fromUtf8("Filters •"));
}

// In a narrow tab (1024 px window, inspector open) the range and total give
// up their width first, elided with the whole text as the tooltip; the
// page-size button keeps its whole label inside the pager.
// The range and total keep their whole text; the page-size chip yields first.
TEST_F(TableView, ANarrowPagerKeepsRangeAndTotalBeforeThePageSize) {
  tavix_core::TableInfo info;
  info.name = "orders";
  info.rows = 29700;
  make(info);
  show_page(300);
  for (const int width : {900, 400, 300}) {
    SCOPED_TRACE(width);
    view->resize(width, 600);
    settle();
    for (const char* id : {"pg-range", "pg-total"}) {
      auto* chip = find<widgets::Chip>(id);
      ASSERT_TRUE(chip) << id;
      EXPECT_FALSE(chip->elided()) << id;
      EXPECT_GE(chip->width(), chip->sizeHint().width()) << id;
      // Maps the chip's right edge into the view's coordinates to make sure that it is not cut
      // off.
      EXPECT_LE(chip->mapTo(view.get(), QPoint(chip->width(), 0)).x(), view->width()) << id;
    }
    auto* size = find<widgets::Button>("pagesize");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->text(), "300 / page");
    // Only the widest case requires the button. Narrower ones may hide it, but if it is visible it
    // must show its whole label and lie inside the tab.
    if (width == 900) {
      EXPECT_TRUE(size->isVisibleTo(view.get()));
    }
    if (size->isVisibleTo(view.get())) {
      EXPECT_GE(size->width(), size->sizeHint().width()) << "the whole label";
      EXPECT_LE(size->mapTo(view.get(), QPoint(size->width(), 0)).x(), view->width()) << "inside the tab";
    }
  }
}

TEST_F(TableView, FilterBarByClicksAndKeys) {
  make();
  show_page(3);
  EXPECT_FALSE(view->filter_bar()->isVisibleTo(view.get()));
  EXPECT_EQ(text("filters"), "Filters");
  // cmd-f through the key map opens the bar with one empty row.
  view->grid_view()->setFocus();
  // Qt maps ControlModifier to the Command key on macOS, so the same line covers both shortcuts.
  QTest::keyClick(view->grid_view(), Qt::Key_F, Qt::ControlModifier);
  settle();
  ASSERT_TRUE(view->filter_bar()->isVisibleTo(view.get()));
  ASSERT_EQ(view->model()->filters.size(), 1U);
  EXPECT_EQ(text("f-col-0"), "id");
  EXPECT_EQ(text("f-op-0"), "=");
  EXPECT_EQ(text("filters"), "Filters") << "an empty added row gives no condition";
  // This add button belongs to the empty bar; once there are rows, each has its own.
  EXPECT_FALSE(shown("f-add0"));

  // Typing marks the row; Enter (also with cmd) reaches the tab.
  auto* value = view->filter_bar()->value_input(0);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->placeholderText(), "value");
  value->setFocus();
  QTest::keyClicks(value, "7");
  settle();
  EXPECT_EQ(view->model()->filters[0].value, "7");
  EXPECT_EQ(text("filters"), QString::fromUtf8("Filters •"));
  // Set a later page and an old count first, so the checks below show that Enter goes back to the
  // start and drops a count made for the previous condition.
  view->model()->offset = 300;
  view->model()->exact_count = 5;
  QTest::keyClick(value, Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_EQ(view->model()->offset, 0U);
  EXPECT_FALSE(view->model()->exact_count);

  // The operator menu: 19 labels; IS NULL hides the value and keeps its text.
  click("f-op-0");
  auto* menu = view->filter_bar()->menu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->list()->rows().size(), 19U);
  EXPECT_LE(menu->list()->maximumHeight(), 360);
  // Positions count from 0, so 15 is the sixteenth operator. Emitting the list's signal picks it
  // without depending on scrolling or pixel positions.
  Q_EMIT menu->list()->clicked(15);
  settle();
  EXPECT_EQ(view->model()->filters[0].op, tavix_core::FilterOp::IsNull);
  EXPECT_EQ(text("f-op-0"), "IS NULL");
  EXPECT_FALSE(view->filter_bar()->value_input(0)->isVisibleTo(view.get()));
  EXPECT_EQ(view->filter_bar()->value_input(0)->text(), "7");
  click("f-col-0");
  // Position 1 is the second column of the loaded result, name.
  Q_EMIT view->filter_bar()->menu()->list()->clicked(1);
  settle();
  EXPECT_EQ(text("f-col-0"), "name");

  // f-add appends at the end; f-en flips; f-rm removes that row.
  click("f-add-0");
  ASSERT_EQ(view->model()->filters.size(), 2U);
  // Moved off the first page again, so that returning to 0 proves the switch applied the filters
  // at once.
  view->model()->offset = 300;
  click("f-en-0");
  EXPECT_FALSE(view->model()->filters[0].enabled);
  EXPECT_EQ(view->model()->offset, 0U);
  // setText() does not emit textEdited as typing does, so the value is written to the model as
  // well to keep the two in step.
  view->filter_bar()->value_input(1)->setText("kept");
  view->model()->set_filter_value(1, "kept");
  click("f-rm-0");
  ASSERT_EQ(view->model()->filters.size(), 1U);
  // Row 1 has become row 0, and its input has to move with it rather than show the removed row's
  // text.
  EXPECT_EQ(view->filter_bar()->value_input(0)->text(), "kept");
  click("f-rm-0");
  EXPECT_TRUE(view->model()->filters.empty());
  EXPECT_TRUE(shown("f-add0"));
  EXPECT_TRUE(view->filter_bar()->isVisibleTo(view.get())) << "the bar stays";

  // The raw condition: typing shows the mark; Enter and Apply go to the first page.
  auto* raw = view->filter_bar()->raw_where();
  raw->setFocus();
  QTest::keyClicks(raw, "id > 1");
  EXPECT_EQ(view->model()->raw_where, "id > 1");
  view->model()->offset = 300;
  QTest::keyClick(raw, Qt::Key_Enter);
  settle();
  EXPECT_EQ(view->model()->offset, 0U);
  view->model()->offset = 300;
  click("f-apply");
  EXPECT_EQ(view->model()->offset, 0U);
  // Leaves one empty row behind. It gives no condition, so the mark checked at the end comes from
  // the raw text alone.
  click("f-add0");
  EXPECT_EQ(view->model()->filters.size(), 1U);

  // cmd-f again hides the bar; the mark stays while the raw text does.
  QTest::keyClick(raw, Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(view->filter_bar()->isVisibleTo(view.get()));
  EXPECT_EQ(text("filters"), QString::fromUtf8("Filters •"));
}

TEST_F(TableView, OpenedWithAFilterShowsItsRow) {
  make(std::nullopt, app::TabId{2}, app::TableFilter{"customer", "O'Brien", tavix_core::FilterOp::Eq});
  EXPECT_TRUE(find("back"));
  ASSERT_TRUE(view->filter_bar()->isVisibleTo(view.get()));
  EXPECT_EQ(text("f-col-0"), "customer");
  EXPECT_EQ(view->filter_bar()->value_input(0)->text(), "O'Brien");
  // A row made from a given filter has no "value" hint, unlike a row added empty.
  EXPECT_TRUE(view->filter_bar()->value_input(0)->placeholderText().isEmpty());
  EXPECT_EQ(text("filters"), QString::fromUtf8("Filters •"));
}

TEST_F(TableView, EditBarAndAddRowFollowTheGrid) {
  make();
  show_page(2);
  EXPECT_FALSE(shown("add-row")) << "not editable";
  // cmd-n in another section comes back to Data; the grid ignores the insert.
  view->set_section(Section::Ddl);
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
  settle();
  EXPECT_EQ(view->model()->section, Section::Data);
  EXPECT_FALSE(shown("e-commit"));

  auto& grid = *view->model()->grid();
  // Without a session nothing makes the grid editable, so the edit store and the flag are set by
  // hand, and sync() then shows the button.
  grid.edits = grid::Edits{};
  grid.editable = true;
  view->sync();
  EXPECT_TRUE(shown("add-row"));
  EXPECT_FALSE(shown("table-badge"));
  click("add-row");
  EXPECT_TRUE(shown("e-preview"));
  EXPECT_TRUE(shown("e-discard"));
  EXPECT_TRUE(shown("e-commit"));
  EXPECT_TRUE(text("e-commit").startsWith("Commit  "));
  EXPECT_EQ(text("edit-count"), "1 change");
  // The shortcut must do the same as the button: a second inserted row makes two changes, and the
  // label turns plural.
  QTest::keyClick(view->grid_view(), Qt::Key_N, Qt::ControlModifier);
  settle();
  EXPECT_EQ(text("edit-count"), "2 changes");
  click("e-discard");
  EXPECT_FALSE(shown("e-commit"));
}

TEST_F(TableView, CopyDdlPutsTheTextOnTheClipboard) {
  make();
  TableMeta meta;
  meta.catalog = std::make_shared<tavix_core::Catalog>();
  meta.row_key = {"id"};
  meta.ddl = "CREATE TABLE `orders` (\n  `id` int\n)";
  view->model()->apply_meta(meta);
  view->set_section(Section::Ddl);
  EXPECT_EQ(view->ddl_editor()->text_utf8(), meta.ddl);
  // Cleared first, so that text left from before cannot make the check pass.
  QApplication::clipboard()->clear();
  // Drops what building the view and changing section raised, leaving the toast as the only event.
  events.clear();
  click("copy-ddl");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), meta.ddl);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(std::get<app::tab_event::Toast>(events[0]).text, "DDL copied");
}

}  // namespace
}  // namespace tavix::table
