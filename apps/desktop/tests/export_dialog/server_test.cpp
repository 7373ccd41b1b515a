// The export save job against both test servers: All rows re-runs the
// stripped statement, a rejected statement fails with the server's words,
// Stop closes the document and ends the statement on the server, file
// errors are reported, and a closed dialog still gets its file.

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "export_dialog/model/save_job.hpp"
#include "fixtures.hpp"
#include "session/session_test_support.hpp"
#include "test_support.hpp"
#include "widgets/ticks.hpp"

namespace tavix::grid::export_dialog {
namespace {

using session_test::EngineTest;
using tavix_core::Driver;

// A missing file reads as an empty string, which lets a test poll for a file that has not been
// created yet.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts newlines, so a last line without one is not counted.
std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ExportSaveServer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so it has to be
    // checked before the profile is used.
    if (HasFatalFailure() || IsSkipped()) return;
    session_ = connect(profile_);
    setup("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(20))");
    std::string values;
    // Builds one multi-row INSERT, "(1, 'p1'), (2, 'p2')" and so on. The ids start at 1 while the
    // fixture's loaded rows start at 0, so the two cannot be confused in a saved file.
    for (int i = 1; i <= 50; ++i) values += fmt::format("{}({}, 'p{}')", i > 1 ? ", " : "", i, i);
    setup("INSERT INTO people VALUES " + values);
  }

  // A dialog over a loaded result of `sql` (three rows shown), scope All rows.
  ExportDialog all_rows(const std::string& sql, Format format = Format::Csv) {
    // These three rows are made in memory and never fetched, so further rows in a saved file must
    // come from the re-run.
    auto r = export_fixtures::request(export_fixtures::people(3, sql));
    r.session = session_;
    r.scope = ExportScope::AllRows;
    r.target = std::make_pair(db_, std::string("people"));
    ExportPrefs prefs;
    prefs.format = format;
    ExportDialog m(std::move(r), prefs, [](const ExportPrefs&) {});
    // The model falls back to Loaded silently when it refuses a statement. ASSERT cannot be used
    // here because the function returns a value.
    EXPECT_EQ(m.scope, ExportScope::AllRows);
    return m;
  }

  struct Run {
    std::optional<Job> job;
    bool ended = false;
  };

  // Starts the save; `run` follows the job as the dialog would.
  void start(QObject* owner, const ExportDialog& m, const std::filesystem::path& path, Run& run) {
    SaveCallbacks cb;
    cb.started = [&run](Job job) {
      // A job may arrive already over, so ended is taken from it. It has to be read before the job
      // is moved away.
      run.ended = !job.running();
      run.job = std::move(job);
    };
    cb.ended = [&run](Outcome outcome) {
      // The outcome is stored first and ended is set last, so whoever sees ended finds a job that
      // can be shown.
      run.job->finish(std::move(outcome), Clock::now());
      run.job->console.reset();
      run.ended = true;
    };
    // Both callbacks hold run by reference, so it has to stay alive for as long as they can still
    // be called.
    run_save(owner, m.save_request(), path, widgets::timer_ticks(), std::move(cb));
  }

  JobLine finished(const ExportDialog& m, const std::filesystem::path& path) {
    QObject owner;
    Run run;
    start(&owner, m, path, run);
    // qWaitFor keeps the event loop turning, which the timer ticks and the callbacks need in order
    // to run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.ended; }, 30000));
    if (!run.job) return {};
    return job_line(*run.job, Clock::now());
  }

  std::shared_ptr<tavix_core::Session> session_;
  tavix_test::TempDir dir_;
};

TEST_P(ExportSaveServer, AllRowsSavesTheStrippedStatementsRows) {
  const auto path = dir_.path() / "people.csv";
  auto m = all_rows("SELECT id, name FROM people ORDER BY id LIMIT 3;");
  auto line = finished(m, path);
  EXPECT_EQ(line.state, JobState::Saved) << line.text;
  auto text = read_file(path);
  EXPECT_EQ(lines(text), 51u) << "header and every row, not the three loaded";
  // ORDER BY survives the stripping of LIMIT and the semicolon, so row 50 is the last one written.
  EXPECT_EQ(text.substr(text.size() - 7), "50,p50\n");

  m.on_input(m.name_text, m.null_text, "7");
  line = finished(m, path);
  EXPECT_EQ(line.state, JobState::Saved) << line.text;
  EXPECT_EQ(read_file(path), "id,name\n1,p1\n2,p2\n3,p3\n4,p4\n5,p5\n6,p6\n7,p7\n")
      << "the file is truncated and rewritten";
  EXPECT_EQ(line.text.substr(0, 13), "Saved 7 rows ");
}

TEST_P(ExportSaveServer, ARejectedStatementFailsWithTheServersMessage) {
  // As a plain SELECT this passes the dialog's read check, so the failure comes from the server
  // during the save.
  auto m = all_rows("SELECT id FROM no_such_table");
  auto line = finished(m, dir_.path() / "x.csv");
  EXPECT_EQ(line.state, JobState::Failed);
  EXPECT_EQ(line.text.rfind("Export failed: ", 0), 0u) << line.text;
  EXPECT_NE(line.text.find("no_such_table"), std::string::npos) << line.text;
}

TEST_P(ExportSaveServer, StopClosesTheDocumentAndEndsTheStatement) {
  // Both statements generate 40 million rows on the server, so the save is still running when Stop
  // arrives and no table has to be filled.
  const std::string series = is_mysql() ? "SELECT seq AS n, MD5(seq) AS h FROM seq_1_to_40000000"
                                        : "SELECT g AS n, md5(g::text) AS h FROM generate_series(1, 40000000) g";
  auto m = all_rows(series, Format::Json);
  const auto path = dir_.path() / "big.json";
  QObject owner;
  Run run;
  start(&owner, m, path, run);
  // Waits for written rows, so that Stop interrupts a statement in progress and not one that has
  // yet to start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.job && run.job->rows->load() > 0; }, 30000));
  EXPECT_FALSE(run.job->total) << "All rows has no total";
  run.job->stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended; }, 30000));
  auto line = job_line(*run.job, Clock::now());
  EXPECT_EQ(line.state, JobState::Saved) << line.text;
  EXPECT_NE(line.text.find(" (stopped)"), std::string::npos) << line.text;
  auto text = read_file(path);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.front(), '[');
  // Takes the text from its last character that is not a newline, so exactly one newline may
  // follow the bracket.
  EXPECT_EQ(text.substr(text.find_last_not_of('\n')), "]\n") << "the JSON array is closed";

  // The probe's own text contains the pattern it looks for, so its connection is excluded.
  // PostgreSQL goes on listing the last query of an idle connection, hence the test for the active
  // state.
  const std::string probe = is_mysql() ? "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                         "'%seq_1_to_40000000%' AND ID <> CONNECTION_ID()"
                                       : "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%generate_series(1, "
                                         "40000000)%' AND state = 'active' "
                                         "AND pid <> pg_backend_pid()";
  EXPECT_TRUE(QTest::qWaitFor([&] { return rows(probe).n(0, 0) == 0; }, 15000)) << "the statement still runs";
}

TEST_P(ExportSaveServer, AnUnwritableFolderFailsWithTheSystemsMessage) {
  auto m = all_rows("SELECT id, name FROM people");
  // Root writes anywhere: a file standing where the folder should be fails for everyone.
  std::ofstream(dir_.path() / "plain") << "x";
  auto line = finished(m, dir_.path() / "plain" / "out.csv");
  EXPECT_EQ(line.state, JobState::Failed);
  // The expected text comes from the system's own message for the error code, so the test does not
  // depend on the platform's wording.
  EXPECT_EQ(line.text, "Export failed: " + std::error_code(ENOTDIR, std::system_category()).message());
  if (::geteuid() != 0) {
    // Mode 0500 lets the owner enter and list the folder but not create files in it, which gives
    // EACCES. Root is not bound by these bits, so this part is left out for it.
    auto locked = dir_.path() / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    line = finished(m, locked / "out.csv");
    EXPECT_EQ(line.text, "Export failed: " + std::error_code(EACCES, std::system_category()).message());
  }
}

TEST_P(ExportSaveServer, ClosingDuringASaveStillCompletesTheFile) {
  auto m = all_rows("SELECT id, name FROM people ORDER BY id");
  const auto path = dir_.path() / "closed.csv";
  auto owner = std::make_unique<QObject>();
  Run run;
  start(owner.get(), m, path, run);
  owner.reset();  // the dialog is gone before the console opens
  // With the owner gone no callback reports the end, so the finished file itself is the signal:
  // one header and 50 rows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines(read_file(path)) == 51; }, 30000));
  // The extra turn of the event loop gives a late callback the chance to arrive before the check.
  QTest::qWait(100);
  EXPECT_FALSE(run.job) << "a closed dialog gets no job";
}

// Only MySQL consoles open in the target's database, so only MySQL can be
// given one that does not exist.
class ExportConsoleServer : public ExportSaveServer {};

TEST_P(ExportConsoleServer, AConsoleThatCannotOpenEndsAsAFailedJob) {
  auto m = all_rows("SELECT id FROM people");
  // The target changes after the dialog has opened, so only the save request carries the unknown
  // database.
  m.request.target = std::make_pair(std::string("no_such_database_x"), std::string("people"));
  auto line = finished(m, dir_.path() / "x.csv");
  EXPECT_EQ(line.state, JobState::Failed);
  EXPECT_EQ(line.text.rfind("Export failed: ", 0), 0u) << line.text;
  EXPECT_NE(line.text.find("no_such_database_x"), std::string::npos) << line.text;
  // The console fails before any writing begins, so no empty file may be left behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x.csv"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportSaveServer, testing::Values(Driver::Mysql, Driver::Postgres),
                         session_test::engine_param_name);
// Tests run under the suite they are written for, so those of ExportSaveServer are not repeated
// here by inheritance.
INSTANTIATE_TEST_SUITE_P(Mysql, ExportConsoleServer, testing::Values(Driver::Mysql), session_test::engine_param_name);

}  // namespace
}  // namespace tavix::grid::export_dialog
