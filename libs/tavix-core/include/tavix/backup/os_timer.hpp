#pragma once
// The OS timer that starts the headless backup runner every 15 minutes and
// when it is loaded, so schedules run while the application is closed: a
// launchd user agent, driven through `launchctl` in the "gui/{uid}" domain.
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
/// How long one `launchctl` call may take.
inline constexpr std::chrono::milliseconds kToolTimeout{30'000};

/// The bundle id followed by ".backup-scheduler".
std::string agent_label();

/// A program and its arguments.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
};

/// What the user sees of the agent; `active` only when it is loaded and its
/// property list exists.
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

/// Whether the agent is loaded and its file exists, as a sentence.
Status status();
/// Writes the property list and (re)loads the agent: "launchd agent {label}".
Result<std::string> install();
/// Unloads the agent and removes its file: "Removed the launchd agent".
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

}  // namespace tavix_core::backup::os_timer
