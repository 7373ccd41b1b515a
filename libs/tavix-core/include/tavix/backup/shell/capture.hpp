#pragma once
// Running a short helper program to its end with both outputs captured, and
// finding programs on PATH as execvp would.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/process/child.hpp"

namespace tavix_core::backup::shell {

/// How a captured run ended.
struct Captured {
  process::ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
  /// Why it could not be started or read (the system's text).
  std::optional<std::string> failed;
};

/// Runs `program` with `args` (standard input empty), collecting both
/// outputs, waiting at most `timeout`. The child leads its own process group,
/// which is killed on time-out before the call returns. Blocks.
Captured capture(const std::filesystem::path& program, const std::vector<std::string>& args,
                 std::chrono::milliseconds timeout);

/// `name` in each entry of $PATH, in order (an empty entry gives the bare name).
std::vector<std::filesystem::path> on_path(std::string_view name);

/// The first candidate that is a regular file (links followed) this user may
/// execute.
std::optional<std::filesystem::path> first_executable(const std::vector<std::filesystem::path>& candidates);

}  // namespace tavix_core::backup::shell
