/*
 * Collects what an AI prompt needs from a live session: the catalog with its row counts, and the
 * plan of a query as plain text. The long form of explain checks the text, words it for the
 * session's driver, runs it on the database's console, polls through wait and flattens the main
 * result with plan_text. Failures come back as error values whose text can be shown.
 * mentioned_tables needs no session: it only matches the words of a text against the catalog's
 * table names.
 */
#include "tavix/ai/context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/limit.hpp"
#include "tavix/text/utf8.hpp"
#include "words.hpp"

namespace tavix_core::ai {

namespace context {

namespace {

// Trims twice because a blank may stand before the semicolons: " select 1 ;; " loses its outer
// blanks, then both semicolons, then the blank left at the end, giving "select 1".
std::string clean(std::string_view sql) {
  std::string_view s = chars::trim_white_space(sql);
  while (!s.empty() && s.back() == ';') s.remove_suffix(1);
  return std::string(chars::trim_white_space(s));
}

// With one_column the rows already are the plan's lines, so no header is written and a null
// becomes an empty line. Otherwise a header comes first and nulls are spelled out: columns id and
// key with the row 1, null give "id | key", then "1 | NULL".
std::string plan_text(const ResultSet& set, bool one_column) {
  std::string out;
  const std::size_t n = set.columns().size();
  const std::uint64_t rows = set.row_count();
  if (one_column) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      out += set.full_text(r, 0).value_or("");
      out += '\n';
    }
    return out;
  }
  for (std::size_t c = 0; c < n; ++c) {
    if (c) out += " | ";
    out += set.columns()[c].name;
  }
  out += '\n';
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      if (c) out += " | ";
      out += set.full_text(r, c).value_or("NULL");
    }
    out += '\n';
  }
  return out;
}

}  // namespace

// Polls about every 15 ms. done() is tested before the clock, so a run that finished during the
// last sleep still counts, even past the limit. False only means the wait is over: the execution
// is not stopped here.
asio::awaitable<bool> wait(std::shared_ptr<Execution> execution, std::chrono::steady_clock::duration limit) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (execution->done()) co_return true;
    if (std::chrono::steady_clock::now() - start > limit) co_return false;
    co_await sleep_for(std::chrono::milliseconds(15));
  }
}

asio::awaitable<Result<std::pair<std::shared_ptr<const Catalog>, RowCounts>>> schema(std::shared_ptr<Session> session,
                                                                                     std::string database) {
  if (database.empty()) co_return Error::message("Pick a database first: the assistant needs its schema.");
  auto catalog = co_await catalog::load(session, database, false);
  if (!catalog.ok()) co_return std::move(catalog).error();
  RowCounts rows;
  // Row counts are an extra: if this call fails, the map stays empty and the schema is still
  // returned.
  auto objects = co_await catalog::objects(session, database);
  if (objects.ok())
    for (const auto& t : objects->tables) rows[t.name] = t.rows;
  co_return std::make_pair(std::move(*catalog), std::move(rows));
}

asio::awaitable<Result<std::string>> explain(std::shared_ptr<Session> session, std::string database, std::string sql,
                                             bool tree) {
  co_return co_await explain(std::move(session), std::move(database), std::move(sql), tree, kExplainLimit);
}

asio::awaitable<Result<std::string>> explain(std::shared_ptr<Session> session, std::string database, std::string sql,
                                             bool tree, std::chrono::steady_clock::duration limit) {
  const Driver engine = session->driver();
  const std::string text = clean(sql);
  // The check sees the same cleaned text that is put behind EXPLAIN below, so what was accepted is
  // what runs.
  if (!is_checkable(text, engine)) co_return Error::message(std::string(kPlanCheckRefused));
  auto console = co_await session->console(database);
  if (!console.ok()) co_return std::move(console).error();

  // One statement in the plan-check mode: SQL Server's runner wraps the text
  // in SHOWPLAN_TEXT itself.
  std::string statement;
  switch (engine) {
    case Driver::Mysql:
      // The tree flag changes the statement for MySQL alone; the other two drivers ignore it here.
      statement = (tree ? "EXPLAIN FORMAT=TREE " : "EXPLAIN ") + text;
      break;
    case Driver::Postgres:
      statement = sql::explain_for(text, engine).front();
      break;
    case Driver::Mssql:
      statement = text;
      break;
  }
  RunOptions options;
  // SQL Server gets the bare query, so plan_check is what marks the run as a plan request there.
  options.confirmed = engine == Driver::Mssql;
  options.stop_on_error = engine != Driver::Mssql;
  options.plan_check = true;
  auto exec = (*console)->run({std::move(statement)}, options);
  if (!co_await wait(exec, limit)) {
    // The run rolls back on its own; it keeps the console open until then.
    (*console)->cancel();
    co_return Error::message(
        fmt::format("EXPLAIN took longer than {} s.", std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
  }
  const std::shared_ptr<ResultSet> chosen = exec->main_result();
  if (!chosen) {
    // Without a main result the run's own error is the best explanation; the fixed text covers a
    // run that left neither. An error kept on the result itself is tested after this.
    if (auto e = exec->error()) co_return Error::message(*e);
    co_return Error::message("EXPLAIN returned nothing.");
  }
  if (auto e = chosen->error()) co_return Error::message(*e);
  // MySQL's plain EXPLAIN is a table whose column names carry meaning, so it keeps its header
  // whatever its width.
  const bool one_column = chosen->columns().size() == 1 && (tree || engine != Driver::Mysql);
  co_return plan_text(*chosen, one_column);
}

}  // namespace context

std::vector<std::string> mentioned_tables(const Catalog& catalog, std::string_view text) {
  std::vector<std::string> words = detail::unicode_words(detail::unicode_lower(text));
  // Sorted for the binary searches below; repeated words do no harm.
  std::sort(words.begin(), words.end());
  auto has = [&](std::string_view w) { return std::binary_search(words.begin(), words.end(), w); };
  std::vector<std::string> out;
  for (const auto& [name, columns] : catalog.table_columns) {
    const std::string lower = detail::unicode_lower(name);
    std::string_view stem = lower;
    if (stem.ends_with('s')) stem.remove_suffix(1);
    // A table "orders" is found by "orders" or "order", but a table "order" is not found by
    // "orders". The stem needs 3 bytes, so "bus" is not matched by "bu".
    if (has(lower) || (stem.size() >= 3 && has(stem))) out.push_back(name);
  }
  // Makes the result independent of the order in which the catalog's container yields its tables.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tavix_core::ai
