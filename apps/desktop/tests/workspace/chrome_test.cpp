// What the title bar, the main area and the tab strip show, found by their
// element ids, and the strip's mouse handling.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include "erd/erd_view.hpp"
#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "grid/model/data_grid.hpp"
#include "query/query_tab_view.hpp"
#include "table/table_tab_view.hpp"
#include "theme/font_px.hpp"
#include "welcome/welcome.hpp"
#include "widgets/elements.hpp"
#include "widgets/spinner.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome.hpp"
#include "workspace/tab_strip.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::config::Environment;
using workspace_test::offline_conn;
using workspace_test::settle;

// Finds a workspace's widgets by object name and checks what they show and how they answer the
// mouse. Connections are offline, and schema objects, edits and designer state are filled in by
// hand. State set directly reaches the widgets only after a notification and settle(), so tests do
// both before looking. A sync may rebuild the tab strip, so widgets are looked up again instead of
// kept. The Chrome fixture shares one window setup, while the ChromeItems tests build their own
// workspace.
QWidget* find(QWidget& root, const char* id) { return root.findChild<QWidget*>(id); }

// A missing widget counts as not shown, so a false result covers both absent and hidden.
// Visibility is judged relative to `root`, so it does not depend on whether the window itself is
// on screen.
bool shown(QWidget& root, const char* id) {
  QWidget* w = find(root, id);
  return w && w->isVisibleTo(&root);
}

// An offline connection whose "shop" lists `tables` (`view` among them is a
// view), each opened in a tab, then the diagram.
void open_shop_tabs(Workspace& ws, std::initializer_list<const char*> tables, std::string_view view = {}) {
  Conn conn = offline_conn("one");
  tavix_core::SchemaObjects objects;
  objects.database = "shop";
  for (const char* name : tables) {
    tavix_core::TableInfo info;
    info.name = name;
    // `view` is a string_view, so this compares the text and not the pointers. The empty default
    // marks no table.
    info.is_view = name == view;
    objects.tables.push_back(info);
  }
  conn.objects = objects;
  ws.add_conn(std::move(conn));
  for (const char* name : tables) {
    tavix_core::catalog::TableRef ref;
    // Only the name is filled in, so that a table is a view has to come from the connection's
    // objects.
    ref.name = name;
    ws.open_table("shop", ref);
  }
  // Opened last, so with n tables the diagram is tab n: after "orders" and "totals" it is tab-2.
  ws.open_diagram("shop");
  settle();
}

class Chrome : public testing::Test {
 protected:
  Chrome() : ws(nullptr, workspace_test::options(home)) {
    ws.resize(1200, 800);
    ws.show();
    settle();
  }
  tavix_test::TempHome home;
  Workspace ws;
};

TEST_F(Chrome, NoConnectionShowsTheList) {
  for (const char* id : {"title-bar", "conn-plus", "search-btn", "theme", "rail", "welcome", "status-bar"})
    EXPECT_TRUE(shown(ws, id)) << id;
  for (const char* id : {"toggle-inspector", "sidebar", "sidebar-drag", "inspector", "conn-tab-0", "tabstrip"})
    EXPECT_FALSE(shown(ws, id)) << id;
  EXPECT_FALSE(find(ws, "object-tree"));  // made with the first connection's sidebar
  EXPECT_EQ(find(ws, "conn-plus")->toolTip(), "Connections");
  EXPECT_EQ(find(ws, "theme")->toolTip(), "Toggle theme");
}

TEST_F(Chrome, ASearchFieldClickOpensThePaletteOnlyForTheLeftButton) {
  QWidget* search = find(ws, "search-btn");
  ASSERT_TRUE(search);
  QWidget* label = search->findChild<QLabel*>();
  ASSERT_TRUE(label);
  // The right button goes first, while no palette has been opened yet, so a state found here could
  // only come from this click.
  QTest::mouseClick(search, Qt::RightButton, {}, QPoint(4, 10));
  settle();
  EXPECT_FALSE(ws.command_palette().state());
  // The label lies on top of the field and receives the click itself, so it is tried as a target
  // too.
  for (QWidget* target : {search, label}) {
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    ASSERT_TRUE(ws.command_palette().state()) << target->metaObject()->className();
    EXPECT_EQ(ws.command_palette().state()->mode, PaletteMode::Everything);
    // Closed again so that the second target has to open it by itself.
    ws.close_palette();
  }
}

TEST_F(Chrome, FractionalFontSizesReachTheLabels) {
  ws.add_conn(offline_conn("one"));
  ws.notify();
  settle();
  const QFont app = QApplication::font();
  // A pixel size is a whole number in QFont, so 12.5 px can only be set as a point size. This
  // converts the expected value the same way.
  const auto points = [](double px) { return px * theme::px_to_pt(); };
  QWidget* hint = find(ws, "new-query-hint");
  ASSERT_TRUE(hint);
  EXPECT_DOUBLE_EQ(hint->font().pointSizeF(), points(12.5));
  ws.new_query("");
  ws.notify();
  settle();
  for (const char* id : {"conn-name", "tab-label", "insp-title", "zoom-percent"}) {
    auto* label = ws.findChild<QLabel*>(id);
    ASSERT_TRUE(label) << id;
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), points(12.5)) << id;
    // Differs from the application font, so the size was set on the label and not inherited.
    EXPECT_NE(label->font(), app) << id;
  }
  widgets::Toast toast("Saved", &ws);
  EXPECT_DOUBLE_EQ(toast.font().pointSizeF(), points(12.5));
  QWidget probe;
  theme::set_font_px(probe, 12);
  // A whole size is kept as a pixel size instead of being converted to points.
  EXPECT_EQ(probe.font().pixelSize(), 12);
}

TEST_F(Chrome, AConnectionWithoutTabsShowsTheHint) {
  ws.add_conn(offline_conn("one"));
  ws.notify();
  settle();
  for (const char* id : {"conn-tab-0", "sidebar", "sidebar-drag", "inspector", "tabstrip", "tab-plus",
                         "toggle-inspector", "new-query-hint", "tree-filter", "object-tree"})
    EXPECT_TRUE(shown(ws, id)) << id;
  EXPECT_FALSE(find(ws, "tab-0"));
  EXPECT_TRUE(static_cast<QLabel*>(find(ws, "new-query-hint"))->text().endsWith(" new query"));
  // Only the first 11 characters are compared, "New query" and two spaces, so the text after them
  // is free to differ.
  EXPECT_EQ(find(ws, "tab-plus")->toolTip().left(11), "New query  ");
  // The list over an open connection: no tab is active, no inspector toggle.
  ws.show_connection_list();
  settle();
  EXPECT_TRUE(shown(ws, "welcome"));
  EXPECT_FALSE(shown(ws, "sidebar"));
  EXPECT_FALSE(shown(ws, "toggle-inspector"));
  // The connection stays open and keeps its tab; only the mark is gone while the list covers it.
  EXPECT_FALSE(find(ws, "conn-tab-0")->property("active").toBool());
  // A click on the connection's tab brings it back.
  QTest::mouseClick(find(ws, "conn-tab-0"), Qt::LeftButton, {}, QPoint(4, 10));
  settle();
  EXPECT_FALSE(ws.show_connections);
  EXPECT_TRUE(find(ws, "conn-tab-0")->property("active").toBool());
}

TEST_F(Chrome, ProductionTabCarriesItsBadge) {
  ws.add_conn(offline_conn("local"));
  ws.add_conn(offline_conn("live", Environment::Production));
  // Changed after the connection was added, so the lock appears only because the notification
  // below makes the title bar read the profile again.
  ws.conns[1].profile.read_only = true;
  ws.notify();
  settle();
  auto* live = find(ws, "conn-tab-1");
  ASSERT_TRUE(live);
  auto* badge = live->findChild<QLabel*>("conn-env");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), "PRODUCTION");
  EXPECT_TRUE(live->findChild<QWidget*>("conn-lock"));
  // The badge belongs to the production connection alone; the other tab has no such widget, not
  // just a hidden one.
  EXPECT_FALSE(find(ws, "conn-tab-0")->findChild<QWidget*>("conn-env"));
  EXPECT_TRUE(live->property("active").toBool());
  EXPECT_TRUE(live->styleSheet().contains("rgba"));
  // Its close control disconnects it without activating it first.
  ws.active = 0;
  ws.notify();
  settle();
  QTest::mouseClick(find(ws, "conn-x-1"), Qt::LeftButton);
  settle();
  ASSERT_EQ(ws.conns.size(), 1u);
  EXPECT_EQ(ws.conns[0].profile.name, "local");
}

TEST_F(Chrome, MiddleClickAndCrossCloseAnInactiveTab) {
  ws.add_conn(offline_conn("one"));
  ws.new_query("");
  ws.new_query("");
  ws.new_query("");
  settle();
  ASSERT_TRUE(find(ws, "tab-2"));
  EXPECT_TRUE(find(ws, "tab-2")->property("active").toBool());
  EXPECT_EQ(find(ws, "tab-0")->findChild<QLabel*>("tab-label")->text(), "Query 1");
  // Middle button on the first tab: it closes, the active one stays active.
  QTest::mousePress(find(ws, "tab-0"), Qt::MiddleButton, {}, QPoint(20, 10));
  settle();
  ASSERT_EQ(ws.conns[0].tabs.size(), 2u);
  // The index drops from 2 to 1 because a tab before it went away; it is still the same tab.
  EXPECT_EQ(ws.conns[0].active_tab, 1u);
  // The cross of the (now) first, inactive tab closes it without activating it.
  QTest::mousePress(find(ws, "tab-x-0"), Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  ASSERT_EQ(ws.conns[0].tabs.size(), 1u);
  EXPECT_EQ(ws.conns[0].active_tab, 0u);
  auto* q = ws.conns[0].tabs[0].view.as<query::QueryTabView>();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title(), "Query 3");
  // A click activates; the plus opens the next number.
  QTest::mouseClick(find(ws, "tab-plus"), Qt::LeftButton);
  settle();
  EXPECT_EQ(ws.conns[0].tabs.size(), 2u);
  QTest::mousePress(find(ws, "tab-0"), Qt::LeftButton, {}, QPoint(20, 10));
  settle();
  EXPECT_EQ(ws.conns[0].active_tab, 0u);
  // The body shows the very widget taken before the second tab was opened: switching tabs keeps
  // the views.
  EXPECT_EQ(static_cast<QStackedWidget*>(ws.tab_body())->currentWidget(), q);
}

TEST_F(Chrome, DoubleClickRenamesOnlyQueryTabs) {
  ws.add_conn(offline_conn("one"));
  ws.new_query("");
  ws.add_tab(TabView{TabKind::Server, next_tab_id(), new QWidget});
  settle();
  // The second tab is the server tab, which has no title to edit, so no dialog may open.
  QTest::mouseDClick(find(ws, "tab-1"), Qt::LeftButton, {}, QPoint(20, 10));
  settle();
  EXPECT_FALSE(ws.modal);
  // A real double click starts with a press, which activates the tab.
  QTest::mousePress(find(ws, "tab-0"), Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mouseDClick(find(ws, "tab-0"), Qt::LeftButton, {}, QPoint(20, 10));
  settle();
  ASSERT_TRUE(ws.modal);
  EXPECT_EQ(ws.modal->modal.kind, Modal::Kind::Rename);
  // The dialog remembers the tab by id, which stays the same when closing another tab shifts the
  // positions.
  EXPECT_EQ(ws.modal->modal.tab, ws.conns[0].tabs[0].view.id);
  ASSERT_EQ(ws.modal->inputs.size(), 1u);
  EXPECT_EQ(ws.modal->inputs[0]->text(), "Query 1");
  EXPECT_EQ(ws.conns[0].active_tab, 0u);
}

TEST_F(Chrome, SidebarDragIsClampedAndEndsOnRelease) {
  ws.add_conn(offline_conn("one"));
  ws.notify();
  settle();
  QWidget* handle = find(ws, "sidebar-drag");
  ASSERT_TRUE(handle && handle->isVisible());
  // Taken in window coordinates before the drag, since the handle moves along with the sidebar.
  // Each `dx` below is therefore the distance from the press and not from the previous move.
  QPoint start = handle->mapTo(&ws, QPoint(2, 100));
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
  // The event is built by hand to set which buttons are held, and is sent to the workspace, which
  // does the dragging, and not to the handle.
  auto move = [&](int dx, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)), ws.mapToGlobal(QPointF(start + QPoint(dx, 0))),
                  Qt::NoButton, buttons, {});
    QCoreApplication::sendEvent(&ws, &e);
    settle();
  };
  move(40, Qt::LeftButton);
  // 40 px to the right gives 304, so the drag began at 264.
  EXPECT_EQ(ws.sidebar_width, 304.0f);
  EXPECT_EQ(find(ws, "sidebar")->width(), 304);
  // 264 - 400 is negative and is held at 200; 264 + 900 is held at 480.
  move(-400, Qt::LeftButton);
  EXPECT_EQ(ws.sidebar_width, 200.0f);
  move(900, Qt::LeftButton);
  EXPECT_EQ(ws.sidebar_width, 480.0f);
  // The button was let go outside the window: the next move ends the drag.
  move(10, Qt::NoButton);
  EXPECT_FALSE(ws.sidebar_drag.active);
  // Holding the button again does not resume the ended drag. A live one would set the width back
  // to 264 here.
  move(0, Qt::LeftButton);
  EXPECT_EQ(ws.sidebar_width, 480.0f);
}

TEST(ChromeItems, TabsOfTablesViewsAndDiagrams) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.resize(1200, 800);
  ws.show();
  open_shop_tabs(ws, {"orders", "totals"}, "totals");
  ws.notify();
  settle();
  struct Row {
    const char* tab;
    const char* label;
    const char* icon;
  };
  for (const auto& r : {Row{"tab-0", "orders", "icons/table.svg"}, Row{"tab-1", "totals", "icons/eye.svg"},
                        Row{"tab-2", "Diagram \xC2\xB7 shop", "icons/network.svg"}}) {
    SCOPED_TRACE(r.tab);
    QWidget* tab = find(ws, r.tab);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->findChild<QLabel*>("tab-label")->text(), QString::fromUtf8(r.label));
    auto* icon = tab->findChild<widgets::IconView*>();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->icon_name(), r.icon);
  }
}

TEST(ChromeItems, LongLabelsStopAt220) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.resize(1200, 800);
  ws.show();
  ws.add_conn(offline_conn("one"));
  auto* q = ws.new_query("");
  // Set after the tab was made, so the strip shows it only once it syncs again.
  q->set_title(std::string(200, 'x'));
  ws.new_query("");
  settle();
  // Titles are read when the strip syncs; a changed title rebuilds it.
  ws.notify();
  settle();
  QWidget* tab = ws.findChild<QWidget*>("tab-0");
  ASSERT_TRUE(tab);
  // The limit applies to the whole tab, cross included, so the label has to shorten its text and
  // end in an ellipsis.
  EXPECT_LE(tab->width(), 220);
  auto* label = tab->findChild<QLabel*>("tab-label");
  EXPECT_TRUE(label->text().endsWith(QString::fromUtf8("…")));
}

TEST(ChromeItems, StagedEditsAndLoadingMarkTheirTabs) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.resize(1200, 800);
  ws.show();
  open_shop_tabs(ws, {"orders"});
  auto* table = ws.conns[0].tabs[0].view.as<table::TableTabView>();
  auto* diagram = ws.conns[0].tabs[1].view.as<erd::ErdView>();
  ASSERT_TRUE(table && diagram);
  // What tab k shows: its spinner, and the dot in place of the cross.
  auto marks = [&](const char* tab, const char* x) {
    settle();
    QWidget* t = find(ws, tab);
    QWidget* close = find(ws, x);
    EXPECT_TRUE(t && close);
    // EXPECT_TRUE does not stop the test, so a missing widget must not be followed. The empty pair
    // equals "no marks", which is why the failure is reported by the line above.
    if (!t || !close) return std::pair<bool, bool>{};
    return std::pair<bool, bool>{t->findChild<widgets::Spinner*>() != nullptr,
                                 close->findChild<widgets::Dot*>() != nullptr};
  };
  using Marks = std::pair<bool, bool>;
  EXPECT_EQ(marks("tab-0", "tab-x-0"), (Marks{false, false}));
  // A staged row in the table's grid: the grid tells the tab, the tab the workspace.
  grid::DataGrid& g = *table->model()->grid();
  g.edits = grid::Edits{};
  g.edits->inserted.emplace_back();
  // The edits are changed directly, which tells nobody; this call starts the chain that ends in
  // the strip.
  g.edits_changed();
  EXPECT_EQ(marks("tab-0", "tab-x-0"), (Marks{false, true}));
  // The edit set still exists but is empty, and an empty one must not count as staged work.
  g.edits->inserted.clear();
  g.edits_changed();
  EXPECT_EQ(marks("tab-0", "tab-x-0"), (Marks{false, false}));

  erd::ErdTab& erd = diagram->tab();
  erd.loading = true;
  // `loading` is a plain field, so the strip learns of it through this refresh.
  erd.refresh_view();
  EXPECT_EQ(marks("tab-1", "tab-x-1"), (Marks{true, false}));
  erd.loading = false;
  // Designer mode marks the tab only while it has statements to run.
  auto fake = std::make_unique<erd_test::FakeDesigner>();
  // Taken before the pointer is moved away. The object keeps its address, so the reference stays
  // usable while the diagram tab owns the designer.
  erd_test::FakeDesigner& designer = *fake;
  erd.designer = std::move(fake);
  erd.refresh_view();
  EXPECT_EQ(marks("tab-1", "tab-x-1"), (Marks{false, false}));
  // Designer mode was already on in the previous check; the staged statement is the only thing
  // that changes, and it alone brings the dot.
  designer.staged = {"ALTER TABLE orders ADD COLUMN note text"};
  erd.refresh_view();
  EXPECT_EQ(marks("tab-1", "tab-x-1"), (Marks{false, true}));
  // The dot closes the tab like the cross.
  QTest::mousePress(find(ws, "tab-x-0"), Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  EXPECT_EQ(ws.conns[0].tabs.size(), 1u);
}

TEST(ChromeItems, TabsThatDoNotFitScrollSideways) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.resize(1024, 700);
  ws.show();
  ws.add_conn(offline_conn("one"));
  // Twelve tabs are more than a window 1024 px wide can hold at a readable width.
  for (int i = 0; i < 12; ++i) ws.new_query("")->set_title("Customers " + std::to_string(i + 1));
  ws.notify();
  settle();
  auto* strip = ws.findChild<TabStrip*>("tabstrip");
  ASSERT_TRUE(strip);
  QWidget* viewport = strip->viewport();
  EXPECT_GT(strip->horizontalScrollBar()->maximum(), 0);
  // The part of a widget the strip shows.
  auto seen = [&](QWidget* w) {
    return QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()).intersected(viewport->rect()).width();
  };
  for (int k = 0; k < 12; ++k) {
    // The temporary byte array lives until the end of the full expression, so its pointer is still
    // good while `find` uses it.
    auto* label = find(ws, widgets::element_id("tab", k).toUtf8().constData())->findChild<QLabel*>("tab-label");
    ASSERT_TRUE(label);
    // Only the start is compared, since the label may be shortened. It shows that tabs overflow
    // instead of shrinking until their names are lost.
    EXPECT_TRUE(label->text().startsWith("Customer")) << k << " " << label->text().toStdString();
  }
  // The newest tab is active and in view, the new-query button right after it.
  QWidget* last = find(ws, "tab-11");
  QWidget* plus = find(ws, "tab-plus");
  EXPECT_EQ(seen(last), last->width());
  EXPECT_EQ(seen(plus), plus->width());
  // Compares the button's left edge with the last tab's right edge, both in viewport coordinates.
  EXPECT_GE(plus->mapTo(viewport, QPoint(0, 0)).x(), last->mapTo(viewport, QPoint(last->width(), 0)).x());
  QWidget* first = find(ws, "tab-0");
  EXPECT_EQ(seen(first), 0);
  // Activating the first tab brings it into view.
  ws.activate_tab(0);
  settle();
  // Looked up again because activating a tab syncs the strip, which may replace its widgets.
  first = find(ws, "tab-0");
  EXPECT_EQ(seen(first), first->width());
  // The wheel scrolls the strip sideways.
  const int at = strip->horizontalScrollBar()->value();
  // The vertical delta of -240 is two notches down. The strip has to turn it into a move to the
  // right, as the event has no horizontal part.
  QWheelEvent wheel(QPointF(50, 10), viewport->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_GT(strip->horizontalScrollBar()->value(), at);
}

}  // namespace
}  // namespace tavix::app
