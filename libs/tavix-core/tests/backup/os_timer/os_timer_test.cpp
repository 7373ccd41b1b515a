// The launch agent against the scripted launchctl: its property list, its
// status, install and uninstall, and the runner's command.
#include "tavix/backup/os_timer.hpp"

#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"

namespace {

namespace ot = tavix_core::backup::os_timer;
namespace fs = std::filesystem;
using tavix_test::ScopedEnv;

using tavix_test::read_text;

// Puts the folder of the scripted launchctl first in PATH, ahead of any real one, and gives each
// test a fresh home for the plist, the call log and the loaded marker. The other variables are
// cleared so that the caller's environment can't change a result.
class OsTimer : public ::testing::Test {
 protected:
  // The mere existence of this file means "loaded" to the scripted tool; creating or deleting it
  // changes the state without a launchctl call.
  fs::path state() const { return home_.path() / ".fake-launchctl-loaded"; }
  std::string calls() const { return read_text(home_.path() / ".fake-launchctl.log"); }
  fs::path plist() const { return ot::imp::plist_path().value(); }

  tavix_test::TempHome home_;
  ScopedEnv path_{"PATH", std::string(FAKE_LAUNCHCTL_DIR) + ":" + tavix_test::env_path()};
  ScopedEnv image_{"APPIMAGE", std::nullopt};
  ScopedEnv fail_{"FAKE_LAUNCHCTL_FAIL", std::nullopt};
  ScopedEnv record_{"FAKE_LAUNCHCTL_RECORD", std::nullopt};
  ScopedEnv state_{"FAKE_LAUNCHCTL_STATE", std::nullopt};
};

TEST_F(OsTimer, ThePropertyListEscapesTheProgramPath) {
  // Holds the four characters that need escaping here. The ampersand must be replaced before the
  // others or in the same pass, or "&lt;" would turn into "&amp;lt;".
  const ot::Command runner{"/Apps/R&D <new>/\"tavix\"", {"--backup-run-due"}};
  // The interval of 900 seconds is the "every 15 min" of the status text, so the two have to
  // change together. Output and errors go to the same log file.
  const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key><string>app.tavix.desktop.backup-scheduler</string>
  <key>ProgramArguments</key>
  <array>
    <string>/Apps/R&amp;D &lt;new&gt;/&quot;tavix&quot;</string>
    <string>--backup-run-due</string>
  </array>
  <key>StartInterval</key><integer>900</integer>
  <key>RunAtLoad</key><true/>
  <key>ProcessType</key><string>Background</string>
  <key>EnvironmentVariables</key>
  <dict>
    <key>PATH</key><string>/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin</string>
  </dict>
  <key>StandardOutPath</key><string>/Users/a&amp;b/scheduler.out.log</string>
  <key>StandardErrorPath</key><string>/Users/a&amp;b/scheduler.out.log</string>
</dict>
</plist>
)";
  EXPECT_EQ(ot::plist_text(runner, "/Users/a&b/scheduler.out.log"), expected);
}

TEST_F(OsTimer, StatusReadsTheLoadedStateAndTheFile) {
  struct Case {
    bool loaded;
    bool file;
    ot::Status expected;
  };
  // The agent is active only when it is loaded and its file exists. Each half alone gets a message
  // of its own, so the user can see which part is missing.
  const Case cases[] = {
      {true, true, {"launchd agent app.tavix.desktop.backup-scheduler, every 15 min", true}},
      {true, false, {"The launchd agent is loaded but its file is gone", false}},
      {false, true, {"The launchd agent file exists but isn't loaded", false}},
      {false, false, {"Not installed", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.detail);
    fs::remove(state());
    fs::remove(plist());
    // Opening the stream already creates the file; its content doesn't matter.
    if (c.loaded) std::ofstream(state()) << "";
    if (c.file) {
      fs::create_directories(plist().parent_path());
      // Not a valid property list, which shows that status looks at whether the file exists and
      // not at what is in it.
      std::ofstream(plist()) << "x";
    }
    EXPECT_EQ(ot::launchd::status(), c.expected);
  }
}

TEST_F(OsTimer, InstallTwiceThenUninstallTwice) {
  const std::string target = fmt::format("gui/{}/app.tavix.desktop.backup-scheduler", getuid());
  for (int i = 0; i < 2; ++i) {
    auto r = ot::launchd::install();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, "launchd agent app.tavix.desktop.backup-scheduler");
    EXPECT_TRUE(ot::launchd::status().active);
  }
  EXPECT_EQ(plist(), home_.path() / "Library/LaunchAgents/app.tavix.desktop.backup-scheduler.plist");
  // Each pass unloads before it loads, even the first one with nothing installed yet, so a second
  // install replaces the agent instead of meeting one that is already loaded.
  const std::string expected_calls =
      fmt::format("bootout {0}\nbootstrap gui/{1} {2}\nprint {0}\nbootout {0}\nbootstrap gui/{1} {2}\nprint {0}\n",
                  target, getuid(), plist().string());
  EXPECT_EQ(calls(), expected_calls);
  // With APPIMAGE unset the runner is the current program, which here is the test binary itself.
  const auto self = fs::canonical("/proc/self/exe");
  const ot::Command runner{self, {"--backup-run-due"}};
  const fs::path log = tavix_core::config::data_dir() / "backup-logs" / "scheduler.out.log";
  EXPECT_EQ(read_text(plist()), ot::plist_text(runner, log));
  EXPECT_TRUE(fs::is_directory(log.parent_path()));

  // The second pass finds nothing to remove and must still succeed with the same message.
  for (int i = 0; i < 2; ++i) {
    auto r = ot::launchd::uninstall();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, "Removed the launchd agent");
    EXPECT_FALSE(fs::exists(plist()));
    EXPECT_EQ(ot::launchd::status(), (ot::Status{"Not installed", false}));
  }
}

TEST_F(OsTimer, ABootstrapFailureKeepsTheFileAndReportsTheToolsWords) {
  struct Case {
    const char* mode;
    const char* message;
  };
  // The tool may explain a failure on either stream, and the message has to carry its words in
  // both cases.
  const Case cases[] = {
      {"bootstrap-stderr", "launchctl bootstrap failed: Bootstrap failed: 5: Input/output error"},
      {"bootstrap-stdout", "launchctl bootstrap failed: Bootstrap failed: 17: File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ScopedEnv fail("FAKE_LAUNCHCTL_FAIL", c.mode);
    auto r = ot::launchd::install();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), c.message);
    // The file is written before the bootstrap and isn't taken back when that fails, so status can
    // tell this state from "Not installed".
    EXPECT_TRUE(fs::exists(plist()));
    EXPECT_EQ(ot::launchd::status().detail, "The launchd agent file exists but isn't loaded");
  }
}

TEST_F(OsTimer, TheRunnerIsTheCanonicalProgramWithItsArgument) {
  const fs::path dir = home_.path() / "apps";
  fs::create_directories(dir);
  for (const char* name : {"Tavix.AppImage", "tavix-backup-helper", "tavix-backup.AppImage", "tavix-backupX"})
    std::ofstream(dir / name) << "";
  fs::create_symlink(dir / "Tavix.AppImage", dir / "link-to-app");
  fs::create_directories(dir / "sub");
  struct Case {
    std::optional<std::string> image;
    fs::path program;
    const char* arg;
  };
  const fs::path self = fs::canonical("/proc/self/exe");
  // A path that is missing or names a folder falls back to the current program; links and ".." are
  // resolved to the real file. The argument depends on the file name: one starting with
  // "tavix-backup" gets "run-due", as "tavix-backupX" shows, and any other gets
  // "--backup-run-due".
  const Case cases[] = {
      {std::nullopt, self, "--backup-run-due"},
      {(dir / "missing.AppImage").string(), self, "--backup-run-due"},
      {(dir / "sub").string(), self, "--backup-run-due"},
      {(dir / "link-to-app").string(), dir / "Tavix.AppImage", "--backup-run-due"},
      {(dir / "sub" / ".." / "Tavix.AppImage").string(), dir / "Tavix.AppImage", "--backup-run-due"},
      {(dir / "tavix-backup-helper").string(), dir / "tavix-backup-helper", "run-due"},
      {(dir / "tavix-backup.AppImage").string(), dir / "tavix-backup.AppImage", "run-due"},
      {(dir / "tavix-backupX").string(), dir / "tavix-backupX", "run-due"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.value_or("(unset)"));
    ScopedEnv image("APPIMAGE", c.image);
    auto r = ot::runner_command();
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The expected path is made canonical too, since the temporary home may itself lie behind a
    // link.
    EXPECT_EQ(r->program, fs::canonical(c.program));
    EXPECT_EQ(r->args, std::vector<std::string>{c.arg});
  }
}

TEST_F(OsTimer, RunReportsOutputOrTheTrimmedError) {
  const fs::path script = home_.path() / "tool";
  // The first two arguments are used as printf formats, so a backslash and n in a case become a
  // real newline here. The third is the exit code.
  std::ofstream(script) << "#!/bin/sh\nprintf \"$1\"\nprintf \"$2\" >&2\nexit $3\n";
  fs::permissions(script, fs::perms::owner_all);
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* text;
  };
  // Success returns the output untouched, spaces and newline included. Failure returns the trimmed
  // error text, or the trimmed output when the error text is blank, as in the last case.
  const Case cases[] = {
      {{" out \\n", " err ", "0"}, true, " out \n"},
      {{" out ", "  why \\n", "3"}, false, "why"},
      {{" only out \\n", " \\n", "4"}, false, "only out"},
  };
  for (const Case& c : cases) {
    auto r = ot::run({script, c.args});
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    EXPECT_EQ(r.ok() ? *r : r.error().text(), c.text);
  }
  // A program that can't be started comes back as an error result too, just like one that exits
  // with a failure code.
  EXPECT_FALSE(ot::run({home_.path() / "no-such-tool", {}}).ok());
}

}  // namespace
