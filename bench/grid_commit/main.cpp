// Grid edits on MariaDB: 10,000 staged updates and 1,000 inserts turned into
// changes and committed through the session, beside a bare Connector/C loop
// sending the same previewed statements in one transaction (aim: at least
// half as fast). Then staging on a 1,000,000-row result: select-all Delete
// and Set NULL, time per million (aim: under 100 ms) and bytes per staged
// row or cell (aim: at most 16).

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "app/foreground.hpp"
#include "grid/model/data_grid.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix_core;
using Clock = std::chrono::steady_clock;
// kUpdates is also the number of rows in the table, so every row gets one update. With the inserts
// that makes 11,000 changes, or 1,100 in the short mode.
const int kUpdates = bench_short::pick(10'000, 1'000);
const int kInserts = kUpdates / 10;
const std::uint64_t kBigRows = bench_short::pick<std::uint64_t>(1'000'000, 100'000);
const int kRuns = bench_short::pick(3, 1);
// commit_bench drops this database when it ends, so nothing worth keeping can live under the name.
const std::string kDb = "bench_grid_commit";

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A result set has to be fetched before the connection takes another statement; mysql_store_result
// gives null for statements without one. Errors show the first 60 bytes only, as the table's
// INSERT is very long.
bool exec(MYSQL* c, const std::string& sql) {
  if (mysql_real_query(c, sql.data(), sql.size()) == 0) {
    if (MYSQL_RES* r = mysql_store_result(c)) mysql_free_result(r);
    return true;
  }
  std::fprintf(stderr, "[bench] %s: %s\n", sql.substr(0, 60).c_str(), mysql_error(c));
  return false;
}

// Puts the table back to ids 1 to kUpdates. It runs before each side of each run, so that both
// start from the same rows.
bool reset_table(MYSQL* c) {
  if (!exec(c, "DROP TABLE IF EXISTS t") ||
      !exec(c, "CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(40), n INT) ENGINE=InnoDB"))
    return false;
  // One statement carries all rows: (1, 'row 1', 1),(2, 'row 2', 2) and so on.
  std::string insert = "INSERT INTO t VALUES ";
  for (int i = 1; i <= kUpdates; ++i) insert += fmt::format("{}({}, 'row {}', {})", i == 1 ? "" : ",", i, i, i);
  return exec(c, insert);
}

// The result a SELECT * FROM t shows, built in memory.
std::shared_ptr<ResultSet> table_result() {
  // The names, origin table and schema describe the columns of t, and the rows below must match
  // those of reset_table, since the staged changes are applied to the real table.
  std::vector<ColumnMeta> metas(3);
  const char* names[] = {"id", "v", "n"};
  for (int i = 0; i < 3; ++i) {
    metas[i].name = metas[i].org_name = names[i];
    metas[i].org_table = "t";
    metas[i].schema = kDb;
  }
  metas[0].kind = metas[2].kind = kKindInteger;
  auto rs = ResultSet::create("SELECT * FROM t", metas);
  // Cells go in row by row, three for each row, in the order of metas.
  RowBatch batch(3);
  for (int i = 1; i <= kUpdates; ++i) {
    batch.add(std::to_string(i));
    batch.add(fmt::format("row {}", i));
    batch.add(std::to_string(i));
  }
  rs->append(batch);
  rs->complete(kStatusDone);
  return rs;
}

// Stages through the grid's own calls and returns the changes. Needs edits to be set and a result
// bound. Grid row i holds id i + 1, so row 0 turns id 1 into "changed 0".
std::vector<RowChange> staged_changes(tavix::grid::DataGrid& grid) {
  for (int i = 0; i < kUpdates; ++i) grid.stage(static_cast<std::uint64_t>(i), 1, fmt::format("changed {}", i));
  for (int i = 0; i < kInserts; ++i) {
    grid.insert_row();
    // The new row is taken to be the last one, so its index is read after insert_row.
    const std::uint64_t row = grid.total_rows() - 1;
    // New ids follow the existing ones: 10,001 to 11,000 in the full run, which avoids a duplicate
    // primary key.
    grid.stage(row, 0, std::to_string(kUpdates + 1 + i));
    grid.stage(row, 1, "new");
  }
  return grid.edits->to_changes(*grid.result());
}

// Works over two connections: c prepares the table and runs the bare loop, session commits the
// grid's changes. If either cannot be opened, the bench is skipped with a message.
void commit_bench(const config::ConnectionConfig& profile, const std::string& password) {
  MYSQL* c = mysql_init(nullptr);
  unsigned int ssl = 0;
  mysql_optionsv(c, MYSQL_OPT_SSL_ENFORCE, &ssl);
  // No database is named at connect because it may not exist yet; it is created and selected next.
  // The chain stops at the first failure.
  if (!mysql_real_connect(c, profile.host.c_str(), profile.user.c_str(), password.c_str(), nullptr, profile.port,
                          nullptr, 0) ||
      !exec(c, "CREATE DATABASE IF NOT EXISTS " + kDb) || !exec(c, "USE " + kDb)) {
    std::printf("mariadb: could not prepare; skipped\n");
    mysql_close(c);
    return;
  }
  auto session = block_on(Session::connect(profile, password));
  // The outer result is the task's, the inner one the connect's; both must hold before session is
  // dereferenced twice below.
  if (!session.ok() || !session->ok()) {
    std::printf("mariadb: could not connect; skipped\n");
    mysql_close(c);
    return;
  }
  // 1e18 stands for "no finished run" and is tested again before the figures are printed.
  double best_tavix = 1e18, best_bare = 1e18;
  for (int run = 0; run < kRuns; ++run) {
    if (!reset_table(c)) break;
    tavix::ui::ManualForeground fg;
    auto grid = tavix::grid::DataGrid::create(tavix::grid::OwnerKind::Query, fg);
    grid->set_result(table_result());
    grid->edits = tavix::grid::Edits{};
    // Column 0, the id, is the key that tells rows apart.
    grid->edits->keys = {0};
    grid->editable = true;
    // The time covers staging, building the changes and the commit, but not making the grid. The
    // bare side reuses the finished changes and pays only for their SQL text and the sending.
    const auto start = Clock::now();
    auto changes = staged_changes(*grid);
    auto applied = block_on(edit::apply_changes(**session, kDb, "t", changes));
    const double tavix_ms = ms_since(start);
    if (!applied.ok() || !applied->ok()) {
      std::printf("mariadb: commit failed: %s\n", applied.ok() ? applied->error().text().c_str() : "task");
      break;
    }
    // The grid's commit has already inserted the new ids, so without this reset the bare loop
    // would hit duplicate keys.
    if (!reset_table(c)) break;
    const auto bare_start = Clock::now();
    bool ok = exec(c, "START TRANSACTION");
    // Once a statement fails, ok skips all the rest, COMMIT included.
    for (const auto& ch : changes) ok = ok && exec(c, edit::change_sql_for(Driver::Mysql, kDb, "t", ch));
    ok = ok && exec(c, "COMMIT");
    const double bare_ms = ms_since(bare_start);
    if (!ok) break;
    std::printf("mariadb: run %d: grid commit %.0f ms, bare loop %.0f ms\n", run + 1, tavix_ms, bare_ms);
    best_tavix = std::min(best_tavix, tavix_ms);
    best_bare = std::min(best_bare, bare_ms);
  }
  // Every break leads here, so the database goes away after a failed run too. The DROP also ends a
  // transaction the bare loop left open.
  exec(c, "DROP DATABASE IF EXISTS " + kDb);
  mysql_close(c);
  (void)block_on(session->value()->disconnect());
  if (best_tavix >= 1e18 || best_bare >= 1e18) return;
  // With 600 ms for the grid and 400 ms for the bare loop, the ratio below is 400 * 2 / 600 =
  // 1.333.
  std::printf("figure grid_commit_11k %.0f ms\n", best_tavix);
  std::printf("figure bare_loop_11k %.0f ms\n", best_bare);
  // Above 1: the grid commits at least half as fast as the bare loop.
  std::printf("ratio grid_commit_vs_bare %.3f\n", best_bare * 2 / best_tavix);
}

// Runs in memory alone, with no server: one selection over the whole result, first deleted, then
// set to NULL.
void staging_bench() {
  std::vector<ColumnMeta> metas(2);
  metas[0].name = "id";
  metas[1].name = "v";
  auto rs = ResultSet::create("SELECT", metas);
  RowBatch batch(2);
  for (std::uint64_t i = 0; i < kBigRows; ++i) {
    batch.add(std::to_string(i));
    batch.add("value");
  }
  rs->append(batch);
  rs->complete(kStatusDone);
  tavix::ui::ManualForeground fg;
  auto grid = tavix::grid::DataGrid::create(tavix::grid::OwnerKind::Query, fg);
  grid->set_result(rs);
  grid->edits = tavix::grid::Edits{};
  grid->editable = true;
  grid->sel.has_cursor = true;
  // Both corners belong to the selection, so the cursor sits on the last row and on column 1, the
  // second of two.
  grid->sel.anchor = {0, 0};
  grid->sel.cursor = {kBigRows - 1, 1};
  auto start = Clock::now();
  grid->delete_selected();
  const double delete_ms = ms_since(start);
  // Read before the deletions are cleared, while they still hold their memory.
  const double delete_bytes = static_cast<double>(grid->edits->allocated_bytes()) / kBigRows;
  // Set NULL then starts with no row marked as deleted.
  grid->edits->deleted.clear();
  start = Clock::now();
  grid->set_null_selected();
  const double null_ms = ms_since(start);
  // Two columns are selected, so a row counts as two cells.
  const double cells = 2.0 * kBigRows;
  const double null_bytes = static_cast<double>(grid->edits->allocated_bytes()) / cells;
  std::printf("figure stage_delete_1m %.1f ms\n", delete_ms);
  std::printf("figure stage_delete_bytes_per_row %.2f B\n", delete_bytes);
  std::printf("figure stage_null_2m_cells %.1f ms\n", null_ms);
  std::printf("figure stage_null_bytes_per_cell %.2f B\n", null_bytes);
  // Above 1 the aim is met: 40 ms gives 2.5. The NULL time is allowed 100 ms per million cells,
  // thus 200 ms for two million. The lower bound avoids dividing by zero.
  std::printf("ratio stage_delete_time %.3f\n", 100.0 / std::max(delete_ms, 0.001));
  std::printf("ratio stage_null_time %.3f\n", 100.0 * (cells / 1e6) / std::max(null_ms, 0.001));
  std::printf("ratio stage_delete_bytes %.3f\n", 16.0 / std::max(delete_bytes, 0.001));
  std::printf("ratio stage_null_bytes %.3f\n", 16.0 / std::max(null_bytes, 0.001));
}

}  // namespace

int main() {
  // Staging comes first since it needs no server; a missing one then skips only the commit half,
  // and the exit code stays 0.
  staging_bench();
  const auto url = tavix_test::server_url("mysql");
  if (!url) {
    std::printf("mariadb: no test server; skipped\n");
    return 0;
  }
  auto parsed = config::ConnectionConfig::from_url(*url);
  if (!parsed.ok()) return 0;
  auto [profile, password] = std::move(parsed).value();
  commit_bench(profile, password);
  return 0;
}
