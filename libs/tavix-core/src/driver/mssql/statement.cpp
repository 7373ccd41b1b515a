// run_statement: one batch into result sets under the run contract, with
// the TDS attention for a stop and for the row cap.
//
// The whole reply is read by one call on the blocking pool, which drives
// the StatementRun itself (no hand-off per row). Meanwhile the coroutine
// waits for that call or the execution's stop signal. Only one thread is
// ever inside db-lib for a client: a dbcancel from a second thread while
// the reader is busy with buffered data can lose the attention or garble
// the stream (seen with FreeTDS 1.3). So a stop raises two flags instead:
// the reader's, which it checks before each step, and the client's
// stop_since, with which a reader waiting for a silent server has db-lib
// send the attention at its next one-second tick. Once the reader is back,
// dbcancel sends the attention if it is still due and reads up to the
// acknowledgement. The StatementRun is touched by the reading call while
// it runs and by the coroutine after it has ended.

#include <atomic>
#include <chrono>

#include "job.hpp"
#include "reader.hpp"
#include "tavix/driver/statement_run.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/session/execution.hpp"

namespace tavix_core::driver::mssql {
namespace {

using detail::Job;
using detail::Reader;
using detail::Step;

enum class ReadEnd { Done, Failed, Capped, Stopped };

struct RunState {
  RunState(StatementRun::Inputs inputs, std::shared_ptr<Client> c) : run(std::move(inputs)), client(std::move(c)) {}
  StatementRun run;
  std::shared_ptr<Client> client;
  std::atomic<bool> stop{false};
};

bool stopping(const RunState& s) { return s.stop.load(std::memory_order_acquire); }

// Sends the batch and reads its reply into the run until it ends, fails,
// reaches the row cap or is told to stop. Blocking.
ReadEnd read_reply(RunState& s) {
  Reader reader(*s.client);
  auto stopped = [&s] {
    s.run.stop();
    return ReadEnd::Stopped;
  };
  if (stopping(s)) return stopped();
  s.run.sent();
  Status sent = reader.send(s.run.sql());
  if (stopping(s)) return stopped();
  if (!sent.ok()) {
    s.run.start_failed(std::move(sent).error());
    return ReadEnd::Failed;
  }
  bool began = false;
  for (;;) {
    if (stopping(s)) return stopped();
    const Step step = reader.next();
    switch (step) {
      case Step::Columns:
        began = true;
        s.run.columns(reader.columns());
        break;
      case Step::Row:
        if (!s.run.keeping()) break;
        reader.write_row(s.run.batch());
        if (s.run.row_added()) {
          s.run.end();
          return ReadEnd::Capped;
        }
        break;
      case Step::ResultEnd:
        s.run.end();
        break;
      case Step::Error:
        // The attention ends the call that was waiting: no failure.
        if (stopping(s)) return stopped();
        if (began) {
          s.run.error(reader.take_error());
        } else {
          s.run.start_failed(reader.take_error());
        }
        return ReadEnd::Failed;
      case Step::End:
        return ReadEnd::Done;
    }
  }
}

template <class T>
asio::awaitable<void> wait_job(std::shared_ptr<Job<T>> job) {
  co_await Job<T>::wait(std::move(job));
}

// The calls of one attention exchange, kept so that they can be waited for
// after the time limit gave up on them.
struct Exchange {
  std::shared_ptr<Job<ReadEnd>> reader;
  std::shared_ptr<Job<bool>> cancel;
};

asio::awaitable<void> exchange(std::shared_ptr<Client> client, std::shared_ptr<Exchange> x) {
  co_await Job<ReadEnd>::wait(x->reader);
  // Sends the attention unless the reader's wait already did, then reads
  // the rest of the reply up to the acknowledgement (at once when the
  // reader got it).
  auto call = [client] { return dbcancel(client->impl().proc) == SUCCEED; };
  x->cancel = Job<bool>::start(std::move(call));
  co_await Job<bool>::wait(x->cancel);
}

// The attention exchange after a stop or the row cap, while `reader` ends
// or after it ended: within 10 s, else the connection is broken (so that
// every call on it returns) and the exchange has failed. True when the
// client is idle and usable afterwards.
asio::awaitable<bool> attention(std::shared_ptr<Client> client, std::shared_ptr<Job<ReadEnd>> reader) {
  Client::Impl& impl = client->impl();
  impl.stop_since.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
  auto x = std::make_shared<Exchange>(Exchange{std::move(reader), nullptr});
  const bool in_time = co_await with_timeout(kAttentionLimit, exchange(client, x));
  if (!in_time) {
    client->interrupt();
    co_await Job<ReadEnd>::wait(x->reader);
    if (x->cancel) co_await Job<bool>::wait(x->cancel);
  }
  impl.stop_since.store(0, std::memory_order_release);
  const bool ok = in_time && x->cancel->value() && !client->is_dead();
  if (ok) impl.phase = Phase::Idle;
  co_return ok;
}

asio::awaitable<Status> run_one(config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                std::shared_ptr<Client> client, std::shared_ptr<Execution> execution, std::string sql,
                                RunOptions options, sql::Kind kind) {
  std::string database = profile.database;
  StatementRun::Inputs inputs{std::move(sql),     std::move(profile), std::move(database),
                              std::move(history), execution,          options.max_rows};
  auto state = std::make_shared<RunState>(std::move(inputs), client);
  // A stop that came before: nothing is sent.
  if (execution->cancelled()) state->stop.store(true, std::memory_order_release);

  auto read = [state] { return read_reply(*state); };
  auto reader = Job<ReadEnd>::start(std::move(read));
  auto first = co_await race(wait_job(reader), execution->notify().wait());

  bool reset = false;
  if (first.index() == 1) {
    state->stop.store(true, std::memory_order_release);
    reset = !co_await attention(client, reader);
  } else if (reader->value() == ReadEnd::Capped || reader->value() == ReadEnd::Stopped) {
    reset = !co_await attention(client, reader);
  }
  const ReadEnd end = reader->value();
  StatementRun& run = state->run;

  if (end == ReadEnd::Done && run.results_made() == 0) {
    // A statement without rows: its count comes from the server.
    std::uint64_t affected = 0;
    if (kind == sql::Kind::Write || kind == sql::Kind::Other) {
      auto count = co_await rows(client, "SELECT @@ROWCOUNT");
      if (count.ok()) affected = count->n(0, 0);
    }
    run.columns({});
    run.end({affected, 0, {}});
  }
  Status outcome = run.finish();
  if (reset) co_return Error::io(std::string(kResetText));
  co_return outcome;
}

// A plan check: the statement goes out only once SHOWPLAN_TEXT is on, and
// SHOWPLAN_TEXT is always switched off again (SQL Server would run the
// statement after a failed SET).
asio::awaitable<Status> run_plan_check(config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                       std::shared_ptr<Client> client, std::shared_ptr<Execution> execution,
                                       std::string sql, RunOptions options, sql::Kind kind) {
  auto on = co_await rows(client, "SET SHOWPLAN_TEXT ON");
  if (!on.ok()) {
    std::string database = profile.database;
    StatementRun run(
        {std::move(sql), std::move(profile), std::move(database), std::move(history), execution, options.max_rows});
    run.start_failed(on.error());
    (void)run.finish();
    if (!client->is_dead()) (void)co_await rows(client, "SET SHOWPLAN_TEXT OFF");
    co_return std::move(on).error();
  }
  Status outcome = co_await run_one(std::move(profile), std::move(history), client, std::move(execution),
                                    std::move(sql), options, kind);
  auto off = co_await rows(client, "SET SHOWPLAN_TEXT OFF");
  if (!off.ok()) {
    client->interrupt();
    co_return Error::io(std::string(kResetText));
  }
  co_return outcome;
}

}  // namespace

asio::awaitable<Status> run_statement(config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                      std::shared_ptr<Client> client, std::shared_ptr<Execution> execution,
                                      std::string sql, RunOptions options, sql::Kind kind) {
  if (options.plan_check)
    co_return co_await run_plan_check(std::move(profile), std::move(history), std::move(client), std::move(execution),
                                      std::move(sql), options, kind);
  co_return co_await run_one(std::move(profile), std::move(history), std::move(client), std::move(execution),
                             std::move(sql), options, kind);
}

}  // namespace tavix_core::driver::mssql
