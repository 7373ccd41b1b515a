#pragma once
// The designer's runtime tasks: the load of a table's design and the apply
// run with its reloads. They get copies and never see the designer.

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "designer/model/designer.hpp"

namespace tavix_core {
class Session;
}

namespace tavix::designer {

/// The statements on the run's console, then the database's catalog read
/// afresh (its outcome dropped), then the design reloaded under the draft's
/// name, else once more under the loaded name.
asio::awaitable<ApplyOutcome> apply_task(std::shared_ptr<tavix_core::Session> session, ApplyRun run);

}  // namespace tavix::designer
