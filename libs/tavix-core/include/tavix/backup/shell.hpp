#pragma once
// MySQL Shell: finding the `mysqlsh` executable and asking it for its version.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/lib/error.hpp"

namespace tavix_core::backup::shell {

/// The located MySQL Shell.
struct ShellInfo {
  /// The executable found by `locate`.
  std::filesystem::path path;
  /// The token after the word "Ver" in the output; empty when there is none.
  std::string version;
  /// The whole output, trimmed (standard output, or standard error when that is blank).
  std::string text;
};

/// How long `info` waits for "mysqlsh --version".
inline constexpr std::chrono::milliseconds kProbeTimeout{20'000};

/// The paths tried by `locate`, in order (duplicates kept): $TAVIX_MYSQLSH when it
/// is set, valid UTF-8 and not empty; "mysqlsh" in each entry of $PATH (an empty
/// entry gives the bare name); then six fixed install folders. Reads the environment.
std::vector<std::filesystem::path> candidates();

/// The first candidate that is a regular file (symbolic links followed) this
/// user may execute, or the
/// `Message` error "MySQL Shell (mysqlsh) was not found. ..." with an install hint.
Result<std::filesystem::path> locate();

/// Locates MySQL Shell and runs it with "--version" (standard input empty,
/// both outputs captured), waiting at most `timeout`. Blocks the calling thread
/// while the program runs. On time-out the program and its process group are
/// killed before the call returns. Errors: the one of `locate`;
/// "mysqlsh --version timed out"; "Can't run {path}: {reason}";
/// "{path} failed: {output}" on a non-zero exit.
Result<ShellInfo> probe(std::chrono::milliseconds timeout = kProbeTimeout);

/// `probe` on the runtime's blocking pool. Any executor; several may run at once.
asio::awaitable<Result<ShellInfo>> info(std::chrono::milliseconds timeout = kProbeTimeout);

/// The version token of a "--version" output: the word after the first word
/// that is exactly "Ver"; empty when there is none.
std::string version_token(std::string_view text);

}  // namespace tavix_core::backup::shell
