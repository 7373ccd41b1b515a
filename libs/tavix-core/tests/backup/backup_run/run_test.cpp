// Backups from start_backup to the sealed folder against the MariaDB test
// server, dumped for real by the MySQL Shell stand-in; scripted attempts for
// the retry, stop and failure paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../shell_fixture.hpp"
#include "dumpkit.hpp"
#include "tavix/backup/backup_run.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/verify.hpp"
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

constexpr const char* kRealDump = R"([{"work": {}}, {"ok": true}])";
// An attempt that prints MySQL error 2013, reports a failed dump and exits with 1. It has no
// "work" step, so it leaves no files. The job treats it as a lost connection and retries, while
// FourthConnectionLossFails looks for the "Lost connection" text in the final error.
constexpr const char* kLoss =
    R"([{"out": "ERROR: MySQL Error 2013 (HY000): Lost connection to MySQL server during query\n"},
  {"error": "Dump failed"}, {"exit": 1}])";

using backup_kit::has_log;
using backup_kit::sync;
using backup_kit::wait_until;

// Fixture with a fresh database per test, holding three tables with 5, 300 and 0 rows. The members
// are public because the case tables call them through a BackupRun&, which protected access would
// not allow from the derived test classes.
class BackupRun : public backup_kit::ShellRun {
 public:
  void SetUp() override {
    connect();
    // Without a usable setup nothing may run SQL here. TearDown is still called after this early
    // return, so it checks conn_ itself.
    if (!ready()) return;
    name_ = tavix_test::make_name("tvx_br");
    exec("CREATE DATABASE " + db::ident(name_));
    exec("CREATE TABLE " + db::ident(name_) + ".notes (id INT PRIMARY KEY, body TEXT) ENGINE=InnoDB");
    // C++ halves the backslashes first and the server then reads the SQL escapes, so the rows hold
    // a real tab, a newline and a carriage return, one backslash, a NULL and a zero byte.
    // RowsAreTsvWithEscapes expects exactly these five rows, so the two must change together.
    exec("INSERT INTO " + db::ident(name_) +
         ".notes VALUES (1, 'tab\\there'), (2, 'line\\nbreak\\rcr'), (3, 'back\\\\slash'), (4, NULL), (5, 'nul\\0x')");
    exec("CREATE TABLE " + db::ident(name_) + ".big (id INT PRIMARY KEY, pad VARCHAR(200)) ENGINE=InnoDB");
    // seq_1_to_300 is a virtual table of MariaDB's SEQUENCE engine that yields 1 to 300. The
    // padding comes to 300 * 150 = 45,000 bytes, well above the 8k chunk size of the gzip case.
    exec("INSERT INTO " + db::ident(name_) + ".big SELECT seq, REPEAT('x', 150) FROM " + db::ident(name_) +
         ".seq_1_to_300");
    exec("CREATE TABLE " + db::ident(name_) + ".empty (id INT) ENGINE=InnoDB");
    // The default script is one successful dump. Tests that need another course call attempts()
    // before they start a run.
    scenario(R"({"attempts": [)" + std::string(kRealDump) + "]}");
  }
  void TearDown() override {
    if (conn_) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(name_)));
  }

  // Builds a request for the test server that writes below home_/dumps, the same folder that
  // folders() lists. Options left out keep the defaults of DumpOptions.
  types::BackupRequest request(types::Scope scope, types::DumpOptions o = {}) {
    types::BackupRequest r;
    r.credentials = creds_;
    r.destination = home_.path() / "dumps";
    r.options = std::move(o);
    r.scope = std::move(scope);
    return r;
  }
  types::Scope schema_scope() { return types::Scope::of_schemas({name_}); }

  // Runs to the end; the job's final state.
  job::JobState run(types::BackupRequest r, backup::BackupHooks hooks = fast()) {
    job_ = backup::start_backup(std::move(r), std::move(hooks));
    // Waits up to the 60 seconds of wait_until. A timeout marks the test failed and prints the
    // phase the job hung in, but the snapshot is still returned, then with a status that isn't
    // final.
    EXPECT_TRUE(wait_until([&] { return !job_->is_running(); })) << job_->snapshot().phase;
    return job_->snapshot();
  }
  // Short timings, so that retries take milliseconds. A test that has to catch the job while it
  // waits raises retry_step again.
  static backup::BackupHooks fast() {
    backup::BackupHooks h;
    h.timing.tick = 20ms;
    h.timing.retry_step = 10ms;
    return h;
  }

  // Looks a run up in the stored history by its run id, which shows what was saved rather than
  // what the job holds in memory.
  std::optional<tavix_core::backup::history::RunRecord> record(const std::string& id) {
    for (auto& r : tavix_core::backup::history::load())
      if (r.id == id) return r;
    return std::nullopt;
  }
  // Everything in the destination, finished or not. If the folder was never created, the iterator
  // sets ec and the list is empty. Sorting puts a final name before the same name with ".partial",
  // which FailedRenameKeepsTheSealedDump relies on.
  std::vector<fs::path> folders() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(home_.path() / "dumps", ec); !ec && it != fs::directory_iterator(); ++it)
      out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Each case runs a whole backup, then compares four views of it: the job's final state, the folder
// on disk, the history record and what inspect() reads back. The 305 rows are 5 in notes, 300 in
// big and none in empty.
TEST_F(BackupRun, EachScopeAndCompressionEndsSealedAndRecorded) {
  struct Case {
    const char* what;
    // Called twice per case: once for the request and once for the label that the history record
    // must carry.
    std::function<types::Scope(BackupRun&)> scope;
    types::Compression compression;
    std::optional<int> level;
    // An empty text turns chunking off, as RowsAreTsvWithEscapes checks on the call itself.
    std::string chunk;
    bool full;
    std::uint64_t rows;
    std::size_t tables;
  };
  const std::vector<Case> cases = {
      {"the instance, zstd, limited to this test's tables",
       [](BackupRun&) { return types::Scope::instance(); },
       types::Compression::Zstd,
       {},
       "64M",
       false,
       305,
       3},
      {"one database, gzip at level 9, small chunks, full decode", [](BackupRun& t) { return t.schema_scope(); },
       types::Compression::Gzip, 9, "8k", true, 305, 3},
      {"three tables, one empty, uncompressed, no chunking",
       [](BackupRun& t) {
         return types::Scope::of_tables(t.name_, {"notes", "big", "empty"});
       },
       types::Compression::None,
       {},
       "",
       true,
       305,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    types::DumpOptions o;
    o.compression = c.compression;
    o.level = c.level;
    o.bytes_per_chunk = c.chunk;
    o.full_verify = c.full;
    o.users = false;
    // The word "instance" in the description selects this filter. If that case is reworded without
    // it, the dump takes in other databases of the server and the expected 305 rows no longer
    // hold.
    if (std::string(c.what).find("instance") != std::string::npos)
      o.include_tables = {name_ + ".notes", name_ + ".big", name_ + ".empty"};
    const auto s = run(request(c.scope(*this), o));
    ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("") << " / " << s.phase;
    ASSERT_TRUE(s.path.has_value());
    const fs::path final_dir = *s.path;
    // The job works in a folder ending in ".partial" and renames it at the end, so neither the
    // reported path nor a leftover beside it may carry that suffix.
    EXPECT_FALSE(final_dir.string().ends_with(".partial"));
    EXPECT_FALSE(fs::exists(final_dir.string() + ".partial"));
    EXPECT_TRUE(fs::exists(final_dir / tavix_core::backup::verify::kManifestName));
    // Verifies the finished folder a second time, independently of the run, so the manifest has to
    // match the files after the rename too.
    const auto again = tavix_core::backup::verify::verify_dump(final_dir, true, 2, {});
    EXPECT_TRUE(again.ok) << ::testing::PrintToString(again.problems);
    std::uint64_t mine = 0;
    for (const auto& t : again.tables)
      if (t.schema == name_) ++mine;
    EXPECT_EQ(mine, c.tables);
    EXPECT_GT(again.sealed.value_or(0), 0u) << "digests compared against the manifest";
    const auto r = record(s.run_id);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, job::RunStatus::Succeeded);
    EXPECT_EQ(r->path, final_dir.string());
    // The recorded size is that of the whole final folder, manifest included, and the job's own
    // counter must end on the same number.
    EXPECT_EQ(r->bytes, tavix_core::backup::dump_info::dir_size(final_dir));
    EXPECT_EQ(r->bytes, s.written);
    EXPECT_EQ(r->rows, c.rows);
    ASSERT_TRUE(r->message.has_value());
    EXPECT_TRUE(r->message->starts_with("Verified: ")) << *r->message;
    // On success the history message is the job's notice. For failed runs it is the error instead,
    // as the native and corrupt chunk tests check.
    EXPECT_EQ(r->message, s.notice);
    EXPECT_EQ(r->backend, "mysqlsh");
    EXPECT_EQ(r->scope, c.scope(*this).label());
    auto info = tavix_core::backup::dump_info::inspect(final_dir);
    ASSERT_TRUE(info.ok()) << info.error().text();
    EXPECT_EQ(info->port, creds_.profile.port);
  }
}

// Without compression and chunking, the table lands in one plain file that can be compared as a
// whole: tabs between columns, a newline after each row, special characters as backslash sequences
// and NULL as \N.
TEST_F(BackupRun, RowsAreTsvWithEscapes) {
  types::DumpOptions o;
  o.compression = types::Compression::None;
  o.bytes_per_chunk = "";
  const auto s = run(request(types::Scope::of_tables(name_, {"notes"}), o));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
  // The file name carries the chunk number 0 even though chunking is off.
  const std::string chunk = dumpkit::read_file(fs::path(*s.path) / (name_ + "@notes@@0.tsv"));
  EXPECT_EQ(chunk, "1\ttab\\there\n2\tline\\nbreak\\rcr\n3\tback\\\\slash\n4\t\\N\n5\tnul\\0x\n");
  const auto call = calls().back();
  // The empty chunk size must reach the shell as chunking set to false.
  EXPECT_EQ(opt(call, "chunking")->as_bool(), false);
}

// The cases leave compression at its default, which is why the expected chunk names end in
// ".tsv.zst". A change of that default would break the present lists and make the absent lists
// pass without testing anything.
TEST_F(BackupRun, ContentAndFiltersShapeTheDump) {
  struct Case {
    const char* what;
    types::Content content;
    std::vector<std::string> exclude;
    std::vector<std::string> present, absent;
  };
  const std::string n = name_;
  const std::vector<Case> cases = {
      {"DDL only: no chunks", types::Content::DdlOnly, {}, {n + "@notes.sql", n + ".sql"}, {n + "@notes@@0.tsv.zst"}},
      {"data only: no table DDL", types::Content::DataOnly, {}, {n + "@notes@@0.tsv.zst"}, {n + "@notes.sql"}},
      {"an excluded table is left out",
       types::Content::All,
       {n + ".big"},
       {n + "@notes.json", "@.checksums.json"},
       {n + "@big.json", n + "@big@@0.tsv.zst"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    types::DumpOptions o;
    o.content = c.content;
    o.exclude_tables = c.exclude;
    const auto s = run(request(schema_scope(), o));
    ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
    const fs::path dir = *s.path;
    for (const auto& f : c.present) EXPECT_TRUE(fs::exists(dir / f)) << f;
    for (const auto& f : c.absent) EXPECT_FALSE(fs::exists(dir / f)) << f;
    // Files still being written end in ".dumping", so a finished dump may hold none of them.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(e.path().string().ends_with(".dumping")) << e.path();
  }
}

TEST_F(BackupRun, AFolderWithFilesIsRefusedAndEmptiedBeforeARetry) {
  // A second dump into the same folder is refused, as MySQL Shell does.
  attempts({R"([{"work": {}}, {"work": {}}, {"ok": true}])"});
  // Both "work" steps belong to one attempt, so the second finds the files of the first. The job
  // doesn't retry this error, and it removes the folder on failure.
  auto s = run(request(schema_scope()));
  EXPECT_EQ(s.status, job::RunStatus::Failed);
  EXPECT_NE(s.error.value_or("").find("already exists at the target location and is not empty"), std::string::npos)
      << s.error.value_or("");
  EXPECT_TRUE(folders().empty());
  // A connection lost after files were written: the retry gets the folder empty.
  fs::remove(home_.path() / "state");
  attempts({R"([{"work": {}}, {"out": "ERROR: MySQL Error 2013 (HY000): Lost connection to MySQL server\n"},
               {"exit": 1}])",
            kRealDump});
  s = run(request(schema_scope()));
  // Success is the proof that the folder was emptied: had the first attempt's files still been
  // there, the second would have ended in the "not empty" error from above.
  EXPECT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
}

// Checks both ends of TLS: the flag given to the shell, and a connection that fails once the
// trusted bundle lacks the servers' CA.
TEST_F(BackupRun, TlsProfileIsVerifiedByTheStandIn) {
  ASSERT_TRUE(tavix_test::server_ca().has_value()) << "the test servers' CA is not known";
  types::BackupRequest r = request(schema_scope());
  r.credentials.profile.tls = true;
  // The request is passed as a copy, so the same one can be run again below with only the
  // environment changed.
  const auto s = run(r);
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
  const auto argv = calls().back().as_object().find("argv")->as_array();
  bool verify = false;
  for (const auto& a : argv) verify = verify || a.as_string() == "--ssl-mode=VERIFY_IDENTITY";
  EXPECT_TRUE(verify);
  // Against a bundle without the servers' CA the stand-in's connection fails.
  ScopedEnv other("SSL_CERT_FILE", std::string("/etc/ssl/certs/ca-certificates.crt"));
  const auto refused = run(r);
  EXPECT_EQ(refused.status, job::RunStatus::Failed);
}

// The native engine is refused before a folder is reserved or the shell is started. The run still
// enters the history, with the error as its message and an empty path because there is nothing on
// disk.
TEST_F(BackupRun, NativeFailsBeforeAnyDump) {
  types::BackupRequest r = request(schema_scope());
  r.native = true;
  const auto s = run(r);
  EXPECT_EQ(s.status, job::RunStatus::Failed);
  EXPECT_EQ(s.error, "The built-in backup engine isn't available yet. Install MySQL Shell.");
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(folders().empty());
  const auto rec = record(s.run_id);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->backend, "native");
  EXPECT_EQ(rec->message, s.error);
  EXPECT_EQ(rec->path, "");
}

// This failure has a retry of its own: the second start adds skipConsistencyChecks, and the notice
// tells the user about it.
TEST_F(BackupRun, LockConsistencyFailureRetriesOnceWithoutTheCheck) {
  attempts({R"([{"error": "Util.dumpSchemas: Unable to lock tables: consistency check has failed"}, {"exit": 1}])",
            kRealDump});
  const auto s = run(request(schema_scope()));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
  const auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  // A null pointer means that the option was not passed at all, which differs from passing it as
  // false.
  EXPECT_EQ(opt(c[0], "skipConsistencyChecks"), nullptr);
  ASSERT_NE(opt(c[1], "skipConsistencyChecks"), nullptr);
  EXPECT_TRUE(opt(c[1], "skipConsistencyChecks")->as_bool());
  ASSERT_TRUE(s.notice.has_value());
  // The explanation goes in front of the usual "Verified: " summary and doesn't replace it.
  EXPECT_TRUE(
      s.notice->starts_with("The server was busy while locking, so the extra consistency check was skipped. "
                            "InnoDB tables are from one consistent snapshot. Grant RELOAD (or BACKUP_ADMIN) "
                            "to avoid this. Verified: "))
      << *s.notice;
  EXPECT_TRUE(has_log(s, "Retrying without the lock consistency check"));
}

// Three losses and then a good dump make four starts, the most a run gets. The first retry keeps
// the 8 threads, and the second and third go down to 2.
TEST_F(BackupRun, ConnectionLossesRetryWithFewerThreads) {
  attempts({kLoss, kLoss, kLoss, kRealDump});
  types::DumpOptions o;
  o.threads = 8;
  const auto s = run(request(schema_scope(), o));
  ASSERT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
  const auto c = calls();
  ASSERT_EQ(c.size(), 4u);
  const double want[] = {8, 8, 2, 2};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(opt(c[i], "threads")->as_double(), want[i]) << "start " << i + 1;
  EXPECT_TRUE(has_log(s, "with 8 threads (attempt 1 of 3)"));
  EXPECT_TRUE(has_log(s, "with 2 threads (attempt 2 of 3)"));
  EXPECT_TRUE(has_log(s, "with 2 threads (attempt 3 of 3)"));
  EXPECT_TRUE(has_log(s, "Connection dropped \u2014 retrying in "));
}

TEST_F(BackupRun, FourthConnectionLossFails) {
  attempts({kLoss});
  const auto s = run(request(schema_scope()));
  EXPECT_EQ(s.status, job::RunStatus::Failed);
  EXPECT_NE(s.error.value_or("").find("Lost connection"), std::string::npos) << s.error.value_or("");
  EXPECT_EQ(calls().size(), 4u);
  EXPECT_TRUE(folders().empty());
  // The empty folder is gone, so the record must not point to it.
  EXPECT_EQ(record(s.run_id)->path, "");
}

TEST_F(BackupRun, StopDuringARetryWaitCancelsAndLeavesNothing) {
  attempts({kLoss, kRealDump});
  auto hooks = fast();
  // A long wait makes sure that the job is still in it when cancel() arrives. The 10-second limit
  // below then shows that cancelling cuts the wait short.
  hooks.timing.retry_step = 60s;
  job_ = backup::start_backup(request(schema_scope()), hooks);
  ASSERT_TRUE(wait_until([&] { return job_->snapshot().phase.starts_with("Connection dropped"); }));
  // The name stays reserved through the wait.
  EXPECT_EQ(folders().size(), 1u);
  const auto stopped_at = std::chrono::steady_clock::now();
  job_->cancel();
  ASSERT_TRUE(wait_until([&] { return !job_->is_running(); }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 10s);
  const auto s = job_->snapshot();
  EXPECT_EQ(s.status, job::RunStatus::Cancelled);
  // A stop asked for by the user is not an error, though a connection loss came before it.
  EXPECT_FALSE(s.error.has_value());
  EXPECT_TRUE(folders().empty());
  EXPECT_EQ(record(s.run_id)->path, "");
  EXPECT_EQ(record(s.run_id)->status, job::RunStatus::Cancelled);
  // The second script would succeed, so a single call shows that no retry began after the stop.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(BackupRun, CorruptChunkFailsAndKeepsTheFolder) {
  attempts({R"([{"work": {"corrupt": 1}}, {"ok": true}])"});
  const auto s = run(request(schema_scope()));
  EXPECT_EQ(s.status, job::RunStatus::Failed);
  EXPECT_TRUE(s.error.value_or("").starts_with("Verification failed: ")) << s.error.value_or("");
  const auto left = folders();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].string().ends_with(".partial"));
  EXPECT_EQ(s.notice, "Kept the unverified dump at " + left[0].string() + " for inspection.");
  EXPECT_EQ(record(s.run_id)->path, left[0].string());
  EXPECT_EQ(record(s.run_id)->message, s.error);
}

// Something already occupies the final name when the job wants to rename. The dump itself is good,
// so it stays in the working folder.
TEST_F(BackupRun, FailedRenameKeepsTheSealedDump) {
  attempts({R"([{"work": {"block_final": true}}, {"ok": true}])"});
  const auto s = run(request(schema_scope()));
  EXPECT_EQ(s.status, job::RunStatus::Failed);
  EXPECT_TRUE(s.error.value_or("").starts_with("Couldn't rename the verified dump: ")) << s.error.value_or("");
  const auto left = folders();
  // Two entries remain, the one blocking the final name and the working folder, which sorts second
  // because its name is the same plus ".partial".
  ASSERT_EQ(left.size(), 2u);
  const fs::path& working = left[1];
  ASSERT_TRUE(working.string().ends_with(".partial"));
  // The manifest is there because sealing comes before the rename.
  EXPECT_TRUE(fs::exists(working / tavix_core::backup::verify::kManifestName));
  EXPECT_EQ(s.notice, "Kept the verified dump at " + working.string() + ": renaming it failed.");
  EXPECT_EQ(record(s.run_id)->path, working.string());
}

TEST_F(BackupRun, StopAfterMysqlShellFinishedIsNotActedOn) {
  auto hooks = fast();
  // The hook cancels from inside the run, at a fixed point after the dump, so the test doesn't
  // depend on timing. The run must go on to its final folder.
  hooks.after_dump = [](const std::shared_ptr<job::Job>& j) { j->cancel(); };
  const auto s = run(request(schema_scope()), hooks);
  EXPECT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
  EXPECT_TRUE(s.path.has_value() && fs::exists(*s.path));
}

TEST_F(BackupRun, TwoRunsWithOneStampGetTwoNames) {
  auto hooks = fast();
  // Both runs share one fixed time. Folder names are exact only to the second, so the two would
  // ask for the same name.
  hooks.at = tavix_core::timefmt::now();
  auto first = backup::start_backup(request(schema_scope()), hooks);
  auto second = backup::start_backup(request(schema_scope()), hooks);
  ASSERT_TRUE(wait_until([&] { return !first->is_running() && !second->is_running(); }));
  std::vector<std::string> names;
  for (const auto& j : {first, second}) {
    const auto s = j->snapshot();
    EXPECT_EQ(s.status, job::RunStatus::Succeeded) << s.error.value_or("");
    names.push_back(fs::path(s.path.value_or("")).filename().string());
  }
  // Either job may reserve its name first, so only the pair of names is fixed, not which job has
  // which.
  std::sort(names.begin(), names.end());
  // The space of the profile name "Test DB" becomes an underscore in the folder name, while the
  // title in the next test keeps it.
  const std::string base = "Test_DB-" + name_ + "-" + tavix_core::timefmt::local_format("%Y-%m-%dT%H-%M-%S", *hooks.at);
  EXPECT_EQ(names, (std::vector<std::string>{base, base + "-2"}));
}

TEST_F(BackupRun, TitleNamesProfileAndScope) {
  EXPECT_EQ(backup::backup_title(request(types::Scope::of_tables("shop", {"orders"}))),
            "Back up Test DB \u00b7 shop.orders");
}

}  // namespace
