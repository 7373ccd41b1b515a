// Restores from start_restore to rows on the MariaDB test server: dumps made
// by the backup run, loaded for real by the MySQL Shell stand-in, and each
// case checked by counting rows on the server.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "../shell_fixture.hpp"
#include "tavix/backup/backup_run.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/restore_run.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace {

namespace backup = tavix_core::backup;
namespace db = tavix_core::backup::db;
namespace job = tavix_core::backup::job;
namespace types = tavix_core::backup::types;
namespace json = tavix_core::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavix_test::ScopedEnv;
using types::RestoreMode;

constexpr const char* kReal = R"([{"work": {}}, {"ok": true}])";
// A single step without the list brackets, to be spliced into a longer scenario.
constexpr const char* kLossLine =
    R"({"out": "ERROR: MySQL Error 2013 (HY000): Lost connection to MySQL server during query\n"})";

using backup_kit::has_log;
using backup_kit::sync;
using backup_kit::wait_until;

class RestoreRun : public backup_kit::ShellRun {
 public:
  void SetUp() override {
    connect();
    if (!ready()) return;
    // The databases the tests create begin with this name, which is how TearDown finds them.
    name_ = tavix_test::make_name("tvx_rs");
    source_ = name_ + "_src";
    exec("CREATE DATABASE " + db::ident(source_));
    exec("CREATE TABLE " + db::ident(source_) + ".notes (id INT PRIMARY KEY, body TEXT) ENGINE=InnoDB");
    exec("INSERT INTO " + db::ident(source_) +
         ".notes VALUES (1, 'tab\\there'), (2, 'line\\nbreak'), (3, 'back\\\\slash'), (4, NULL)");
    exec("CREATE TABLE " + db::ident(source_) + ".big (id INT PRIMARY KEY, pad VARCHAR(200)) ENGINE=InnoDB");
    // seq_1_to_300 is a virtual table of MariaDB's Sequence engine. 300 rows of 150 characters
    // make at least 45,000 bytes, well over one 8 KiB chunk.
    exec("INSERT INTO " + db::ident(source_) + ".big SELECT seq, REPEAT('x', 150) FROM " + db::ident(source_) +
         ".seq_1_to_300");
  }
  void TearDown() override {
    if (!conn_) return;
    // The names are read from the server, since Replace leaves behind an old database whose full
    // name the test doesn't choose.
    auto mine = sync(db::strings(conn_, "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE " +
                                            conn_->literal(name_ + "%")));
    if (mine.ok())
      for (const auto& r : *mine) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(*r[0])));
  }
  std::string value(const std::string& sql) {
    auto r = sync(db::one(conn_, sql));
    // A failed query gives "error", while no row or a NULL gives an empty string, so neither can
    // pass for a count.
    return r.ok() && !r->empty() && (*r)[0] ? *(*r)[0] : std::string(r.ok() ? "" : "error");
  }
  std::string count(const std::string& schema, const std::string& table) {
    return value("SELECT COUNT(*) FROM " + db::ident(schema) + "." + db::ident(table));
  }
  bool schema_exists(const std::string& schema) {
    return value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + conn_->literal(schema)) ==
           "1";
  }
  // A fresh attempt counter for the next run's scenario.
  void attempts(const std::vector<std::string>& list) {
    // The name hides the base class method, so the call must be qualified or it would recurse
    // forever.
    ShellRun::attempts(list);
    std::error_code ec;
    // Without this the next run would carry on counting from the last one and not begin with the
    // first scenario. The error code overload lets a missing file pass.
    fs::remove(home_.path() / "state", ec);
  }
  // The source dumped by the backup run in 8 KiB chunks.
  fs::path make_dump(std::vector<std::string> schemas = {}) {
    attempts({kReal});
    types::BackupRequest r;
    r.credentials = creds_;
    r.destination = home_.path() / "dumps";
    // Small chunks split the big table, so a load that is stopped or cut off can leave part of it
    // undone.
    r.options.bytes_per_chunk = "8k";
    r.options.users = false;
    r.scope = types::Scope::of_schemas(schemas.empty() ? std::vector<std::string>{source_} : schemas);
    backup::BackupHooks hooks;
    hooks.timing = fast().timing;
    auto j = backup::start_backup(std::move(r), hooks);
    // Failures are recorded with EXPECT because ASSERT can't be used in a function that returns a
    // value. After a failed backup the caller gets whatever path the job has, or an empty one.
    EXPECT_TRUE(wait_until([&] { return !j->is_running(); }));
    const auto s = j->snapshot();
    EXPECT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
    std::error_code ec;
    // Drops the backup's own launch from the record, so calls() holds only those of the restore
    // under test.
    fs::remove(home_.path() / "record.jsonl", ec);
    return s.path.value_or("");
  }
  types::RestoreRequest request(const fs::path& dump, const std::string& name, RestoreMode mode = RestoreMode::Keep) {
    types::RestoreRequest r;
    r.credentials = creds_;
    r.dump = dump;
    r.options.name = name;
    r.options.mode = mode;
    return r;
  }
  // Shortens the ticks and retry waits to milliseconds, while the hard stop stays at a generous 10
  // s. make_dump borrows the same timing for the backup.
  static backup::RestoreHooks fast() {
    backup::RestoreHooks h;
    h.timing.tick = 20ms;
    h.timing.retry_step = 10ms;
    h.timing.load_retry_unit = 1ms;
    h.timing.hard_stop = 10s;
    return h;
  }
  job::JobState run(types::RestoreRequest r) {
    // Kept in a member so that a test can still read the job after run returns.
    job_ = backup::start_restore(std::move(r), fast());
    EXPECT_TRUE(wait_until([&] { return !job_->is_running(); })) << job_->snapshot().phase;
    return job_->snapshot();
  }
  fs::path progress_of(const fs::path& dump, const std::string& target) {
    // Uses the same dump, profile and target as the restore, because all three go into the file's
    // name.
    return backup::progress_file(dump, creds_.profile, target);
  }
  // Counts alone would miss damaged text, so row 2 must come back with a real newline, and the
  // NULL must still be NULL and not a word or an empty string.
  void expect_source_rows(const std::string& schema) {
    EXPECT_EQ(count(schema, "notes"), "4");
    EXPECT_EQ(count(schema, "big"), "300");
    EXPECT_EQ(value("SELECT body FROM " + db::ident(schema) + ".notes WHERE id = 2"), "line\nbreak");
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + db::ident(schema) + ".notes WHERE body IS NULL"), "1");
  }

  std::string source_;
};

TEST_F(RestoreRun, OneDatabaseUnderANewName) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_new";
  attempts({kReal});
  const auto s = run(request(dump, target));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
  expect_source_rows(target);
  ASSERT_EQ(s.checks.size(), 2u);
  for (const auto& c : s.checks) {
    EXPECT_EQ(c.schema, target);
    EXPECT_TRUE(c.ok) << c.table << ": " << c.note;
  }
  EXPECT_TRUE(has_log(s, "Dump verified: ")) << "the sealed dump's files are checked";
  EXPECT_TRUE(has_log(s, "files match their SHA-256"));
  EXPECT_TRUE(has_log(s, "Row counts match the dump for all 2 tables"));
  EXPECT_FALSE(fs::exists(progress_of(dump, target))) << "removed after success";
  EXPECT_EQ(opt(calls().back(), "schema")->as_string(), target);
  EXPECT_TRUE(opt(calls().back(), "checksum")->as_bool()) << "the dump holds checksums";
  const auto records = backup::history::load();
  // Looked up by run id, because the history may hold other runs too, such as the backup that made
  // the dump.
  const auto r = std::find_if(records.begin(), records.end(), [&](const auto& x) { return x.id == s.run_id; });
  ASSERT_NE(r, records.end());
  EXPECT_EQ(r->status, job::RunStatus::Succeeded);
  // The history keeps both ends: the target is the new name, while the scope stays the database
  // that was dumped.
  EXPECT_EQ(r->target_schemas, std::vector<std::string>{target});
  EXPECT_EQ(r->scope, source_);
  // 4 rows of notes plus 300 of big.
  EXPECT_EQ(r->rows, 304u);
  EXPECT_EQ(r->kind, job::JobKind::Restore);
}

// The dump loads into a temporary database, is counted there and only then trades places with the
// live one. The old content survives under a name with "__old_" in it.
TEST_F(RestoreRun, ReplaceSwapsAndKeepsTheOldRows) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_live";
  exec("CREATE DATABASE " + db::ident(target));
  exec("CREATE TABLE " + db::ident(target) + ".notes (id INT PRIMARY KEY, body TEXT)");
  // An id and text that the dump doesn't contain, so the old row can't be mistaken for a restored
  // one.
  exec("INSERT INTO " + db::ident(target) + ".notes VALUES (100, 'old')");
  attempts({kReal});
  const auto s = run(request(dump, target, RestoreMode::Replace));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
  expect_source_rows(target);
  const std::string temp = backup::replace_temp_name(dump, target);
  EXPECT_FALSE(schema_exists(temp)) << "the temporary database is gone";
  // The backslashes make the underscores around "old" literal; in LIKE a bare underscore matches
  // any character.
  const std::string old = value("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE " +
                                conn_->literal(target + "\\_\\_old\\_%"));
  ASSERT_FALSE(old.empty());
  EXPECT_EQ(value("SELECT body FROM " + db::ident(old) + ".notes"), "old");
  ASSERT_TRUE(s.notice.has_value());
  EXPECT_TRUE(s.notice->starts_with("Replaced `" + target + "` atomically.")) << *s.notice;
  EXPECT_EQ(opt(calls().back(), "schema")->as_string(), temp) << "loaded into the temporary database";
  for (const auto& c : s.checks) EXPECT_EQ(c.schema, temp) << "counted before the swap";
}

TEST_F(RestoreRun, MergeNotesTablesThatExistedBefore) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_merge";
  exec("CREATE DATABASE " + db::ident(target));
  exec("CREATE TABLE " + db::ident(target) + ".notes (id INT PRIMARY KEY, body TEXT)");
  exec("INSERT INTO " + db::ident(target) + ".notes VALUES (100, 'mine')");
  attempts({kReal});
  const auto s = run(request(dump, target, RestoreMode::Merge));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
  // The table keeps its own single row where the dump has 4. Comparing the two would report a
  // failure, so its check passes with a note instead, while big is new and compared as usual.
  EXPECT_EQ(count(target, "notes"), "1") << "skipped by the load";
  EXPECT_EQ(count(target, "big"), "300");
  ASSERT_EQ(s.checks.size(), 2u);
  for (const auto& c : s.checks) {
    EXPECT_TRUE(c.ok) << c.table;
    EXPECT_EQ(c.note, c.table == "notes" ? "existed before the restore; not compared" : "") << c.table;
  }
  EXPECT_TRUE(opt(calls().back(), "ignoreExistingObjects")->as_bool());
}

TEST_F(RestoreRun, ConnectionLossResumesWithoutDuplicates) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_loss";
  // The first launch finishes two chunks, prints the lost connection and exits with 1; the second
  // does the rest.
  attempts(
      {std::string(R"([{"work": {"chunks": 2}}, )") + kLossLine + R"(, {"error": "Error loading dump"}, {"exit": 1}])",
       kReal});
  auto r = request(dump, target);
  // Asks for a fresh start, which may apply to the first launch only. Resetting again on the retry
  // would throw away the record of the two finished chunks and load them twice.
  r.options.reset_progress = true;
  const auto s = run(std::move(r));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
  // The text still speaks of 5 s although fast() sets the retry unit to 1 ms, so the test doesn't
  // sit through the wait.
  EXPECT_TRUE(has_log(s, "Connection dropped \u2014 resuming in 5 s (attempt 1 of 5)"));
  EXPECT_TRUE(has_log(s, "Resuming load")) << "the second attempt skips the finished chunks";
  expect_source_rows(target);
  const auto all = calls();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(opt(all[0], "resetProgress")->as_bool());
  EXPECT_FALSE(opt(all[1], "resetProgress")->as_bool());
}

TEST_F(RestoreRun, BinaryLogPrivilegeRetriesWithLogging) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_binlog";
  // The server refuses to switch off binary logging for the session. The run recognizes this,
  // drops skipBinlog and launches again, so the missing privilege ends in a notice and not in a
  // failed restore.
  attempts({R"([{"out": "ERROR: 'SET sql_log_bin=0' failed with error: MySQL Error 1227 (42000): Access denied\n"},
               {"error": "'SET sql_log_bin=0' failed"}, {"exit": 1}])",
            kReal});
  const auto s = run(request(dump, target));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
  EXPECT_EQ(s.notice, "Binary logging stayed on: this account can't change sql_log_bin.");
  EXPECT_TRUE(has_log(s, "Retrying with binary logging on"));
  const auto all = calls();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(opt(all[0], "skipBinlog")->as_bool());
  EXPECT_FALSE(opt(all[1], "skipBinlog")->as_bool());
  expect_source_rows(target);
}

TEST_F(RestoreRun, StopMidLoadKeepsProgressAndTheNextRunResumes) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_stop";
  // 300 ms per chunk leaves time to stop the load while it is still running.
  attempts({R"([{"work": {"chunk_ms": 300}}, {"ok": true}])"});
  // Started directly, because run would block until the job ends and leave no chance to cancel it.
  job_ = backup::start_restore(request(dump, target), fast());
  const fs::path progress = progress_of(dump, target);
  ASSERT_TRUE(wait_until([&] {
    std::ifstream in(progress);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find(R"("TABLE-DATA")") != std::string::npos && text.find(R"("done":true)") != std::string::npos;
  }));
  job_->cancel();
  ASSERT_TRUE(wait_until([&] { return !job_->is_running(); }));
  const auto stopped = job_->snapshot();
  EXPECT_EQ(stopped.status, job::RunStatus::Cancelled) << stopped.error.value_or("");
  EXPECT_EQ(stopped.notice, "Stopped. Progress was saved: Resume continues from the last finished chunk.");
  EXPECT_TRUE(fs::exists(progress)) << "kept for the next run";
  EXPECT_NE(count(target, "big"), "300") << "stopped part-way";

  attempts({kReal});
  // The same dump, profile and target lead to the same progress file, which is how the second run
  // finds the first one's chunks.
  const auto s = run(request(dump, target));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
  EXPECT_TRUE(has_log(s, "Resuming: chunks finished earlier are skipped"));
  expect_source_rows(target);
}

TEST_F(RestoreRun, DryRunWritesNothing) {
  const fs::path dump = make_dump();
  const std::string target = name_ + "_dry";
  attempts({kReal});
  auto r = request(dump, target);
  r.options.dry_run = true;
  const auto s = run(std::move(r));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
  EXPECT_EQ(s.notice, "Dry run passed: MySQL Shell checked the dump against the target; nothing was written.");
  EXPECT_FALSE(schema_exists(target));
  // A progress file left here would make a later real restore skip chunks that were never loaded.
  EXPECT_FALSE(fs::exists(progress_of(dump, target)));
}

TEST_F(RestoreRun, RefusalsBeforeTheLoad) {
  const fs::path dump = make_dump();
  // += appends to the folder's own name; / would have made a path inside the dump.
  fs::path partial = dump;
  partial += ".partial";
  fs::copy(dump, partial);
  // Has to exist before the next line dumps it together with the source.
  exec("CREATE DATABASE " + db::ident(name_ + "_src2"));
  const fs::path two = make_dump({source_, name_ + "_src2"});
  struct Case {
    const char* what;
    // Builds the request when its case runs, with the fixture passed in for its helpers.
    std::function<types::RestoreRequest(RestoreRun&)> request;
    std::string error;  // empty: succeeds
  };
  auto read_only = [&](RestoreRun& t) {
    // The dump path doesn't exist, so reading it first would give a different error. Getting the
    // read-only message proves that the target is judged before the dump.
    auto r = t.request(home_.path() / "missing-dump", name_ + "_ro");
    r.credentials.profile.read_only = true;
    return r;
  };
  // The cases that load or dry-run use target names of their own, so none meets a database left by
  // another. The Replace case gives no name, and so both databases of the dump become targets.
  const std::vector<Case> cases = {
      {"a read-only target is refused before anything is read", read_only,
       "\u201cTest DB\u201d is read-only: unlock it with the typed confirmation first."},
      {"a Production target too",
       [&](RestoreRun& t) {
         auto r = t.request(home_.path() / "missing-dump", name_ + "_prod");
         r.credentials.profile.environment = tavix_core::config::Environment::Production;
         return r;
       },
       "\u201cTest DB\u201d is a Production connection: unlock it with the typed confirmation first."},
      {"a dry run of a read-only target passes",
       [&](RestoreRun& t) {
         auto r = t.request(dump, name_ + "_rodry");
         r.credentials.profile.read_only = true;
         r.options.dry_run = true;
         return r;
       },
       ""},
      {"a .partial dump needs the override", [&](RestoreRun& t) { return t.request(partial, name_ + "_part"); },
       "The dump failed verification (the dump never finished (.partial)). Restoring it needs the explicit "
       "\u201crestore anyway\u201d override."},
      {"a .partial dump with the override loads",
       [&](RestoreRun& t) {
         auto r = t.request(partial, name_ + "_part2");
         r.restore_anyway = true;
         return r;
       },
       ""},
      {"Replace with two targets", [&](RestoreRun& t) { return t.request(two, "", RestoreMode::Replace); },
       "Replace works on one database at a time. Restore a single-database dump, or pick one database."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    attempts({kReal});
    std::error_code ec;
    // An earlier case that succeeded leaves its launches in the record, which would spoil the
    // check that a refused one never started MySQL Shell.
    fs::remove(home_.path() / "record.jsonl", ec);
    const auto s = run(c.request(*this));
    if (c.error.empty()) {
      EXPECT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
      continue;
    }
    EXPECT_EQ(s.status, job::RunStatus::Failed);
    EXPECT_EQ(s.error, c.error);
    EXPECT_TRUE(calls().empty()) << "MySQL Shell never loaded";
  }
  // job_ still holds the last case, so the Replace refusal must stay at the end of the table. It
  // shows that the reason reaches the log as well as the error.
  EXPECT_TRUE(has_log(job_->snapshot(), "Replace works on one database"));
}

}  // namespace
