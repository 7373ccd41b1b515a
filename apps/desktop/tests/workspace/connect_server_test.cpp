// Connecting through the workspace against the test servers and the SQL
// Server responder: database lists, the connection list's marks and errors.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <thread>

#include "dev_support.hpp"
#include "home_environment.hpp"
#include "query/query_tab_view.hpp"
#include "server_support.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"
#include "welcome/welcome.hpp"
#include "widgets/toast.hpp"
#include "workspace/status.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::Driver;
using tavix_core::config::ConnectionConfig;
using workspace_test::admin;
using workspace_test::profile_of;
using workspace_test::settle;
using workspace_test::wait_for;

// History and data files of the whole process stay in one temporary home.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

/// Waits until no load runs and every query tab has its console (or the
/// workspace shows why it has none), so that no runtime task is still on
/// its way back when the test ends.
void quiet(Workspace& ws) {
  // Polls the whole workspace instead of one connection, because a load or a console may still be
  // pending on a connection the test no longer looks at. A timeout is recorded with EXPECT, so
  // callers still reach the statements that drop their databases, users and roles.
  EXPECT_TRUE(wait_for([&] {
    for (const auto& conn : ws.conns) {
      if (conn.loading) return false;
      // Tabs of another kind give a null pointer and are skipped. An open modal excuses a missing
      // console but not a running load, which has already returned false above.
      for (const auto& tab : conn.tabs)
        if (auto* q = tab.view.as<query::QueryTabView>(); q && !q->console() && !ws.modal) return false;
    }
    return true;
  }));
}

std::vector<std::string> names(const Conn& conn) {
  std::vector<std::string> out;
  for (const auto& d : conn.databases) out.push_back(d.name);
  return out;
}

/// System databases only after every other one.
bool system_last(const Conn& conn) {
  // Only the boundary is checked, not the order inside either group: sales, archive (system),
  // master (system) passes, while master, sales fails. An empty list or one with system databases
  // only passes too, so callers that need an ordinary database must check for it themselves.
  return std::is_partitioned(conn.databases.begin(), conn.databases.end(),
                             [](const tavix_core::DatabaseInfo& d) { return !d.system; });
}

// The parameter is the key given to TAVIX_REQUIRE_SERVER, "mysql" or "pg". GoogleTest builds a new
// fixture for each test, so no test sees a store written by another, and the home outlives the
// workspaces that the test bodies create on it.
class ServerConnect : public testing::TestWithParam<const char*> {
 protected:
  tavix_test::TempHome home;
};

TEST_P(ServerConnect, WelcomeEventConnects) {
  TAVIX_REQUIRE_SERVER(GetParam(), url);
  QWidget window;
  // The window owns the workspace as its parent, so there is no delete here. Both go before the
  // fixture's home, which the options refer to.
  auto* ws = new Workspace(&window, workspace_test::options(home));
  auto [profile, password] = profile_of(url);
  profile.name = "Test server";
  // A double click sends the event twice: one connection opens.
  Q_EMIT ws->welcome->connect_requested(welcome::WelcomeEvent{profile, password});
  Q_EMIT ws->welcome->connect_requested(welcome::WelcomeEvent{profile, password});
  // Checked before the event loop gets a chance to run again: the mark is set during the signal
  // itself, not when the server answers.
  EXPECT_EQ(ws->welcome->connecting_id, profile.id);
  ASSERT_TRUE(wait_for([&] { return !ws->connecting; }));
  settle();
  // Two accepted events would give a size of 2 here. When the connect failed, the message prints
  // the welcome page's error, the place where a failed attempt leaves its reason.
  ASSERT_EQ(ws->conns.size(), 1u) << ws->welcome->error.value_or("");
  // This reference is used only up to the second connect, which adds to conns and may move its
  // elements.
  const Conn& conn = ws->conns[0];
  EXPECT_EQ(ws->active, 0u);
  EXPECT_FALSE(ws->show_connections);
  EXPECT_FALSE(ws->welcome->connecting_id);
  EXPECT_TRUE(ws->welcome->open_ids.count(profile.id));
  EXPECT_TRUE(system_last(conn));
  EXPECT_FALSE(conn.databases.empty());
  EXPECT_EQ(window.windowTitle().toStdString(), "Tavix — Test server");
  ASSERT_EQ(conn.tabs.size(), 1u);
  EXPECT_EQ(conn.tabs[0].view.as<query::QueryTabView>()->title(), "Query 1");
  // The profile's last use is stamped in the store when it is saved there.
  // The same profile again: a second connection; closing one keeps it marked.
  auto second = profile;
  // The copy keeps the profile's id and changes only the name. Both connections therefore share
  // one entry in open_ids, which the two disconnects below rely on.
  second.name = "Second";
  ws->connect(second, password);
  ASSERT_TRUE(wait_for([&] { return ws->conns.size() == 2; }));
  quiet(*ws);
  EXPECT_EQ(window.windowTitle().toStdString(), "Tavix — Second");
  // The title follows the connection tab the user picks.
  ws->activate_conn(0);
  EXPECT_EQ(window.windowTitle().toStdString(), "Tavix — Test server");
  ws->activate_conn(1);
  EXPECT_EQ(window.windowTitle().toStdString(), "Tavix — Second");
  // Closes "Test server"; "Second" then moves down to index 0, so the same call further down
  // closes the other connection. The mark must last until the last connection with this id is
  // gone.
  ws->disconnect(0);
  EXPECT_TRUE(ws->welcome->open_ids.count(profile.id));
  ws->disconnect(0);
  EXPECT_FALSE(ws->welcome->open_ids.count(profile.id));
  // With no connection left, the workspace falls back to the connection list.
  EXPECT_TRUE(ws->show_connections);
  EXPECT_EQ(window.windowTitle().toStdString(), "Tavix — Second") << "a disconnect keeps the title";
}

TEST_P(ServerConnect, BadPasswordShowsNameAndSentence) {
  TAVIX_REQUIRE_SERVER(GetParam(), url);
  Workspace ws(nullptr, workspace_test::options(home));
  auto [profile, password] = profile_of(url);
  profile.name = "Wrong";
  // Appending makes the password differ from the right one even when that one is empty.
  ws.connect(profile, password + "-not-it");
  ASSERT_TRUE(wait_for([&] { return !ws.connecting; }));
  EXPECT_TRUE(ws.conns.empty());
  // An assertion and not an expectation, since the lines below dereference the optional.
  ASSERT_TRUE(ws.welcome->error);
  EXPECT_TRUE(ws.welcome->error->starts_with("Wrong: ")) << *ws.welcome->error;
  // The prefix "Wrong: " takes 7 characters, so a size above 8 means that at least two characters
  // of a reason follow it.
  EXPECT_GT(ws.welcome->error->size(), 8u);
  // The list shows it.
  auto* label = ws.welcome->findChild<QLabel*>("welcome-error");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text().toStdString(), *ws.welcome->error);
}

// PostgreSQL reads objects over a connection to the database itself, so a
// missing database fails the load (MySQL lists it as empty).
TEST(PostgresConnect, FailedLoadShowsItsToast) {
  TAVIX_REQUIRE_SERVER("pg", url);
  tavix_test::TempHome home;
  QWidget window;
  window.resize(900, 600);
  auto* ws = new Workspace(&window, workspace_test::options(home));
  auto [profile, password] = profile_of(url);
  ws->connect(profile, password);
  // The first load has to end here. Otherwise the loading flag checked after set_database could
  // still belong to it and would prove nothing.
  ASSERT_TRUE(wait_for([&] { return ws->conns.size() == 1 && !ws->conns[0].loading; }));
  std::string missing = tavix_test::make_name("missing");
  ws->set_database(missing);
  // set_database raises the flag before it returns, without a turn of the event loop.
  EXPECT_TRUE(ws->conns[0].loading);
  // The toast is fetched anew on each poll because there may be none yet, or one with another
  // text. Looking for the missing name ties the match to this load.
  ASSERT_TRUE(wait_for([&] {
    auto* shown = widgets::current_toast(&window);
    return shown && shown->text().contains(QString::fromStdString(missing));
  })) << "loading "
      << ws->conns[0].loading << ", objects " << ws->conns[0].objects.has_value();
  auto* toast = widgets::current_toast(&window);
  EXPECT_TRUE(toast->text().startsWith("Couldn't load objects: ")) << toast->text().toStdString();
  // Nothing is stored for the missing database; the query tab, whose own
  // switch failed, may lead the workspace back to its database meanwhile.
  const auto& objects = ws->conns[0].objects;
  // The message dereferences objects only when the check fails, and it can fail only when objects
  // holds a value.
  EXPECT_TRUE(!objects || objects->database != missing) << objects->database;
  quiet(*ws);
}

TEST_P(ServerConnect, DeveloperConnectGatesTheHooks) {
  TAVIX_REQUIRE_SERVER(GetParam(), url);
  auto [profile, password] = profile_of(url);
  {
    // A failed auto-connect drops the hooks: a later connect is the user's.
    Workspace ws(nullptr, workspace_test::options(home));
    // Set by hand to stand for a running auto-connect; the connect that follows is treated as that
    // one.
    ws.dev_hooks_pending = true;
    ws.connect(profile, password + "-not-it");
    ASSERT_TRUE(wait_for([&] { return !ws.connecting; }));
    EXPECT_FALSE(ws.dev_hooks_pending);
    ws.connect(profile, password);
    ASSERT_TRUE(wait_for([&] { return ws.conns.size() == 1 && !ws.conns[0].loading; }));
    // The failure has cleared the pending flag, so this successful connect is not recorded as the
    // developer's, although it uses the same profile.
    EXPECT_FALSE(ws.dev_conn);
    quiet(ws);
  }
  // A successful one records its connection; its first load consumes the hooks.
  profile.database = std::string(GetParam()) == "pg" ? "postgres" : "mysql";
  Workspace ws(nullptr, workspace_test::options(home));
  ws.dev_hooks_pending = true;
  ws.connect(profile, password);
  // Waits for the connection only, not for its load: dev_conn is set when the connection is added,
  // while the pending flag falls only after the load checked below.
  ASSERT_TRUE(wait_for([&] { return ws.conns.size() == 1; }));
  EXPECT_EQ(ws.dev_conn, ws.conns[0].id);
  ASSERT_TRUE(wait_for([&] { return !ws.conns[0].loading; }));
  EXPECT_FALSE(ws.dev_hooks_pending);
  quiet(ws);
}

TEST_P(ServerConnect, DeveloperUrlConnectsOnlyInADeveloperBuild) {
  TAVIX_REQUIRE_SERVER(GetParam(), url);
  // The variables come from a reader: setenv would race the runtime's threads.
  EnvReader env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "TAVIX_DEV_URL") return url;
    if (std::string(name) == "TAVIX_DEV_ENV") return std::string("staging");
    return std::nullopt;
  };
  Workspace ws(nullptr, workspace_test::dev_options(home, true, env));
  // Without the hooks compiled in, the same variables must start nothing, so the constructor
  // leaves no attempt running and there is nothing to wait for.
  if (!workspace_test::dev_hooks_built()) {
    EXPECT_FALSE(ws.connecting);
    EXPECT_FALSE(ws.dev_hooks_pending);
    return;
  }
  ASSERT_TRUE(wait_for([&] { return !ws.connecting; }));
  ASSERT_EQ(ws.conns.size(), 1u) << ws.welcome->error.value_or("");
  EXPECT_EQ(ws.conns[0].profile.name, "Sandbox");
  EXPECT_EQ(ws.conns[0].profile.environment, tavix_core::config::Environment::Staging);
  // The password came from the environment's URL, and the profile is marked so that it is not
  // saved.
  EXPECT_FALSE(ws.conns[0].profile.save_password);
  EXPECT_EQ(ws.dev_conn, ws.conns[0].id);
  quiet(ws);
}

// Runs each ServerConnect test once per engine and uses the key as the suffix, as in
// Engines/ServerConnect.WelcomeEventConnects/pg. GoogleTest needs these suffixes to be unique and
// free of dashes.
INSTANTIATE_TEST_SUITE_P(Engines, ServerConnect, testing::Values("mysql", "pg"),
                         [](const auto& info) { return std::string(info.param); });

TEST(MariadbConnect, UserWhoSeesOnlySystemSchemas) {
  TAVIX_REQUIRE_SERVER("mysql", url);
  tavix_test::TempHome home;
  std::string user = tavix_test::make_name("wsu");
  // The account gets no grants, so the server lists only system schemas to it.
  admin(url, "", "CREATE USER '" + user + "'@'%' IDENTIFIED BY 'pw-" + user + "'");
  auto [profile, password] = profile_of(url);
  profile.user = user;
  // The profile from the URL may name a database that this user cannot open.
  profile.database.clear();
  Workspace ws(nullptr, workspace_test::options(home));
  ws.connect(profile, "pw-" + user);
  // The outcome is kept in a variable and asserted only after DROP USER. A fatal assertion returns
  // from the test at once and would leave the user on the server.
  bool done = wait_for([&] { return !ws.connecting; });
  admin(url, "", "DROP USER '" + user + "'@'%'");
  ASSERT_TRUE(done);
  ASSERT_EQ(ws.conns.size(), 1u) << ws.welcome->error.value_or("");
  const Conn& conn = ws.conns[0];
  EXPECT_TRUE(std::all_of(conn.databases.begin(), conn.databases.end(), [](const auto& d) { return d.system; }))
      << testing::PrintToString(names(conn));
  // With system schemas only, none is chosen as current and no load starts.
  EXPECT_EQ(conn.current_database, "");
  EXPECT_FALSE(conn.loading);
  quiet(ws);
}

TEST(MariadbConnect, CountsAndSizesFollowTheList) {
  TAVIX_REQUIRE_SERVER("mysql", url);
  tavix_test::TempHome home;
  std::string db = tavix_test::make_name("wsdb");
  admin(url, "", "CREATE DATABASE " + db);
  admin(url, db, "CREATE TABLE a (id INT PRIMARY KEY, name VARCHAR(20))");
  admin(url, db, "CREATE TABLE b (id INT PRIMARY KEY)");
  admin(url, db, "CREATE VIEW v AS SELECT id FROM a");
  auto [profile, password] = profile_of(url);
  profile.database = db;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.connect(profile, password);
  bool done = wait_for([&] { return !ws.connecting; });
  // Looks the entry up again on every call, since the connection or its list may not exist yet
  // while polling. Callers must test for null.
  auto at = [&](const std::string& name) -> const tavix_core::DatabaseInfo* {
    if (ws.conns.empty()) return nullptr;
    for (const auto& d : ws.conns[0].databases)
      if (d.name == name) return &d;
    return nullptr;
  };
  // The count covers tables and views together: a, b and v make 3. It arrives after the list
  // itself, hence a wait of its own.
  bool sized = done && wait_for([&] { return at(db) && at(db)->tables == 3; });
  // Each wait runs only if the one before it succeeded, so a failure costs one timeout and not
  // three.
  bool system_sized = sized && wait_for([&] { return at("mysql") && at("mysql")->tables > 0; });
  if (sized) {
    EXPECT_GT(at(db)->bytes, 0u);
  }
  quiet(ws);
  // Dropped before the first fatal assertion, so the database goes even when the connect failed.
  admin(url, "", "DROP DATABASE " + db);
  ASSERT_TRUE(done);
  EXPECT_TRUE(sized) << testing::PrintToString(names(ws.conns.at(0)));
  EXPECT_TRUE(system_sized);
}

TEST(PostgresConnect, TemplatesLastAndRevokedConnectHasNoSize) {
  TAVIX_REQUIRE_SERVER("pg", url);
  tavix_test::TempHome home;
  std::string db = tavix_test::make_name("wsdb");
  std::string role = tavix_test::make_name("wsr");
  admin(url, "", "CREATE DATABASE " + db);
  // PostgreSQL lets PUBLIC connect to a new database by default. Without this line the new role
  // could open it and read its size.
  admin(url, "", "REVOKE CONNECT ON DATABASE " + db + " FROM PUBLIC");
  admin(url, "", "CREATE ROLE " + role + " LOGIN PASSWORD 'pw'");
  auto [profile, password] = profile_of(url);
  profile.user = role;
  // No database named: the list is read through "postgres".
  profile.database.clear();
  Workspace ws(nullptr, workspace_test::options(home));
  ws.connect(profile, "pw");
  bool done = wait_for([&] { return !ws.connecting; });
  auto at = [&](const std::string& name) -> const tavix_core::DatabaseInfo* {
    if (ws.conns.empty()) return nullptr;
    for (const auto& d : ws.conns[0].databases)
      if (d.name == name) return &d;
    return nullptr;
  };
  // Sizes follow the list one database at a time, in its order: template1,
  // listed last, is measured after the others.
  bool sized = done && wait_for([&] { return at("template1") && at("template1")->bytes > 0; });
  const tavix_core::DatabaseInfo* own = at(db);
  // A missing entry becomes 1, so it cannot pass for the expected 0.
  const std::uint64_t own_bytes = own ? own->bytes : 1;
  quiet(ws);
  admin(url, "", "DROP DATABASE " + db);
  admin(url, "", "DROP ROLE " + role);
  ASSERT_TRUE(done);
  ASSERT_EQ(ws.conns.size(), 1u) << ws.welcome->error.value_or("");
  EXPECT_TRUE(sized);
  const Conn& conn = ws.conns[0];
  EXPECT_TRUE(system_last(conn));
  ASSERT_NE(at("template1"), nullptr);
  EXPECT_TRUE(at("template1")->system);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own_bytes, 0u);
  EXPECT_FALSE(own->system);
  ASSERT_NE(at("postgres"), nullptr);
  EXPECT_GT(at("postgres")->bytes, 0u);
  // The encoding comes with the list, so it is known even for a database that the role may not
  // connect to.
  EXPECT_EQ(own->charset, "UTF8");
}

TEST(MssqlConnect, OfflineAndNullStatesAreSystem) {
  namespace tds = tavix_test::tds;
  using tds::Type;
  using tds::Value;
  tavix_test::TempHome home;
  tds::Responder server;
  // Matched by its beginning because a number follows; the other answers are registered under the
  // application's own query texts and follow them when they change.
  server.on([](const std::string& sql) { return sql.starts_with("set textsize "); }, tds::Response().done());
  server.on(std::string(tavix_core::kMssqlVersionQuery),
            tds::Response().result(
                {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
                {{Value::text("16.0.1000.6"), Value::text("Developer Edition (64-bit)"), Value::integer(51),
                  Value::integer(3)}}));
  server.on(std::string(tavix_core::kMssqlAliveQuery),
            tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
  // Columns are name, collation, size in bytes and state. The rows arrive in name order, and only
  // "sales" is both online and not a built-in database.
  server.on(
      std::string(tavix_core::database_list_query(Driver::Mssql)),
      tds::Response().result(
          {{"", Type::nvarchar(128)}, {"", Type::nvarchar(128)}, {"", Type::intn(8)}, {"", Type::nvarchar(60)}},
          {{Value::text("archive"), Value::text("Latin1_General_CI_AS"), Value::integer(8192), Value::text("OFFLINE")},
           {Value::text("master"), Value::text(""), Value::integer(1), Value::text("ONLINE")},
           {Value::text("odd"), Value::text(""), Value::integer(2), Value::null()},
           {Value::text("sales"), Value::text("Latin1_General_CI_AS"), Value::integer(16384), Value::text("ONLINE")}}));
  ConnectionConfig profile;
  profile.name = "responder";
  profile.driver = Driver::Mssql;
  profile.host = server.address();
  profile.port = server.port();
  profile.user = "tavix";
  Workspace ws(nullptr, workspace_test::options(home));
  ws.connect(profile, "secret");
  ASSERT_TRUE(wait_for([&] { return !ws.connecting; }));
  ASSERT_EQ(ws.conns.size(), 1u) << ws.welcome->error.value_or("");
  const Conn& conn = ws.conns[0];
  // The ordinary database moves to the front and the rest keep the server's order. "archive"
  // counts as system for being OFFLINE and "odd" for its NULL state, while "master" is ONLINE and
  // counts by its name.
  EXPECT_EQ(names(conn), (std::vector<std::string>{"sales", "archive", "master", "odd"}));
  // The profile names no database, so the only ordinary one is taken.
  EXPECT_EQ(conn.current_database, "sales");
  EXPECT_EQ(conn.databases[0].bytes, 16384u);
  EXPECT_EQ(conn.databases[0].collation, "Latin1_General_CI_AS");
  EXPECT_TRUE(conn.databases[1].system);
  EXPECT_TRUE(conn.databases[3].system);
  quiet(ws);
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

// The status bar's run state follows a real run: rows arriving, then a later statement.
TEST(StatusRunState, FetchingWhileRowsArriveThenRunning) {
  TAVIX_REQUIRE_SERVER("pg", url);
  auto [profile, password] = profile_of(url);
  auto session = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  // Two results are nested: the outer one comes from block_on, the inner one from the connect
  // itself. Both must be good before the value is taken.
  ASSERT_TRUE(session.ok() && session->ok());
  std::shared_ptr<tavix_core::Session> s = session->value();
  auto console = tavix_core::block_on(s->console(std::nullopt));
  ASSERT_TRUE(console.ok() && console->ok());
  // pg_sleep_for: the server tab's developer kill, tested beside this,
  // takes any "SLEEP(" it lists.
  auto exec = console->value()->run(
      {"SELECT g, repeat('x', 40) FROM generate_series(1, 4000000) g", "SELECT pg_sleep_for('1.5 seconds')"}, {});

  WorkspaceState state;
  Conn conn = workspace_test::offline_conn("pg");
  TabView view{TabKind::Query, next_tab_id(), nullptr};
  conn.tabs.emplace_back(view);
  state.add_conn(std::move(conn));
  // Ignores the tab it is asked about and always reports the real execution. That lets an offline
  // connection with an empty view show the state of a live run.
  TabReader reader = [&](const TabView&) {
    TabReadout out;
    for (auto& r : exec->results()) out.results.push_back(r);
    out.execution = exec;
    return out;
  };
  // Holds each state once per unbroken stretch, for example "Running…", "Fetching", "Running…",
  // however many polls saw it.
  std::vector<std::string> seen;
  while (!exec->done()) {
    auto run = status_info(state, reader, 1.0f, 0, 0).run;
    std::string text = run ? *run : "";
    // The text after "Fetching…" can change from poll to poll, so it is cut to one word; otherwise
    // each change would count as a new state.
    std::string kind = text.rfind("Fetching…", 0) == 0 ? "Fetching" : text;
    if (seen.empty() || seen.back() != kind) seen.push_back(kind);
    // At 2 ms per poll the 1.5 second sleep is sampled many times, so its state is sure to be
    // recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(status_info(state, reader, 1.0f, 0, 0).run);
  ASSERT_FALSE(exec->error()) << *exec->error();
  // Possibly "Running…" before the first row, then fetching, then the sleep.
  ASSERT_GE(seen.size(), 2u);
  auto fetching = std::find(seen.begin(), seen.end(), "Fetching");
  ASSERT_NE(fetching, seen.end());
  EXPECT_EQ(seen.back(), "Running…");
  // A second entry would mean that the state left fetching and came back while rows were still
  // arriving.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Fetching"), 1);
  auto closed = tavix_core::block_on(s->disconnect());
  (void)closed;
}

}  // namespace
}  // namespace tavix::app
