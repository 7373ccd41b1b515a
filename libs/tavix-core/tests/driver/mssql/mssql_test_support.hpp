#pragma once
// Shared parts of the SQL Server driver tests: the scripted TDS responder
// as the server, configurations that reach it, blocking calls into the
// runtime and a look at finished result sets.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavix/driver/mssql.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tds/responder.hpp"

namespace mssql_test {

namespace mssql = tavix_core::driver::mssql;
namespace tds = tavix_test::tds;
using tds::Type;
using tds::Value;

/// Runs a coroutine on the runtime and waits for it (test thread only).
template <class T>
T run(asio::awaitable<T> work) {
  auto r = tavix_core::block_on(std::move(work));
  if (!r.ok()) ADD_FAILURE() << "task failed: " << r.error().text();
  return std::move(r).value();
}

/// The batch every connect sends after the login (FreeTDS's "text size").
inline bool is_textsize(const std::string& sql) { return sql.starts_with("set textsize "); }

/// The batches a responder saw, without the connects' textsize batches.
inline std::vector<std::string> batches(const tds::Responder& server) {
  std::vector<std::string> out;
  for (auto& b : server.batches()) {
    if (!is_textsize(b)) out.push_back(b);
  }
  return out;
}

/// A responder that answers the connects' textsize batch, as a server does.
class Peer {
 public:
  explicit Peer(const std::string& address = "127.0.0.1") : server(address) { script_textsize(server); }

  static void script_textsize(tds::Responder& r) { r.on(is_textsize, tds::Response().done()); }

  /// tavix/secret at the responder, certificates trusted, no database.
  mssql::ClientConfig config() const {
    mssql::ClientConfig c;
    c.host = server.address();
    c.port = server.port();
    c.user = "tavix";
    c.password = "secret";
    c.trust_cert = true;
    return c;
  }

  /// A connected client; fails the test when the connect fails.
  std::shared_ptr<mssql::Client> connect() const {
    auto c = config();
    auto r = tavix_core::block_on(mssql::connect_client(c));
    if (!r.ok() || !r->ok()) {
      ADD_FAILURE() << "connect failed: " << (r.ok() ? r->error().text() : r.error().text());
      return nullptr;
    }
    return std::move(**r);
  }

  tds::Responder server;
};

/// The connect's outcome, run on the runtime.
inline tavix_core::Result<std::shared_ptr<mssql::Client>> connect(const mssql::ClientConfig& config) {
  auto r = tavix_core::block_on(mssql::connect_client(config));
  if (!r.ok()) return r.error();
  return std::move(*r);
}

/// One column per cell of every row, as stored (none for NULL).
inline std::vector<std::vector<std::optional<std::string>>> cells(const tavix_core::ResultSet& rs) {
  std::vector<std::vector<std::optional<std::string>>> out;
  auto rows = rs.rows();
  for (std::uint64_t r = 0; r < rows->count(); ++r) {
    auto& row = out.emplace_back();
    for (std::size_t c = 0; c < rs.columns().size(); ++c) {
      auto cell = rows->cell(r, c);
      row.push_back(cell.has_value() ? std::optional<std::string>(std::string(cell.bytes())) : std::nullopt);
    }
  }
  return out;
}

/// Polls `done` every few milliseconds for at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// A result set of one BIGINT column counting 0, 1, ... (`rows` 0: until an attention).
inline tds::Stream counter(std::uint64_t rows) {
  return tds::Stream{{{"n", Type::intn(8)}},
                     [](std::uint64_t i) { return std::vector<Value>{Value::integer(static_cast<std::int64_t>(i))}; },
                     rows};
}

inline tds::Message message(std::int32_t number, std::uint8_t severity, std::uint8_t state, std::string text,
                            std::int32_t line = 1) {
  tds::Message m;
  m.number = number;
  m.severity = severity;
  m.state = state;
  m.text = std::move(text);
  m.line = line;
  return m;
}

}  // namespace mssql_test
