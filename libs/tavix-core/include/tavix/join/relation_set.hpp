#pragma once
// Helpers shared by the two relation finders (the plain one in `join` and
// the catalog-indexed one in `complete`).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/join/relations.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::join {

/// The relations found so far, with an index by `to` for the "already
/// related" test (a catalog may give thousands of name matches).
class RelationSet {
 public:
  explicit RelationSet(std::vector<Relation>& list) : list_(list) {}

  void add(Relation r) {
    list_.push_back(std::move(r));
    by_to_[list_.back().to].push_back(list_.size() - 1);
  }

  /// Some relation to `other` has a pair with first column `first` (and
  /// second column `second` when given), compared without ASCII case.
  bool related(std::string_view other, std::string_view first, std::optional<std::string_view> second) const {
    auto it = by_to_.find(other);
    if (it == by_to_.end()) return false;
    for (std::size_t i : it->second)
      for (const auto& [a, b] : list_[i].pairs)
        if (chars::iequals(a, first) && (!second || chars::iequals(b, *second))) return true;
    return false;
  }

 private:
  std::vector<Relation>& list_;
  std::unordered_map<std::string, std::vector<std::size_t>, CatalogKeyHash, std::equal_to<>> by_to_;
};

/// The column pairs of two equally long column lists.
inline std::vector<ColumnPair> zip(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<ColumnPair> out;
  out.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out.emplace_back(a[i], b[i]);
  return out;
}

}  // namespace tavix_core::join
