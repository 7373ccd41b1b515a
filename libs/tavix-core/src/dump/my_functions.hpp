#pragma once
// The MySQL stored functions a dump's tables and views call, with their
// CREATE texts and sql_mode. Internal to the dump module.

#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/lib/error.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::dump::detail {

/// The sections of the functions that the views, column defaults,
/// generated columns and checks of `tables` and `views` call (and the
/// functions those call), each after the ones it calls; every one between
/// DELIMITER lines under its own sql_mode. Empty when none is called.
asio::awaitable<Result<std::string>> my_functions(std::shared_ptr<Session> session, std::string database,
                                                  std::vector<std::string> tables, std::vector<std::string> views,
                                                  bool drop);

}  // namespace tavix_core::dump::detail
