#pragma once
// One entry of a join builder chooser.

#include <string>

namespace tavix::join_builder {

/// A choice: the value handed to the chooser's callback, the label shown
/// and searched, a dimmer detail (empty for none), and whether the caller
/// recommends it.
struct PickChoice {
  std::string value;
  std::string label;
  std::string detail;
  bool suggested = false;
  friend bool operator==(const PickChoice&, const PickChoice&) = default;
};

/// A table choice: the value is the table name.
using TableChoice = PickChoice;

}  // namespace tavix::join_builder
