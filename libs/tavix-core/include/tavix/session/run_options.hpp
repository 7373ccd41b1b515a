#pragma once
// The choices that steer one run of statements.

#include <cstdint>
#include <optional>

namespace tavix_core {

/// Options of one Console::run, passed by value and handed on to the
/// statement runner. Plain value; any thread.
struct RunOptions {
  /// Row limit; when present and not 0 every statement goes through
  /// with_auto_limit_for before it runs.
  std::optional<std::uint64_t> auto_limit;
  /// Rows a statement may keep; the runner stops fetching there and marks the
  /// result set truncated. Only the statement runner reads it.
  std::optional<std::uint64_t> max_rows;
  /// Confirmation questions count as answered: statements run as confirmed.
  bool confirmed = false;
  /// The run ends after the first statement that failed or was blocked.
  bool stop_on_error = false;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

}  // namespace tavix_core
