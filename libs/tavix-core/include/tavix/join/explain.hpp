#pragma once
// Plain-language lines about what a join kind returns, for the join builder.

#include <string>
#include <string_view>

#include "tavix/join/query.hpp"

namespace tavix_core::join {

/// A short line such as "All orders, with their customers if they have any".
std::string example(JoinKind kind, std::string_view a, std::string_view b);

/// A paragraph on what the kind keeps and drops.
std::string explain(JoinKind kind, std::string_view a, std::string_view b);

/// The plural noun of a table name: OrderItems gives "order items"; a name
/// without letters gives "rows".
std::string noun(std::string_view name);

/// The singular noun: "order item", "customer", "row".
std::string one(std::string_view name);

/// The text with its first character upper-cased (Unicode full mapping).
std::string cap(std::string_view text);

}  // namespace tavix_core::join
