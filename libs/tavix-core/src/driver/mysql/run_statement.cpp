// The MySQL statement runner: one text-protocol query, its result sets
// streamed with mysql_use_result into the statement-run contract.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "link.hpp"
#include "tavix/driver/statement_run.hpp"
#include "tavix/history/history.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/execution.hpp"

namespace tavix_core::driver::mysql {

namespace {

std::vector<ColumnMeta> columns_of(MYSQL_RES* res) {
  const unsigned n = mysql_num_fields(res);
  const MYSQL_FIELD* fields = mysql_fetch_fields(res);
  std::vector<ColumnMeta> out;
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fields[i];
    FieldInfo info;
    info.type = static_cast<std::uint8_t>(f.type);
    info.flags = f.flags;
    info.charsetnr = f.charsetnr;
    info.length = f.length;
    info.name = {f.name, f.name_length};
    info.table = {f.table, f.table_length};
    info.org_table = {f.org_table, f.org_table_length};
    info.org_name = {f.org_name, f.org_name_length};
    info.schema = {f.db, f.db_length};
    out.push_back(column_meta(info));
  }
  return out;
}

std::string info_of(MYSQL* m) {
  const char* info = mysql_info(m);
  return info ? utf8_lossy(info) : std::string();
}

void fail(StatementRun& run, MYSQL* m) { run.error(detail::error_of(m), detail::raw_error(m)); }

// Streams the rows of one result set; kills the statement at the row cap.
void stream_rows(StatementRun& run, MYSQL* m, MYSQL_RES* res, const detail::Settings& settings,
                 std::uint32_t connection_id) {
  run.columns(columns_of(res));
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    if (!run.keeping()) continue;  // over the cap: read and dropped until the kill lands
    const unsigned long* len = mysql_fetch_lengths(res);
    run.batch().add_row([&](std::size_t i) {
      return row[i] ? std::optional<std::string_view>(std::in_place, row[i], len[i]) : std::nullopt;
    });
    if (run.row_added()) (void)detail::kill_now(settings, connection_id, false);
  }
  if (mysql_errno(m) != 0) {
    fail(run, m);
  } else {
    run.end({0, 0, info_of(m)});
  }
}

// Small blocks that other threads freed since this thread last allocated
// (the answers of an earlier run, read elsewhere) wait in its heap, and the
// first larger allocation sorts them all: a designer's load leaves
// thousands, some 0.1-0.2 ms of sorting. An allocation of that size here
// does it while the server works, instead of inside the answer's read.
void sort_freed_blocks() {
  void* volatile block = std::malloc(8192);
  std::free(block);
}

// What the runner does while its statement is on the server.
struct Spare {
  Execution* ended = nullptr;                    // gets the result sets that ended before it
  bool sort_heap = false;                        // sort_freed_blocks first
  const std::function<void()>* ready = nullptr;  // readies the next statement
  history::HistoryBatch* history = nullptr;      // settles the batch's entries, last
};

Status run_now(MYSQL* m, StatementRun& run, const detail::Settings& settings, std::uint32_t connection_id,
               Spare spare) {
  const std::string& sql = run.sql();
  run.sent();
  bool failed = mysql_send_query(m, sql.data(), sql.size()) != 0;
  if (!failed) {
    if (spare.sort_heap) sort_freed_blocks();
    if (spare.ended) spare.ended->hand_ended();
    if (spare.ready) (*spare.ready)();
    if (spare.history) spare.history->settle();
    failed = mysql_read_query_result(m) != 0;
  }
  if (failed) {
    run.start_failed(detail::error_of(m), detail::raw_error(m));
    return run.finish();
  }
  for (;;) {
    if (MYSQL_RES* res = mysql_use_result(m)) {
      stream_rows(run, m, res, settings, connection_id);
      mysql_free_result(res);
    } else if (mysql_field_count(m) == 0) {
      // An OK packet: a result set without columns.
      run.columns({});
      run.end({mysql_affected_rows(m), mysql_insert_id(m), info_of(m)});
    } else {
      fail(run, m);
    }
    if (run.failed()) break;
    const int next = mysql_next_result(m);
    if (next < 0) break;
    if (next > 0) {
      fail(run, m);
      break;
    }
  }
  // Also after an error, so the connection never reports "Commands out of sync".
  detail::drain(m);
  return run.finish();
}

// Runs a statement whose answer is of no interest; true when it succeeded.
bool run_quietly(MYSQL* m, std::string_view sql) {
  const bool ok = mysql_real_query(m, sql.data(), sql.size()) == 0;
  detail::drain(m);
  return ok;
}

// A plan check: the statement inside a read-only transaction that is rolled
// back on every path. A connection whose ROLLBACK fails is shut down, so
// nobody reuses it with the transaction still open.
Status plan_check(MYSQL* m, StatementRun& run, const detail::Settings& settings, std::uint32_t connection_id) {
  if (!run_quietly(m, "START TRANSACTION READ ONLY")) {
    run.start_failed(detail::error_of(m), detail::raw_error(m));
    (void)run_quietly(m, "ROLLBACK");
    return run.finish();
  }
  Status outcome = run_now(m, run, settings, connection_id, {});
  if (!run_quietly(m, "ROLLBACK")) {
    mariadb_cancel(m);
    return Error::io("The connection was closed: its read-only check could not be rolled back");
  }
  return outcome;
}

StatementRun::Inputs inputs_of(std::string sql, config::ConnectionConfig profile,
                               std::shared_ptr<history::History> history, std::shared_ptr<Execution> execution,
                               const RunOptions& options) {
  std::string database = profile.database;
  StatementRun::Inputs inputs{std::move(sql),     std::move(profile),   std::move(database),
                              std::move(history), std::move(execution), options.max_rows};
  // The copy into the result set waits for its readers' lock: done aside,
  // the rows keep coming off the socket meanwhile.
  inputs.append_aside = true;
  return inputs;
}

Status run_one(MYSQL* m, StatementRun& run, const detail::Settings& settings, std::uint32_t connection_id, bool check,
               Spare spare = {}) {
  return check ? plan_check(m, run, settings, connection_id) : run_now(m, run, settings, connection_id, spare);
}

// The blocking half of read_split.
Status split_now(MYSQL* m, const std::string& sql, std::uint64_t split, const std::function<bool()>& stopped,
                 const SplitSink& sink, const detail::Settings& settings, std::uint32_t connection_id) {
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) return detail::error_of(m);
  MYSQL_RES* res = mysql_use_result(m);
  if (!res) {
    Error e = mysql_field_count(m) == 0 ? Error::message("The query returned no rows") : detail::error_of(m);
    detail::drain(m);
    return e;
  }
  const std::vector<ColumnMeta> columns = columns_of(res);
  RowBatch batch(columns.size(), driver::kBatchRoomRows);
  std::shared_ptr<ResultSet> rs;
  std::uint64_t held = 0;  // rows of `rs`
  auto begin = [&] {
    if (rs) {
      rs->append(batch);
      rs->complete(kStatusDone);
    }
    rs = ResultSet::create(sql, columns);
    // The next values start chunks of the new result's own.
    batch.clear();
    held = 0;
    return sink(rs);
  };
  bool stop = false;
  auto halt = [&] {
    stop = true;
    (void)detail::kill_now(settings, connection_id, false);
  };
  if (!begin()) halt();
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    if (stop) continue;  // read and dropped until the kill lands
    if (held == split && !begin()) {
      halt();
      continue;
    }
    const unsigned long* len = mysql_fetch_lengths(res);
    batch.add_row([&](std::size_t i) {
      return row[i] ? std::optional<std::string_view>(std::in_place, row[i], len[i]) : std::nullopt;
    });
    ++held;
    if (batch.rows() >= driver::kFlushRows) {
      rs->append(batch);
      if (stopped()) halt();
    }
  }
  const bool failed = mysql_errno(m) != 0;
  Error e = failed ? detail::error_of(m) : Error::server(std::string(driver::kStoppedText));
  const std::string raw = failed ? detail::raw_error(m) : std::string();
  mysql_free_result(res);
  detail::drain(m);
  rs->append(batch);
  if (stop) {
    rs->set_info(std::string(driver::kStoppedText));
    rs->complete(kStatusStopped);
    return Error::server(std::string(driver::kStoppedText));
  }
  if (failed) {
    rs->fail(raw);
    return e;
  }
  rs->complete(kStatusDone);
  return {};
}

}  // namespace

asio::awaitable<Status> run_statement(std::shared_ptr<Connection> conn, std::string sql,
                                      config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                      std::shared_ptr<Pool> pool, std::shared_ptr<Execution> execution,
                                      RunOptions options, std::uint32_t connection_id) {
  auto call = [conn, state = pool->state_ptr(),
               inputs =
                   inputs_of(std::move(sql), std::move(profile), std::move(history), std::move(execution), options),
               connection_id, check = options.plan_check]() mutable {
    StatementRun run(std::move(inputs));
    return run_one(conn->link().handle(), run, state->settings, connection_id, check);
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<StatementsRun> run_statements(std::shared_ptr<Connection> conn, std::vector<std::string> sqls,
                                              config::ConnectionConfig profile,
                                              std::shared_ptr<history::History> history, std::shared_ptr<Pool> pool,
                                              std::shared_ptr<Execution> execution, RunOptions options,
                                              std::uint32_t connection_id, PrepareFn prepare) {
  auto call = [conn, state = pool->state_ptr(), sqls = std::move(sqls), profile = std::move(profile),
               history = std::move(history), execution = std::move(execution), options, connection_id,
               prepare = std::move(prepare)]() mutable {
    StatementsRun out;
    // Generated statements (a designer's catalog reads) are quick: their
    // history lines reach the file in one write as the call ends. A user's
    // script may hold a long statement, so each of its lines goes at once.
    std::optional<history::HistoryBatch> batch;
    if (history && options.generated) batch.emplace(history);
    std::optional<std::string> next;
    bool readied = false;  // `next` holds statement out.ran's text, or none to stop
    const std::function<void()> ready = [&] {
      if (readied) return;
      readied = true;
      next.reset();
      if (out.ran >= sqls.size()) return;
      if (!prepare) {
        next = std::move(sqls[out.ran]);
      } else {
        next = prepare(out.ran, sqls[out.ran]);
      }
    };
    for (ready(); next; ready()) {
      if (execution->cancelled()) break;
      StatementRun::Inputs inputs = inputs_of(std::move(*next), profile, history, execution, options);
      inputs.history_batch = batch ? &*batch : nullptr;
      StatementRun run(std::move(inputs));
      ++out.ran;
      readied = false;
      out.last = run_one(conn->link().handle(), run, state->settings, connection_id, options.plan_check,
                         Spare{execution.get(), out.ran == 1, &ready, batch ? &*batch : nullptr});
      if (!out.last.ok() && (options.stop_on_error || out.last.error().is_io())) break;
    }
    return out;
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Status> read_split(std::shared_ptr<Connection> conn, std::shared_ptr<Pool> pool, std::string sql,
                                   std::uint64_t split, std::function<bool()> stopped, SplitSink sink) {
  auto call = [conn, state = pool->state_ptr(), sql = std::move(sql), split = std::max<std::uint64_t>(split, 1),
               stopped = std::move(stopped), sink = std::move(sink)] {
    return split_now(conn->link().handle(), sql, split, stopped, sink, state->settings, conn->id());
  };
  co_return co_await run_blocking(std::move(call));
}

}  // namespace tavix_core::driver::mysql
