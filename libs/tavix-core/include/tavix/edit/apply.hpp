#pragma once
// The session's row-change work: which columns identify a row of a table,
// and applying a list of changes in one transaction on a pooled connection,
// all or nothing, with one history entry ("grid") per statement.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/catalog/table_ref.hpp"
#include "tavix/edit/row_change.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::edit {

/// Session::row_key: the primary key's columns, else those of the first
/// unique index whose columns are all NOT NULL columns of the table (by the
/// catalog), else an empty list. Fails with the index or catalog error.
asio::awaitable<Result<std::vector<std::string>>> row_key(std::shared_ptr<Session> session, std::string database,
                                                          std::string table);

/// The start of the error of a COMMIT that failed: the server may or may not
/// have kept the changes.
inline constexpr std::string_view kCommitFailed = "The COMMIT failed, so the outcome is unknown: ";
std::string commit_failed_message(std::string_view error);
/// True for an apply error whose COMMIT failed (see kCommitFailed).
bool commit_outcome_unknown(const Error& error);

/// Session::apply_changes: runs every change's statement in one transaction
/// and commits, returning the affected rows in all. A read-only profile
/// fails at once ("This connection is read-only", ReadOnly). A failing
/// statement, or an update or delete that matched no row (the row changed
/// meanwhile), rolls everything back and fails (Server) with the reason,
/// "Rolled back. Statement:" and that statement; nothing is committed. On
/// PostgreSQL a text value holding a NUL character fails before anything
/// runs ("{column} holds a NUL character, ..."). Key columns whose type has
/// no equality (PostgreSQL json, xml, point, box) compare as text, MySQL
/// FLOAT keys as FLOAT; a key that covers no unique index and matches rows
/// that differ fails (Server, rolled back) with "Change {n} cannot pick one
/// row: ...". Costs a column lookup per call and, for such keys, a count of
/// the matching distinct rows per change.
asio::awaitable<Result<std::uint64_t>> apply_changes(std::shared_ptr<Session> session, std::string database,
                                                     std::string table, std::vector<RowChange> changes);
/// The same for a table named by its parts.
asio::awaitable<Result<std::uint64_t>> apply_changes(std::shared_ptr<Session> session, std::string database,
                                                     catalog::TableRef table, std::vector<RowChange> changes);

}  // namespace tavix_core::edit
