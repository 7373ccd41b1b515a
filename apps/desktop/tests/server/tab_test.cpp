// The server tab's widget over scripted work: toolbar per engine, segments,
// the ticker, dropped answers, kills, the dashboard before any answer, and
// the processes grid through the real key map and mouse.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <map>

#include "grid/grid_view.hpp"
#include "server/server_tab.hpp"
#include "theme/registry.hpp"
#include "widgets/elements.hpp"
#include "widgets/widgets.hpp"

namespace tavix::server {
namespace {

using tavix::app::TabEvent;

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

ProcessInfo proc(std::uint64_t id, std::string info = {}) {
  ProcessInfo p;
  p.id = id;
  p.user = "app";
  p.host = "h";
  p.command = "Query";
  p.info = std::move(info);
  return p;
}

/// Work that records each call and keeps its callback for the test to answer.
struct Script {
  std::vector<ServerWork::ListDone> lists;
  std::vector<ServerWork::StatusDone> statuses;
  std::vector<std::pair<std::uint64_t, bool>> kills;
  std::vector<ServerWork::KillDone> kill_done;
  ServerWork work() {
    ServerWork w;
    w.processlist = [this](QObject*, ServerWork::ListDone d) { lists.push_back(std::move(d)); };
    w.status = [this](QObject*, ServerWork::StatusDone d) { statuses.push_back(std::move(d)); };
    w.kill = [this](QObject*, std::uint64_t id, bool c, ServerWork::KillDone d) {
      kills.emplace_back(id, c);
      kill_done.push_back(std::move(d));
    };
    return w;
  }
};

class Tab : public testing::Test {
 protected:
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }
  std::unique_ptr<ServerTab> make(Driver driver) {
    ServerTabInit init;
    init.driver = driver;
    init.work = script.work();
    init.grid.clipboard = [this](const std::string& text) { clipboard.push_back(text); };
    init.interval_ms = 60'000;  // ticks are driven by hand
    auto tab = std::make_unique<ServerTab>(std::move(init));
    tab->resize(900, 500);
    tab->show();
    QObject::connect(tab.get(), &ServerTab::tab_event, [this](const TabEvent& e) { events.push_back(e); });
    return tab;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (auto* t = std::get_if<app::tab_event::Toast>(&e)) out.push_back(t->text);
    return out;
  }
  const app::Modal* last_modal() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (auto* m = std::get_if<app::tab_event::ShowModal>(&*it)) return &m->modal;
    return nullptr;
  }
  Script script;
  std::vector<TabEvent> events;
  std::vector<std::string> clipboard;
};

TEST_F(Tab, ToolbarPerEngine) {
  struct Case {
    Driver driver;
    bool kq;
    const char* kc;
  };
  const Case cases[] = {{Driver::Mysql, true, "Kill Connection"},
                        {Driver::Postgres, true, "Kill Connection"},
                        {Driver::Mssql, false, "Kill Session"}};
  for (const auto& c : cases) {
    auto tab = make(c.driver);
    EXPECT_EQ(tab->findChild<QWidget*>("kq") != nullptr, c.kq);
    auto* kc = tab->findChild<QAbstractButton*>("kc");
    ASSERT_TRUE(kc);
    EXPECT_EQ(kc->text().toStdString(), c.kc);
  }
}

TEST_F(Tab, ANarrowTabCutsTheToolbarAndItsMenuReachesTheRest) {
  auto tab = make(Driver::Mysql);
  auto* more = tab->findChild<QAbstractButton*>("srv-more");
  ASSERT_TRUE(more);
  settle();
  EXPECT_TRUE(more->isHidden());
  // Narrow, twice over: the rebuilt toolbar (back from the dashboard) still cuts.
  tab->resize(330, 500);
  tab->set_dashboard(true);
  tab->set_dashboard(false);
  settle();
  ASSERT_FALSE(more->isHidden());
  auto* segs_proc = tab->findChild<QAbstractButton*>("v-proc");
  ASSERT_TRUE(segs_proc);
  EXPECT_GE(segs_proc->width(), segs_proc->sizeHint().width());
  QMenu* menu = nullptr;
  more->click();
  for (auto* m : tab->findChildren<QMenu*>("srv-more-menu")) menu = m;
  ASSERT_TRUE(menu);
  std::vector<std::string> labels;
  for (auto* a : menu->actions()) labels.push_back(a->text().toStdString());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Kill Connection"), labels.end());
  menu->close();
}

TEST_F(Tab, FirstTickAtOnceAndTheTickerRules) {
  auto tab = make(Driver::Mysql);
  EXPECT_TRUE(script.lists.empty());
  settle();
  // The first tick at once; the timer has the given interval.
  ASSERT_EQ(script.lists.size(), 1u);
  EXPECT_EQ(tab->timer()->interval(), 60'000);
  EXPECT_TRUE(tab->timer()->isActive());
  // A fetch that never answers is not stacked by ticks.
  tab->tick();
  tab->tick();
  EXPECT_EQ(script.lists.size(), 1u);
  // Refresh starts one anyway; the newer answer lands first, the older after it is dropped.
  tab->refresh();
  ASSERT_EQ(script.lists.size(), 2u);
  script.lists[1](std::vector<ProcessInfo>{proc(2), proc(3)});
  script.lists[0](std::vector<ProcessInfo>{proc(1)});
  ASSERT_EQ(tab->processes().size(), 2u);
  EXPECT_EQ(tab->processes()[0].id, 2u);
  EXPECT_EQ(tab->findChild<QLabel*>("proc-count")->text(), "2 processes");
  // Hidden behind another tab: no fetch of either kind.
  tab->setProperty("shown", false);
  tab->tick();
  tab->set_dashboard(true);  // the segment itself still polls once
  std::size_t statuses = script.statuses.size();
  tab->tick();
  EXPECT_EQ(script.statuses.size(), statuses);
  EXPECT_EQ(script.lists.size(), 2u);
  // Shown on the dashboard: the status only, auto or not.
  tab->setProperty("shown", true);
  tab->toggle_auto();
  script.statuses.back()(ServerStatus{});
  tab->tick();
  EXPECT_EQ(script.statuses.size(), statuses + 1);
  EXPECT_EQ(script.lists.size(), 2u);
  // Processes with auto off: no list refresh from the ticker.
  tab->set_dashboard(false);
  script.lists.back()(std::vector<ProcessInfo>{});
  tab->tick();
  EXPECT_EQ(script.lists.size(), 3u);
}

TEST_F(Tab, SegmentsEmitSelectionChangedAndTheRowSurvivesRefreshes) {
  auto tab = make(Driver::Mysql);
  settle();
  script.lists[0](std::vector<ProcessInfo>{proc(5), proc(6), proc(7)});
  events.clear();
  QTest::mouseClick(tab->findChild<QWidget*>("v-dash"), Qt::LeftButton);
  settle();
  QTest::mouseClick(tab->findChild<QWidget*>("v-proc"), Qt::LeftButton);
  settle();
  std::size_t changed = 0;
  for (const auto& e : events) changed += std::holds_alternative<app::tab_event::SelectionChanged>(e);
  EXPECT_EQ(changed, 2u);
  EXPECT_FALSE(tab->ticker().dashboard);
  // The cursor on the second row stays there across a refresh.
  tab->grid()->sel.cursor = grid::CellPos{1, 0};
  tab->grid()->sel.has_cursor = true;
  tab->refresh();
  script.lists.back()(std::vector<ProcessInfo>{proc(5), proc(6), proc(8)});
  EXPECT_EQ(kill_id(tab->grid()->current_row()), 6u);
}

TEST_F(Tab, KillAsksThenReports) {
  auto tab = make(Driver::Postgres);
  settle();
  tab->kill(true);
  EXPECT_EQ(toasts(), std::vector<std::string>{"Select a process first"});
  EXPECT_TRUE(script.kills.empty());
  script.lists[0](std::vector<ProcessInfo>{proc(7, "SELECT pg_sleep(30)")});
  tab->grid()->sel.has_cursor = true;
  tab->kill(false);
  const app::Modal* m = last_modal();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, app::Modal::Kind::Confirm);
  EXPECT_EQ(m->title, "Kill query on connection 7?");
  EXPECT_EQ(m->ok_label, "Kill Query");
  EXPECT_TRUE(m->danger);
  EXPECT_TRUE(script.kills.empty());
  (*m->on_ok)();
  ASSERT_EQ(script.kills.size(), 1u);
  EXPECT_EQ(script.kills[0], std::make_pair(std::uint64_t{7}, false));
  std::size_t lists = script.lists.size();
  script.kill_done[0](tavix_core::Status());
  EXPECT_EQ(toasts().back(), "Killed 7");
  EXPECT_EQ(script.lists.size(), lists + 1);
  // A refusal shows the server's sentence in a dialog, and refreshes too.
  (*m->on_ok)();
  script.kill_done[1](tavix_core::Status(tavix_core::Error::server("permission denied")));
  m = last_modal();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, app::Modal::Kind::Message);
  EXPECT_EQ(m->title, "Kill failed");
  EXPECT_EQ(m->text, "permission denied");
  EXPECT_EQ(script.lists.size(), lists + 2);
}

TEST_F(Tab, DashboardBeforeTheFirstAnswer) {
  auto tab = make(Driver::Postgres);
  tab->set_dashboard(true);
  settle();
  std::vector<std::string> values;
  for (auto* l : tab->findChildren<QLabel*>("card-value"))
    if (l->isVisible()) values.push_back(l->text().toStdString());
  EXPECT_EQ(values, (std::vector<std::string>{"0", "0", "0", "0.00%"}));
  EXPECT_TRUE(tab->findChild<QLabel*>("dash-collecting"));
  EXPECT_TRUE(tab->findChild<QLabel*>("dash-note"));
  // The first answer gives no sample; the second does.
  ASSERT_FALSE(script.statuses.empty());
  ServerStatus a;
  a.at_ms = 1000;
  script.statuses.back()(a);
  EXPECT_TRUE(tab->samples().empty());
  tab->poll_status();
  a.at_ms = 3000;
  a.queries = 40;
  script.statuses.back()(a);
  ASSERT_EQ(tab->samples().size(), 1u);
  EXPECT_DOUBLE_EQ(tab->samples()[0].rate, 20);
  settle();
  EXPECT_FALSE(tab->findChild<QLabel*>("dash-collecting"));
}

TEST_F(Tab, DashboardTicksUpdateTheCardsInPlaceAndAThemeBuildsThemAnew) {
  auto tab = make(Driver::Mysql);
  tab->set_dashboard(true);
  settle();
  auto answer = [&](std::uint64_t at_ms, std::uint64_t queries, std::uint64_t connected) {
    ServerStatus st;
    st.at_ms = at_ms;
    st.queries = queries;
    st.connected = connected;
    ASSERT_FALSE(script.statuses.empty());
    script.statuses.back()(st);
    settle();
  };
  auto values = [&] {
    std::vector<std::string> out;
    for (auto* l : tab->findChildren<QLabel*>("card-value")) out.push_back(l->text().toStdString());
    return out;
  };
  answer(1000, 100, 5);
  tab->poll_status();
  answer(3000, 140, 7);
  ASSERT_EQ(values().size(), 6u);
  EXPECT_EQ(values()[0], "20");
  EXPECT_EQ(values()[1], "7");
  const QPointer<QLabel> first = tab->findChildren<QLabel*>("card-value")[0];
  const QPointer<Sparkline> line = tab->findChildren<Sparkline*>()[0];
  tab->poll_status();
  answer(5000, 200, 9);
  // The same widgets show the new answer.
  ASSERT_EQ(values().size(), 6u);
  EXPECT_EQ(tab->findChildren<QLabel*>("card-value")[0], first.data());
  EXPECT_EQ(values()[0], "30");
  EXPECT_EQ(values()[1], "9");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->series(), (std::vector<double>{20, 30}));
  // A theme change builds the cards with its colours, showing the same values.
  theme::notifier().applied();
  settle();
  EXPECT_FALSE(first);
  EXPECT_EQ(values(), (std::vector<std::string>{"30", "9", "0", "0 B/s", "0 B/s", "100.00%"}));
}

TEST_F(Tab, DashboardCardsShareEachRowAtLeast220Wide) {
  auto tab = make(Driver::Mysql);
  tab->set_dashboard(true);
  struct Size {
    int width;
    std::vector<int> per_row;
  };
  // 16 px margins; 12 px between cards: 3 fit at 900, 5 (and one left) at 1400.
  for (const Size& c : {Size{900, {3, 3}}, Size{1400, {5, 1}}}) {
    SCOPED_TRACE(c.width);
    tab->resize(c.width, 600);
    settle();
    std::map<int, std::vector<QRect>> rows;  // by top edge
    QWidget* row_box = nullptr;
    for (int i = 0; i < 6; ++i) {
      auto* card = tab->findChild<QWidget*>(widgets::element_id("card", static_cast<std::size_t>(i)));
      ASSERT_TRUE(card);
      row_box = card->parentWidget();
      rows[card->y()].push_back(card->geometry());
    }
    std::vector<int> counts;
    for (const auto& [top, cards] : rows) {
      counts.push_back(static_cast<int>(cards.size()));
      int used = 12 * static_cast<int>(cards.size() - 1);
      for (const QRect& r : cards) {
        EXPECT_GE(r.width(), 220);
        EXPECT_LE(std::abs(r.width() - cards.front().width()), 1);
        used += r.width();
      }
      EXPECT_EQ(used, row_box->width());
      EXPECT_EQ(cards.front().left(), 0);
    }
    EXPECT_EQ(counts, c.per_row);
    EXPECT_EQ(row_box->width(), c.width - 32);
  }
}

TEST_F(Tab, TheGridSortsCopiesAndKillsTheSelectedProcessAcrossRefreshes) {
  auto tab = make(Driver::Mysql);
  settle();
  const std::string long_info = "SELECT *\nFROM orders\nWHERE id IN (SELECT order_id FROM lines)";
  script.lists[0](std::vector<ProcessInfo>{proc(5, long_info), proc(6, "SELECT SLEEP(9)"), proc(7)});
  grid::GridView* view = tab->grid_view();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isVisible());
  view->repaint();
  const grid::Geom& g = *tab->grid()->geom();
  auto row_y = [&](double row) { return static_cast<int>(g.header_height + g.row_height * row); };
  // Two clicks on the id header: descending (7, 6, 5), sorted in the background.
  const QPoint id_header(static_cast<int>(g.gutter_width + 10), 10);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, id_header);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->grid()->sort_perm != nullptr; }, 5000));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, id_header);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->grid()->cell_value(0, 0) == "7"; }, 5000));
  // The gutter selects the row of 6; cmd-c copies it.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, row_y(1.5)));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0], "6\tapp\th\tNULL\tQuery\t0\tNULL\tSELECT SLEEP(9)");
  // A refresh in another order keeps the sort, and the selection on 6.
  tab->refresh();
  script.lists.back()(std::vector<ProcessInfo>{proc(6, "SELECT SLEEP(9)"), proc(9), proc(5, long_info), proc(7)});
  EXPECT_EQ(tab->grid()->sort_asc, false);
  EXPECT_EQ(tab->grid()->cell_value(0, 0), "9");
  EXPECT_EQ(tab->grid()->sel.cursor.row, 2u);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(clipboard.size(), 2u);
  EXPECT_EQ(clipboard[1], clipboard[0]);
  QTest::mouseClick(tab->findChild<QWidget*>("kc"), Qt::LeftButton);
  const app::Modal* m = last_modal();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "Kill connection 6?");
  EXPECT_EQ(m->body, "app@h · Query · SELECT SLEEP(9)");
  (*m->on_ok)();
  ASSERT_EQ(script.kills.size(), 1u);
  EXPECT_EQ(script.kills[0], std::make_pair(std::uint64_t{6}, true));
  // The keys move the cursor; the row's menu opens a long statement in the
  // value viewer, which reaches the workspace as a dialog.
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(tab->grid()->cell_value(tab->grid()->sel.cursor.row, 0), "5");
  const QPoint info(static_cast<int>(g.gutter_width + g.edges[7] + 10), row_y(3.5));
  QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, info);
  QMenu* menu = view->open_menu(view->mapToGlobal(info));
  QAction* viewer = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Open in Value Viewer") viewer = a;
  ASSERT_TRUE(viewer);
  events.clear();
  viewer->trigger();
  menu->close();
  m = last_modal();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, app::Modal::Kind::Text);
  EXPECT_EQ(m->text, long_info);
  // The dashboard shows no grid to the workspace.
  EXPECT_EQ(tab->shown_grid(), tab->grid());
  tab->set_dashboard(true);
  EXPECT_FALSE(tab->shown_grid());
}

}  // namespace
}  // namespace tavix::server
