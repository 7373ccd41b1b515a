#pragma once
// The join builder's options of the TAVIX_DEV_JOIN hook, from its six
// TAVIX_DEV_JOIN_ variables.

#include "join_builder/model/join_builder.hpp"
#include "workspace/dev_runner.hpp"

namespace tavix::app::dev {

/// Read in the order kind, add, counts, columns, pick, insert: an unknown
/// kind gives none, an empty or unset insert nothing to insert.
join_builder::JoinDevSettings join_settings(const EnvReader& env);

}  // namespace tavix::app::dev
