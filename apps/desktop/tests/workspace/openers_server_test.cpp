// Backup and server tabs, dumps and whole-table exports opened from the
// workspace on the test servers, through recording factories.

#include <gtest/gtest.h>

#include "backup/backup_tab.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "dev_support.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "join_builder/view.hpp"
#include "query/query_tab_view.hpp"
#include "server/server_tab.hpp"
#include "server_support.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"
#include "welcome/welcome.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/toast.hpp"
#include "workspace/openers.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::Driver;
using tavix_core::config::ConnectionConfig;
using workspace_test::admin;
using workspace_test::profile_of;
using workspace_test::settle;
using workspace_test::wait_for;

// The binary's home environment comes with connect_server_test.cpp.

/// The connection's active tab view (the tests open one first).
const TabView& active(const Conn& conn) { return conn.tabs.at(conn.active_tab).view; }

/// A database of its own with `orders` (three rows); PostgreSQL adds a
/// schema `sales` with its own `orders` (one row) and public."a.b" (two rows).
class Openers : public testing::TestWithParam<const char*> {
 protected:
  // Builds the world of one test: a new database, its tables, then a workspace connected to it.
  // Googletest runs TearDown even when SetUp stops early, so each step leaves the members in a
  // state that TearDown can handle.
  void SetUp() override {
    // Saved before anything can leave SetUp, because TearDown writes saved_ back in every case and
    // would otherwise install an empty set of factories.
    saved_ = view_factories();
    TAVIX_REQUIRE_SERVER(GetParam(), server);
    url = server;
    pg = std::string(GetParam()) == "pg";
    db = tavix_test::make_name("open");
    // PostgreSQL needs an existing database to connect to before it can create another; MySQL
    // accepts a connection without one.
    const std::string admin_db = pg ? "postgres" : "";
    admin(url, admin_db, "CREATE DATABASE " + db);
    // Set once the CREATE call has come back. If SetUp ends before this point, TearDown skips the
    // DROP.
    created = true;
    if (pg)
      admin(url, db,
            "CREATE TABLE orders (id int); INSERT INTO orders VALUES (1),(2),(3);"
            "CREATE SCHEMA sales; CREATE TABLE sales.orders (id int); INSERT INTO sales.orders VALUES (9);"
            "CREATE TABLE \"a.b\" (v text); INSERT INTO \"a.b\" VALUES ('x'),('y');"
            "CREATE TABLE a (id int)");
    else {
      // One statement per call here, while the PostgreSQL branch sends its statements as one
      // batch.
      admin(url, db, "CREATE TABLE orders (id int)");
      admin(url, db, "INSERT INTO orders VALUES (1),(2),(3)");
    }
    ws = std::make_unique<Workspace>(&window, workspace_test::options(home));
    window.resize(1000, 700);
    window.show();
    // The profile comes from the server's URL, so its database is replaced to make the workspace
    // start in the new one.
    auto [profile, password] = profile_of(url);
    profile.database = db;
    ws->connect(profile, password);
    // Connecting is asynchronous. The tests index conns[0] without a check, so SetUp goes on only
    // when that entry exists and has finished loading; on a timeout the welcome page's error
    // becomes the failure message.
    ASSERT_TRUE(wait_for([&] { return ws->conns.size() == 1 && !ws->conns[0].loading; }))
        << ws->welcome->error.value_or("");
  }
  // The order matters: the factories go back first, the workspace is destroyed next, and the
  // database is dropped last, when the workspace's own tabs no longer use it. PostgreSQL refuses
  // to drop a database with open sessions, and FORCE ends those that remain.
  void TearDown() override {
    view_factories() = saved_;
    if (ws) {
      quiet();
      ws.reset();
    }
    if (created)
      admin(url, pg ? "postgres" : "", (pg ? "DROP DATABASE " + db + " WITH (FORCE)" : "DROP DATABASE " + db));
  }
  // Waits until each query tab has its console, so that the workspace is not destroyed while one
  // is still opening. Tabs of other kinds give a null pointer from as<> and are passed over.
  void quiet() {
    EXPECT_TRUE(wait_for([&] {
      for (const auto& conn : ws->conns)
        for (const auto& tab : conn.tabs)
          if (auto* q = tab.view.as<query::QueryTabView>(); q && !q->console()) return false;
      return true;
    }));
  }
  // Gives an empty string when no toast exists, so it can be used in comparisons and in failure
  // messages alike.
  std::string toast_text() {
    auto* t = widgets::current_toast(&window);
    return t ? t->text().toStdString() : std::string();
  }
  // Exports one table through a recorder; the recorded request, if any.
  std::optional<tavix_core::export_::ExportRequest> export_of(std::string database, tavix_core::catalog::TableRef ref,
                                                              const std::string& toast_start = {}) {
    std::optional<tavix_core::export_::ExportRequest> got;
    // The recorder takes the place of the export dialog: it keeps the request and returns a bare
    // widget, which the workspace still puts into its modal. Tests can therefore check the modal
    // as well as the request.
    view_factories().export_dialog = [&](tavix_core::export_::ExportRequest r, QWidget* parent, int*) -> QWidget* {
      got = std::move(r);
      return new QWidget(parent);
    };
    // A toast left by an earlier export could satisfy the wait below at once, so it is hidden
    // first and only a visible toast counts.
    if (auto* t = widgets::current_toast(&window)) t->hide();
    ws->export_table(std::move(database), std::move(ref));
    // Two things end the wait: a recorded request, or a visible toast that begins with
    // toast_start. With the default empty toast_start only a request does, so an unexpected
    // failure runs into the timeout and prints the toast.
    bool ended = wait_for([&] {
      if (got) return true;
      auto* t = widgets::current_toast(&window);
      return t && t->isVisible() && !toast_start.empty() && t->text().startsWith(QString::fromStdString(toast_start));
    });
    EXPECT_TRUE(ended) << toast_text();
    return got;
  }
  // Reads the first column only, which is enough for the one-column tables of this fixture. A null
  // cell becomes the text NULL.
  std::vector<std::string> cells(const tavix_core::ResultSet& rs) {
    std::vector<std::string> out;
    auto rows = rs.rows();
    for (std::uint64_t r = 0; r < rows->count(); ++r) {
      auto t = rows->text(r, 0);
      out.push_back(t ? t->str() : "NULL");
    }
    return out;
  }
  ViewFactories saved_;
  tavix_test::TempHome home;
  // Members are destroyed in reverse order, so ws goes before the window it was built on, and both
  // go before home.
  QWidget window;
  std::unique_ptr<Workspace> ws;
  std::string url, db;
  bool pg = false;
  bool created = false;
};

TEST_P(Openers, ExportReadsEveryRow) {
  auto request = export_of(db, tavix_core::catalog::TableRef{std::nullopt, "orders"});
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->result);
  EXPECT_EQ(request->result->row_count(), 3u);
  // The table has a single column, so the three indexes stand for its rows 0 to 2: a whole-table
  // export selects each row it has read.
  EXPECT_EQ(request->selected, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_TRUE(request->view_rows.empty());
  EXPECT_TRUE(request->key_columns.empty());
  EXPECT_EQ(request->target, std::make_pair(db, std::string("orders")));
  // The request carries the connection's own session and not a second one.
  EXPECT_EQ(request->session, ws->conns[0].session);
  ASSERT_TRUE(ws->modal);
  EXPECT_EQ(ws->modal->modal.kind, Modal::Kind::View);
  EXPECT_EQ(ws->modal->modal.width, 980);
}

TEST_P(Openers, ExportFailuresEndInOneNotification) {
  // A missing table: the SELECT fails, the poll ends, no dialog.
  auto none = export_of(db, tavix_core::catalog::TableRef{std::nullopt, "missing"}, "Couldn't read missing: ");
  EXPECT_FALSE(none);
  EXPECT_FALSE(ws->modal);
  settle();
  // The poll timer has no handle here, so it is recognised by its interval. The settle before this
  // loop lets pending events run, so a timer that is still active has really been left behind.
  for (auto* timer : ws->findChildren<QTimer*>())
    EXPECT_FALSE(timer->isActive() && timer->interval() == ws->export_poll_ms) << "the poll still runs";
  // A database that does not exist: the console does not open.
  std::string gone = tavix_test::make_name("gone");
  // This fails one step earlier than the missing table, so the toast has another beginning: "open"
  // for the console, "read" for the SELECT. Both name the table.
  none = export_of(gone, tavix_core::catalog::TableRef{std::nullopt, "orders"}, "Couldn't open orders: ");
  EXPECT_FALSE(none);
  EXPECT_FALSE(ws->modal);
}

// Uses the real factories, since the test looks into the real backup view. The tab is opened once
// on the restore page and then given a preset, and the same pointer is read throughout, which
// shows that the preset reaches the open tab.
TEST_P(Openers, TheBackupTabOpensOnItsPageTakesPresetsAndToasts) {
  view_factories() = default_view_factories();
  ws->open_backup(BackupPage::Restore);
  settle();
  if (pg) {
    EXPECT_NE(active(ws->conns[0]).kind, TabKind::Backup) << "MySQL only";
    return;
  }
  ASSERT_EQ(active(ws->conns[0]).kind, TabKind::Backup);
  auto* tab = qobject_cast<tavix::backup::BackupTabView*>(active(ws->conns[0]).view.data());
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->view().tab, tavix::backup::BackupTab::Restore);
  // A preset does two things to the open tab: it turns to the back-up page and leaves exactly this
  // database selected.
  ws->backup_object(db, std::nullopt);
  settle();
  EXPECT_EQ(tab->view().tab, tavix::backup::BackupTab::BackUp);
  EXPECT_EQ(tab->view().backup.selected_databases, std::set<std::string>{db});
  Q_EMIT tab->backup_event("Backup finished");
  settle();
  EXPECT_EQ(toast_text(), "Backup finished");
}

// Both view factories add to one counter, so a view built twice shows up as a count that is too
// high. The number of tabs is compared with the one before, because a tab is already open.
TEST_P(Openers, SecondOpenReusesTheTab) {
  int made = 0;
  int pages = 0;
  view_factories().server_tab = [&](std::shared_ptr<tavix_core::Session>, QWidget* parent) -> QWidget* {
    ++made;
    return new QWidget(parent);
  };
  view_factories().backup_view = [&](BackupViewInit, QWidget* parent) -> QWidget* {
    ++made;
    return new QWidget(parent);
  };
  // The offset of 10 tells a page with the value 0 from a factory that was never called. The 11
  // expected below is page value 1, the restore page asked for last.
  view_factories().backup_page = [&](QWidget*, BackupPage page) { pages = static_cast<int>(page) + 10; };
  std::size_t before = ws->conns[0].tabs.size();
  ws->open_server();
  // The query tab takes the focus away from the server tab, so the second open_server has to find
  // and activate the existing one. Two new tabs remain, not three.
  ws->new_query("");
  ws->open_server();
  settle();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ws->conns[0].tabs.size(), before + 2);
  ASSERT_EQ(active(ws->conns[0]).kind, TabKind::Server);
  EXPECT_TRUE(active(ws->conns[0]).view->property("shown").toBool());
  ws->open_backup(BackupPage::BackUp);
  ws->open_backup(BackupPage::Restore);
  settle();
  // On PostgreSQL both backup calls are refused with a toast: no view is built and the server tab
  // stays active. On MySQL the first call builds the view and the second only turns its page.
  if (pg) {
    EXPECT_EQ(made, 1);
    EXPECT_EQ(toast_text(),
              "Backup & restore run through MySQL Shell: MySQL only for now (PostgreSQL isn't supported yet).");
    EXPECT_EQ(active(ws->conns[0]).kind, TabKind::Server);
  } else {
    EXPECT_EQ(made, 2);
    EXPECT_EQ(pages, 11);
    EXPECT_EQ(active(ws->conns[0]).kind, TabKind::Backup);
    // The server tab learns that it is hidden now.
    for (const auto& tab : ws->conns[0].tabs) {
      if (tab.view.kind == TabKind::Server) {
        EXPECT_FALSE(tab.view.view->property("shown").toBool());
      }
    }
  }
  // Dumps: an empty database name shows nothing.
  int dumps = 0;
  view_factories().dump_dialog = [&](std::shared_ptr<tavix_core::Session>, std::string, std::optional<std::string>,
                                     QWidget* parent) -> QWidget* {
    ++dumps;
    return new QWidget(parent);
  };
  // The empty name is turned away before the factory is called, so neither the counter nor the
  // modal changes.
  ws->dump_object("", std::nullopt);
  EXPECT_EQ(dumps, 0);
  EXPECT_FALSE(ws->modal);
  ws->dump_object(db, std::string("orders"));
  EXPECT_EQ(dumps, 1);
  ASSERT_TRUE(ws->modal);
  EXPECT_EQ(ws->modal->modal.width, 560);
  ws->close_modal();
}

TEST_P(Openers, TheServerTabsGridIsTheActiveGridAndCopiesToTheSystemClipboard) {
  ws->open_server();
  ASSERT_EQ(active(ws->conns[0]).kind, TabKind::Server);
  auto* tab = active(ws->conns[0]).as<server::ServerTab>();
  ASSERT_TRUE(tab);
  // The process list arrives asynchronously, and cell (0, 0) used below exists only after the
  // first answer.
  ASSERT_TRUE(wait_for([&] { return !tab->processes().empty(); }));
  EXPECT_EQ(ws->active_grid(), tab->grid());
  // Qt gives a focus widget only within the active window, so the window is activated before
  // refocus is tested.
  window.activateWindow();
  ws->refocus();
  EXPECT_EQ(QApplication::focusWidget(), tab->grid_view());
  auto grid = tab->grid();
  grid->select_cell(0, 0, false, false);
  grid->services().copy(*grid, false);
  // The fallback "?" makes a null cell differ from an empty clipboard, so a copy that did nothing
  // isn't taken for a match.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), grid->cell_value(0, 0).value_or("?"));
  // The dashboard shows no grid: the focus stays where it is.
  tab->set_dashboard(true);
  EXPECT_FALSE(ws->active_grid());
  // Moves the focus off the grid first; otherwise the check after refocus would see the old focus
  // and prove nothing.
  ws->setFocus();
  ws->refocus();
  EXPECT_NE(QApplication::focusWidget(), tab->grid_view());
  // The timer stops first so that no new request starts, then both kinds of running request are
  // awaited. In the other order a tick could start one after the wait.
  tab->timer()->stop();
  EXPECT_TRUE(wait_for([&] {
    return tab->ticker().idle(server::Ticker::Kind::List) && tab->ticker().idle(server::Ticker::Kind::Status);
  }));
}

TEST_P(Openers, JoinBuilderLoadsTheCatalogAndRunsItsBody) {
  ws->open_join_builder(std::string("orders"), std::nullopt);
  ASSERT_TRUE(ws->modal);
  auto* view = qobject_cast<join_builder::JoinBuilderView*>(ws->modal->modal.view.data());
  ASSERT_TRUE(view);
  auto builder = view->builder();
  // Waits for either outcome, so a failed load ends the test at once with its error and not with a
  // timeout.
  ASSERT_TRUE(wait_for([&] { return builder->catalog != nullptr || builder->error.has_value(); }));
  ASSERT_FALSE(builder->error) << *builder->error;
  EXPECT_EQ(builder->query.base, "orders");
  // Taken before finish, which closes the modal that shows the builder.
  std::string sql = builder->built().sql;
  ASSERT_FALSE(sql.empty());
  // The active query tab gets the SQL; only its body runs.
  auto* tab = active(ws->conns[0]).as<query::QueryTabView>();
  ASSERT_TRUE(tab);
  builder->finish(true);
  EXPECT_FALSE(ws->modal);
  settle();
  // Cuts the semicolons at the end: for "SELECT 1;;" the last other character is at index 7, so
  // eight characters remain. The run gets this body, while the editor text keeps one semicolon and
  // a line break after it.
  std::string body = sql.substr(0, sql.find_last_not_of(';') + 1);
  EXPECT_EQ(tab->last_run(), std::vector<std::string>{body});
  EXPECT_NE(tab->editor()->text_utf8().find(body + ";\n"), std::string::npos);
}

TEST_P(Openers, DeveloperJoinHookInsertsAndRunsItsSql) {
  // The variables the workspace reads, on the developer's own connection.
  tavix_test::ScopedEnv join("TAVIX_DEV_JOIN", std::string("1, orders"));
  tavix_test::ScopedEnv pick("TAVIX_DEV_JOIN_PICK", std::string("1"));
  tavix_test::ScopedEnv insert("TAVIX_DEV_JOIN_INSERT", std::string("run"));
  ws->set_dev_runner(workspace_test::dev_runner(*ws));
  // The hooks act on the connection named here, so its id and the runner are set before
  // run_dev_hooks.
  ws->dev_conn = ws->conns[0].id;
  auto* tab = active(ws->conns[0]).as<query::QueryTabView>();
  ASSERT_TRUE(tab);
  ws->run_dev_hooks();
  ASSERT_TRUE(ws->modal);
  auto* view = qobject_cast<join_builder::JoinBuilderView*>(ws->modal->modal.view.data());
  ASSERT_TRUE(view);
  auto builder = view->builder();
  // Checked without waiting: the picker and the base table are already set when run_dev_hooks
  // returns, before the tables have loaded.
  EXPECT_TRUE(builder->pick_open) << "the first table's picker opens";
  EXPECT_EQ(builder->query.base, "orders");
  // Once the tables have loaded the builder inserts its SQL and runs it.
  ASSERT_TRUE(wait_for([&] { return !ws->modal; })) << builder->error.value_or("");
  settle();
  ASSERT_EQ(tab->last_run().size(), 1U);
  EXPECT_NE(tab->last_run()[0].find("orders"), std::string::npos) << tab->last_run()[0];
}

// The generator names the runs by engine, such as Engines/Openers.ExportReadsEveryRow/pg, so one
// engine can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Engines, Openers, testing::Values("mysql", "pg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

using PostgresOpeners = Openers;

// The alias gives these tests a suite name of their own, so they can be instantiated for
// PostgreSQL alone while sharing the fixture.
TEST_P(PostgresOpeners, SchemaAndDottedNamesExportThemselves) {
  auto sales = export_of(db, tavix_core::catalog::TableRef{std::string("sales"), "orders"});
  ASSERT_TRUE(sales && sales->result);
  // The single 9 exists only in sales.orders; public.orders would give 1, 2 and 3. The cells
  // therefore tell which of the two tables was read.
  EXPECT_EQ(cells(*sales->result), std::vector<std::string>{"9"});
  EXPECT_EQ(sales->result->sql(), "SELECT * FROM \"sales\".\"orders\"");
  ws->close_modal();
  // public."a.b", not the table b of a schema a.
  auto dotted = export_of(db, tavix_core::catalog::TableRef{std::nullopt, "a.b"});
  ASSERT_TRUE(dotted && dotted->result);
  EXPECT_EQ(cells(*dotted->result), (std::vector<std::string>{"x", "y"}));
  // The target keeps the plain name without quotes; quoting belongs to the SQL only.
  EXPECT_EQ(dotted->target->second, "a.b");
}

TEST_P(PostgresOpeners, DeveloperJoinHookSetsTheKindAndKeepsTheBuilderOpen) {
  tavix_test::ScopedEnv join("TAVIX_DEV_JOIN", std::string("orders,a"));
  tavix_test::ScopedEnv kind("TAVIX_DEV_JOIN_KIND", std::string("Left-Anti"));
  tavix_test::ScopedEnv insert("TAVIX_DEV_JOIN_INSERT", std::string(""));
  ws->set_dev_runner(workspace_test::dev_runner(*ws));
  ws->dev_conn = ws->conns[0].id;
  ws->run_dev_hooks();
  ASSERT_TRUE(ws->modal);
  auto* view = qobject_cast<join_builder::JoinBuilderView*>(ws->modal->modal.view.data());
  ASSERT_TRUE(view);
  auto builder = view->builder();
  ASSERT_TRUE(wait_for([&] { return builder->catalog != nullptr || builder->error.has_value(); }));
  ASSERT_FALSE(builder->error) << *builder->error;
  // Two names make one step: orders is the base and a is joined to it. The kind is given in mixed
  // case with a hyphen and still resolves.
  ASSERT_EQ(builder->query.steps.size(), 1U);
  EXPECT_EQ(builder->query.steps[0].kind, tavix_core::join::JoinKind::LeftAnti);
  EXPECT_FALSE(builder->pick_open);
  settle();
  EXPECT_TRUE(ws->modal) << "an empty insert inserts nothing";
  ws->close_modal();
}

INSTANTIATE_TEST_SUITE_P(Engines, PostgresOpeners, testing::Values("pg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tavix::app
