#pragma once
// Join clauses and join conditions offered while the user writes joins.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/complete/complete.hpp"

namespace tavix_core::complete {

/// One table that can be joined to the current statement.
struct JoinTarget {
  /// The other table's key.
  std::string table;
  std::string alias;
  /// The ON condition text.
  std::string condition;
  std::int32_t weight = 0;
  /// One-line explanation of the relation.
  std::string hint;

  friend bool operator==(const JoinTarget&, const JoinTarget&) = default;
};

/// (display name, name) of each reference, in statement order.
using TakenNames = std::vector<std::pair<std::string, std::string>>;

/// The joinable tables for the statement's references, latest-written
/// reference first, one per distinct (table, condition). Reads `DIALECT`.
std::vector<JoinTarget> join_targets(const Catalog& catalog, const std::vector<TableRef>& refs,
                                     const TakenNames& taken);

}  // namespace tavix_core::complete
