/*
 * Decides what becomes of a statement before it runs: refused, held for confirmation, or passed
 * on, perhaps with a row limit added. plan_statement rests on the SQL classifier and asks its
 * questions in a fixed order, refusals first. Separately, repeated_batches finds the batches to
 * run more than once, and run_order turns that list into the sequence of statement indexes.
 */
#include "tavix/session/statement_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/sql/confirm.hpp"
#include "tavix/sql/limit.hpp"

namespace tavix_core {

// Groups neighbouring statements with the same batch number and takes the repeat count from the
// first of each group. Batches 0, 1, 1 with repeats 1, 3, 3 give one entry: first 1, count 2,
// times 3.
std::vector<RepeatedBatch> repeated_batches(const std::vector<sql::Statement>& statements) {
  std::vector<RepeatedBatch> out;
  for (std::size_t i = 0; i < statements.size();) {
    std::size_t j = i + 1;
    while (j < statements.size() && statements[j].batch == statements[i].batch) ++j;
    if (statements[i].repeat > 1) out.push_back({i, j - i, statements[i].repeat});
    i = j;
  }
  return out;
}

// Four statements with the entry {1, 2, 3} run as 0, 1, 2, 1, 2, 1, 2, 3: a batch is repeated as a
// whole, not statement by statement.
std::vector<std::size_t> run_order(std::size_t statements, const std::vector<RepeatedBatch>& repeats) {
  std::vector<std::size_t> order;
  order.reserve(statements);
  std::size_t next = 0;
  for (const auto& b : repeats) {
    // Entries must come in ascending order; one that starts inside an earlier batch or past the
    // end is skipped.
    if (b.first < next || b.first >= statements) continue;
    for (; next < b.first; ++next) order.push_back(next);
    const std::size_t end = std::min(statements, b.first + b.count);
    // A times of 0 counts as 1, so the batch's statements are not lost.
    for (std::uint32_t round = 0; round < std::max<std::uint32_t>(b.times, 1); ++round)
      for (std::size_t i = b.first; i < end; ++i) order.push_back(i);
    next = end;
  }
  for (; next < statements; ++next) order.push_back(next);
  return order;
}

std::string repeat_note(std::string_view info, std::uint32_t times) {
  const std::string note = ::fmt::format("Batch ran {} times", times);
  return info.empty() ? note : ::fmt::format("{} \u00b7 {}", info, note);
}

std::string blocked_message(std::string_view verb) {
  return ::fmt::format("Blocked: {} isn't allowed on a read-only connection", verb);
}

bool lifts_read_only(std::string_view statement, Driver dialect) {
  if (dialect != Driver::Mysql) return false;
  const auto words = sql::words_mysql(statement);
  if (words.empty()) return false;
  const std::string& first = words[0];
  if (first != "set" && first != "start" && first != "begin") return false;
  if (first == "set" && words.size() > 1 && words[1] == "statement") return true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The assigned value is not looked at: setting the variable to 1 is reported as well.
    if (words[i] == "transaction_read_only" || words[i] == "tx_read_only") return true;
    if (words[i] == "read" && i + 1 < words.size() && words[i + 1] == "write") return true;
  }
  return false;
}

bool guards_statements(const config::ConnectionConfig& profile) {
  return profile.read_only || profile.safe_mode || profile.environment == config::Environment::Production;
}

StatementPlan plan_statement(std::string_view statement, const config::ConnectionConfig& profile,
                             const RunOptions& options) {
  return plan_statement(statement, profile, options, sql::ValueQuoting{});
}

StatementPlan plan_statement(std::string_view statement, const config::ConnectionConfig& profile,
                             const RunOptions& options, const sql::ValueQuoting& quoting) {
  const Driver dialect = profile.driver;
  StatementPlan plan;
  plan.classification = sql::classify_for(statement, dialect, quoting);
  const auto& c = plan.classification;

  // The classifier knows the read-only switches (lifts_read_only among them).
  if (profile.read_only && !c.read_safe) {
    plan.action = StatementPlan::Action::Blocked;
    plan.text = blocked_message(c.verb);
    return plan;
  }
  // A plan check asks for the plan of one plain read, judged here as the
  // session reads it now.
  if (options.plan_check) {
    // EXPLAIN DELETE FROM t passes the check above as a read; here the DELETE inside is judged,
    // and refused.
    const sql::Classification checked = sql::classify_explained(statement, dialect, quoting);
    if (checked.kind != sql::Kind::Read || !checked.read_safe) {
      plan.action = StatementPlan::Action::Blocked;
      plan.text = std::string(kPlanCheckRefused);
      return plan;
    }
  }

  // Confirming skips only this question, never the refusals above.
  if (!options.confirmed) {
    const bool production = profile.environment == config::Environment::Production;
    if (auto question = sql::confirmation_for(statement, profile.safe_mode, production, dialect, quoting)) {
      plan.action = StatementPlan::Action::Confirm;
      plan.text = ::fmt::format("{}\n\n{}", *question, statement);
      return plan;
    }
  }

  plan.use = c.kind == sql::Kind::Session && c.verb == "USE";
  // No limit and a limit of 0 both leave the statement as written.
  if (options.auto_limit && *options.auto_limit != 0) {
    if (auto limited = sql::with_auto_limit_for(statement, *options.auto_limit, dialect)) {
      plan.text = std::move(*limited);
      return plan;
    }
  }
  plan.text = std::string(statement);
  return plan;
}

}  // namespace tavix_core
