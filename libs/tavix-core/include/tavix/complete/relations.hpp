#pragma once
// Join relations of a table read through the completion engine's index of
// its catalog.

#include <string_view>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/join/relations.hpp"

namespace tavix_core::complete {

/// The same relations, in the same order, as `join::relations`(catalog,
/// table), found through the catalog's shared index (built on first use,
/// then cheap: no pass over every column per call). Any thread.
std::vector<join::Relation> relations(const Catalog& catalog, std::string_view table);

}  // namespace tavix_core::complete
