// Scheduled runs against the MariaDB test server, dumped for real by the
// MySQL Shell stand-in: the run's records and last run, retention of old
// dumps with its guards, the runs that fail before a job starts, and an
// editor's save after a run.
#include "tavix/backup/schedule/execute.hpp"

#include <fstream>
#include <iterator>
#include <tuple>

#include <gtest/gtest.h>

#include "../backup_kit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace backup = tavix_core::backup;
namespace db = tavix_core::backup::db;
namespace history = tavix_core::backup::history;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
namespace types = tavix_core::backup::types;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavix_core::backup::job::RunStatus;
using tavix_test::ScopedEnv;

using backup_kit::sync;

tf::ZonedTime ago(std::chrono::nanoseconds d) { return tf::Zone::local().at(tf::now() - d); }
tf::ZonedTime now() { return tf::now_in(tf::Zone::local()); }

// A file that can't be opened yields an empty string instead of an error, so a deleted file shows
// up as a plain text mismatch in the caller's EXPECT_EQ.
std::string read_text_or_empty(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loads the history afresh on each call, so a test sees what is stored at that moment and not what
// it read earlier. The first record with the id wins; an unknown id gives nullopt.
std::optional<history::RunRecord> record(const std::string& id) {
  for (auto& r : history::load())
    if (r.id == id) return r;
  return std::nullopt;
}

// The text depends on the status first: success ignores the message but adds size and removals, a
// stop ignores both message and bytes, and an interrupted run is worded as a failure. A missing
// message on a failure becomes "unknown error".
TEST(Outcome, SummaryTexts) {
  struct Case {
    RunStatus status;
    std::optional<std::string> message;
    std::optional<std::uint64_t> bytes;
    std::uint32_t removed;
    const char* text;
  };
  // Sizes step by 1024, not 1000: 1,503,238,554 / 1024^3 is 1.4 GB, while 1023 is still below the
  // first step and prints as bytes. The removal part is left out at 0 and takes the singular at 1.
  const Case cases[] = {
      {RunStatus::Succeeded, "Verified", 1'503'238'554, 2,
       "Scheduled backup \u201cNightly\u201d finished, 1.4 GB; removed 2 old dumps."},
      {RunStatus::Succeeded, std::nullopt, 1023, 1,
       "Scheduled backup \u201cNightly\u201d finished, 1023 B; removed 1 old dump."},
      {RunStatus::Succeeded, std::nullopt, std::nullopt, 0, "Scheduled backup \u201cNightly\u201d finished."},
      {RunStatus::Cancelled, "Stopped by user", 5, 0, "Scheduled backup \u201cNightly\u201d was stopped."},
      {RunStatus::Failed, "Access denied", std::nullopt, 0,
       "Scheduled backup \u201cNightly\u201d failed: Access denied"},
      {RunStatus::Interrupted, std::nullopt, std::nullopt, 0,
       "Scheduled backup \u201cNightly\u201d failed: unknown error"},
  };
  for (const Case& c : cases) {
    // The values are matched to Outcome's members by position, so a member added or moved there
    // shifts what these cases set.
    sch::Outcome o{c.status, "Nightly", c.message, std::nullopt, c.bytes, c.removed};
    EXPECT_EQ(o.summary(), c.text);
  }
}

// Gives each test its own home folder, its own small database on the test server and a store
// holding one usable profile, "c-db". Tests build a schedule, write it with write_file, then claim
// and execute it, either through run() or step by step when they need the claim itself.
class Scheduled : public ::testing::Test {
 public:
  // Points the shell at the fake binary and its scenario at a file in the temporary home; SetUp
  // writes that file later. The certificate path falls back to the system bundle when the test
  // setup names no server CA.
  Scheduled()
      : shell_("TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH),
        scenario_env_("FAKE_MYSQLSH_SCENARIO", (home_.path() / "scenario.json").string()),
        state_env_("FAKE_MYSQLSH_STATE", std::nullopt),
        record_env_("FAKE_MYSQLSH_RECORD", std::nullopt),
        ca_env_("SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")) {}

  // Order matters here: the connection comes first because exec needs it, and the database must
  // exist before its table. The profile saved at the end is the one that schedule() refers to.
  void SetUp() override {
    // The macro also declares url, which the next statement parses.
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    types::Credentials creds{parsed->first, parsed->second};
    auto c = sync(db::connect(creds));
    ASSERT_TRUE(c.ok()) << c.error().text();
    conn_ = *c;
    name_ = tavix_test::make_name("tvx_sc");
    exec("CREATE DATABASE " + db::ident(name_));
    exec("CREATE TABLE " + db::ident(name_) + ".t (id INT PRIMARY KEY, v TEXT) ENGINE=InnoDB");
    exec("INSERT INTO " + db::ident(name_) + ".t VALUES (1, 'a'), (2, 'b'), (3, NULL)");
    // One attempt that does its work and then reports success. It has to be at the path the
    // constructor put in FAKE_MYSQLSH_SCENARIO.
    std::ofstream(home_.path() / "scenario.json") << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";

    // The profiles go to a file in the temporary home and the passwords to a store in memory, so a
    // test leaves nothing in the user's own configuration.
    store_ = tavix_core::config::ConnectionStore::open_at(home_.path() / "connections.json",
                                                          tavix_core::memory_secret_store());
    profile_ = creds.profile;
    profile_.id = "c-db";
    profile_.name = "Test DB";
    ASSERT_TRUE(store_->save(profile_, creds.password).ok());
  }
  // googletest calls this even when SetUp failed or skipped, so conn_ may still be null. IF EXISTS
  // covers a database that was never created, and the result is dropped so that cleanup doesn't
  // fail a test.
  void TearDown() override {
    if (conn_) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(name_)));
  }
  // Must return void, because ASSERT_TRUE leaves the function with a bare return. It ends only
  // this function; the caller goes on with its next statement.
  void exec(const std::string& sql) {
    auto r = sync(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }

  // Builds an hourly schedule in memory only; the caller has to store it. The anchor three hours
  // back means at least one slot has passed since, so the schedule is due at once and can be
  // claimed without force.
  sch::Schedule schedule(std::string id) {
    sch::Schedule s = sch::Schedule::make_default();
    s.id = std::move(id);
    s.name = "Nightly";
    s.connection_id = profile_.id;
    s.connection_name = profile_.name;
    s.scope = types::Scope::of_schemas({name_});
    s.folder = home_.path() / "dumps";
    s.options.users = false;
    s.repeat = sch::Repeat{sch::Repeat::Hourly{0}};
    s.anchor = ago(3h);
    return s;
  }
  // Shortens the waits to a few milliseconds, so tests that run several real dumps stay quick. The
  // other hooks keep their defaults, and callers may still change the returned copy, as the
  // retention test does with `at`.
  static backup::BackupHooks fast() {
    backup::BackupHooks h;
    h.timing.tick = 20ms;
    h.timing.retry_step = 10ms;
    h.timing.job_poll = 20ms;
    return h;
  }
  // Claims the stored schedule (forced) and runs it to its end.
  // `hooks` may name the dump folder after another time.
  sch::Outcome run(const std::string& id, sch::RunBy by = sch::RunBy::Background, backup::BackupHooks hooks = fast()) {
    auto c = sch::claim(id, now(), by, true);
    EXPECT_TRUE(c.ok() && c->has_value());
    // EXPECT_TRUE records a failure but goes on, and ASSERT can't be used in a function that
    // returns a value. This check keeps the code below from dereferencing a claim that isn't
    // there.
    if (!c.ok() || !c->has_value()) return {};
    auto done = tavix_core::spawn(sch::execute(store_, std::move(**c), std::move(hooks))).block_on();
    EXPECT_TRUE(done.ok());
    // Once execute has finished, the schedule must no longer count as running in this process.
    EXPECT_FALSE(sch::running_here(id));
    return done.ok() ? *done : sch::Outcome{};
  }

  // Has to stay the first member: the environment members below are initialised from home_.path(),
  // and members are built in declaration order. It is also destroyed last, after the overrides
  // that point into it.
  tavix_test::TempHome home_;
  ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  ScopedEnv shell_, scenario_env_, state_env_, record_env_, ca_env_;
  std::shared_ptr<db::Connection> conn_;
  std::string name_;
  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  tavix_core::config::ConnectionConfig profile_;
};

TEST_F(Scheduled, ASuccessLabelsItsRecordStoresItsLastRunAndEndsAOnceRule) {
  sch::Schedule s = schedule("once");
  // The single slot lies one hour back and the anchor two, so the slot falls between the anchor
  // and now. That makes it due, and the claim below succeeds without force.
  s.repeat = sch::Repeat{sch::Repeat::Once{ago(1h).local()}};
  s.anchor = ago(2h);
  ASSERT_TRUE(sch::write_file({{s}}).ok());
  ASSERT_EQ(sch::due_ids(now()), std::vector<std::string>{"once"});
  auto c = sch::claim("once", now(), sch::RunBy::Background, false);
  ASSERT_TRUE(c.ok() && c->has_value());
  // Copied before the claim is moved into execute. The last run must carry this time, the anchor
  // set by the claim, and not the time the dump ended.
  const tf::ZonedTime claimed_at = (*c)->schedule.anchor;
  auto done = tavix_core::spawn(sch::execute(store_, std::move(**c), fast())).block_on();
  ASSERT_TRUE(done.ok());
  const sch::Outcome& o = *done;
  ASSERT_EQ(o.status, RunStatus::Succeeded) << o.message.value_or("");
  ASSERT_TRUE(o.path && o.bytes);
  // "@.json" is the file by which a folder counts as a dump; retention below leaves a folder
  // without it alone.
  EXPECT_TRUE(fs::is_regular_file(fs::path(*o.path) / "@.json"));
  EXPECT_EQ(o.removed, 0u);
  EXPECT_TRUE(o.summary().starts_with("Scheduled backup \u201cNightly\u201d finished, ")) << o.summary();

  const sch::Schedule after = sch::get("once").value();
  EXPECT_FALSE(after.enabled) << "a once rule that succeeded is switched off";
  ASSERT_TRUE(after.last.has_value());
  // The last run and the history record describe the same run from two sides, so path, bytes and
  // status have to agree with the returned outcome, and record_id links the two.
  EXPECT_EQ(after.last->at, claimed_at);
  EXPECT_EQ(after.last->status, RunStatus::Succeeded);
  EXPECT_EQ(after.last->by, "background");
  EXPECT_EQ(after.last->path, o.path);
  EXPECT_EQ(after.last->bytes, o.bytes);
  ASSERT_TRUE(after.last->record_id.has_value());
  const auto r = record(*after.last->record_id);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->title, "Scheduled: Nightly (background run)");
  EXPECT_EQ(r->schedule_id, "once");
  EXPECT_EQ(r->status, RunStatus::Succeeded);
  EXPECT_EQ(r->path, *o.path);
  EXPECT_TRUE(sch::due_ids(now()).empty());
}

// With keep_last at 3, the first three runs fill the quota, the fourth removes the first and the
// fifth removes the second. Around them lie older and foreign records that a careless count or
// delete would hit.
TEST_F(Scheduled, RetentionRemovesTheOldestDumpsOfTheScheduleOnly) {
  sch::Schedule s = schedule("keep");
  s.keep_last = 3;
  ASSERT_TRUE(sch::write_file({{s}}).ok());
  const fs::path folder = s.folder;
  const fs::path outside = home_.path() / "elsewhere";
  fs::create_directories(folder);
  // Every folder gets data.tsv, so a later check can tell an untouched folder from an emptied one;
  // `meta` decides whether it looks like a dump.
  auto dump_dir = [](const fs::path& p, bool meta) {
    fs::create_directories(p);
    if (meta) std::ofstream(p / "@.json") << "{}";
    std::ofstream(p / "data.tsv") << "1\n";
  };
  // Older succeeded runs of this schedule that retention must leave alone.
  struct Kept {
    const char* what;
    fs::path path;
  };
  dump_dir(outside / "moved", true);
  dump_dir(folder / "old.partial", true);
  dump_dir(folder / "not-a-dump", false);
  dump_dir(outside / "linked", true);
  // The history record names the link inside the folder, while the data lies outside it. A check
  // of the written path alone would accept it.
  fs::create_directory_symlink(outside / "linked", folder / "link-out");
  dump_dir(folder / "deeper" / "nested", true);
  const Kept kept[] = {
      {"a dump outside the folder", outside / "moved"},          {"a working .partial folder", folder / "old.partial"},
      {"a folder without @.json", folder / "not-a-dump"},        {"a link out of the folder", folder / "link-out"},
      {"a dump below the folder", folder / "deeper" / "nested"},
  };
  // Shared by both loops: the first uses 1 to 5, the second goes on with 6 to 8. It has to stay
  // below 10, since the dates put a fixed 0 before it.
  int day = 1;
  for (const Kept& k : kept) {
    history::RunRecord r;
    r.status = RunStatus::Succeeded;
    r.schedule_id = "keep";
    r.path = k.path.string();
    // The dates are years before the real runs, so these five records would be the first to go if
    // retention counted them as candidates.
    r.started_at = "2020-01-0" + std::to_string(day++) + "T00:00:00Z";
    ASSERT_TRUE(history::upsert(r).ok());
  }
  // Newer runs that are no candidates: a restore, a failure, another schedule.
  for (auto [kind, status, sid] : {std::tuple{tavix_core::backup::job::JobKind::Restore, RunStatus::Succeeded, "keep"},
                                   {tavix_core::backup::job::JobKind::Backup, RunStatus::Failed, "keep"},
                                   {tavix_core::backup::job::JobKind::Backup, RunStatus::Succeeded, "other"}}) {
    history::RunRecord r;
    r.kind = kind;
    r.status = status;
    r.schedule_id = sid;
    // Read here before the increment two lines down, so the folders are foreign-6, foreign-7 and
    // foreign-8, the names the loop near the end looks for.
    r.path = (folder / ("foreign-" + std::to_string(day))).string();
    dump_dir(r.path, true);
    r.started_at = "2020-02-0" + std::to_string(day++) + "T00:00:00Z";
    ASSERT_TRUE(history::upsert(r).ok());
  }
  const fs::path outside_file = outside / "precious.txt";
  std::ofstream(outside_file) << "keep me";

  std::vector<sch::Outcome> runs;
  for (int i = 0; i < 5; ++i) {
    // Folder names a minute apart, so a deleted dump's name is not reused.
    backup::BackupHooks hooks = fast();
    // Only the name of the dump folder follows this time; the claim inside run() still uses the
    // real clock.
    hooks.at = tf::now() + std::chrono::minutes(i);
    runs.push_back(run("keep", sch::RunBy::Background, hooks));
    ASSERT_EQ(runs.back().status, RunStatus::Succeeded) << runs.back().message.value_or("");
    // A link inside a dump leads out of it; deleting the dump keeps its target.
    if (i == 0) fs::create_symlink(outside_file, fs::path(*runs[0].path) / "link-to-outside");
  }
  // Runs 0 to 2 are within the limit. Run 3 makes four dumps and removes run 0; run 4 makes four
  // again and removes run 1.
  EXPECT_EQ(runs[3].removed, 1u);
  EXPECT_EQ(runs[4].removed, 1u);
  EXPECT_TRUE(runs[4].summary().ends_with("; removed 1 old dump.")) << runs[4].summary();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Runs 2, 3 and 4 are the three newest, so their folders remain and those of 0 and 1 are gone.
    EXPECT_EQ(fs::exists(*runs[i].path), i >= 2);
  }
  EXPECT_EQ(read_text_or_empty(outside_file), "keep me");
  for (const Kept& k : kept) EXPECT_TRUE(fs::exists(k.path / "data.tsv")) << k.what;
  for (int d = 6; d < 9; ++d) EXPECT_TRUE(fs::exists(folder / ("foreign-" + std::to_string(d)))) << d;

  const auto last = sch::get("keep").value().last.value();
  std::vector<std::string> removed;
  // Retention deletes the folder but keeps the history record: its message is replaced and its
  // path emptied, so it no longer points at a folder that is gone.
  for (auto& r : history::load())
    if (r.message == "Removed by retention (keep last 3).") {
      removed.push_back(r.id);
      EXPECT_EQ(r.path, "");
    }
  EXPECT_EQ(removed.size(), 2u);
  // The newest run's own record must come through the cleanup with its path intact.
  EXPECT_EQ(record(last.record_id.value())->path, *runs[4].path);
}

// Each case breaks one condition and must end the same way: a failed outcome, a failed last run on
// a schedule that stays enabled, one history record, and no new job.
TEST_F(Scheduled, RunsThatFailBeforeAJobStartsLeaveOneFailedRecord) {
  // The three profiles are copies of the working one with a new id and name and a single trait
  // changed, so each failure has one cause.
  tavix_core::config::ConnectionConfig pg = profile_;
  pg.id = "c-pg";
  pg.name = "PG";
  pg.driver = tavix_core::config::Driver::Postgres;
  tavix_core::config::ConnectionConfig nopw = profile_;
  nopw.id = "c-nopw";
  nopw.name = "NoPw";
  nopw.save_password = false;
  tavix_core::config::ConnectionConfig paused = profile_;
  paused.id = "c-paused";
  paused.name = "Paused";
  paused.active = false;
  for (const auto& p : {pg, nopw, paused}) ASSERT_TRUE(store_->save(p).ok());
  // The paused profile gets a password of its own, otherwise the missing password could be the
  // reason for the failure instead of the inactive state.
  ASSERT_TRUE(store_->set_password(paused, "secret").ok());
  // A regular file can't have children, so creating "a-file/dumps" fails whatever rights the test
  // user has.
  std::ofstream(home_.path() / "a-file") << "x";

  struct Case {
    const char* what;
    std::string connection;
    fs::path folder;
    std::string message;  // a prefix for the preflight
  };
  // A profile that is gone can only be named by what the schedule remembers, "Remembered". The
  // others are named by the stored profile, such as "PG", although the schedule remembers another
  // name. An empty folder keeps the one from schedule().
  const Case cases[] = {
      {"the profile is gone", "c-missing", {}, "The connection \u201cRemembered\u201d no longer exists."},
      {"not a MySQL profile",
       "c-pg",
       {},
       "\u201cPG\u201d isn't a MySQL connection: scheduled backups run through MySQL Shell."},
      {"no password and none saved",
       "c-nopw",
       {},
       "\u201cNoPw\u201d has no saved password. Turn on \u201cSave password\u201d so scheduled backups can sign in."},
      {"a paused profile", "c-paused", {}, "\u201cPaused\u201d is inactive: its scheduled backups are paused."},
      {"a destination under a regular file", "c-db", home_.path() / "a-file" / "dumps",
       "Preflight: Destination isn't writable \u2014 "},
  };
  // Taken before the first case and compared after the last, so a job started by any of the five
  // cases would show.
  const std::size_t jobs_before = tavix_core::backup::jobs().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sch::Schedule s = schedule("f");
    s.connection_id = c.connection;
    s.connection_name = "Remembered";
    s.repeat = sch::Repeat{sch::Repeat::Once{ago(1h).local()}};
    if (!c.folder.empty()) s.folder = c.folder;
    ASSERT_TRUE(sch::write_file({{s}}).ok());
    const sch::Outcome o = run("f", sch::RunBy::App);
    EXPECT_EQ(o.status, RunStatus::Failed);
    ASSERT_TRUE(o.message.has_value());
    // Compared as a prefix because the preflight message goes on with a reason after the dash; the
    // other cases give their whole text.
    EXPECT_TRUE(o.message->starts_with(c.message)) << *o.message;
    EXPECT_EQ(o.summary(), "Scheduled backup \u201cNightly\u201d failed: " + *o.message);
    const sch::Schedule after = sch::get("f").value();
    EXPECT_TRUE(after.enabled) << "a once rule that failed stays on";
    ASSERT_TRUE(after.last.has_value());
    EXPECT_EQ(after.last->status, RunStatus::Failed);
    EXPECT_EQ(after.last->message, o.message);
    EXPECT_EQ(after.last->by, "app");
    const auto r = record(after.last->record_id.value_or(""));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->title, "Scheduled: Nightly");
    EXPECT_EQ(r->status, RunStatus::Failed);
    // With no job, who ran it is added to the message and the title stays plain. In the success
    // test above it is the title that carries "(background run)". The outcome and the last run
    // hold the message without this suffix.
    EXPECT_EQ(r->message, *o.message + " (app run)");
    EXPECT_EQ(r->schedule_id, "f");
    // The record takes the name remembered by the schedule, even where a stored profile has
    // another one.
    EXPECT_EQ(r->connection_name, "Remembered");
    EXPECT_EQ(r->scope, s.scope.label());
    EXPECT_EQ(r->duration_ms, 0u);
  }
  EXPECT_EQ(tavix_core::backup::jobs().size(), jobs_before) << "no job started";
}

TEST_F(Scheduled, SavingAnEditorsCopyAfterARunDoesNotMakeTheSlotDueAgain) {
  ASSERT_TRUE(sch::write_file({{schedule("ed")}}).ok());
  sch::Schedule editor = sch::get("ed").value();  // the editor opens
  // Claimed without force, which proves that the slot was due before the run. Without that, the
  // empty due list at the end would show nothing.
  auto c = sch::claim("ed", now(), sch::RunBy::App, false);
  ASSERT_TRUE(c.ok() && c->has_value());
  auto done = tavix_core::spawn(sch::execute(store_, std::move(**c), fast())).block_on();
  ASSERT_TRUE(done.ok());
  ASSERT_EQ(done->status, RunStatus::Succeeded) << done->message.value_or("");
  editor.name = "Renamed";
  // The editor's copy was read before the claim, so it still holds the old anchor and no last run.
  // Saving must take over the new name but keep the newer run state; with the old anchor back, the
  // same slot would be due a second time.
  ASSERT_TRUE(sch::save(editor).ok());  // Save in the editor
  const sch::Schedule after = sch::get("ed").value();
  EXPECT_EQ(after.name, "Renamed");
  EXPECT_TRUE(sch::due_ids(now()).empty());
  ASSERT_TRUE(after.last.has_value());
  EXPECT_EQ(after.last->status, RunStatus::Succeeded);
}

}  // namespace
