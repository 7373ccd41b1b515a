#pragma once
// What an assistant request reads from the database: the schema with row
// estimates, the EXPLAIN plan of one statement (never the statement itself),
// the tables a text names, and the wait for a console run. The awaitables
// run on the database runtime.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/ai/prompt.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Execution;
class Session;
struct Catalog;
}  // namespace tavix_core

namespace tavix_core::ai::context {

/// The limit of one plan check.
inline constexpr std::chrono::seconds kExplainLimit{20};

/// True when the execution finished within the limit (polled every 15 ms).
asio::awaitable<bool> wait(std::shared_ptr<Execution> execution, std::chrono::steady_clock::duration limit);

/// The catalog of the database and the row estimates of its tables and
/// views; an unreadable object list gives empty estimates.
asio::awaitable<Result<std::pair<std::shared_ptr<const Catalog>, RowCounts>>> schema(std::shared_ptr<Session> session,
                                                                                     std::string database);

/// The plan of one plain reading statement, asked on a console of its own
/// in the engine's plan-check run mode; the statement never runs. `tree`
/// asks MySQL for FORMAT=TREE.
asio::awaitable<Result<std::string>> explain(std::shared_ptr<Session> session, std::string database, std::string sql,
                                             bool tree);

/// The same with another time limit (tests).
asio::awaitable<Result<std::string>> explain(std::shared_ptr<Session> session, std::string database, std::string sql,
                                             bool tree, std::chrono::steady_clock::duration limit);

}  // namespace tavix_core::ai::context

namespace tavix_core::ai {

/// The tables of the catalog (with columns) that the text names by name or
/// by a stem of at least 3 bytes, sorted by bytes.
std::vector<std::string> mentioned_tables(const Catalog& catalog, std::string_view text);

}  // namespace tavix_core::ai
