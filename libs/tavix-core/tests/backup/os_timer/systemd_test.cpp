// The systemd user timer against the scripted systemctl: its unit files, its
// status, install and uninstall, and a system without systemctl.
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tavix/backup/os_timer.hpp"
#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"

namespace {

namespace ot = tavix_core::backup::os_timer;
namespace sd = tavix_core::backup::os_timer::systemd;
namespace fs = std::filesystem;
using tavix_test::ScopedEnv;

using tavix_test::read_text;

// Puts the directory of the fake systemctl first in PATH and works under a temporary home, so the
// unit files, the marker of an active timer and the log of calls are found below home_. GoogleTest
// builds a new fixture object for each test, so no test sees the files or overrides of another.
// The path helpers spell out the locations the code under test is expected to use.
class SystemdTimer : public ::testing::Test {
 protected:
  fs::path units() const { return home_.path() / ".config/systemd/user"; }
  fs::path service() const { return units() / "app.tavix.desktop.backup-scheduler.service"; }
  fs::path timer() const { return units() / "app.tavix.desktop.backup-scheduler.timer"; }
  // Presence of this file stands for an active timer; the status test creates it empty, so its
  // content doesn't matter.
  fs::path state() const { return home_.path() / ".fake-systemctl-active"; }
  // Holds one line of arguments per systemctl call, in call order, which lets a test compare whole
  // sequences.
  std::string calls() const { return read_text(home_.path() / ".fake-systemctl.log"); }

  // Declared first because members are destroyed in reverse order: the environment overrides below
  // end before the home they refer to.
  tavix_test::TempHome home_;
  // PATH is searched from the front, so the fake wins over a real systemctl, while other programs
  // are still found behind it.
  ScopedEnv path_{"PATH", std::string(FAKE_SYSTEMCTL_DIR) + ":" + tavix_test::env_path()};
  // A value inherited from the machine running the tests would move the unit folder away from
  // units().
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv image_{"APPIMAGE", std::nullopt};
  ScopedEnv fail_{"FAKE_SYSTEMCTL_FAIL", std::nullopt};
  ScopedEnv record_{"FAKE_SYSTEMCTL_RECORD", std::nullopt};
  ScopedEnv state_{"FAKE_SYSTEMCTL_STATE", std::nullopt};
};

TEST_F(SystemdTimer, TheUnitsQuoteThePathsAndStartAtOnceThenEvery900Seconds) {
  // The path packs the characters with a meaning in ExecStart: a quote becomes \", a backslash is
  // doubled, % becomes %% because systemd expands specifiers, and $ becomes $$ because it
  // substitutes variables. The space and & stay as they are inside the quotes.
  const ot::Command runner{"/Apps/R&D \"new\" 100%/$HOME\\tavix", {"--backup-run-due"}};
  auto service = sd::service_text(runner, "/home/a b%c/scheduler.out.log");
  ASSERT_TRUE(service.ok()) << service.error().text();
  // The log path follows other rules than the command: it stands unquoted after append:, with its
  // space kept and just the % doubled.
  EXPECT_EQ(*service, R"([Unit]
Description=Tavix backup schedules: runs the due ones

[Service]
Type=oneshot
ExecStart="/Apps/R&D \"new\" 100%%/$$HOME\\tavix" "--backup-run-due"
StandardOutput=append:/home/a b%%c/scheduler.out.log
StandardError=append:/home/a b%%c/scheduler.out.log
)");
  // OnActiveSec=0 fires as soon as the timer starts; OnUnitActiveSec=900 fires again 900 s, or 15
  // min, after the service was last activated.
  EXPECT_EQ(sd::timer_text(), R"([Unit]
Description=Tavix backup schedules every 15 min

[Timer]
OnActiveSec=0
OnUnitActiveSec=900
Unit=app.tavix.desktop.backup-scheduler.service

[Install]
WantedBy=timers.target
)");
  // Unit files are read line by line, so a line break inside a path would end its directive and
  // start a new one. service_text has to return an error instead, for the program path (\n) as
  // well as for the log path (\r\n).
  for (const auto& [program, log] : {std::pair<fs::path, fs::path>{"/a\nExecStartPost=/bin/evil", "/log"},
                                     std::pair<fs::path, fs::path>{"/a", "/log\r\nExecStartPost=/bin/evil"}}) {
    auto r = sd::service_text({program, {"run-due"}}, log);
    ASSERT_FALSE(r.ok()) << *r;
    EXPECT_TRUE(r.error().text().starts_with("A systemd unit can't hold the line break in")) << r.error().text();
  }
}

TEST_F(SystemdTimer, TheUnitFolderFollowsXdgConfigHomeWhenAbsolute) {
  EXPECT_EQ(sd::unit_folder().value(), units());
  {
    // The inner block ends this override before the relative value is tried.
    ScopedEnv xdg("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(sd::unit_folder().value(), fs::path("/elsewhere/config/systemd/user"));
  }
  // The XDG convention asks for absolute paths, so "config" is ignored and the folder under the
  // home is used again.
  ScopedEnv relative("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(sd::unit_folder().value(), units());
}

TEST_F(SystemdTimer, StatusReadsIsActiveAndBothFiles) {
  struct Case {
    bool active;
    bool service;
    bool timer;
    ot::Status expected;
  };
  // A single file counts like none. With an active timer, the service file alone gives "files are
  // gone"; without one, the timer file alone gives "Not installed". "Files exist" needs both.
  const Case cases[] = {
      {true, true, true, {"systemd user timer app.tavix.desktop.backup-scheduler, every 15 min", true}},
      {true, false, false, {"The systemd user timer is active but its files are gone", false}},
      {true, true, false, {"The systemd user timer is active but its files are gone", false}},
      {false, true, true, {"The systemd user timer files exist but it isn't active", false}},
      {false, false, true, {"Not installed", false}},
      {false, false, false, {"Not installed", false}},
  };
  // An ofstream doesn't create missing folders, so without this the files of the cases would
  // silently not appear.
  fs::create_directories(units());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.detail);
    // Clears what the previous case left; fs::remove just returns false for a path that doesn't
    // exist.
    for (const fs::path& p : {state(), service(), timer()}) fs::remove(p);
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // status() looks.
    if (c.active) std::ofstream(state()) << "";
    if (c.service) std::ofstream(service()) << "x";
    if (c.timer) std::ofstream(timer()) << "x";
    EXPECT_EQ(sd::status(), c.expected);
  }
}

TEST_F(SystemdTimer, InstallTwiceThenUninstallTwice) {
  // The second round installs over existing units and must succeed with the same message.
  for (int i = 0; i < 2; ++i) {
    auto r = sd::install();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, "systemd user timer app.tavix.desktop.backup-scheduler");
    EXPECT_TRUE(sd::status().active);
  }
  // daemon-reload comes before enable, so that systemd has read the new unit files by then. The
  // is-active line comes from the status() call in the loop, not from install().
  const std::string once =
      "--user daemon-reload\n--user enable --now app.tavix.desktop.backup-scheduler.timer\n"
      "--user is-active app.tavix.desktop.backup-scheduler.timer\n";
  EXPECT_EQ(calls(), once + once);
  // The expected program is the running test binary; canonical resolves the /proc link to its real
  // path.
  const ot::Command runner{fs::canonical("/proc/self/exe"), {"--backup-run-due"}};
  const fs::path log = tavix_core::config::data_dir() / "backup-logs" / "scheduler.out.log";
  EXPECT_EQ(read_text(service()), sd::service_text(runner, log).value());
  EXPECT_EQ(read_text(timer()), sd::timer_text());
  EXPECT_TRUE(fs::is_directory(log.parent_path()));

  // The second round finds no files left and still reports the removal as done.
  for (int i = 0; i < 2; ++i) {
    auto r = sd::uninstall();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, "Removed the systemd user timer");
    EXPECT_FALSE(fs::exists(service()));
    EXPECT_FALSE(fs::exists(timer()));
    EXPECT_EQ(sd::status(), (ot::Status{"Not installed", false}));
  }
  // Only the end is compared because the log still holds the lines of the two installs.
  EXPECT_TRUE(
      calls().ends_with("--user disable --now app.tavix.desktop.backup-scheduler.timer\n--user daemon-reload\n"
                        "--user is-active app.tavix.desktop.backup-scheduler.timer\n"));
}

TEST_F(SystemdTimer, AFailedCallKeepsTheFilesAndReportsTheToolsWords) {
  struct Case {
    const char* mode;
    const char* message;
  };
  // The message is the failed subcommand followed by what the tool printed; the enable-stdout case
  // shows that words on standard output are used too.
  const Case cases[] = {
      {"enable-stderr", "systemctl --user enable failed: Failed to connect to bus: No medium found"},
      {"enable-stdout", "systemctl --user enable failed: Unit file is masked."},
      {"daemon-reload-stderr", "systemctl --user daemon-reload failed: Failed to connect to bus: No medium found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ScopedEnv fail("FAKE_SYSTEMCTL_FAIL", c.mode);
    auto r = sd::install();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), c.message);
    // The units are written before systemctl is called and stay after the failure, which is why
    // status() then finds files without an active timer.
    EXPECT_TRUE(fs::exists(service()));
    EXPECT_TRUE(fs::exists(timer()));
    EXPECT_EQ(sd::status().detail, "The systemd user timer files exist but it isn't active");
  }
}

TEST_F(SystemdTimer, WithoutSystemctlItSaysSoAndWritesNothing) {
  const fs::path empty = home_.path() / "no-tools";
  fs::create_directories(empty);
  // Replaces PATH as a whole, so neither the fake nor a real systemctl can be found.
  ScopedEnv path("PATH", empty.string());
  EXPECT_EQ(sd::status(), (ot::Status{sd::kMissing, false}));
  auto r = sd::install();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), sd::kMissing);
  // install() has to notice the missing tool before it creates the folder.
  EXPECT_FALSE(fs::exists(units()));

  // Uninstall is more lenient than install: without systemctl it still deletes a leftover timer
  // file and succeeds.
  fs::create_directories(units());
  std::ofstream(timer()) << "x";
  auto gone = sd::uninstall();
  ASSERT_TRUE(gone.ok()) << gone.error().text();
  EXPECT_FALSE(fs::exists(timer()));
}

#if !defined(__APPLE__)
// The platform-neutral calls must give the systemd results here: ot::status() equals sd::status(),
// and ot::uninstall() returns the systemd message.
TEST_F(SystemdTimer, IsThePlatformsTimerOnLinux) {
  auto r = ot::install();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(ot::status(), sd::status());
  EXPECT_TRUE(ot::status().active);
  EXPECT_EQ(ot::uninstall().value(), "Removed the systemd user timer");
}
#endif

}  // namespace
