#pragma once
// The CREATE statement that Copy As with structure puts first. Apart from
// data_grid.hpp, so that only its callers see the runtime's coroutines.

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

namespace tavix_core {
class Session;
}

namespace tavix::grid {

/// A table's CREATE statement, fetched on the database runtime; none when
/// fetching fails or yields nothing.
asio::awaitable<std::optional<std::string>> ddl_task(std::shared_ptr<tavix_core::Session> session, std::string database,
                                                     std::string table);

}  // namespace tavix::grid
