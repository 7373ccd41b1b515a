// Starts the built application as a child process and watches it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_app.hpp"
#include "test_support.hpp"

namespace {

using app_child::Child;
using app_child::finish;
using app_child::pump;
using app_child::spawn_app;

// The search goes on one byte after each hit, so overlapping hits would each count; the position
// past the last hit yields npos and ends the loop.
size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Only the fixed part of the line is kept here, since the number of milliseconds after it differs
// from run to run.
const std::string kStartupLine = "[tavix] window opened after ";

}  // namespace

TEST(AppProcess, PrintsTheStartUpLineOnceAndEndsCleanly) {
  // The second list puts --backup-run-due behind another argument. The test still expects the
  // window line, so the flag selects the headless run only when it comes first.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"other", "--backup-run-due"}}) {
    tavix_test::TempDir home;
    Child child = spawn_app(home.path().string(), args);
    ASSERT_GT(child.pid, 0);
    // The condition looks for " ms\n" behind the prefix, not just for the prefix, because stderr
    // can arrive in pieces and the regular expression below needs the whole line.
    pump(
        child,
        [&] {
          const size_t at = child.err.find(kStartupLine);
          return at != std::string::npos && child.err.find(" ms\n", at) != std::string::npos;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(std::regex_search(child.err, std::regex(R"(\[tavix\] window opened after \d+ ms\n)"))) << child.err;
    kill(child.pid, SIGTERM);
    int status = finish(child, std::chrono::seconds(10));
    // Counted after the child has ended, so that a second line printed during shutdown would be
    // seen too.
    EXPECT_EQ(count(child.err, kStartupLine), 1u) << child.err;
    // Both a normal exit and death by the SIGTERM sent above are accepted. Any other signal, such
    // as one from a crash during shutdown, fails.
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM));
  }
}

TEST(AppProcess, HeadlessRunCreatesNoWindowAndReportsItsStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool schedules_file;
    int status;
  };
  const Case cases[] = {
      {"nothing to run", {"--backup-run-due"}, false, 0},
      {"later arguments are ignored", {"--backup-run-due", "--verbose"}, false, 0},
      {"a schedules file without schedules", {"--backup-run-due"}, true, 0},
  };
  for (const Case& c : cases) {
    tavix_test::TempDir home;
    // Without the file the home directory stays empty, so the run also has to cope with a data
    // directory that isn't there.
    if (c.schedules_file) {
      std::filesystem::path dir = home.path() / ".local/share/Tavix-rs";
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "schedules.json") << "{}";
    }
    // A platform plugin that does not exist: creating any Qt application object would abort.
    Child child = spawn_app(home.path().string(), c.args, "no-such-platform");
    ASSERT_GT(child.pid, 0);
    int status = finish(child, std::chrono::seconds(30));
    // This must hold before WEXITSTATUS is read, which has a meaning only after a normal exit. An
    // abort inside Qt ends in a signal and stops here, with stderr in the message.
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << child.err;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name << ": " << child.err;
    // The whole of stdout is compared, so any extra output fails as well.
    EXPECT_EQ(child.out, "No scheduled backups are due.\n") << c.name;
    EXPECT_EQ(child.err.find(kStartupLine), std::string::npos) << c.name;
  }
}
