/*
 * Turns editor text into the statements of a run and answers the questions around that run,
 * keeping no state between calls. The selection or the editor text is split by dialect, loses its
 * blank statements and travels with its source text. Parameter values are quoted and bound into
 * the statements one for one, so positions in the list, which the repeated batches refer to, stay
 * valid. Other functions decide whether to ask first, which options apply, what a plan run looks
 * like, and what is left to run after a stop.
 */
#include "query/model/run_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/ddl/server_info.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/limit.hpp"
#include "tavix/sql/params.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::query::model {

namespace sql = tavix_core::sql;

namespace {

bool blank(std::string_view s) { return tavix_core::chars::trim_white_space(s).empty(); }

// The repeats are positions in the split as it stands, blanks included, so blanks have to be
// removed through without_blanks, which renumbers them.
Request from_statements(const std::vector<sql::Statement>& split) {
  Request r;
  for (const auto& s : split) r.statements.push_back(s.text);
  r.repeats = tavix_core::repeated_batches(split);
  return r;
}

constexpr std::string_view kShowplanOn = "SET SHOWPLAN_TEXT ON";
constexpr std::string_view kShowplanOff = "SET SHOWPLAN_TEXT OFF";

// The script's statements, and the client command lines it holds.
Request from_script(std::string_view script, Driver dialect, const sql::ValueQuoting& quoting) {
  Request r = from_statements(sql::split_for(script, dialect, quoting));
  r.skipped = sql::client_commands_for(script, dialect, quoting);
  r = without_blanks(std::move(r));
  // No cursor is stored because the source stands for the whole script, while statement_request
  // adds one to mark a single statement.
  r.source = tavix_core::RunSource{std::string(script), quoting, std::nullopt, {}};
  return r;
}

}  // namespace

Request statement_request(const EditorState& editor, Driver dialect, const sql::ValueQuoting& quoting) {
  // A selection wins over the cursor even when its text is empty; that gives a request without
  // statements, not the statement at the cursor.
  if (editor.selected) return from_script(*editor.selected, dialect, quoting);
  Request r;
  if (auto s = sql::statement_at_for(editor.text, editor.cursor, dialect, quoting)) r.statements.push_back(s->text);
  r = without_blanks(std::move(r));
  r.source = tavix_core::RunSource{editor.text, quoting, editor.cursor, {}};
  return r;
}

Request script_request(const EditorState& editor, Driver dialect, const sql::ValueQuoting& quoting) {
  return from_script(editor.selected ? *editor.selected : editor.text, dialect, quoting);
}

Request without_blanks(Request request) {
  Request out;
  // Maps each old position to its new one, with an extra slot for the end of the list. For "a",
  // blank, "b" it holds 0, 1, 1, 2, so a batch with first 1 and count 2 becomes first 1 and count
  // 1.
  std::vector<std::size_t> index(request.statements.size() + 1, 0);
  for (std::size_t i = 0; i < request.statements.size(); ++i) {
    index[i] = out.statements.size();
    // Moving the texts out leaves the size of request.statements unchanged, so the range check on
    // the repeats below still works.
    if (!blank(request.statements[i])) out.statements.push_back(std::move(request.statements[i]));
  }
  index[request.statements.size()] = out.statements.size();
  out.skipped = std::move(request.skipped);
  out.source = std::move(request.source);
  for (const auto& b : request.repeats) {
    // A batch that reaches past the end is dropped, as its end would have no slot in the index.
    if (b.first + b.count > request.statements.size()) continue;
    const std::size_t first = index[b.first];
    const std::size_t count = index[b.first + b.count] - first;
    // A batch of nothing but blanks has both ends at the same new position and goes away.
    if (count > 0) out.repeats.push_back({first, count, b.times});
  }
  return out;
}

std::vector<std::string> parameter_names(const std::vector<std::string>& statements, Driver dialect) {
  std::vector<std::string> names;
  for (const auto& s : statements)
    for (auto& name : sql::parameters_for(s, dialect))
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  return names;
}

sql::ParamValues param_values(const std::vector<app::Param>& entries, Driver dialect,
                              const sql::ValueQuoting& quoting) {
  sql::ParamValues values;
  for (const auto& e : entries)
    values.emplace_back(e.name, e.raw ? e.value : sql::quote_value_for(dialect, e.value, quoting));
  return values;
}

std::vector<std::string> bind_request(const std::vector<std::string>& statements,
                                      const std::vector<app::Param>& entries, Driver dialect,
                                      const sql::ValueQuoting& quoting) {
  // One quoting setting both writes the values and finds the strings in the statements, so the two
  // agree on where a string ends.
  return bind_values(statements, param_values(entries, dialect, quoting), dialect, quoting);
}

std::vector<std::string> bind_values(const std::vector<std::string>& statements, const sql::ParamValues& values,
                                     Driver dialect, const sql::ValueQuoting& quoting) {
  std::vector<std::string> out;
  out.reserve(statements.size());
  // Parameters are found where the server reads code under the session's
  // string setting: a value never lands inside what it reads as a string.
  for (const auto& s : statements)
    out.push_back(sql::bind_in(s, sql::mask_literals_as_read(s, dialect, quoting), values));
  return out;
}

std::optional<ConfirmAsk> confirmation_ask(const std::vector<std::string>& statements,
                                           const tavix_core::config::ConnectionConfig& profile) {
  if (profile.read_only || statements.empty()) return std::nullopt;
  const bool production = profile.environment == tavix_core::config::Environment::Production;
  // Pairs of the message and the statement it is about.
  std::vector<std::pair<std::string, std::string>> flagged;
  for (const auto& s : statements)
    if (auto message = sql::confirmation_for(s, profile.safe_mode, production, profile.driver))
      flagged.emplace_back(std::move(*message), s);
  if (flagged.empty()) return std::nullopt;
  ConfirmAsk ask;
  // A single flagged statement lends its own message to the title. Three of them on production
  // give "Run 3 statements that change data on Production?".
  ask.title = flagged.size() == 1 ? fmt::format("{}?", flagged.front().first)
                                  : fmt::format("Run {} statements that change data{}?", flagged.size(),
                                                production ? " on Production" : "");
  for (std::size_t i = 0; i < flagged.size(); ++i) {
    if (i > 0) ask.body += ";\n\n";
    // The message goes above its statement as an SQL comment, so the body reads as one script.
    ask.body += fmt::format("-- {}\n{}", flagged[i].first, tavix_core::chars::trim_white_space(flagged[i].second));
  }
  ask.button = production ? "Run on Production" : "Run";
  // Production sets the flag without classifying anything; elsewhere at least one flagged
  // statement must carry a warning.
  ask.flag = production || std::any_of(flagged.begin(), flagged.end(), [&](const auto& f) {
               return sql::classify_for(f.second, profile.driver).warning.has_value();
             });
  return ask;
}

bool is_plan_batch(const std::vector<std::string>& statements, Driver dialect) {
  if (dialect != Driver::Mssql || statements.size() != 3) return false;
  // The match is exact, case included, because run_options counts a plan batch as confirmed.
  if (statements[0] != kShowplanOn || statements[2] != kShowplanOff) return false;
  // The middle is one statement: a text that holds a second one (an OFF
  // followed by a write) is no plan request.
  const auto inner = sql::split_for(statements[1], dialect);
  // Comparing with the full text also rejects a middle where the split left something out, and
  // neither switch may itself be the target.
  return inner.size() == 1 && inner.front().text == statements[1] && inner.front().text != kShowplanOff &&
         inner.front().text != kShowplanOn;
}

tavix_core::RunOptions run_options(std::uint64_t limit, std::optional<std::uint64_t> row_cap, bool confirmed,
                                   bool explain, bool plan_batch, std::vector<tavix_core::RepeatedBatch> repeats) {
  tavix_core::RunOptions o;
  // Both a limit of 0 and an explain run leave auto_limit unset.
  if (limit != 0 && !explain) o.auto_limit = limit;
  o.max_rows = row_cap;
  o.confirmed = confirmed || plan_batch;
  // A plan batch goes on after an error so that its closing SET SHOWPLAN_TEXT OFF still runs;
  // otherwise the session would keep returning plans instead of running statements.
  o.stop_on_error = !plan_batch;
  o.repeats = std::move(repeats);
  return o;
}

std::vector<std::string> explain_statements(std::string_view target, Driver dialect, std::string_view version) {
  // MariaDB shares the MySQL driver, so only the version text tells them apart. It does not know
  // FORMAT=TREE, the form is_plan_view looks for under MySQL.
  if (dialect == Driver::Mysql &&
      tavix_core::ddl::ServerInfo::parse(version).flavor == tavix_core::ddl::Flavor::MariaDb)
    return {fmt::format("EXPLAIN {}", target)};
  return sql::explain_for(target, dialect);
}

void record_statements(std::vector<std::string>& list, const std::vector<std::string>& statements) {
  for (const auto& s : statements) {
    std::string_view t = tavix_core::chars::trim_white_space(s);
    while (!t.empty() && t.back() == ';') t.remove_suffix(1);
    // Trimmed again because removing the semicolons can expose white space: "SELECT 1 ;" becomes
    // "SELECT 1 " and then "SELECT 1".
    t = tavix_core::chars::trim_white_space(t);
    // A statement already listed keeps its old place and does not move to the end.
    if (t.empty() || std::find(list.begin(), list.end(), t) != list.end()) continue;
    list.emplace_back(t);
  }
  // The oldest entries sit at the front, so a list of 503 loses its first three.
  if (list.size() > 500) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - 500));
}

std::pair<std::string, std::string> split_confirmation(std::string_view confirmation) {
  const auto at = confirmation.find("\n\n");
  // Without a blank line the whole text is the message and the statement is empty. Later blank
  // lines stay inside the statement.
  if (at == std::string_view::npos) return {std::string(confirmation), {}};
  return {std::string(confirmation.substr(0, at)), std::string(confirmation.substr(at + 2))};
}

std::vector<std::string> remainder(const std::vector<std::string>& statements, std::string_view confirmation,
                                   std::optional<std::size_t> stopped_at) {
  std::size_t from = 0;
  // The index comes first because equal statements can occur twice: in "DELETE a", "SELECT 1",
  // "DELETE a" stopped at 2, a search by text would go back to 0 and run the first two again.
  if (stopped_at && *stopped_at < statements.size()) {
    from = *stopped_at;
  } else {
    const auto statement = split_confirmation(confirmation).second;
    auto it = std::find(statements.begin(), statements.end(), statement);
    if (it != statements.end()) from = static_cast<std::size_t>(it - statements.begin());
  }
  return {statements.begin() + static_cast<std::ptrdiff_t>(from), statements.end()};
}

bool is_plan_view(const tavix_core::ResultSet& result, Driver dialect) {
  const auto& cols = result.columns();
  // Plans are known by the statement text, the first column's name or both, depending on the
  // dialect. The comparisons are case-sensitive, so a Postgres result whose text starts with
  // "explain" in lower case does not count.
  switch (dialect) {
    case Driver::Postgres:
      return result.sql().starts_with("EXPLAIN ") && !cols.empty() && cols.front().name == "QUERY PLAN";
    case Driver::Mssql:
      return !cols.empty() && cols.front().name == "StmtText";
    case Driver::Mysql:
      return result.sql().size() >= 19 && result.sql().starts_with("EXPLAIN FORMAT=TREE");
  }
  return false;
}

}  // namespace tavix::query::model
