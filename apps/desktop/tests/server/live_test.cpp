// Process lists, status reads and kills on the test servers (default
// configuration) and the SQL Server responder, and the server tab on them.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <thread>

#include "grid/grid_view.hpp"
#include "server/server_tab.hpp"
#include "server_sessions.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"
#include "test_support.hpp"

namespace tavix::server {
namespace {

using server_test::open;
using server_test::Sleeper;
using tavix_core::Session;
using tavix_core::config::ConnectionConfig;

// A failed read fails the test and gives an empty list, so callers can go on and simply don't find
// their session.
std::vector<ProcessInfo> list(Session& s) {
  // Where the server tab runs it.
  auto r = tavix_core::spawn(s.server_reads_executor(), s.processlist()).block_on();
  EXPECT_TRUE(r.ok() && r->ok()) << (r.ok() && !r->ok() ? r->error().text() : std::string());
  return r.ok() && r->ok() ? r->value() : std::vector<ProcessInfo>{};
}

// The pointer refers into the given vector. Where a caller passes a temporary list, it may compare
// the result with null but not read through it.
const ProcessInfo* find(const std::vector<ProcessInfo>& ps, std::uint64_t id) {
  for (const auto& p : ps)
    if (p.id == id) return &p;
  return nullptr;
}

// Polls every 50 ms and checks once more after the last sleep; the default of 15000 gives 300
// polls and that final one. The time spent inside done comes on top. It runs no Qt events, so
// conditions that depend on the tab's events use qWaitFor instead.
bool eventually(const std::function<bool()>& done, int ms = 15000) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Runs each test once per engine. pg selects the SQL and the waits that differ, and admin is the
// session that lists and kills.
class Live : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER(GetParam(), server);
    url = server;
    pg = std::string(GetParam()) == "pg";
    admin = open(url);
    ASSERT_TRUE(admin);
  }
  std::string url;
  bool pg = false;
  std::shared_ptr<Session> admin;
};

TEST_P(Live, SleeperIsListedLongestFirst) {
  Sleeper sleeper(url, pg);
  ASSERT_TRUE(sleeper.run);
  const ProcessInfo* seen = nullptr;
  // Kept outside the lambda because seen points into it and is read after the wait. Each poll
  // replaces the list and then looks the pointer up again.
  std::vector<ProcessInfo> ps;
  ASSERT_TRUE(eventually([&] {
    ps = list(*admin);
    seen = find(ps, sleeper.id);
    // sleeping_process gets a list of just this row, so another sleeper on the shared server can't
    // answer for it. The 30 is looked for in the statement text.
    return seen && sleeping_process({*seen}) == sleeper.id && seen->info.find("30") != std::string::npos;
  })) << sleeper.id;
  // Times must never rise from one row to the next; equal times are fine.
  for (std::size_t i = 1; i < ps.size(); ++i) EXPECT_GE(ps[i - 1].time, ps[i].time) << i;
  EXPECT_FALSE(seen->user.empty());
}

TEST_P(Live, TwoStatusReadsGiveARate) {
  auto first = tavix_core::spawn(admin->server_reads_executor(), admin->status()).block_on();
  ASSERT_TRUE(first.ok() && first->ok()) << (first.ok() ? first->error().text() : "");
  // Some work between the two reads, so that the query counter has something to show.
  for (int i = 0; i < 20; ++i) (void)tavix_core::block_on(admin->query_text("", "SELECT 1"));
  // PostgreSQL publishes its counters at most once a second, and each backend only at the
  // end of a later transaction; under load that can take a few rounds.
  double rate = 0;
  for (int round = 0; round < 8 && rate <= 0; ++round) {
    // 1200 ms is longer than the one second between PostgreSQL's updates. The statements that
    // follow give the backend later transactions at whose end it can publish.
    std::this_thread::sleep_for(std::chrono::milliseconds(pg ? 1200 : 20));
    for (int i = 0; i < 6; ++i) (void)tavix_core::block_on(admin->query_text("", "SELECT 1"));
    auto second = tavix_core::spawn(admin->server_reads_executor(), admin->status()).block_on();
    ASSERT_TRUE(second.ok() && second->ok());
    for (const ServerStatus& st : {first->value(), second->value()}) {
      EXPECT_GT(st.connected, 0u);
      EXPECT_GT(st.uptime_s, 0u);
      EXPECT_GT(st.logical_reads, 0u);
      EXPECT_GT(st.at_ms, 0u);
    }
    // Each round compares with the very first read, so the span grows and counts that arrive late
    // still show up. The loop ends at the first rate above zero.
    rate = sample_between(first->value(), second->value()).rate;
  }
  EXPECT_GT(rate, 0);
}

TEST_P(Live, KillQueryEndsTheStatementAndKeepsTheSession) {
  Sleeper sleeper(url, pg);
  ASSERT_TRUE(sleeper.run);
  // The kill waits until the statement is seen running. Sent earlier, it could find the session
  // idle and end nothing.
  ASSERT_TRUE(eventually([&] {
    auto ps = list(*admin);
    const ProcessInfo* p = find(ps, sleeper.id);
    return p && sleeping_process({*p}) == sleeper.id;
  }));
  // false asks for the statement alone to be ended, true for the whole connection.
  auto killed = tavix_core::block_on(admin->kill(sleeper.id, false));
  ASSERT_TRUE(killed.ok() && killed->ok()) << (killed.ok() ? killed->error().text() : "");
  // The statement ends (the console's run is over); the session stays.
  ASSERT_TRUE(eventually([&] { return sleeper.run->done(); }, 10000));
  auto remaining = list(*admin);
  // The session must still be listed after its statement has ended, which is what sets this kill
  // apart from the next test's.
  EXPECT_TRUE(find(remaining, sleeper.id));
}

TEST_P(Live, KillConnectionEndsTheSession) {
  Sleeper sleeper(url, pg);
  ASSERT_TRUE(sleeper.run);
  ASSERT_TRUE(eventually([&] { return find(list(*admin), sleeper.id) != nullptr; }));
  // An id 2^32 above the sleeper's: nothing is killed, the kill fails.
  auto wide = tavix_core::block_on(admin->kill(sleeper.id + (std::uint64_t{1} << 32), true));
  ASSERT_TRUE(wide.ok());
  EXPECT_FALSE(wide->ok());
  EXPECT_TRUE(find(list(*admin), sleeper.id));
  auto killed = tavix_core::block_on(admin->kill(sleeper.id, true));
  ASSERT_TRUE(killed.ok() && killed->ok()) << (killed.ok() ? killed->error().text() : "");
  // The entry may take a moment to leave the list after the kill, hence the polling.
  EXPECT_TRUE(eventually([&] { return find(list(*admin), sleeper.id) == nullptr; }));
}

TEST_P(Live, UnprivilegedKillFailsWithTheServersSentence) {
  // The account is made on a shared server, so it gets a generated name that doesn't clash with
  // another run's.
  std::string user = tavix_test::make_name("weak");
  auto exec = [&](const std::string& sql) {
    auto r = tavix_core::block_on(admin->query_text("", sql));
    ASSERT_TRUE(r.ok() && r->ok()) << sql << ": " << (r.ok() ? r->error().text() : "");
  };
  if (pg)
    exec("CREATE ROLE " + user + " LOGIN PASSWORD 'weak-pass'");
  else
    exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'weak-pass'");
  {
    // The block ends the sleeper, and the weak session is disconnected, before the account is
    // dropped below.
    Sleeper sleeper(url, pg);
    ASSERT_TRUE(sleeper.run);
    auto weak = open(url, pg ? std::optional<std::string>("postgres") : std::nullopt,
                     std::make_pair(user, std::string("weak-pass")));
    ASSERT_TRUE(weak);
    auto r = tavix_core::block_on(weak->kill(sleeper.id, true));
    // The outer result is ok and the inner one is not: the request went through and the server
    // refused it. The sleeper must still be listed afterwards.
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->ok());
    EXPECT_FALSE(r->error().text().empty());
    EXPECT_TRUE(find(list(*admin), sleeper.id));
    (void)tavix_core::block_on(weak->disconnect());
  }
  exec(pg ? "DROP ROLE " + user : "DROP USER '" + user + "'@'%'");
}

TEST_P(Live, TabKillsTheLowerCaseSleeperThroughTheDeveloperHook) {
  // Written in lower case, so that finding a sleeper can't depend on the case of the SQL.
  Sleeper sleeper(url, pg, pg ? "select pg_sleep(30)" : "select sleep(30)");
  ASSERT_TRUE(sleeper.run);
  // Stops the test on MySQL's default port, before the hook gets to kill anything there.
  ASSERT_NE(admin->config().port, 3306);
  ServerTabInit init;
  init.session = admin;
  ServerTab tab(std::move(init));
  std::vector<std::string> toasts;
  QObject::connect(&tab, &ServerTab::tab_event, [&](const app::TabEvent& e) {
    if (auto* t = std::get_if<app::tab_event::Toast>(&e)) toasts.push_back(t->text);
  });
  // qWaitFor runs the event loop, which the tab needs to receive its lists. A refresh is asked for
  // only while the sleeper is missing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!find(tab.processes(), sleeper.id)) tab.refresh();
        return find(tab.processes(), sleeper.id) != nullptr;
      },
      15000));
  // Other tests on the shared server may sleep too: the hook takes the first
  // sleeper it lists (whose kill may fail when it has just ended), so it is
  // asked again until it has reached this one.
  bool ended = false;
  for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
    // The hook's kill answers with a toast whether it worked or not, so one more toast than before
    // marks the end of this attempt.
    const std::size_t before = toasts.size();
    tab.dev_kill_sleep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() > before; }, 15000));
    ended = eventually([&] { return sleeper.run->done(); }, 3000);
    // The kill went to another sleeper. A fresh list lets that one drop out, so the next attempt
    // can get further.
    if (!ended) tab.refresh();
  }
  EXPECT_TRUE(ended);
  const std::string killed = "Killed query on connection " + std::to_string(sleeper.id);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), killed), toasts.end()) << testing::PrintToString(toasts);
  // The timer is stopped first so that no new fetch starts. Then the wait lets a running one
  // finish before the tab and its session go.
  tab.timer()->stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tab.ticker().idle(Ticker::Kind::List); }, 10000));
}

TEST_P(Live, TabRefreshesKeepTheGridsSortSelectionScrollAndWidths) {
  tavix_test::install_app_keys();
  std::vector<std::unique_ptr<Sleeper>> sleepers;
  // Four sleepers against two visible rows, so the one shown last is sure to lie below the first
  // screen.
  for (int i = 0; i < 4; ++i) {
    sleepers.push_back(std::make_unique<Sleeper>(url, pg));
    ASSERT_TRUE(sleepers.back()->run);
  }
  std::vector<std::string> clipboard;
  std::vector<app::Modal> asked;
  ServerTabInit init;
  init.session = admin;
  // With a minute between automatic refreshes, those in the loop below are the test's own.
  init.interval_ms = 60'000;  // refreshes are asked for below
  init.grid.clipboard = [&](const std::string& text) { clipboard.push_back(text); };
  ServerTab tab(std::move(init));
  QObject::connect(&tab, &ServerTab::tab_event, [&](const app::TabEvent& e) {
    if (auto* m = std::get_if<app::tab_event::ShowModal>(&e)) asked.push_back(m->modal);
  });
  tab.resize(900, 36 + 30 + 10 + 26 * 2);  // two rows on screen
  tab.show();
  auto listed = [&] {
    for (const auto& s : sleepers)
      if (!find(tab.processes(), s->id)) return false;
    return true;
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Asks again only when no list fetch is running, so requests don't pile up while the
        // sleepers appear.
        if (!listed() && tab.ticker().idle(Ticker::Kind::List)) tab.refresh();
        return listed();
      },
      15000));
  grid::GridView* view = tab.grid_view();
  // repaint draws at once, where update would wait for the event loop, so the geometry read next
  // belongs to the shown size.
  view->repaint();
  auto grid = tab.grid();
  const grid::Geom& g = *grid->geom();
  // Reads the id of a row as displayed, that is after sorting. An empty cell gives no number.
  auto shown_id = [&](std::uint64_t row) { return tavix_core::parse_unsigned(grid->cell_value(row, 0).value_or("")); };
  // Sorted by id, ascending.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(g.gutter_width + 10), 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->sort_perm != nullptr; }, 5000));
  // "user" widened by dragging its right edge.
  const float user_width = grid->col_widths()[1] + 60;
  // edges[2] is the right edge of the column with index 1, as edges[0] is where the first column
  // begins. Pulling it 60 pixels to the right must add 60 to the width.
  const QPoint edge(static_cast<int>(g.gutter_width + g.edges[2]), 10);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, edge);
  // The move is built by hand so that it reports the left button as held, which makes it a drag
  // and not a hover.
  QMouseEvent drag(QEvent::MouseMove, QPointF(edge + QPoint(60, 0)), view->mapToGlobal(QPointF(edge + QPoint(60, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drag);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, edge + QPoint(60, 0));
  ASSERT_FLOAT_EQ(grid->col_widths()[1], user_width);
  // The keys walk down to the sleeper shown last, scrolling the grid.
  std::uint64_t last_row = 0;
  // Later matches overwrite earlier ones, so last_row ends as the lowest sleeper on display. Three
  // other sleepers are above it, so its index is at least 3.
  for (std::uint64_t r = 0; r < grid->total_rows(); ++r)
    for (const auto& s : sleepers)
      if (shown_id(r) == s->id) last_row = r;
  const std::uint64_t target = *shown_id(last_row);
  // A click in the gutter beside the first row puts the cursor on row 0. From there, last_row
  // presses of Down reach the target.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, static_cast<int>(g.header_height + 5)));
  for (std::uint64_t r = 0; r < last_row; ++r) QTest::keyClick(view, Qt::Key_Down);
  ASSERT_EQ(kill_id(grid->current_row()), target);
  const float scrolled = grid->scroll.second;
  ASSERT_GT(scrolled, 0);

  // Other sessions come and go between refreshes: each refresh keeps the
  // scroll of the one before, clamped to the rows it has.
  float kept_scroll = scrolled;
  for (int round = 0; round < 3; ++round) {
    const auto before = grid->result();
    tab.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->result() != before; }, 15000)) << round;
    // The selection follows the session's id and not the row number, which shifts as other
    // sessions come and go. A selection kept by position would aim the kill at somebody else's
    // session.
    EXPECT_EQ(kill_id(grid->current_row()), target) << round;
    EXPECT_EQ(grid->sort_asc, true);
    for (std::uint64_t r = 1; r < grid->total_rows(); ++r) EXPECT_LE(shown_id(r - 1), shown_id(r)) << r;
    kept_scroll = std::min(kept_scroll, grid->max_scroll().second);
    EXPECT_EQ(grid->scroll.second, kept_scroll) << round;
    EXPECT_FLOAT_EQ(grid->col_widths()[1], user_width);
  }
  // The keys select the row's cells; cmd-c copies them.
  QTest::keyClick(view, Qt::Key_Home);
  // From the first column, seven steps with Shift select eight cells, which the copied text joins
  // with seven tabs. The id comes first.
  for (int c = 0; c < 7; ++c) QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_TRUE(clipboard[0].starts_with(std::to_string(target) + "\t")) << clipboard[0];
  EXPECT_EQ(std::count(clipboard[0].begin(), clipboard[0].end(), '\t'), 7);
  // Kill Query on the selected row ends that sleeper's statement.
  QTest::mouseClick(tab.findChild<QWidget*>("kq"), Qt::LeftButton);
  // The tab only sends the dialog out as an event and nothing here shows it, so the test calls
  // on_ok itself in place of the button.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Kill query on connection " + std::to_string(target) + "?");
  (*asked[0].on_ok)();
  // The target is one of the four, depending on the ids the server gave out, so its sleeper is
  // looked up by id to watch its run.
  const Sleeper* killed = nullptr;
  for (const auto& s : sleepers)
    if (s->id == target) killed = s.get();
  ASSERT_TRUE(killed);
  EXPECT_TRUE(eventually([&] { return killed->run->done(); }, 10000));
  tab.timer()->stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tab.ticker().idle(Ticker::Kind::List); }, 10000));
}

// The engine's name becomes part of each test's name, so one engine can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Engines, Live, testing::Values("mysql", "pg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(LivePostgres, EmptyDatabaseQueriesPostgresAndAMissingPidFails) {
  TAVIX_REQUIRE_SERVER("pg", url);
  // An empty string names no database, unlike leaving the argument out. The config keeps it empty
  // while the queries run in postgres.
  auto s = open(url, std::string());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->config().database.empty());
  auto ps = list(*s);
  bool postgres = false;
  for (const auto& p : ps) postgres |= p.db == "postgres";
  EXPECT_TRUE(postgres);
  auto st = tavix_core::block_on(s->status());
  ASSERT_TRUE(st.ok() && st->ok());
  // A pid that is no backend: the server answers false; the kill fails.
  auto r = tavix_core::block_on(s->kill(2'000'000'000, false));
  ASSERT_TRUE(r.ok());
  ASSERT_FALSE(r->ok());
  EXPECT_EQ(r->error().text(), "No server session 2000000000 was found; it may have ended already.");
}

TEST(LiveMssql, StatementsFieldsAndKillThroughTheResponder) {
  namespace tds = tavix_test::tds;
  using tds::Type;
  using tds::Value;
  // The responder answers each batch from the replies set up here, so every statement the session
  // sends needs one. Connecting uses the settings batch, matched by its start, and the version
  // query.
  tds::Responder server;
  server.on([](const std::string& sql) { return sql.starts_with("set textsize "); }, tds::Response().done());
  server.on(std::string(tavix_core::kMssqlVersionQuery),
            tds::Response().result(
                {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
                {{Value::text("16.0.1000.6"), Value::text("Developer Edition (64-bit)"), Value::integer(51),
                  Value::integer(3)}}));
  server.on(std::string(tavix_core::kMssqlAliveQuery),
            tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
  std::vector<tds::Column> pcols;
  pcols.reserve(8);
  // Columns 0 and 5, the id and the time, are integers and the other six are text. The names are
  // empty, so the fields have to be read by position.
  for (int i = 0; i < 8; ++i) pcols.push_back({"", i == 0 || i == 5 ? Type::intn(4) : Type::nvarchar(128)});
  server.on(std::string(tavix_core::processlist_query(tavix_core::Driver::Mssql)),
            tds::Response().result(pcols, {{Value::integer(55), Value::text("sa"), Value::text("web1"),
                                            Value::text("sales"), Value::text("SELECT"), Value::integer(12),
                                            Value::text("running"), Value::text("WAITFOR DELAY '00:01'")}}));
  // Status comes as rows of counter name and value. There is no row for physical reads or for the
  // highest connection count, which the checks below depend on.
  server.on(std::string(tavix_core::status_query(tavix_core::Driver::Mssql)),
            tds::Response().result({{"", Type::nvarchar(128)}, {"", Type::intn(8)}},
                                   {{Value::text("Batch Requests/sec"), Value::integer(900)},
                                    {Value::text("User Connections"), Value::integer(6)},
                                    {Value::text("Page lookups/sec"), Value::integer(4000)},
                                    {Value::text("uptime"), Value::integer(7200)},
                                    {Value::text("running"), Value::integer(1)}}));
  server.on("KILL 55", tds::Response().done());
  ConnectionConfig profile;
  profile.driver = tavix_core::Driver::Mssql;
  profile.host = server.address();
  profile.port = server.port();
  profile.user = "tavix";
  auto s = tavix_core::block_on(Session::connect(profile, "secret"));
  ASSERT_TRUE(s.ok() && s->ok()) << (s.ok() ? s->error().text() : "");
  auto session = s->value();
  auto ps = list(*session);
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0], (ProcessInfo{55, "sa", "web1", "sales", "SELECT", 12, "running", "WAITFOR DELAY '00:01'"}));
  auto st = tavix_core::block_on(session->status());
  ASSERT_TRUE(st.ok() && st->ok());
  EXPECT_EQ(st->value().queries, 900u);
  EXPECT_EQ(st->value().connected, 6u);
  // Without a figure of its own, the maximum equals the current connections, 6, and the missing
  // physical reads count as 0.
  EXPECT_EQ(st->value().max_used, 6u);
  EXPECT_EQ(st->value().physical_reads, 0u);
  EXPECT_EQ(st->value().uptime_s, 7200u);
  // "Kill Session" on the tab: the confirmation, then "KILL 55".
  ServerTabInit init;
  init.session = session;
  ServerTab tab(std::move(init));
  std::optional<app::Modal> asked;
  std::vector<std::string> toasts;
  QObject::connect(&tab, &ServerTab::tab_event, [&](const app::TabEvent& e) {
    if (auto* m = std::get_if<app::tab_event::ShowModal>(&e)) asked = m->modal;
    if (auto* t = std::get_if<app::tab_event::Toast>(&e)) toasts.push_back(t->text);
  });
  // The tab fetches its first list by itself; the kill needs a row to act on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.processes().empty(); }, 10000));
  // There is no button for ending just the query here: KILL on SQL Server ends the whole session.
  EXPECT_FALSE(tab.findChild<QWidget*>("kq"));
  // Puts the cursor on the single row directly, in place of a mouse click in the grid.
  tab.grid()->sel.has_cursor = true;
  QTest::mouseClick(tab.findChild<QWidget*>("kc"), Qt::LeftButton);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->title, "Kill connection 55?");
  EXPECT_EQ(asked->ok_label, "Kill Connection");
  (*asked->on_ok)();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.empty(); }, 10000));
  EXPECT_EQ(toasts[0], "Killed 55");
  // The toast shows what the tab believes. The recorded batches show that exactly "KILL 55"
  // reached the server, and that the list came from the real process query.
  auto batches = server.batches();
  EXPECT_NE(std::find(batches.begin(), batches.end(), "KILL 55"), batches.end());
  EXPECT_NE(
      std::find(batches.begin(), batches.end(), std::string(tavix_core::processlist_query(tavix_core::Driver::Mssql))),
      batches.end());
  // No fetch may still be on its way when the responder goes.
  tab.timer()->stop();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return tab.ticker().idle(Ticker::Kind::List) && tab.ticker().idle(Ticker::Kind::Status); }, 10000));
  (void)tavix_core::block_on(session->disconnect());
}

}  // namespace
}  // namespace tavix::server
