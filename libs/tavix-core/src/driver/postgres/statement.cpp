// run_statement: one statement text into result sets under the run contract.

#include <fmt/format.h>

#include "client.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/driver/statement_run.hpp"
#include "tavix/history/history.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::driver::postgres {

namespace {

using detail::Lease;
using detail::PgResult;

constexpr std::uint32_t kBoolOid = 16;

// Once the first batch is out, a long answer wakes the reader for 1 MiB at
// a time (or half the receive buffer, or after kLowWaterWait) rather than
// for each 8 KiB the server sends: a wake-up on the runtime (its hand-offs
// between threads) costs more than the rows it brings.
constexpr int kStreamLowWater = 1024 * 1024;

struct PreparedColumn {
  std::string name;
  PgType type;
};
using Prepared = std::vector<PreparedColumn>;

// True when something other than blanks and comments follows a semicolon
// that stands outside literals and comments.
bool holds_several_statements(std::string_view text) {
  bool after_end = false;
  for (std::size_t p = 0; p < text.size();) {
    const sql::Scan scan = sql::skip_literal(text, p, sql::kPostgresLex);
    if (scan.kind == sql::ScanKind::Comment) {
      p = scan.end;
      continue;
    }
    if (scan.kind == sql::ScanKind::Literal) {
      if (after_end) return true;
      p = scan.end;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[p]);
    if (c == ';') {
      after_end = true;
    } else if (after_end && !chars::is_space(c)) {
      return true;
    }
    ++p;
  }
  return false;
}

// Reads the answer of a prepare or describe to its end; the describe's
// result when every result succeeded.
asio::awaitable<PgResult> answer_of(Lease& lease) {
  PgResult kept;
  bool ok = true;
  for (;;) {
    if (!(co_await lease.wait_ready()).ok()) co_return PgResult();
    PgResult r = lease.take();
    if (!r) break;
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) ok = false;
    if (!kept) kept = std::move(r);
  }
  if (!ok) kept.reset();
  co_return kept;
}

// Fills in the types that are not built in from pg_type, caching them on
// the connection. False when the lookup failed.
asio::awaitable<bool> resolve_types(Lease& lease, detail::Core& core, Prepared& columns) {
  std::string oids;
  for (auto& c : columns) {
    if (auto b = builtin_type(c.type.oid)) {
      c.type = *b;
    } else if (auto it = core.types.find(c.type.oid); it != core.types.end()) {
      c.type = it->second;
    } else {
      oids += ::fmt::format("{}{}", oids.empty() ? "" : ",", c.type.oid);
    }
  }
  if (oids.empty()) co_return true;
  const std::string lookup = ::fmt::format(
      "SELECT t.oid::text, t.typname::text, (t.typcategory = 'A' AND t.typelem <> 0)::text, "
      "coalesce(e.typname::text, '') FROM pg_catalog.pg_type t LEFT JOIN pg_catalog.pg_type e ON e.oid = t.typelem "
      "WHERE t.oid IN ({})",
      oids);
  auto answer = co_await lease.exec(lookup);
  if (!answer.ok()) co_return false;
  for (const auto& r : *answer) {
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      PgType t;
      t.oid = static_cast<std::uint32_t>(std::strtoul(PQgetvalue(r.get(), row, 0), nullptr, 10));
      t.array = std::string_view(PQgetvalue(r.get(), row, 2)) == "true";
      t.name = t.array ? PQgetvalue(r.get(), row, 3) : PQgetvalue(r.get(), row, 1);
      core.types[t.oid] = t;
    }
  }
  for (auto& c : columns) {
    if (c.type.name.empty()) {
      auto it = core.types.find(c.type.oid);
      if (it == core.types.end()) co_return false;
      c.type = it->second;
    }
  }
  co_return true;
}

// The result columns of the text, from a hidden prepare; none when it
// cannot be prepared.
asio::awaitable<std::optional<Prepared>> describe(Lease& lease, detail::Core& core, const std::string& sql) {
  if (!(co_await lease.send_prepare(sql)).ok()) co_return std::nullopt;
  if (!co_await answer_of(lease)) co_return std::nullopt;
  if (!(co_await lease.send_describe()).ok()) co_return std::nullopt;
  PgResult desc = co_await answer_of(lease);
  if (!desc) co_return std::nullopt;
  Prepared columns;
  for (int i = 0; i < PQnfields(desc.get()); ++i) {
    columns.push_back({PQfname(desc.get(), i), PgType{static_cast<std::uint32_t>(PQftype(desc.get(), i)), {}, false}});
  }
  if (!co_await resolve_types(lease, core, columns)) co_return std::nullopt;
  co_return columns;
}

// The columns of a result, typed from the prepare when it describes them.
std::vector<ColumnMeta> columns_of(const PGresult* r, const std::optional<Prepared>& prepared, bool first_result,
                                   std::vector<bool>& bools) {
  const int n = PQnfields(r);
  const bool use = prepared && first_result && prepared->size() == static_cast<std::size_t>(n);
  std::vector<ColumnMeta> metas;
  metas.reserve(static_cast<std::size_t>(n));
  bools.assign(static_cast<std::size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    ColumnMeta m = text_meta(PQfname(r, i));
    if (use) {
      const PgType& type = (*prepared)[static_cast<std::size_t>(i)].type;
      auto [kind, text] = kind_of(type);
      m.kind = kind;
      m.type_name = std::move(text);
      bools[static_cast<std::size_t>(i)] = !type.array && type.oid == kBoolOid;
    }
    metas.push_back(std::move(m));
  }
  return metas;
}

std::uint64_t affected_of(PGresult* r) {
  const char* n = PQcmdTuples(r);
  return n && *n ? std::strtoull(n, nullptr, 10) : 0;
}

void add_row(RowBatch& batch, const PGresult* r, const std::vector<bool>& bools) {
  batch.add_row([&](std::size_t i) -> std::optional<std::string_view> {
    const int c = static_cast<int>(i);
    // Only an empty value can be NULL.
    const auto length = static_cast<std::size_t>(PQgetlength(r, 0, c));
    if (length == 0 && PQgetisnull(r, 0, c)) return std::nullopt;
    const std::string_view v(PQgetvalue(r, 0, c), length);
    if (bools[i] && v.size() == 1) {
      return v[0] == 't' ? std::string_view("true") : v[0] == 'f' ? std::string_view("false") : v;
    }
    return v;
  });
}

// A failure that left the link dead (the server ended the session, or a
// TLS read or write failed after the handshake) is an I/O error on a closed
// connection, so the console replaces it. The server's own report keeps its
// words; the library's ("SSL SYSCALL error: EOF detected") are not a TLS
// problem here.
Error lost_or(Error e, PGconn* conn, detail::Core& core, const PGresult* r = nullptr) {
  // FATAL: the server ends the session after this report.
  const char* severity = r ? PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
  const bool ending = severity && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
  if (!ending && PQstatus(conn) != CONNECTION_BAD) return e;
  core.mark_closed();
  if (e.kind() == Error::Kind::Server) return Error::io(e.text());
  return Error::io("The server closed the connection");
}

// Reads the answer of the sent text into the run to its end, or until a
// failure or the row cap; true when it saw the execution cancelled. Every
// result libpq holds complete is taken before the socket is read again (a
// stop is looked for there, as the socket need not be waited on while the
// server sends faster than the rows are taken); cancelling it aborts a
// pending wait.
asio::awaitable<bool> read_results(Lease& lease, detail::Core& core, StatementRun& run,
                                   const std::optional<Prepared>& prepared, CopyInData* copy) {
  std::vector<bool> bools;
  bool in_rows = false;  // a result with columns is being read
  for (;;) {
    while (lease.busy()) {
      if (run.cancelled()) co_return true;
      const int low_water = run.row_count() >= kFlushRows ? kStreamLowWater : 1;
      if (auto s = co_await lease.read_more(low_water); !s.ok()) {
        run.error(lost_or(std::move(s).error(), lease.conn(), core));
        co_return false;
      }
    }
    PgResult r = lease.take();
    if (!r) co_return false;
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
      if (!in_rows) {
        run.columns(columns_of(r.get(), prepared, run.results_made() == 0, bools));
        in_rows = true;
      }
      if (status == PGRES_TUPLES_OK) {
        run.end({});
        in_rows = false;
        continue;
      }
      if (!run.keeping()) continue;
      add_row(run.batch(), r.get(), bools);
      if (run.row_added()) co_return false;  // the cap: read no further
    } else if (status == PGRES_COMMAND_OK) {
      run.columns({});
      run.end({affected_of(r.get()), 0, {}});
    } else if (status == PGRES_EMPTY_QUERY) {
      continue;
    } else if (status == PGRES_COPY_IN && copy && !copy->sent) {
      copy->sent = true;
      if (auto s = co_await lease.put_copy(copy->data); !s.ok()) {
        run.error(lost_or(std::move(s).error(), lease.conn(), core));
        co_return false;
      }
    } else if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
      if (auto s = co_await lease.skip_copy(status); !s.ok()) {
        run.error(lost_or(std::move(s).error(), lease.conn(), core));
        co_return false;
      }
    } else {
      run.error(lost_or(detail::result_error(r.get(), lease.conn()), lease.conn(), core, r.get()));
      co_return false;
    }
  }
}

// The answer read into the run, raced once against a stop (which aborts the
// pending socket wait); true when a stop ended it.
asio::awaitable<bool> read_answer(Lease& lease, detail::Core& core, StatementRun& run, Notify& stop,
                                  const std::optional<Prepared>& prepared, CopyInData* copy = nullptr) {
  auto outcome = co_await race(read_results(lease, core, run, prepared, copy), stop.wait());
  const bool stopped = outcome.index() == 1 || std::get<0>(outcome);
  if (stopped) {
    run.stop();
  } else {
    run.end({});
  }
  co_return stopped;
}

// Reads and drops what is left of an answer, after a stop or a failure.
asio::awaitable<Status> drain(Lease& lease) {
  for (;;) {
    if (auto s = co_await lease.wait_ready(); !s.ok()) co_return s;
    PgResult r = lease.take();
    if (!r) co_return Status();
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
      if (auto s = co_await lease.skip_copy(status); !s.ok()) co_return s;
  }
}

// A plan check: a read-only transaction, the one statement over the
// extended protocol (it refuses a second command), then ROLLBACK on every
// path; a stopped statement is cancelled and its answer drained first. A
// connection whose ROLLBACK fails is closed.
asio::awaitable<Status> plan_check(PgConn& conn, Lease& lease, StatementRun& run, Notify& stop) {
  if (auto begun = co_await lease.exec("BEGIN TRANSACTION READ ONLY"); !begun.ok()) {
    run.start_failed(std::move(begun).error());
    (void)co_await lease.exec("ROLLBACK");
    co_return run.finish();
  }
  bool stopped = false;
  run.sent();
  if (auto sent = co_await lease.send_extended(run.sql(), true); !sent.ok()) {
    run.start_failed(std::move(sent).error());
  } else {
    stopped = co_await read_answer(lease, conn.client->core(), run, stop, std::nullopt);
    if (stopped || run.capped()) co_await cancel(cancel_data(conn));
  }
  bool clean = (co_await drain(lease)).ok();
  clean = clean && (co_await lease.exec("ROLLBACK")).ok() && PQtransactionStatus(lease.conn()) == PQTRANS_IDLE;
  Status outcome = run.finish();
  if (!clean) {
    conn.client.reset();
    co_return Error::io("The connection was closed: its read-only check could not be rolled back");
  }
  co_return outcome;
}

}  // namespace

asio::awaitable<Status> run_statement(config::ConnectionConfig profile, std::shared_ptr<history::History> history,
                                      PgConn& conn, std::shared_ptr<Execution> execution, RunOptions options,
                                      std::string sql) {
  StatementRun::Inputs inputs;
  inputs.sql = sql;
  inputs.profile = std::move(profile);
  inputs.database = conn.database;
  inputs.history = std::move(history);
  inputs.execution = execution;
  inputs.max_rows = options.max_rows;
  // libpq's per-row work keeps this thread busy enough.
  inputs.append_aside = true;
  StatementRun run(std::move(inputs));
  if (!conn.client) {
    run.start_failed(Error::io("The connection is closed"));
    co_return run.finish();
  }
  Notify& stop = execution->notify();
  detail::Core& core = conn.client->core();

  auto leased = co_await race(core.lease(), stop.wait());
  if (leased.index() == 1) co_return run.stopped_before_start();
  Lease lease = std::move(std::get<0>(leased));

  if (options.plan_check) co_return co_await plan_check(conn, lease, run, stop);

  // Column types. A failed prepare inside a transaction block would abort
  // the user's transaction, and several statements cannot be prepared.
  std::optional<Prepared> prepared;
  if (PQtransactionStatus(lease.conn()) == PQTRANS_IDLE && !holds_several_statements(sql)) {
    auto described = co_await race(describe(lease, core, sql), stop.wait());
    if (described.index() == 0) prepared = std::move(std::get<0>(described));
  }
  if (execution->cancelled()) co_return run.stopped_before_start();

  const Protocol protocol = options.single_statement ? Protocol::Extended : Protocol::Simple;
  run.sent();
  if (auto sent = co_await lease.send(sql, protocol, true); !sent.ok()) {
    run.start_failed(lost_or(std::move(sent).error(), lease.conn(), core));
    co_return run.finish();
  }

  co_await read_answer(lease, core, run, stop, prepared, options.copy_in.get());
  if (run.capped()) co_await cancel(cancel_data(conn));
  co_return run.finish();
}

}  // namespace tavix_core::driver::postgres
