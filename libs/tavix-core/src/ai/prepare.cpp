/*
 * Assembles an AI request: schema first, then a plan for an Optimize task, sample rows if the
 * input asks for them, and from these the system prompt and the privacy line. Only a failed schema
 * load makes prepare return an error text; a missing plan or empty samples just leave that part
 * out. The plan is stored in the task before focus is read, so tables named only in the plan count
 * as mentioned too.
 */
#include "tavix/ai/prepare.hpp"

#include <algorithm>

#include "tavix/ai/context.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ai::context {

namespace {

// Applies to each table separately, not to the whole of sample_rows.
constexpr std::chrono::seconds kSampleWait{10};

std::string_view engine_name(Driver d) {
  switch (d) {
    case Driver::Mysql:
      return "MySQL";
    case Driver::Mssql:
      return "SQL Server";
    case Driver::Postgres:
      return "PostgreSQL";
  }
  return "MySQL";
}

// Cuts by UTF-8 pieces and not by bytes, so no character is split. Line feeds become blanks
// because each sampled row has to stay on one line.
std::string sample_value(const std::optional<std::string>& cell) {
  std::string v;
  std::size_t n = 0;
  chars::for_each_utf8(cell.value_or("NULL"), [&](std::string_view piece) {
    if (n++ == kSampleValueChars) return false;
    v += piece;
    return true;
  });
  std::replace(v.begin(), v.end(), '\n', ' ');
  return v;
}

}  // namespace

// Strips the engine's name from the front as often as it repeats: "PostgreSQL 16.2" gives "16.2".
// Each string starts with an empty one, so the test for an empty engine keeps the loop from
// running forever.
std::string version_without(std::string_view version, std::string_view engine) {
  while (!engine.empty() && version.starts_with(engine)) version.remove_prefix(engine.size());
  return std::string(chars::trim_white_space(version));
}

asio::awaitable<std::string> sample_rows(std::shared_ptr<Session> session, std::string database,
                                         std::vector<std::string> tables, std::size_t rows_per_table) {
  std::string out;
  if (tables.size() > kSampleTables) tables.resize(kSampleTables);
  for (const auto& table : tables) {
    BrowseSpec spec;
    spec.limit = rows_per_table;
    auto exec = browse::browse(session, database, table, spec);
    // A slow table is skipped and the next one tried; samples are optional.
    if (!co_await wait(exec, kSampleWait)) continue;
    const std::shared_ptr<ResultSet> chosen = exec->main_result();
    if (!chosen || chosen->error() || chosen->row_count() == 0) continue;
    // Written only after the row check, so no table name stands alone. A row then reads "  id=1,
    // name=Ann".
    out += table + ":\n";
    const auto rows = std::min<std::uint64_t>(rows_per_table, chosen->row_count());
    for (std::uint64_t r = 0; r < rows; ++r) {
      std::string line;
      for (std::size_t c = 0; c < chosen->columns().size(); ++c)
        line += (c ? ", " : "") + chosen->columns()[c].name + "=" + sample_value(chosen->full_text(r, c));
      out += "  " + line + "\n";
    }
  }
  co_return out;
}

asio::awaitable<PrepareResult> prepare(PrepareInput input) {
  auto loaded = co_await schema(input.session, input.database);
  if (!loaded.ok()) co_return loaded.error().text();
  const auto& [catalog, counts] = *loaded;
  if (auto* opt = std::get_if<Task::Optimize>(&input.task.kind)) {
    auto plan = co_await explain(input.session, input.database, opt->sql, true);
    // A second try with plain EXPLAIN, for a MySQL server that refuses the tree format.
    if (!plan.ok()) plan = co_await explain(input.session, input.database, opt->sql, false);
    if (plan.ok()) opt->plan = *plan;
  }
  const std::string focus = input.task.focus();
  auto [schema_text, summary] = schema_context(*catalog, counts, focus, kSchemaBudget);
  std::optional<std::string> samples;
  if (input.samples) {
    std::string text =
        co_await sample_rows(input.session, input.database, mentioned_tables(*catalog, focus), kSampleRows);
    // Stays unset when no table gave rows, so the privacy line then says that no row data is sent.
    if (!chars::trim_white_space(text).empty()) samples = std::move(text);
  }
  const std::string_view engine = engine_name(input.session->driver());
  const std::string version = version_without(input.session->version(), engine);
  Prepared out;
  out.system = system(engine, version, input.database, schema_text, samples);
  out.privacy = privacy_line(input.task, summary, samples.has_value(), input.host);
  out.summary = summary;
  // Moved last, because focus and privacy_line read the task above.
  out.task = std::move(input.task);
  co_return out;
}

}  // namespace tavix_core::ai::context
