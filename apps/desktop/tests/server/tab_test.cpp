// The server tab's widget over scripted work: toolbar per engine, segments,
// the ticker, dropped answers, kills and the dashboard before any answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "server/server_tab.hpp"
#include "widgets/elements.hpp"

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
  std::unique_ptr<ServerTab> make(Driver driver) {
    ServerTabInit init;
    init.driver = driver;
    init.work = script.work();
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

}  // namespace
}  // namespace tavix::server
