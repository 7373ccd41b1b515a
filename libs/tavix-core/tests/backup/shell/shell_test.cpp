// MySQL Shell discovery and the version probe, against scripted stand-ins.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "tavix/backup/shell.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace shell = tavix_core::backup::shell;
namespace fs = std::filesystem;

using tavix_test::ScopedEnv;

namespace {

fs::path write_script(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path path = dir / name;
  // The stream is a temporary and closes with this statement. That matters because Linux refuses
  // to run a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

std::vector<std::string> as_strings(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(p.string());
  return out;
}

// The order counts: the test compares the whole list, and locate() takes the first match, so an
// earlier folder wins.
const std::vector<std::string> kFixed = {
    "/opt/homebrew/bin/mysqlsh",
    "/usr/local/bin/mysqlsh",
    "/usr/local/mysql-shell/bin/mysqlsh",
    "/usr/local/mysql/bin/mysqlsh",
    "/Applications/MySQL Shell.app/Contents/MacOS/mysqlsh",
    "/opt/local/bin/mysqlsh",
};

}  // namespace

TEST(ShellCandidates, FollowTheVariableThenPathThenFixedFolders) {
  struct Case {
    const char* name;
    // An absent value stands for a variable that is not set, as opposed to one set to an empty
    // string. The two are separate cases for the lookup.
    std::optional<std::string> env;
    std::optional<std::string> path;
    std::vector<std::string> head;  // expected before the fixed folders
  };
  // An empty entry in PATH traditionally means the current folder, hence the bare "mysqlsh"
  // between /a and /b. Nothing is dropped for being repeated; a duplicate only costs a second
  // look.
  const Case cases[] = {
      {"variable and path", "/x/mysqlsh", "/a:/b", {"/x/mysqlsh", "/a/mysqlsh", "/b/mysqlsh"}},
      {"empty path entry gives the bare name", std::nullopt, "/a::/b", {"/a/mysqlsh", "mysqlsh", "/b/mysqlsh"}},
      {"unset path", std::nullopt, std::nullopt, {}},
      {"empty variable is ignored", "", "/a", {"/a/mysqlsh"}},
      {"non-UTF-8 variable is ignored", "/x/\xff\xfe", "/a", {"/a/mysqlsh"}},
      {"duplicates are kept", "/a/mysqlsh", "/a", {"/a/mysqlsh", "/a/mysqlsh"}},
  };
  for (const Case& c : cases) {
    ScopedEnv env("TAVIX_MYSQLSH", c.env);
    ScopedEnv path("PATH", c.path);
    std::vector<std::string> expected = c.head;
    expected.insert(expected.end(), kFixed.begin(), kFixed.end());
    EXPECT_EQ(as_strings(shell::candidates()), expected) << c.name;
  }
}

TEST(ShellLocate, TakesTheFirstRegularFile) {
  tavix_test::TempDir dir;
  fs::create_directories(dir.path() / "folder" / "mysqlsh");  // a folder named mysqlsh
  fs::create_directories(dir.path() / "dangling");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling" / "mysqlsh");
  fs::create_directories(dir.path() / "link");
  fs::path real = write_script(dir.path(), "real-mysqlsh", "echo hi");
  fs::create_symlink(real, dir.path() / "link" / "mysqlsh");

  // The first two folders hold traps, a directory and a broken link, so the match can come only
  // from the third.
  ScopedEnv path("PATH", (dir.path() / "folder").string() + ":" + (dir.path() / "dangling").string() + ":" +
                             (dir.path() / "link").string());
  {
    ScopedEnv env("TAVIX_MYSQLSH", (dir.path() / "folder").string());  // a folder: skipped
    auto found = shell::locate();
    ASSERT_TRUE(found.ok());
    // The path of the link is returned as found, not resolved to real-mysqlsh.
    EXPECT_EQ(*found, dir.path() / "link" / "mysqlsh");
  }
  {
    ScopedEnv env("TAVIX_MYSQLSH", real.string());
    auto found = shell::locate();
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, real);
  }
}

TEST(ShellLocate, PassesOverFilesThatAreNotExecutable) {
  tavix_test::TempDir dir;
  fs::create_directories(dir.path() / "plain");
  std::ofstream(dir.path() / "plain" / "mysqlsh") << "#!/bin/sh\n";
  fs::permissions(dir.path() / "plain" / "mysqlsh", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir.path() / "bin");
  fs::path runnable = write_script(dir.path() / "bin", "mysqlsh", "echo hi");

  ScopedEnv path("PATH", (dir.path() / "plain").string() + ":" + (dir.path() / "bin").string());
  // The variable names the same plain file that PATH offers first, so both sources have to pass
  // over it before bin is reached. Naming a file in the variable does not exempt it from the
  // check.
  ScopedEnv env("TAVIX_MYSQLSH", (dir.path() / "plain" / "mysqlsh").string());
  auto found = shell::locate();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, runnable);
}

TEST(ShellLocate, NotFoundNamesTheVariable) {
  tavix_test::TempDir dir;
  ScopedEnv env("TAVIX_MYSQLSH", (dir.path() / "missing").string());
  ScopedEnv path("PATH", dir.path().string());
  auto found = shell::locate();
  // The test controls the variable and PATH but not the fixed folders, where a machine may have a
  // real installation.
  if (found.ok()) GTEST_SKIP() << "a real mysqlsh is installed at " << *found;
  EXPECT_TRUE(found.error().is_message());
  // rfind() with position 0 matches only at the start of the text. The wording between this
  // opening and the closing hint is left open.
  EXPECT_EQ(found.error().text().rfind("MySQL Shell (mysqlsh) was not found. Install it with ", 0), 0u);
  EXPECT_NE(found.error().text().find("set TAVIX_MYSQLSH to its path."), std::string::npos);
}

TEST(ShellVersionToken, IsTheWordAfterVer) {
  // The word must be exactly "Ver", so "Version" doesn't match. Any white space may follow it, a
  // tab included, and a text that ends there gives an empty token and no error.
  const std::pair<const char*, const char*> cases[] = {
      {"mysqlsh   Ver 8.4.0 for Linux on x86_64 - for MySQL 8.4.0 (MySQL Community Server (GPL))", "8.4.0"},
      {"mysqlsh Version 8.0", ""},
      {"mysqlsh Ver", ""},
      {"Ver\t9.1.0", "9.1.0"},
      {"", ""},
  };
  for (auto [text, token] : cases) EXPECT_EQ(shell::version_token(text), token) << text;
}

class ShellInfoTest : public ::testing::Test {
 protected:
  // Points TAVIX_MYSQLSH at a stand-in with the given body.
  fs::path stand_in(const std::string& body) {
    fs::path p = write_script(dir_.path(), "mysqlsh", body);
    // emplace() destroys the earlier override before it makes the new one, so repeated calls in
    // one test don't stack up.
    env_.emplace("TAVIX_MYSQLSH", p.string());
    return p;
  }
  tavix_test::TempDir dir_;
  std::optional<ScopedEnv> env_;
};

TEST_F(ShellInfoTest, ReadsTheVersionFromEitherOutput) {
  struct Case {
    const char* body;
    const char* version;
    const char* text;
  };
  // Only the outer spaces are trimmed; those inside stay. Standard error counts when the version
  // is printed there, and a text without a version still succeeds with an empty one. Octal 377 is
  // the byte 0xFF, which is never valid UTF-8 and turns into the replacement character U+FFFD.
  const Case cases[] = {
      {"echo '  mysqlsh   Ver 8.4.0 for Linux  '", "8.4.0", "mysqlsh   Ver 8.4.0 for Linux"},
      {"echo 'mysqlsh Ver 9.0.1' >&2", "9.0.1", "mysqlsh Ver 9.0.1"},
      {"echo 'MySQL Shell Version 9'", "", "MySQL Shell Version 9"},
      {"printf 'Ver 1.\\377'", "1.\xEF\xBF\xBD", "Ver 1.\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    fs::path p = stand_in(c.body);
    auto got = shell::probe();
    ASSERT_TRUE(got.ok()) << c.body << ": " << got.error().text();
    EXPECT_EQ(got->path, p);
    EXPECT_EQ(got->version, c.version) << c.body;
    EXPECT_EQ(got->text, c.text) << c.body;
  }
}

TEST_F(ShellInfoTest, NonZeroExitIsAnErrorWithTheOutput) {
  fs::path p = stand_in("echo 'broken install' >&2; exit 1");
  auto got = shell::probe();
  ASSERT_FALSE(got.ok());
  // The message has the path, then the program's own words with the final line feed removed.
  EXPECT_EQ(got.error().text(), p.string() + " failed: broken install");
}

TEST_F(ShellInfoTest, UnrunnableFileIsReported) {
  // Executable (so it is located) but in no format the system can start.
  fs::path p = dir_.path() / "mysqlsh";
  // Written directly and not through stand_in(), which would put a "#!/bin/sh" line first and make
  // the file runnable.
  std::ofstream(p) << "\x7f"
                      "ELF not a program\n";
  fs::permissions(p, fs::perms::owner_all);
  env_.emplace("TAVIX_MYSQLSH", p.string());
  auto got = shell::probe();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text().rfind("Can't run " + p.string() + ": ", 0), 0u) << got.error().text();
}

TEST_F(ShellInfoTest, TimeOutKillsTheProgramAndItsChildren) {
  fs::path pid_file = dir_.path() / "child.pid";
  // The shell starts a grandchild in the background, stores its process id from $!, and then
  // waits, so it outlasts the limit. Killing only the shell would leave the sleep running.
  stand_in("sleep 30 & echo $! > '" + pid_file.string() + "'; wait");
  auto got = shell::probe(std::chrono::milliseconds(300));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "mysqlsh --version timed out");
  std::ifstream in(pid_file);
  pid_t child = 0;
  in >> child;
  // Still zero if the file is missing or empty, in which case the check below would look at no
  // real process.
  ASSERT_GT(child, 0);
  // The grandchild was killed with the group; it may linger only as a zombie of init.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    // The first three fields are process id, name in brackets and state. If the process is gone
    // the file can't be opened, the reads fail, and that counts as gone too. Splitting at spaces
    // works because the name, sleep, has none.
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid_s, comm, state;
    gone = !(stat >> pid_s >> comm >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(ShellInfoTest, RunsOnTheRuntime) {
  stand_in("echo 'mysqlsh Ver 8.0.36'");
  auto got = tavix_core::block_on(shell::info());
  ASSERT_TRUE(got.ok());
  // There are two layers here as well: the first check is for the outer result, this one for the
  // probe's own inside it.
  ASSERT_TRUE(got->ok());
  EXPECT_EQ((*got)->version, "8.0.36");
}
