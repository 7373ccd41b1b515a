#pragma once
// What the review panel and the apply derive: the change lines, the SQL as
// a script and its drawn lines, the apply prompt, and what a run's result
// means for the drafts. Plain C++.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "designer/model/frame.hpp"
#include "erd/model/overlay.hpp"
#include "tavix/ddl/load.hpp"

namespace tavix::erd::designer {

/// The statements as a script: each followed by ";", a blank line between.
using tavix::designer::copy_text;

/// One line of the change list.
struct ChangeLine {
  enum class Icon : std::uint8_t { Table, Dot, Link };
  St status = St::None;
  Icon icon = Icon::Table;
  std::string text;
  friend bool operator==(const ChangeLine&, const ChangeLine&) = default;
};
std::vector<ChangeLine> change_lines(const Overlay& overlay);

/// A drawn SQL line: its keyword head and the rest.
struct SqlLine {
  std::string head, rest;
  friend bool operator==(const SqlLine&, const SqlLine&) = default;
};
/// A statement's lines; the first one's head is its first two words, a later
/// one's its indent and leading upper-case words.
std::vector<SqlLine> sql_lines(const std::string& statement);

/// The confirmation an apply asks for; none when no statement needs one.
struct ApplyPrompt {
  std::string title, button;
};
std::optional<ApplyPrompt> apply_prompt(const std::vector<std::string>& statements, bool safe_mode, bool production);

/// A finished run: the task's own failure, or what the statements did.
struct RunResult {
  std::optional<std::string> task_failure;
  tavix_core::ddl::Executed executed;
};
/// What a finished run does to the designer.
struct Outcome {
  std::optional<std::string> error;
  bool drop_drafts = false;
  bool close_review = false;
  bool reload = false;
  std::optional<std::string> toast;
  /// The "[erd] " line for standard error; empty for a task failure.
  std::string log;
};
Outcome outcome_of(const RunResult& result, std::size_t total, const std::string& schema);

}  // namespace tavix::erd::designer
