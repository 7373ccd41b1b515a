// A developer build driven by its TAVIX_DEV_ variables on the test servers:
// the application runs as a child process under offscreen Qt with a
// temporary HOME, and the tests read the server and its standard error.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_app.hpp"
#include "server_sessions.hpp"
#include "tavix/backup/runs.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using Vars = std::vector<std::pair<std::string, std::string>>;

/// The server URL with its path replaced by the database.
std::string with_database(const std::string& url, const std::string& db) {
  const auto host = url.find("://");
  const auto slash = url.find('/', host == std::string::npos ? 0 : host + 3);
  return (slash == std::string::npos ? url : url.substr(0, slash)) + "/" + db;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

/// Qt's own complaints on standard error (a timer on the wrong thread, a
/// bad connection, a painter misused).
std::vector<std::string> qt_warnings(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    for (const char* prefix : {"QObject::", "QWidget::", "QPainter::", "QTimer", "QBasicTimer"})
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

/// A database of its own on one server.
class DevHooksProcess : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER(GetParam(), server);
    url = server;
    pg = std::string(GetParam()) == "pg";
    db = tavix_test::make_name("devrun");
    admin = server_test::open(url);
    ASSERT_TRUE(admin);
    run_sql(admin, pg ? "postgres" : "", "CREATE DATABASE " + db);
    created = true;
  }
  void TearDown() override {
    if (created)
      run_sql(admin, pg ? "postgres" : "", pg ? "DROP DATABASE " + db + " WITH (FORCE)" : "DROP DATABASE " + db);
  }
  static void run_sql(const std::shared_ptr<tavix_core::Session>& session, const std::string& database,
                      const std::string& sql) {
    auto done = tavix_core::block_on(session->query_text(database, sql));
    ASSERT_TRUE(done.ok() && done->ok()) << sql << ": " << (done.ok() ? done->error().text() : done.error().text());
  }
  void sql(const std::string& text) { run_sql(admin, db, text); }
  std::string cell(const std::string& query) {
    auto done = tavix_core::block_on(admin->query_text(db, query));
    if (!done.ok() || !done->ok()) return "<" + (done.ok() ? done->error().text() : done.error().text()) + ">";
    return done->value().s(0, 0);
  }
  /// The application on the test database with these variables.
  app_child::Child start(Vars vars) {
    vars.emplace_back("TAVIX_DEV_URL", with_database(url, db));
    return app_child::spawn_app(home.path().string(), {}, "offscreen", vars);
  }
  /// Ends the application and returns its standard error.
  static std::string stop(app_child::Child& child) {
    kill(child.pid, SIGTERM);
    app_child::finish(child, std::chrono::seconds(10));
    return child.err;
  }

  tavix_test::TempDir home;
  std::string url;
  std::string db;
  bool pg = false;
  bool created = false;
  std::shared_ptr<tavix_core::Session> admin;
};

TEST_P(DevHooksProcess, GridScriptStagesCommitsAndConfirms) {
  sql("CREATE TABLE items (id int PRIMARY KEY, name varchar(40))");
  struct Case {
    const char* name;
    bool table_tab;
    const char* script;
    const char* after;
  } cases[] = {
      // PostgreSQL results do not name their table yet, so its query tabs do not edit.
      {"a query tab: the confirm step commits", false, "stage:changed, commit, confirm", "changed"},
      {"a table tab: the confirm step commits", true, "stage:changed,commit,confirm", "changed"},
      {"without it the production confirmation holds the commit", true, "stage:changed,commit", "two"},
  };
  for (const auto& c : cases) {
    if (pg && !c.table_tab) continue;
    sql("DELETE FROM items");
    sql("INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    Vars vars{{"TAVIX_DEV_ENV", "production"},
              {"TAVIX_DEV_SQL", "SELECT id, name FROM items ORDER BY id"},
              {"TAVIX_DEV_SELECT", "1, 1, 1, 1"},
              {"TAVIX_DEV_GRID", c.script}};
    if (c.table_tab) vars.emplace_back("TAVIX_DEV_TABLE", "items");
    auto child = start(vars);
    ASSERT_GT(child.pid, 0);
    // The steps act at 3.2, 4.1 and 5.0 s; the commit's own run follows.
    app_child::pump(
        child, [&] { return cell("SELECT name FROM items WHERE id = 2") == "changed"; }, std::chrono::seconds(12));
    app_child::pump(
        child, [] { return false; }, std::chrono::seconds(1));
    const std::string err = stop(child);
    EXPECT_EQ(cell("SELECT name FROM items WHERE id = 2"), c.after) << c.name << "\n" << err;
    EXPECT_EQ(cell("SELECT count(*) FROM items"), "3") << c.name;
    EXPECT_NE(err.find("[tavix] window opened after "), std::string::npos) << err;
    EXPECT_NE(err.find("[tavix] first frame after "), std::string::npos) << err;
    EXPECT_EQ(qt_warnings(err), std::vector<std::string>{}) << c.name;
  }
}

TEST_P(DevHooksProcess, TableTabCommitsItsDemonstrationEdit) {
  sql("CREATE TABLE items (id int PRIMARY KEY, name varchar(40), note varchar(40))");
  sql("INSERT INTO items VALUES (1,'a','n1'),(2,'b','n2'),(3,'c','n3'),(4,'d','n4'),(5,'e','n5'),(6,'f','n6')");
  // The commit's confirmation, when its rules ask one, is confirmed by the grid script.
  auto child = start({{"TAVIX_DEV_TABLE", "items"},
                      {"TAVIX_DEV_EDIT", "update"},
                      {"TAVIX_DEV_COMMIT", "1"},
                      {"TAVIX_DEV_GRID", "confirm"}});
  ASSERT_GT(child.pid, 0);
  app_child::pump(
      child, [&] { return cell("SELECT note FROM items WHERE id = 2") == "edited value"; }, std::chrono::seconds(15));
  const std::string err = stop(child);
  EXPECT_EQ(cell("SELECT note FROM items WHERE id = 2"), "edited value") << err;
  EXPECT_EQ(cell("SELECT count(*) FROM items"), "6") << "update only: nothing deleted or inserted";
  EXPECT_EQ(qt_warnings(err), std::vector<std::string>{});
}

TEST_P(DevHooksProcess, ServerKillStopsASleepOnAnotherConnection) {
  server_test::Sleeper sleeper(url, pg, pg ? "SELECT pg_sleep(30)" : "SELECT SLEEP(30)");
  ASSERT_TRUE(sleeper.run);
  const auto started = std::chrono::steady_clock::now();
  auto child = start({{"TAVIX_DEV_SERVER", "kill"}});
  ASSERT_GT(child.pid, 0);
  app_child::pump(
      child, [&] { return sleeper.run->done(); }, std::chrono::seconds(20));
  const std::string err = stop(child);
  ASSERT_TRUE(sleeper.run->done()) << "the sleep was not stopped\n" << err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 25s);
  // Only the query was stopped: its connection runs the next statement.
  auto next = sleeper.console->run({"SELECT 1"}, {});
  ASSERT_TRUE(eventually([&] { return next->done(); }, 10s));
  EXPECT_EQ(next->error(), std::nullopt);
  EXPECT_EQ(qt_warnings(err), std::vector<std::string>{});
}

TEST_P(DevHooksProcess, DiagramExportWritesWellFormedSvg) {
  if (pg) {
    sql("CREATE TABLE \"a<b&c\" (id int PRIMARY KEY, \"x>y\" text)");
    sql("CREATE TABLE orders (id int PRIMARY KEY, item int REFERENCES \"a<b&c\"(id))");
  } else {
    sql("CREATE TABLE `a<b&c` (id int PRIMARY KEY, `x>y` text)");
    sql("CREATE TABLE orders (id int PRIMARY KEY, item int, FOREIGN KEY (item) REFERENCES `a<b&c`(id))");
  }
  tavix_test::TempDir out;
  const auto svg = out.path() / "diagram.svg";
  auto child = start({{"TAVIX_DEV_ERD", "1"}, {"TAVIX_DEV_ERD_EXPORT", svg.string()}});
  ASSERT_GT(child.pid, 0);
  std::uintmax_t size = 0;
  // Written once the diagram has been laid out and drawn; done when it stops growing.
  app_child::pump(
      child,
      [&] {
        std::error_code ec;
        const auto now = std::filesystem::file_size(svg, ec);
        if (ec || now == 0) return false;
        const bool same = now == size;
        size = now;
        return same;
      },
      std::chrono::seconds(20));
  const std::string err = stop(child);
  ASSERT_TRUE(std::filesystem::exists(svg)) << err;
  const std::string command = "xmllint --noout '" + svg.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(svg);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("a&lt;b&amp;c"), std::string::npos) << "the hostile table name, escaped";
  EXPECT_NE(text.find("orders"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, DevHooksProcess, testing::Values("pg", "mysql"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

/// The backup tab's autopilot: MySQL profiles only.
class AutopilotProcess : public DevHooksProcess {
 protected:
  void TearDown() override {
    // The restored copy is named after the database.
    if (created) {
      auto names = tavix_core::block_on(admin->query_text("", "SHOW DATABASES LIKE '" + db + "\\_%'"));
      if (names.ok() && names->ok())
        for (const auto& row : names->value().rows)
          if (!row.empty() && row[0]) run_sql(admin, "", "DROP DATABASE IF EXISTS `" + *row[0] + "`");
    }
    DevHooksProcess::TearDown();
  }
};

// The app connects the developer profile "Target", opens its backup tab,
// backs the database up with the MySQL Shell stand-in, opens the dump and
// restores it onto the same profile under the suggested name; the session's
// own password signs in both runs.
TEST_P(AutopilotProcess, BacksUpAndRestoresUnderTheSuggestedName) {
  sql("CREATE TABLE items (id int PRIMARY KEY, name varchar(40))");
  sql("INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, 'it''s three')");
  const auto scenario = home.path() / "scenario.json";
  std::ofstream(scenario) << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";
  auto child = start({{"TAVIX_DEV_NAME", "Target"},
                      {"TAVIX_DEV_BACKUP", "backup"},
                      {"TAVIX_DEV_AUTOPILOT", db + " => Target"},
                      {"TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH},
                      {"FAKE_MYSQLSH_SCENARIO", scenario.string()},
                      {"SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")}});
  ASSERT_GT(child.pid, 0);
  const char* const steps[] = {
      "[autopilot] SelectSchema \u2192 StartBackup\n",  "[autopilot] StartBackup \u2192 AwaitBackup\n",
      "[autopilot] AwaitBackup \u2192 OpenDump\n",      "[autopilot] OpenDump \u2192 StartRestore\n",
      "[autopilot] StartRestore \u2192 AwaitRestore\n", "[autopilot] AwaitRestore \u2192 Done\n",
  };
  app_child::pump(
      child, [&] { return child.err.find(steps[5]) != std::string::npos; }, std::chrono::seconds(60));
  const std::string err = stop(child);
  std::size_t at = 0;
  for (const char* step : steps) {
    const auto found = err.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << step << "\n" << err;
    at = found;
  }
  const std::string restored = db + "_restored_" + tavix_core::backup::today_stamp();
  EXPECT_EQ(cell("SELECT count(*) FROM `" + restored + "`.items"), "3") << err;
  EXPECT_EQ(cell("SELECT name FROM `" + restored + "`.items WHERE id = 3"), "it's three");
  EXPECT_EQ(qt_warnings(err), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(MariaDB, AutopilotProcess, testing::Values("mysql"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
