// The MySQL Shell runner against the scripted stand-in (fake-mysqlsh): the
// command line, the password on standard input, the private script, output
// of every shape, outcomes, stops, and a dropped run.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tavix/backup/shell.hpp"
#include "tavix/backup/shell/run.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/process/child.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace shell = tavix_core::backup::shell;
namespace job = tavix_core::backup::job;
namespace types = tavix_core::backup::types;
namespace json = tavix_core::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tavix_test::ScopedEnv;

namespace {

// A file that can't be opened gives an empty string and not an error. records() relies on this:
// before the child has written its record, the text is empty and so is the list, which lets the
// tests poll it.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> log_texts(const job::JobState& s) {
  std::vector<std::string> out;
  for (const auto& l : s.log) out.push_back(l.text);
  return out;
}

bool has_line(const job::JobState& s, std::string_view text) {
  for (const auto& l : s.log)
    if (l.text == text) return true;
  return false;
}

// The run's own result, or the task's failure.
tavix_core::Result<shell::ShellOutcome> flat(tavix_core::Result<tavix_core::Result<shell::ShellOutcome>> r) {
  // Failure of the task and failure of the run come out alike, so a caller of flat() sees only
  // that one of the two layers failed.
  if (!r.ok()) return std::move(r).error();
  return std::move(*r);
}

// The text has no success marker of its own. Whether a run succeeds is decided by the scenario's
// steps, while this script is only compared byte for byte with what the child read and searched
// for the utility it calls.
constexpr const char* kScript = "const opts = {\"threads\":2};\ntry {\n  util.dumpInstance(\"/d\", opts);\n}\n";

class ShellRunTest : public ::testing::Test {
 protected:
  ShellRunTest()
      : shell_("TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH),
        scenario_env_("FAKE_MYSQLSH_SCENARIO", (home_.path() / "scenario.json").string()),
        record_env_("FAKE_MYSQLSH_RECORD", (home_.path() / "record.jsonl").string()),
        state_env_("FAKE_MYSQLSH_STATE", (home_.path() / "state").string()),
        ca_env_("SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")) {
    // These values reappear in the argument list that CommandLineColourAndPassword expects, where
    // 3307 is written out as text, so a change here needs a change there.
    credentials_.profile.host = "db.example";
    credentials_.profile.port = 3307;
    credentials_.profile.user = "backup";
    credentials_.password = "s3cret";
  }

  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before a child can read it. A second call in the same test replaces the earlier scenario.
  void scenario(const std::string& text) { std::ofstream(home_.path() / "scenario.json") << text; }

  // Blocks until the run has ended. The job is shared with the run, so a test can read its final
  // log and progress through job_ afterwards. Tests that must act during a run spawn shell::run
  // themselves and keep the handle.
  tavix_core::Result<shell::ShellOutcome> run(shell::RunTiming timing = {}, shell::Watcher watcher = {}) {
    return flat(
        tavix_core::spawn(shell::run(job_, credentials_, kScript, log_file(), std::move(watcher), timing)).block_on());
  }

  std::vector<json::Value> records() {
    std::vector<json::Value> out;
    std::stringstream ss(read(home_.path() / "record.jsonl"));
    for (std::string line; std::getline(ss, line);) {
      auto v = json::parse(line);
      EXPECT_TRUE(v.ok()) << line;
      if (v.ok()) out.push_back(*v);
    }
    return out;
  }

  fs::path scripts_dir() { return tavix_core::config::data_dir() / "backup-scripts"; }
  fs::path log_file() { return home_.path() / "logs" / "run.log"; }
  // The error_code overload turns a missing folder into a count of zero instead of an exception.
  // Tests expect zero after success, failure, stop and abort alike, since the private script must
  // not outlive its run.
  std::size_t scripts_left() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(scripts_dir(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  // Declared first because the members below build their paths from home_.path(). Members are
  // initialised in declaration order and destroyed in reverse, so the folder also outlives the
  // variables that name it.
  tavix_test::TempHome home_;
  ScopedEnv shell_, scenario_env_, record_env_, state_env_, ca_env_;
  types::Credentials credentials_;
  // One job serves all run() calls of a test unless the test replaces it, as the outcome table
  // does for each case.
  std::shared_ptr<job::Job> job_ = job::Job::create(job::JobKind::Backup, "Back up");
};

// A missing key gives a reference to one shared null value, so a comparison fails with a readable
// message instead of following a null pointer. Otherwise the reference points into v, which must
// outlive it.
const json::Value& at(const json::Value& v, std::string_view key) {
  static const json::Value null;
  const json::Value* m = v.as_object().find(key);
  return m ? *m : null;
}

std::vector<std::string> strings(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& s : v.as_array()) out.push_back(s.as_string());
  return out;
}

}  // namespace

TEST_F(ShellRunTest, CommandLineColourAndPassword) {
  // The defaults for host and user let the first three rows leave them out; only the last row
  // replaces them with texts that look like options.
  struct Case {
    const char* name;
    std::string password;
    bool tls;
    std::vector<std::string> tail;  // after --user=
    std::string stdin_text;
    std::string host = "db.example";
    std::string user = "backup";
  };
  // Asked for at run time because the path depends on the machine. Only the row with TLS expects
  // this argument.
  const std::string ca = "--ssl-ca=" + tavix_core::system_ca_file();
  // A password is sent as it stands with one line feed added, so the line feed inside the hostile
  // one is kept and the input ends in ";\n". With an empty password nothing is written to standard
  // input, and --no-password takes the place of --passwords-from-stdin.
  const Case cases[] = {
      {"password, no TLS", "s3cret", false, {"--ssl-mode=PREFERRED", "--passwords-from-stdin"}, "s3cret\n"},
      {"no password, TLS verified", "", true, {"--ssl-mode=VERIFY_IDENTITY", ca, "--no-password"}, ""},
      {"hostile password stays data",
       "a b'\"$(touch x)\n;",
       false,
       {"--ssl-mode=PREFERRED", "--passwords-from-stdin"},
       "a b'\"$(touch x)\n;\n"},
      {"host and user that read as options stay values",
       "s3cret",
       false,
       {"--ssl-mode=PREFERRED", "--passwords-from-stdin"},
       "s3cret\n",
       "--ssl-mode=DISABLED",
       "--file=/x/evil.js"},
  };
  scenario(R"({"attempts":[[{"ok":true}]]})");
  for (const Case& c : cases) {
    // Without this the size check below would also count the records of earlier cases.
    fs::remove(home_.path() / "record.jsonl");
    credentials_.password = c.password;
    credentials_.profile.tls = c.tls;
    credentials_.profile.host = c.host;
    credentials_.profile.user = c.user;
    auto got = run();
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_TRUE(got->ok) << c.name << ": " << got->error.value_or("");
    auto rec = records();
    ASSERT_EQ(rec.size(), 1u) << c.name;
    std::vector<std::string> argv = strings(at(rec[0], "argv"));
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[argv.size() - 2], "--file");
    // The file name can't be known beforehand, so it is taken from the end of argv, checked by
    // folder, extension and length, and then put back into the expected list. That way the full
    // comparison still pins every argument and its position.
    fs::path script = argv.back();
    EXPECT_EQ(script.parent_path(), scripts_dir());
    EXPECT_EQ(script.extension(), ".js");
    EXPECT_EQ(script.stem().string().size(), 36u);
    // Host and user are joined to their option with "=", which keeps them one argument each. A
    // host of "--ssl-mode=DISABLED" thus arrives as "--host=--ssl-mode=DISABLED" and can't be
    // taken for an option.
    std::vector<std::string> expected = {"--js",          "--quiet-start=2",  "--save-passwords=never",
                                         "--log-level=4", "--host=" + c.host, "--port",
                                         "3307",          "--user=" + c.user};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    expected.insert(expected.end(), {"--file", script.string()});
    EXPECT_EQ(argv, expected) << c.name;
    EXPECT_EQ(at(rec[0], "color"), json::Value("nocolor"));
    EXPECT_EQ(at(rec[0], "stdin"), json::Value(c.stdin_text)) << c.name;
    EXPECT_EQ(at(rec[0], "stdin_eof"), json::Value(true));
    EXPECT_EQ(at(rec[0], "script"), json::Value(kScript));
    // The literal is octal, so the record holds the decimal number 384.
    EXPECT_EQ(at(rec[0], "script_mode"), json::Value(0600));
    EXPECT_EQ(at(at(rec[0], "call"), "utility"), json::Value("dumpInstance"));
    // The child recorded the script's text and mode while it ran, so the file did exist; by the
    // time run() returns it must be gone.
    EXPECT_FALSE(fs::exists(script)) << c.name;
    // Searching for an empty string finds it at position 0, so the check for a leaked password
    // would fail in the row without one.
    if (!c.password.empty()) {
      EXPECT_EQ(read(log_file()).find(c.password), std::string::npos);
      for (const auto& l : job_->snapshot().log) EXPECT_EQ(l.text.find(c.password), std::string::npos);
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat(scripts_dir().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ShellRunTest, OutcomesByExitMarkerAndSignal) {
  struct Case {
    const char* name;
    const char* steps;
    bool ok;
    std::optional<int> code;
    std::optional<std::string> error;
  };
  // Success needs both the marker and a clean exit. Otherwise the error is chosen by how much it
  // tells: a specific error marker comes first, a generic one such as "Dump failed" yields to an
  // error line from the output with its "ERROR: [Worker001]: " prefix cut off, and the exit status
  // is worded only when there is neither. Death by a signal leaves no code and overrules a success
  // marker printed before it.
  const Case cases[] = {
      {"success marker and exit 0", R"([{"ok":true}])", true, 0, std::nullopt},
      {"error marker and exit 1", R"([{"error":"Table shop.t is locked"},{"exit":1}])", false, 1,
       "Table shop.t is locked"},
      {"generic marker gives way to the worker line",
       R"([{"err":"ERROR: [Worker001]: MySQL Error 1045 (28000): Access denied\n"},{"error":"Dump failed"},{"exit":1}])",
       false, 1, "MySQL Error 1045 (28000): Access denied"},
      {"exit 0 without the marker", R"([{"out":"Dump duration: 1s\n"}])", false, 0,
       "mysqlsh ended without finishing the backup: the script stopped before it reported success (exit status 0)"},
      {"exit 3 without the marker", R"([{"exit":3}])", false, 3, "mysqlsh exited with exit status: 3"},
      {"exit 0 without the marker keeps an error line", R"([{"err":"Error: no route\n"}])", false, 0,
       "Error: no route"},
      {"marker then death by a signal", R"([{"ok":true},{"kill":"SEGV"}])", false, std::nullopt,
       "mysqlsh exited with signal: 11 (SIGSEGV)"},
  };
  for (const Case& c : cases) {
    scenario(std::string(R"({"attempts":[)") + c.steps + "]}");
    // A new job for each case, so that no state left by the case before can affect the next one.
    job_ = job::Job::create(job::JobKind::Backup, c.name);
    auto got = run();
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(got->ok, c.ok) << c.name;
    EXPECT_FALSE(got->stopped) << c.name;
    EXPECT_EQ(got->code, c.code) << c.name;
    EXPECT_EQ(got->error, c.error) << c.name;
    EXPECT_EQ(scripts_left(), 0u) << c.name;
  }
}

TEST_F(ShellRunTest, OutputOfEveryShapeReachesJobAndLog) {
  // Half lines, CR-rewritten progress, CRLF, ANSI and both streams; the last
  // line has no terminator.
  scenario(R"({"attempts":[[
    {"out":"Writing DD"},{"sleep_ms":30},{"out":"L - done\n"},{"sleep_ms":30},
    {"err":"\u001b[33mWARNING: slow disk\u001b[0m\r\n"},{"sleep_ms":30},
    {"out":"1 thds dumping - 10% (1 rows / 10 rows)\r1 thds dumping - 20% (2 rows / 10 rows)\r\n"},{"sleep_ms":30},
    {"out":"TAVIX_RESULT_OK\n"},{"sleep_ms":30},
    {"err":"tail without a line feed"}]]})");
  // The pauses in the scenario make it likely that the pieces arrive in separate reads, as with
  // "Writing DD" and "L - done". They also keep the two streams in a known order, since separate
  // pipes have none between them.
  auto got = run();
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->ok) << got->error.value_or("");
  auto s = job_->snapshot();
  // Progress lines and the success marker are consumed and don't show up in the job's log. Colour
  // codes and line ends are stripped, and the unterminated tail becomes a line of its own when the
  // output ends.
  EXPECT_EQ(log_texts(s),
            (std::vector<std::string>{"Writing DDL - done", "WARNING: slow disk", "tail without a line feed"}));
  // Both progress texts came in one chunk parted by a carriage return, and the later one counts:
  // 20% and 2 rows, not 10% and 1.
  EXPECT_EQ(s.percent, 20.0);
  EXPECT_EQ(s.rows_done, 2.0);
  EXPECT_EQ(s.phase, "Dumping data");
  // Unlike the job's log, the file holds the raw bytes, with escapes, carriage returns, progress
  // and marker included.
  EXPECT_EQ(read(log_file()),
            "Writing DDL - done\n\x1b[33mWARNING: slow disk\x1b[0m\r\n"
            "1 thds dumping - 10% (1 rows / 10 rows)\r1 thds dumping - 20% (2 rows / 10 rows)\r\n"
            "TAVIX_RESULT_OK\ntail without a line feed");
}

TEST_F(ShellRunTest, StopInterruptsAndEndsStopped) {
  scenario(R"({"attempts":[[{"out":"Writing DDL - done\n"},{"hang":true}]]})");
  auto handle = tavix_core::spawn(shell::run(job_, credentials_, kScript, log_file(), {}, {}));
  // Waits at most 300 times 10 ms, about 3 s, for the record that shows the child is running.
  // Cancelling sooner could test a stop before the start instead of an interrupt.
  for (int i = 0; i < 300 && records().empty(); ++i) std::this_thread::sleep_for(10ms);
  // The record may be written before the scenario's steps run, so this leaves time to print the
  // first line and reach the hang.
  std::this_thread::sleep_for(50ms);
  job_->cancel();
  auto got = flat(handle.block_on());
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->stopped);
  EXPECT_FALSE(got->ok);
  // A child that reacts to the interrupt still exits by itself, so there is a code: 130 is 128
  // plus 2, the number of SIGINT. The killed child in the next test has none.
  EXPECT_EQ(got->code, 130);
  EXPECT_EQ(got->error, "Interrupted by user");
  auto s = job_->snapshot();
  EXPECT_TRUE(has_line(s, "Stop requested"));
  EXPECT_TRUE(has_line(s, std::string(shell::kStoppingLine)));
  EXPECT_EQ(scripts_left(), 0u);
}

TEST_F(ShellRunTest, ChildIgnoringSigintIsKilledOnceAtTheDeadline) {
  scenario(R"({"sigint":"ignore","attempts":[[{"hang":true}]]})");
  std::atomic<int> ticks{0};
  // The first value is the interval between ticks, the second the time a stopped child gets before
  // it is killed.
  shell::RunTiming timing{20ms, 300ms};
  auto handle = tavix_core::spawn(shell::run(
      job_, credentials_, kScript, log_file(), [&](const std::shared_ptr<job::Job>&) { ++ticks; }, timing));
  for (int i = 0; i < 300 && records().empty(); ++i) std::this_thread::sleep_for(10ms);
  auto stop_at = std::chrono::steady_clock::now();
  job_->cancel();
  auto got = flat(handle.block_on());
  auto took = std::chrono::steady_clock::now() - stop_at;
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->stopped);
  EXPECT_FALSE(got->ok);
  EXPECT_FALSE(got->code);   // killed
  EXPECT_FALSE(got->error);  // stopped without an error line
  // The lower bound shows that the child got its full grace period, the upper one that the kill
  // did end it and that the run didn't wait on the hang.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  // In 300 ms there is room for about 15 ticks of 20 ms. Asking for 10 leaves slack for a busy
  // machine.
  EXPECT_GE(ticks.load(), 10);  // every tick and once after the exit
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(scripts_left(), 0u);
}

TEST_F(ShellRunTest, DroppedRunLeavesNoChild) {
  scenario(R"({"sigint":"ignore","attempts":[[{"hang":true}]]})");
  auto handle = tavix_core::spawn(shell::run(job_, credentials_, kScript, log_file(), {}, {}));
  std::vector<json::Value> rec;
  for (int i = 0; i < 300 && (rec = records()).empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(rec.size(), 1u);
  // The run gives out no process id, so it is read from the child's own record.
  pid_t pid = static_cast<pid_t>(at(rec[0], "pid").as_uint());
  handle.abort();
  // Waiting for the aborted task comes before the checks below. It reports an error, as there is
  // no outcome to hand over.
  auto got = flat(handle.block_on());
  EXPECT_FALSE(got.ok());
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    // Signal 0 delivers nothing and only asks whether the process exists. A child that is dead but
    // not yet reaped still counts as existing, so ESRCH proves that it was both killed and
    // collected.
    gone = ::kill(pid, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(scripts_left(), 0u);
}

TEST_F(ShellRunTest, SnapshotsWhileOutputArrives) {
  std::string steps;
  // Four hundred steps in all, which mix progress with error lines so that log, counters and phase
  // change while the other thread reads them.
  for (int i = 0; i < 200; ++i) steps += R"({"work":"dump"},{"err":"ERROR: e\n"},)";
  scenario(R"({"attempts":[[)" + steps + R"({"ok":true}]]})");
  std::atomic<bool> done{false};
  std::atomic<int> polls{0};
  std::thread poller([&] {
    while (!done) {
      auto s = job_->snapshot();
      if (s.log.size() > job::kLogCap) ADD_FAILURE() << "log over its cap";
      ++polls;
    }
  });
  auto got = run();
  // The thread is stopped and joined before the first ASSERT. A failing ASSERT returns from the
  // test at once, and destroying a std::thread that is still joinable ends the whole program.
  done = true;
  poller.join();
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->ok);
  EXPECT_GT(polls.load(), 0);
  auto s = job_->snapshot();
  EXPECT_EQ(s.percent, 100.0);
  EXPECT_EQ(s.rows_total, 3'260'000.0);
}

TEST_F(ShellRunTest, StartFailures) {
  {
    fs::path bad = home_.path() / "mysqlsh";
    // The text starts like an ELF binary but has no valid header, so the system refuses to start
    // it. The literal is split because "E" is a hex digit and would otherwise be read as part of
    // the \x escape.
    std::ofstream(bad) << "\x7f"
                          "ELF garbage";
    // Without the execute permission the file would fail for another reason, and the expected
    // "Exec format error" would not appear.
    fs::permissions(bad, fs::perms::owner_all);
    ScopedEnv env("TAVIX_MYSQLSH", bad.string());
    auto got = run();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), "Can't start " + bad.string() + ": Exec format error");
    EXPECT_EQ(scripts_left(), 0u);
  }
  {
    // The log file cannot be opened: the run goes on without it.
    scenario(R"({"attempts":[[{"ok":true}]]})");
    // A regular file named "logs" means that logs/run.log can neither be opened nor have its
    // folder created.
    std::ofstream blocker(home_.path() / "logs");  // a file where the folder should be
    auto got = run();
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->ok);
  }
}

TEST(ShellCollector, KeepsTheLastEightErrorLinesAndSplitsLines) {
  auto j = job::Job::create(job::JobKind::Restore, "r");
  shell::Collector c;
  for (int i = 1; i <= 9; ++i) c.feed("ERROR: e" + std::to_string(i) + "\n", *j, -1);
  // Of these four lines only "Error" and "MySQL Error x" count as errors; "Err" and "not kept"
  // don't. With the nine before them that makes eleven, and the last eight are e4 to e9 followed
  // by these two.
  c.feed("Err\nError\nMySQL Error x\nnot kept\n", *j, -1);
  std::vector<std::string> expected;
  for (int i = 4; i <= 9; ++i) expected.push_back("ERROR: e" + std::to_string(i));
  expected.insert(expected.end(), {"Error", "MySQL Error x"});
  EXPECT_EQ(c.errors(), expected);

  shell::Collector d;
  for (int i = 1; i <= 9; ++i) d.feed("ERROR: e" + std::to_string(i) + "\n", *j, -1);
  ASSERT_EQ(d.errors().size(), 8u);
  EXPECT_EQ(d.errors().front(), "ERROR: e2");
  EXPECT_EQ(d.errors().back(), "ERROR: e9");

  shell::Collector m;
  // The success marker is cut in two across feeds and never gets a line feed, so it may count only
  // after flush(). Of the two error markers the later one wins, and the carriage return is not
  // part of a marker's text.
  m.feed("TAVIX_ERROR first\r\nTAVIX_ERROR second\nTAVIX_RESU", *j, -1);
  EXPECT_FALSE(m.result_ok());
  m.feed("LT_OK", *j, -1);
  m.flush(*j);
  EXPECT_TRUE(m.result_ok());
  EXPECT_EQ(m.marker_error(), "second");
}

TEST_F(ShellRunTest, StandInVersionThroughTheProbe) {
  auto got = shell::probe();
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->version, "8.4.0");
  EXPECT_EQ(got->path, fs::path(FAKE_MYSQLSH_PATH));
  scenario(R"({"version":{"stderr":"mysqlsh: broken install\n","exit":1}})");
  auto broken = shell::probe();
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text(), std::string(FAKE_MYSQLSH_PATH) + " failed: mysqlsh: broken install");
  scenario(R"({"version":{"hang":true}})");
  auto hung = shell::probe(200ms);
  ASSERT_FALSE(hung.ok());
  EXPECT_EQ(hung.error().text(), "mysqlsh --version timed out");
}

TEST_F(ShellRunTest, StandInRefusesOtherCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"--js", "--file", "x.js"},
      {"--js", "--quiet-start=2", "--save-passwords=never", "--log-level=4", "--host=h", "--port", "3306", "--user=u",
       "--ssl-mode=REQUIRED", "--no-password", "--file", "x.js"},
      {"--js", "--quiet-start=2", "--save-passwords=never", "--log-level=4", "--host=h", "--port", "3306", "--user=u",
       "--ssl-mode=VERIFY_IDENTITY", "--no-password", "--file", "x.js"},
      {"--js", "--quiet-start=2", "--save-passwords=never", "--log-level=4", "--host", "h", "--port", "3306", "--user",
       "u", "--ssl-mode=PREFERRED", "--no-password", "--file", "x.js"},
  };
  for (const auto& args : cases) {
    tavix_core::process::SpawnOptions o;
    o.err = tavix_core::process::Stdio::Pipe;
    auto child = tavix_core::process::Child::spawn(FAKE_MYSQLSH_PATH, args, o);
    ASSERT_TRUE(child.ok());
    // The descriptor now belongs to the test, which closes it after reading. Reading up to the end
    // before wait() keeps a child from blocking on a full pipe while its parent waits for it.
    int err = (*child)->take_stderr();
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(err, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(err);
    auto status = (*child)->wait();
    ASSERT_TRUE(status.ok());
    // Index 8 holds the TLS mode in the second and third rows and "--user" in the last, enough to
    // tell which row failed. The first row is too short for it and falls back to index 0.
    EXPECT_EQ(status->code(), 2) << args[8 < args.size() ? 8 : 0];
    EXPECT_EQ(text, "fake-mysqlsh: unexpected arguments\n");
  }
  // A refused command line must leave no record, or tests that count records would take it for a
  // run.
  EXPECT_TRUE(records().empty());
}
