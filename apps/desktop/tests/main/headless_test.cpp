// The built application's "--backup-run-due" as a child process with a
// temporary HOME, backing up the MariaDB test server through the MySQL Shell
// stand-in; and the runner's log.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "tavix/backup/db.hpp"
#include "tavix/backup/schedule/execute.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/process/child.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace db = tavix_core::backup::db;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavix_test::ScopedEnv;

// A file that is missing or can't be opened gives an empty string, so a search in a log that was
// never written fails as text not found.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A status of -1 means there is no exit code: the child did not start, could not be awaited or did
// not exit normally.
struct Ran {
  int status = -1;
  std::string out, err;
};

// The application with the test's environment, without any display: a Qt
// object would abort on the missing platform plugin.
Ran run_due() {
  tavix_core::process::SpawnOptions o;
  o.out = tavix_core::process::Stdio::Pipe;
  o.err = tavix_core::process::Stdio::Pipe;
  o.env = {{"QT_QPA_PLATFORM", "no-such-platform"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
  auto child = tavix_core::process::Child::spawn(TAVIX_APP_BINARY, {"--backup-run-due"}, o);
  if (!child.ok()) return {};
  Ran r;
  // Both pipes are read to their end before wait(), because a child blocked on a full pipe would
  // never exit. The descriptors taken from the child are closed here.
  for (auto [fd, sink] : {std::pair{(*child)->take_stdout(), &r.out}, std::pair{(*child)->take_stderr(), &r.err}}) {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) sink->append(buf, static_cast<size_t>(n));
    close(fd);
  }
  auto st = (*child)->wait();
  r.status = st.ok() && st->code() ? *st->code() : -1;
  return r;
}

// The test and the application share no memory, only the MariaDB server and the files under the
// temporary HOME. SetUp() creates the account, the database and the saved profile; a test then
// writes schedules with sch::write_file(), calls run_due(), and checks the exit status, the
// output, the log and the schedules read back from disk.
class Headless : public ::testing::Test {
 public:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    admin_ = {parsed->first, parsed->second};
    auto c = tavix_core::block_on(db::connect(admin_));
    ASSERT_TRUE(c.ok() && c->ok()) << (c.ok() && !c->ok() ? c->error().text() : "");
    conn_ = c->value();
    name_ = tavix_test::make_name("tvx_hl");
    user_ = name_ + "_u";
    // An account without a password: the profile saves its (empty) password,
    // so no keyring is asked.
    exec("CREATE USER " + account() + "@'%' IDENTIFIED BY ''");
    exec("CREATE DATABASE " + db::ident(name_));
    exec("GRANT ALL PRIVILEGES ON *.* TO " + account() + "@'%'");
    exec("CREATE TABLE " + db::ident(name_) + ".t (id INT PRIMARY KEY) ENGINE=InnoDB");
    exec("INSERT INTO " + db::ident(name_) + ".t VALUES (1), (2)");

    // The secret store lives in this process alone, so the child sees just what connections.json
    // holds.
    auto store = tavix_core::config::ConnectionStore::open_at(tavix_core::config::data_dir() / "connections.json",
                                                              tavix_core::memory_secret_store());
    // Starting from the admin profile keeps the test server's address; only the identity and the
    // sign-in are replaced.
    profile_ = admin_.profile;
    profile_.id = "c-nopw";
    profile_.name = "No password";
    profile_.user = user_;
    profile_.save_password = true;
    ASSERT_TRUE(store->save(profile_).ok());
  }
  void TearDown() override {
    // GoogleTest calls TearDown() even when SetUp() stopped early, and then there may be no
    // connection. For the same reason both statements say IF EXISTS.
    if (!conn_) return;
    (void)tavix_core::block_on(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(name_)));
    (void)tavix_core::block_on(db::strings(conn_, "DROP USER IF EXISTS " + account() + "@'%'"));
  }
  // A failed ASSERT returns from exec() only, so SetUp() carries on with its next statement; the
  // recorded failure still keeps the test body from running.
  void exec(const std::string& sql) {
    auto r = tavix_core::block_on(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok() && r->ok()) << sql << ": " << (r.ok() && !r->ok() ? r->error().text() : "");
  }
  // An hourly schedule anchored three hours back is overdue at whatever minute the test runs: at
  // 14:20 the anchor is 11:20. Tests that want it idle must disable it or hold its lock.
  sch::Schedule due(std::string id, std::string name) {
    sch::Schedule s = sch::Schedule::make_default();
    s.id = std::move(id);
    s.name = std::move(name);
    s.connection_id = profile_.id;
    s.connection_name = profile_.name;
    s.scope = tavix_core::backup::types::Scope::of_schemas({name_});
    s.folder = home_.path() / "dumps";
    s.options.users = false;
    s.repeat = sch::Repeat{sch::Repeat::Hourly{0}};
    s.anchor = tf::Zone::local().at(tf::now() - 3h);
    return s;
  }
  // make_name gives letters, digits and "_" only.
  std::string account() const { return "'" + user_ + "'"; }
  fs::path log() const { return tavix_core::config::data_dir() / "backup-logs" / "scheduler.log"; }

  // Must stay the first member: scenario_ builds its path from home_, and members are constructed
  // in the order of declaration.
  tavix_test::TempHome home_;
  ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  ScopedEnv shell_{"TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH};
  ScopedEnv scenario_{"FAKE_MYSQLSH_SCENARIO", (home_.path() / "scenario.json").string()};
  ScopedEnv ca_{"SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")};
  tavix_core::backup::types::Credentials admin_;
  std::shared_ptr<db::Connection> conn_;
  std::string name_, user_;
  tavix_core::config::ConnectionConfig profile_;
};

TEST_F(Headless, NothingDue) {
  // Overdue by its times, so being disabled is the only reason it does not run.
  sch::Schedule off = due("off", "Off");
  off.enabled = false;
  ASSERT_TRUE(sch::write_file({{off}}).ok());
  const Ran r = run_due();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No scheduled backups are due.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(log())) << "nothing is logged";
}

TEST_F(Headless, ADueScheduleIsBackedUpAndAFailingOneSetsTheStatus) {
  std::ofstream(home_.path() / "scenario.json") << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";
  sch::Schedule gone = due("s-gone", "Gone");
  // No saved profile has this id, so the failure message can take the server's name only from the
  // schedule's own connection_name.
  gone.connection_id = "c-missing";
  gone.connection_name = "Old server";
  ASSERT_TRUE(sch::write_file({{due("s-ok", "Nightly")}}).ok());

  Ran r = run_due();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Only the fixed start and the final full stop are compared, as the text between them varies
  // from run to run.
  ASSERT_TRUE(r.out.starts_with("Running \u201cNightly\u201d\u2026\nScheduled backup \u201cNightly\u201d finished, "))
      << r.out;
  EXPECT_TRUE(r.out.ends_with(".\n")) << r.out;
  // The child wrote its result into the schedules file, and this process reads it back from there.
  const auto ok = sch::get("s-ok").value();
  ASSERT_TRUE(ok.last && ok.last->path);
  EXPECT_EQ(ok.last->status, tavix_core::backup::job::RunStatus::Succeeded);
  EXPECT_EQ(ok.last->by, "background");
  EXPECT_TRUE(fs::is_regular_file(fs::path(*ok.last->path) / "@.json"));
  const std::string logged = read_text(log());
  // The log has a start line with the schedule's id, which standard output lacks. The leading
  // space follows the time stamp.
  EXPECT_NE(logged.find(" start \u201cNightly\u201d (s-ok)\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(" Scheduled backup \u201cNightly\u201d finished, "), std::string::npos) << logged;

  // The file now holds only the failing schedule, so status 1 can come from nothing else.
  ASSERT_TRUE(sch::write_file({{gone}}).ok());
  r = run_due();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Running \u201cGone\u201d\u2026\nScheduled backup \u201cGone\u201d failed: The connection \u201cOld "
            "server\u201d no longer exists.\n");
}

TEST_F(Headless, AScheduleHeldElsewhereIsSkippedAndAnUnusableLockFolderFails) {
  ASSERT_TRUE(sch::write_file({{due("held", "Held")}}).ok());
  {
    // The lock is held by this process while the child runs. Finding it taken counts as a skip,
    // not a failure, hence status 0. The inner block releases it before the lock folder is removed
    // below.
    auto lock = sch::try_lock_schedule("held");
    ASSERT_TRUE(lock.ok() && lock->has_value());
    const Ran r = run_due();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "held: already running or no longer due\n");
  }
  const fs::path locks = sch::locks_dir();
  fs::remove_all(locks);
  // With a plain file in the folder's place, no lock file can be created inside it. The schedule
  // must then not run unlocked: the error is printed and logged, and the status is 1.
  std::ofstream(locks) << "not a folder";
  const Ran r = run_due();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("held: Couldn't lock ")) << r.out;
  EXPECT_NE(read_text(log()).find(" held: Couldn't lock "), std::string::npos);
  EXPECT_EQ(sch::get("held").value().last, std::nullopt) << "nothing ran";
}

TEST_F(Headless, ASchedulesFileNotReadWholeIsSaidAndFails) {
  // A disabled schedule has nothing to run, so status 1 in the cases below comes from reading the
  // file alone.
  sch::Schedule off = due("off", "Off");
  off.enabled = false;
  ASSERT_TRUE(sch::write_file({{off}}).ok());
  const std::string good = read_text(sch::store_path());
  // Puts a record whose id is a number in front of the good one. The pattern relies on the stored
  // file having a line break right after its opening bracket.
  const std::string with_bad =
      std::regex_replace(good, std::regex("\\[\n"), "[{\"id\": 5},\n", std::regex_constants::format_first_only);
  const std::string path = sch::store_path().string();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string out;   // the first line printed
    std::size_t kept;  // schedules stored afterwards
  };
  const Case cases[] = {
      {"a bad record among good ones", [&] { std::ofstream(path, std::ios::trunc) << with_bad; },
       "left out schedule 1 of " + path + ": field `id`", 1},
      {"not JSON", [&] { std::ofstream(path, std::ios::trunc) << "{\"schedules\": ["; }, "Couldn't read " + path + ": ",
       0},
      {"a FIFO", [&] { tavix_test::make_special(path, tavix_test::Special::Fifo); },
       "Couldn't read " + path + ": it is not a regular file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the previous file, since a FIFO can't be created over an existing
    // path, and without the old log, so that a message found there is from this run.
    fs::remove(path);
    fs::remove(log());
    c.make();
    const Ran r = run_due();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    // Looks for the message up to its first colon, such as "left out schedule 1 of" and the path.
    EXPECT_NE(read_text(log()).find(c.out.substr(0, c.out.find(':'))), std::string::npos) << read_text(log());
    EXPECT_EQ(sch::read_file().size(), c.kept);
  }
}

// The size is judged before the new line is added: a file of exactly 1,048,576 bytes is still
// appended to and ends up larger, while one more byte makes the log start over.
TEST(SchedulerLog, StartsAgainOnlyPastOneMebibyte) {
  tavix_test::TempHome home;
  const fs::path file = tavix_core::config::data_dir() / "backup-logs" / "scheduler.log";
  struct Case {
    std::uintmax_t size;
    bool kept;
  };
  for (const Case c : {Case{1'048'576, true}, Case{1'048'577, false}}) {
    SCOPED_TRACE(c.size);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << std::string(c.size, 'x');
    sch::log_line("hello");
    const std::string text = read_text(file);
    const std::string line = text.substr(c.kept ? c.size : 0);
    // The time stamp and its space take 20 characters and "hello" with its line break 6, so the
    // file ends at 1,048,602 bytes when kept and at 26 when started again.
    EXPECT_EQ(text.size(), (c.kept ? c.size : 0) + 20 + 6);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d hello\n)"))) << line;
  }
}

}  // namespace
