/*
 * Gives session tests a live MySQL or PostgreSQL server to work on. SetUp parses the server URL,
 * opens one admin session and creates a fresh database through it; the SQL helpers then send their
 * statements over that session, and TearDown drops the database before it disconnects. Sessions a
 * test opens itself use the password taken from the same URL. Scripts go around the session and
 * run in the engine's command-line client.
 */
#include "session_test_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "home_environment.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

// Every test process keeps its history file in a temporary data folder.
[[maybe_unused]] testing::Environment* const kHome =
    testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

}  // namespace

void wait_done(const std::shared_ptr<Execution>& exec) {
  // The steady clock holds the limit at 60 s even if the system time is changed during the wait.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exec->done() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A failed ASSERT leaves just this function, so run_done still returns the execution, possibly
  // unfinished, and the test goes on.
  ASSERT_TRUE(exec->done()) << "the run did not end";
}

std::shared_ptr<Execution> run_done(Console& console, std::vector<std::string> statements, RunOptions options) {
  auto exec = console.run(std::move(statements), options);
  wait_done(exec);
  return exec;
}

std::string cell(const std::shared_ptr<ResultSet>& result, std::uint64_t row, std::size_t col) {
  auto rows = result->rows();
  const CellRef c = rows->cell(row, col);
  if (c.is_absent()) return "<none>";
  if (c.is_null()) return "<null>";
  return rows->text(row, col)->str();
}

RunOptions confirmed() {
  RunOptions options;
  options.confirmed = true;
  return options;
}

const char* server_name(Driver engine) { return engine == Driver::Mysql ? "mysql" : "pg"; }

std::string engine_param_name(const testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::Mysql ? "MySQL" : "PostgreSQL";
}

void EngineTest::SetUp() {
  TAVIX_REQUIRE_SERVER(server_name(engine()), url);
  auto parsed = config::ConnectionConfig::from_url(url);
  ASSERT_TRUE(parsed.ok()) << url;
  // The password is kept apart from the profile, which is why connect passes both.
  std::tie(profile_, password_) = std::move(parsed).value();
  profile_.environment = config::Environment::Development;
  // The admin session opens before profile_.database is set, because that database doesn't exist
  // yet.
  admin_ = connect(profile_);
  ASSERT_TRUE(admin_);
  // Set before the CREATE, so TearDown tries the drop even when creation failed; IF EXISTS covers
  // that case.
  db_ = tavix_test::make_name("tx_session");
  auto made = sync(admin_->query_text("", "CREATE DATABASE " + db_));
  ASSERT_TRUE(made.ok()) << made.error().text();
  profile_.database = db_;
}

void EngineTest::TearDown() {
  // googletest calls TearDown even after a fatal failure in SetUp, and admin_ is then null.
  if (!admin_) return;
  if (!db_.empty()) {
    // PostgreSQL refuses to drop a database that still has connections; FORCE ends those a test
    // left open.
    const std::string drop =
        is_mysql() ? "DROP DATABASE IF EXISTS " + db_ : "DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)";
    auto dropped = sync(admin_->query_text("", drop));
    EXPECT_TRUE(dropped.ok()) << dropped.error().text();
  }
  sync(admin_->disconnect());
}

std::shared_ptr<Session> EngineTest::connect(const config::ConnectionConfig& profile) {
  auto session = sync(Session::connect(profile, password_));
  // ASSERT macros need a void function, so the failure is recorded here and the caller gets null
  // to check.
  if (!session.ok()) {
    ADD_FAILURE() << "connect failed: " << session.error().text();
    return nullptr;
  }
  return std::move(session).value();
}

void EngineTest::setup(const std::string& sql) {
  auto done = sync(admin_->query_text(db_, sql));
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error().text();
}

driver::TextRows EngineTest::rows(const std::string& sql) {
  auto done = sync(admin_->query_text(db_, sql));
  EXPECT_TRUE(done.ok()) << sql << ": " << done.error().text();
  // After a failure the test goes on with an empty result.
  return done.ok() ? std::move(done).value() : driver::TextRows{};
}

std::shared_ptr<Console> EngineTest::console_of(const std::shared_ptr<Session>& session) {
  auto console = sync(session->console(db_));
  if (!console.ok()) {
    ADD_FAILURE() << "console failed: " << console.error().text();
    return nullptr;
  }
  return std::move(console).value();
}

void EngineTest::run_script(const std::string& db, const std::string& script) {
  std::string cmd;
  if (is_mysql()) {
    // The child process inherits the password through the environment, which keeps it off the
    // command line.
    setenv("MYSQL_PWD", password_.c_str(), 1);
    cmd = "mariadb --batch --skip-ssl -h " + profile_.host + " -P " + std::to_string(profile_.port) + " -u " +
          profile_.user + " " + db + " < " + script + " 2>&1";
  } else {
    setenv("PGPASSWORD", password_.c_str(), 1);
    // The order of the redirections matters: stderr goes to the pipe first, then stdout alone is
    // dropped.
    cmd = "psql -X -q -v ON_ERROR_STOP=1 -h " + profile_.host + " -p " + std::to_string(profile_.port) + " -U " +
          profile_.user + " -d " + db + " -f " + script + " 2>&1 >/dev/null";
  }
  // A failed popen skips the loop and leaves rc at -1, which fails the check below.
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int rc = p ? pclose(p) : -1;
  EXPECT_EQ(rc, 0) << out;
}

std::vector<std::string> EngineTest::table_rows(const std::string& db, const std::string& table) {
  std::string query;
  if (is_mysql()) {
    // Builds one expression per column. CONCAT_WS skips NULL arguments, so NULL becomes '~', which
    // no hex text contains: a row (1, NULL) reads "31|~".
    auto cols = sync(admin_->query_text(
        db,
        "SELECT GROUP_CONCAT(CONCAT('COALESCE(HEX(CAST(`', column_name, '` AS BINARY)), ''~'')') ORDER BY "
        "ordinal_position SEPARATOR ', ') FROM information_schema.columns WHERE table_schema = DATABASE() "
        "AND table_name = '" +
            table + "'"));
    EXPECT_TRUE(cols.ok());
    if (!cols.ok()) return {};
    query = "SELECT CONCAT_WS('|', " + cols->s(0, 0) + ") AS r FROM `" + table + "` ORDER BY r";
  } else {
    query = "SELECT whole_row::text AS r FROM \"" + table + "\" whole_row ORDER BY r";
  }
  auto rows = sync(admin_->query_text(db, query));
  EXPECT_TRUE(rows.ok()) << table << ": " << (rows.ok() ? "" : rows.error().text());
  std::vector<std::string> out;
  if (rows.ok())
    for (std::size_t r = 0; r < rows->rows.size(); ++r) out.push_back(rows->s(r, 0));
  return out;
}

}  // namespace session_test
