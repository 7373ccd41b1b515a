// Introspection text queries and cancel requests.

#include <chrono>

#include "client.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::postgres {

using namespace std::chrono_literals;

// Runs introspection texts and gathers their answers whole or hands them row by row to a sink, and
// also makes and sends cancel requests. Each query path gets a connection from the pools, leases
// its core, sends the text and reads libpq results: query_text collects them through rows_of,
// while both stream functions share hand_on_rows. to_rows gathers protocol messages in the same
// way: the first description names the columns, and rows of later statements are appended under
// it. Cancelling takes two steps, so that cancel needs only what cancel_data took from the
// connection.
TextRows to_rows(std::vector<SimpleMessage> messages) {
  TextRows out;
  bool described = false;
  for (auto& m : messages) {
    switch (m.kind) {
      case SimpleMessage::Kind::RowDescription:
        if (!described) out.columns = std::move(m.columns);
        described = true;
        break;
      case SimpleMessage::Kind::DataRow:
        out.rows.push_back(std::move(m.values));
        break;
      case SimpleMessage::Kind::CommandComplete:
        break;
    }
  }
  return out;
}

namespace {

// The rows of libpq's results as to_rows gives them, each cell copied once
// and each result freed as soon as it is read (a catalog answer is large).
TextRows rows_of(std::vector<detail::PgResult> results) {
  TextRows out;
  // Rows are counted before copying, so results of 3 and 2 rows reserve 5 at once and the row
  // vector never regrows.
  std::size_t total = 0;
  for (const auto& r : results)
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) total += static_cast<std::size_t>(PQntuples(r.get()));
  out.rows.reserve(total);
  bool described = false;
  for (auto& r : results) {
    const PGresult* res = r.get();
    if (PQresultStatus(res) != PGRES_TUPLES_OK) continue;
    const int ncols = PQnfields(res);
    // The first result with columns names them even when it has no rows; later results only add
    // rows.
    if (!described) {
      for (int c = 0; c < ncols; ++c) out.columns.emplace_back(PQfname(res, c));
      described = true;
    }
    const int nrows = PQntuples(res);
    for (int row = 0; row < nrows; ++row) {
      auto& cells = out.rows.emplace_back();
      cells.reserve(static_cast<std::size_t>(ncols));
      for (int c = 0; c < ncols; ++c) {
        if (PQgetisnull(res, row, c)) {
          // An empty optional stands for NULL, which keeps it apart from an empty string.
          cells.emplace_back();
        } else {
          cells.emplace_back(std::in_place, PQgetvalue(res, row, c),
                             static_cast<std::size_t>(PQgetlength(res, row, c)));
        }
      }
    }
    r.reset();
  }
  return out;
}

}  // namespace

// The given name wins, then the profile's, then "postgres": an empty name with profile "app" gives
// "app".
std::string database_or_default(std::string given, std::string_view profile) {
  if (!given.empty()) return given;
  if (!profile.empty()) return std::string(profile);
  return "postgres";
}

asio::awaitable<Result<TextRows>> query_text(Pools& pools, std::string database, std::string sql, Protocol protocol) {
  auto conn = co_await pools.get(database_or_default(std::move(database)));
  if (!conn.ok()) co_return std::move(conn).error();
  PgConn& c = **conn;
  if (!c.client) co_return Error::io("The connection is closed");
  // Declared after conn, so the lease is destroyed before the connection it belongs to is let go.
  auto lease = co_await c.client->core().lease();
  auto results = co_await lease.exec(sql, protocol);
  if (!results.ok()) co_return std::move(results).error();
  co_return rows_of(std::move(results).value());
}

namespace {

// The rows of a text's answers handed to `sink` as libpq gives them: one
// result per row in single-row mode, else each statement's result whole.
asio::awaitable<Status> hand_on_rows(Pools& pools, std::string database, const std::string& sql, bool single_row,
                                     const TextRowSink& sink) {
  auto conn = co_await pools.get(database_or_default(std::move(database)));
  if (!conn.ok()) co_return std::move(conn).error();
  PgConn& c = **conn;
  if (!c.client) co_return Error::io("The connection is closed");
  auto lease = co_await c.client->core().lease();
  if (auto sent = co_await lease.send_query(sql, single_row); !sent.ok()) co_return sent;
  // Reused for each row. The views point into the current result, so a sink must copy what it
  // wants to keep after its call returns.
  std::vector<std::optional<std::string_view>> cells;
  std::optional<Error> error;
  for (;;) {
    // A failed wait returns at once, while a server error is kept and reading goes on until take()
    // gives no result.
    if (auto s = co_await lease.wait_ready(); !s.ok()) co_return s;
    detail::PgResult r = lease.take();
    if (!r) break;
    const PGresult* res = r.get();
    switch (const auto status = PQresultStatus(res)) {
      case PGRES_SINGLE_TUPLE:
      case PGRES_TUPLES_OK: {
        if (error) break;
        const int ncols = PQnfields(res);
        const int nrows = PQntuples(res);
        // Statements in one text may differ in width, so the size is set for each result.
        cells.resize(static_cast<std::size_t>(ncols));
        // In single-row mode the closing PGRES_TUPLES_OK has no rows, so the sink is not called
        // for it.
        for (int row = 0; row < nrows; ++row) {
          for (int col = 0; col < ncols; ++col) {
            const auto length = static_cast<std::size_t>(PQgetlength(res, row, col));
            // Only an empty value can be NULL.
            if (length == 0 && PQgetisnull(res, row, col))
              cells[static_cast<std::size_t>(col)].reset();
            else
              cells[static_cast<std::size_t>(col)].emplace(PQgetvalue(res, row, col), length);
          }
          sink(TextRowView(cells));
        }
        break;
      }
      case PGRES_COMMAND_OK:
      case PGRES_EMPTY_QUERY:
        break;
      case PGRES_COPY_IN:
      case PGRES_COPY_OUT:
      case PGRES_COPY_BOTH:
        // libpq reports the same copy state again until the copy is ended, so without this the
        // loop would not reach the end of the answer.
        if (auto s = co_await lease.skip_copy(status); !s.ok()) co_return s;
        break;
      default:
        // The first error is the one returned; rows after it are not handed on.
        if (!error) error = detail::result_error(res, lease.conn());
        break;
    }
  }
  if (error) co_return std::move(*error);
  co_return Status();
}

}  // namespace

asio::awaitable<Status> stream_text(Pools& pools, std::string database, std::string sql, TextRowSink sink) {
  // Awaited here rather than passed on, because hand_on_rows holds references to sql and sink,
  // which live in this coroutine's frame.
  co_return co_await hand_on_rows(pools, std::move(database), sql, true, sink);
}

asio::awaitable<Status> stream_answers(Pools& pools, std::string database, std::string sql, TextRowSink sink) {
  co_return co_await hand_on_rows(pools, std::move(database), sql, false, sink);
}

std::shared_ptr<const PgCancel> cancel_data(const PgConn& conn) {
  auto data = std::make_shared<PgCancel>();
  // Without a client no token is taken, and cancel then returns without doing anything.
  if (conn.client) data->token = conn.client->core().cancel_data();
  data->tls = conn.tls;
  data->backend_pid = conn.backend_pid;
  return data;
}

asio::awaitable<void> cancel(std::shared_ptr<const PgCancel> data) {
  if (!data || !data->token) co_return;
  // PQcancel connects and waits for the server without any time limit of
  // its own; the wait here is bounded, the call finishes in the background.
  auto call = [token = data->token] {
    char reason[256];
    PQcancel(token.get(), reason, sizeof reason);
  };
  co_await with_timeout(12s, run_blocking(std::move(call)));
}

}  // namespace tavix_core::driver::postgres
