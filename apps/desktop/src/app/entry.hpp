#pragma once
// The process entry's decision between the headless backup run and the
// windowed application, and the headless run itself.

#include <string_view>

namespace tavix::app {

/// The one command-line option.
inline constexpr std::string_view kBackupRunDue = "--backup-run-due";

/// True when the first argument after the program name is exactly
/// "--backup-run-due" (byte for byte); later arguments are never looked at.
bool is_backup_run_due(int argc, const char* const* argv);

/// Runs the due backup schedules without any UI object and returns the exit
/// status: 0 when nothing failed (nothing due included), 1 otherwise. Prints
/// its lines on standard output.
int run_backup_due();

}  // namespace tavix::app
