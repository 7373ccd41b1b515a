#pragma once
// The OS timer that starts the headless backup runner every 15 minutes and
// when it is loaded, so schedules run while the application is closed. Two
// layers behind the same calls, chosen at build time: on macOS a launchd user
// agent driven through `launchctl` in the "gui/{uid}" domain, elsewhere a
// systemd user timer driven through `systemctl --user`. Both layers build on
// every platform so each is tested against its scripted tool.
//
// Every call blocks on child processes and files; call them from a blocking
// task, never the UI thread.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tavix/lib/error.hpp"

namespace tavix_core::backup::os_timer {

/// The agent's start interval; the status text shows it in minutes.
inline constexpr int kIntervalSeconds = 900;
inline constexpr int kIntervalMinutes = kIntervalSeconds / 60;
/// How long one `launchctl` or `systemctl` call may take.
inline constexpr std::chrono::milliseconds kToolTimeout{30'000};

/// The bundle id followed by ".backup-scheduler".
std::string agent_label();

/// A program and its arguments.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
};

/// What the user sees of the timer; `active` only when it is loaded and its
/// files exist.
struct Status {
  std::string detail;
  bool active = false;
  friend bool operator==(const Status&, const Status&) = default;
};

/// The runner: $APPIMAGE when it names a regular file, else this
/// executable, by its canonical path; "run-due" for a program whose name
/// starts with "tavix-backup", else "--backup-run-due".
Result<Command> runner_command();

/// Runs the command to its end: its standard output on exit status 0, else
/// the trimmed standard error (standard output when that is blank), or the
/// system's text when it cannot run.
Result<std::string> run(const Command& command);

/// The property list of the agent for the runner, both outputs to `out_log`.
std::string plist_text(const Command& runner, const std::filesystem::path& out_log);

/// "scheduler.out.log" in "backup-logs" of the data folder: both outputs of
/// the runner under the timer.
std::filesystem::path out_log();

/// A path's display form (invalid UTF-8 replaced).
std::string shown(const std::filesystem::path& p);

/// The platform's timer (launchd on macOS, else systemd): whether it is loaded
/// and its files exist, as a sentence.
Status status();
/// Writes the platform's timer files and (re)loads the timer.
Result<std::string> install();
/// Unloads the platform's timer and removes its files.
Result<std::string> uninstall();

namespace imp {
/// "$HOME/Library/LaunchAgents/{label}.plist"; "No home folder" without one.
Result<std::filesystem::path> plist_path();
/// "gui/{uid}".
std::string domain();
/// "gui/{uid}/{label}".
std::string service_target();
/// `launchctl` with the arguments, through `run`.
Result<std::string> launchctl(const std::vector<std::string>& args);
}  // namespace imp

/// The launch agent of macOS.
namespace launchd {
/// Whether the agent is loaded and its file exists, as a sentence.
Status status();
/// Writes the property list and (re)loads the agent: "launchd agent {label}".
Result<std::string> install();
/// Unloads the agent and removes its file: "Removed the launchd agent".
Result<std::string> uninstall();
}  // namespace launchd

/// The systemd user timer of Linux: "{label}.service" runs the runner once,
/// "{label}.timer" starts it when enabled and every 900 seconds after.
namespace systemd {
/// Status and error text when `systemctl` cannot be found or started.
inline constexpr const char* kMissing =
    "systemctl --user isn't available here, so schedules can't run while Tavix is closed";
/// "$XDG_CONFIG_HOME/systemd/user" when XDG_CONFIG_HOME is absolute, else
/// "$HOME/.config/systemd/user"; "No home folder" without one.
Result<std::filesystem::path> unit_folder();
/// "{label}.service" and "{label}.timer".
std::string service_name();
std::string timer_name();
/// The service unit that runs `runner` once, both outputs appended to
/// `out_log`; an error when a path holds a line break, which a unit file
/// cannot carry.
Result<std::string> service_text(const Command& runner, const std::filesystem::path& out_log);
/// The timer unit: at start, then 900 seconds after each run.
std::string timer_text();
/// `systemctl --user` with the arguments, through `run`; `kMissing` when
/// `systemctl` is not on PATH.
Result<std::string> systemctl(const std::vector<std::string>& args);
/// Whether the timer is active and both unit files exist, as a sentence;
/// `kMissing` without `systemctl`.
Status status();
/// Writes both units, reloads, and enables the timer now: "systemd user timer
/// {label}"; without `systemctl` `kMissing`, before any file is written.
Result<std::string> install();
/// Disables the timer and removes both units: "Removed the systemd user timer".
Result<std::string> uninstall();
}  // namespace systemd

}  // namespace tavix_core::backup::os_timer
