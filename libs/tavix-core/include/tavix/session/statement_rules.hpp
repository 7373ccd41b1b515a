#pragma once
// The per-statement rules of a console run: read-only, confirmation with
// safe mode and Production profiles, USE tracking and the auto limit.

#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/session/run_options.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core {

/// What a console does with one statement of a run.
struct StatementPlan {
  enum class Action {
    Run,      ///< run `text`
    Blocked,  ///< refused on a read-only profile; `text` is the message
    Confirm,  ///< stop the run and ask; `text` is "{question}\n\n{statement}"
  };
  Action action = Action::Run;
  /// The statement to run (auto-limited when that applies), the blocked
  /// message, or the confirmation text.
  std::string text;
  /// The statement is a USE: the console reads its database back afterwards.
  bool use = false;
  sql::Classification classification;

  friend bool operator==(const StatementPlan&, const StatementPlan&) = default;
};

/// The repeated batches of split statements (SQL Server's GO n), for
/// `RunOptions::repeats`.
std::vector<RepeatedBatch> repeated_batches(const std::vector<sql::Statement>& statements);

/// The order in which a run visits its statements: each once, a repeated
/// batch as many times as it says.
std::vector<std::size_t> run_order(std::size_t statements, const std::vector<RepeatedBatch>& repeats);

/// "Batch ran {times} times", joined to the result's own info with " · ".
std::string repeat_note(std::string_view info, std::uint32_t times);

/// What a plan check answers for a text that is no single plain read.
inline constexpr std::string_view kPlanCheckRefused = "Only a single SELECT can be checked with EXPLAIN.";

/// What a guarded profile answers for a typed filter or count condition
/// that calls something that writes or changes the session.
inline constexpr std::string_view kFilterWrites = "The filter may only read: it calls something that writes";

/// "Blocked: {verb} isn't allowed on a read-only connection".
std::string blocked_message(std::string_view verb);

/// True for a MySQL statement that would slip past the server-side guard of
/// a read-only profile (the classifier counts each not read-safe): a switch
/// back to read-write (SET ... TRANSACTION READ WRITE, START TRANSACTION
/// READ WRITE, SET transaction_read_only / tx_read_only) or another
/// statement run under MariaDB's SET STATEMENT ... FOR. Other dialects:
/// false (their classifier already counts such statements unsafe).
bool lifts_read_only(std::string_view statement, Driver dialect);

/// True when a guard judges the profile's statements (read-only, safe
/// mode, a Production profile): each must then reach the server as one
/// statement (RunOptions::single_statement).
bool guards_statements(const config::ConnectionConfig& profile);

/// Decides one statement of a run under the profile's read_only, safe_mode
/// and environment and the run's options: the read-only rule first, then the
/// plan check's rule (`options.plan_check`: only a plain read, else
/// Blocked with kPlanCheckRefused), then the
/// confirmation (skipped when `options.confirmed`), then the USE marker and
/// the auto limit (when present and not 0). Pure; any thread.
StatementPlan plan_statement(std::string_view statement, const config::ConnectionConfig& profile,
                             const RunOptions& options);

/// The same with the statement read as the run's session reads strings now
/// (its current NO_BACKSLASH_ESCAPES or standard_conforming_strings).
StatementPlan plan_statement(std::string_view statement, const config::ConnectionConfig& profile,
                             const RunOptions& options, const sql::ValueQuoting& quoting);

}  // namespace tavix_core
