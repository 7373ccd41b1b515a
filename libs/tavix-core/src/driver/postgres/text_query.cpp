// Introspection text queries and cancel requests.

#include <chrono>

#include "client.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::postgres {

using namespace std::chrono_literals;

TextRows to_rows(const std::vector<SimpleMessage>& messages) {
  TextRows out;
  bool described = false;
  for (const auto& m : messages) {
    switch (m.kind) {
      case SimpleMessage::Kind::RowDescription:
        if (!described) out.columns = m.columns;
        described = true;
        break;
      case SimpleMessage::Kind::DataRow:
        out.rows.push_back(m.values);
        break;
      case SimpleMessage::Kind::CommandComplete:
        break;
    }
  }
  return out;
}

std::string database_or_default(std::string given, std::string_view profile) {
  if (!given.empty()) return given;
  if (!profile.empty()) return std::string(profile);
  return "postgres";
}

asio::awaitable<Result<TextRows>> query_text(Pools& pools, std::string database, std::string sql, Protocol protocol) {
  auto conn = co_await pools.get(database_or_default(std::move(database)));
  if (!conn.ok()) co_return std::move(conn).error();
  auto answer = co_await simple_query(**conn, std::move(sql), protocol);
  if (!answer.ok()) co_return std::move(answer).error();
  co_return to_rows(*answer);
}

std::shared_ptr<const PgCancel> cancel_data(const PgConn& conn) {
  auto data = std::make_shared<PgCancel>();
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
