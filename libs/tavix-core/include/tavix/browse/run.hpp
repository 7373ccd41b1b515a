#pragma once
// The session's table reads: one page of a table into an Execution, and the
// count of the rows a request's filters keep. Both borrow a pooled
// connection; on a read-only profile a request with typed SQL (raw
// condition, "SQL" filters) runs inside a read-only transaction that is
// rolled back, so it cannot write. Typed SQL is checked (check_spec) on the
// borrowed connection, under the string setting it has at that moment.

#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "tavix/browse/browse.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Execution;
class Session;
}  // namespace tavix_core

namespace tavix_core::browse {

/// Session::browse: builds the SELECT on the caller's thread, starts the
/// read on the runtime and returns its execution at once. The read ends
/// with exactly one result set (failed when no connection could be had or
/// the typed SQL was refused) and `done` set. Any thread.
std::shared_ptr<Execution> browse(std::shared_ptr<Session> session, std::string database, std::string table,
                                  BrowseSpec spec);
/// The same for a table named by its parts.
std::shared_ptr<Execution> browse(std::shared_ptr<Session> session, std::string database, catalog::TableRef table,
                                  BrowseSpec spec);

/// The number of rows of the table that the request's filters keep (its
/// sort and window are ignored), under the same read-only rule.
asio::awaitable<Result<std::uint64_t>> count(std::shared_ptr<Session> session, std::string database,
                                             catalog::TableRef table, BrowseSpec spec);

}  // namespace tavix_core::browse
