#pragma once
// The rules of a query tab's runs as pure functions: which statements a
// request holds, parameters, confirmations, run options, plan batches and
// the statement list kept for tab restore.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/modal.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/session/run_options.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core {
class ResultSet;
}

namespace tavix::query::model {

using tavix_core::Driver;

/// The editor's text, its selected text (none when the selection is empty;
/// empty when its ends split a character) and the cursor byte offset.
struct EditorState {
  std::string text;
  std::optional<std::string> selected;
  std::size_t cursor = 0;
};

/// Statements of a run with the batches that repeat (SQL Server's GO n).
struct Request {
  std::vector<std::string> statements;
  std::vector<tavix_core::RepeatedBatch> repeats;
  /// Client command lines the script held, with their Messages text.
  std::vector<tavix_core::sql::ClientCommand> skipped = {};
  /// The text split, for the console to split again under the string
  /// setting its connection has when the run starts.
  std::optional<tavix_core::RunSource> source = {};
};

/// Run Statement: the selection's statements, else the one at the cursor,
/// with strings read by `quoting` (the session's setting).
Request statement_request(const EditorState& editor, Driver dialect, const tavix_core::sql::ValueQuoting& quoting = {});
/// Run All: every statement of the selection, else of the whole text.
Request script_request(const EditorState& editor, Driver dialect, const tavix_core::sql::ValueQuoting& quoting = {});
/// The request without empty or blank statements (repeats renumbered).
Request without_blanks(Request request);

/// Parameter names of the statements in order of first appearance (exact case).
std::vector<std::string> parameter_names(const std::vector<std::string>& statements, Driver dialect);
/// The values of parameter entries: raw values as typed, others through the
/// session's quoting.
tavix_core::sql::ParamValues param_values(const std::vector<app::Param>& entries, Driver dialect,
                                          const tavix_core::sql::ValueQuoting& quoting);
/// The statements with every parameter bound: raw values as typed, others
/// through the session's quoting.
std::vector<std::string> bind_request(const std::vector<std::string>& statements,
                                      const std::vector<app::Param>& entries, Driver dialect,
                                      const tavix_core::sql::ValueQuoting& quoting);
/// The statements with every parameter bound to `values`, already quoted.
std::vector<std::string> bind_values(const std::vector<std::string>& statements,
                                     const tavix_core::sql::ParamValues& values, Driver dialect,
                                     const tavix_core::sql::ValueQuoting& quoting);

/// The question asked before a run whose statements are flagged.
struct ConfirmAsk {
  std::string title;
  std::string body;
  std::string button;
  bool flag = false;
  friend bool operator==(const ConfirmAsk&, const ConfirmAsk&) = default;
};
/// None when the profile is read-only or nothing is flagged.
std::optional<ConfirmAsk> confirmation_ask(const std::vector<std::string>& statements,
                                           const tavix_core::config::ConnectionConfig& profile);

/// True only for explain_for's SQL Server form: "SET SHOWPLAN_TEXT ON", one
/// statement, "SET SHOWPLAN_TEXT OFF".
bool is_plan_batch(const std::vector<std::string>& statements, Driver dialect);

/// The options a query tab hands to Console::run.
tavix_core::RunOptions run_options(std::uint64_t limit, std::optional<std::uint64_t> row_cap, bool confirmed,
                                   bool explain, bool plan_batch, std::vector<tavix_core::RepeatedBatch> repeats);

/// The plan statements for a target: explain_for's, except that MariaDB
/// (told by the session's version text) runs "EXPLAIN {}" alone.
std::vector<std::string> explain_statements(std::string_view target, Driver dialect, std::string_view version);

/// Appends the run's statements to a tab's restore list: trimmed, trailing
/// semicolons removed, no duplicates, the newest 500.
void record_statements(std::vector<std::string>& list, const std::vector<std::string>& statements);

/// What "Run Anyway" runs: the statements from the one the run stopped at.
/// `stopped_at` is the index the console recorded; without it the first
/// statement equal to the one in the confirmation text; without either, all.
std::vector<std::string> remainder(const std::vector<std::string>& statements, std::string_view confirmation,
                                   std::optional<std::size_t> stopped_at);

/// The confirmation text split at its first blank line: (message, statement).
std::pair<std::string, std::string> split_confirmation(std::string_view confirmation);

/// True when the result is an execution plan of the dialect.
bool is_plan_view(const tavix_core::ResultSet& result, Driver dialect);

}  // namespace tavix::query::model
