#pragma once
// What the chrome reads of a tab without knowing its class: its result sets,
// its running execution, its database and its grid's selection counts. The
// tab modules fill the reader; a query tab gives its views' results, its
// execution and its database.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workspace/state.hpp"

namespace tavix_core {
class ResultSet;
class Execution;
}  // namespace tavix_core

namespace tavix::app {

/// The counts of a grid's selection and the aggregates of its numeric cells
/// (sum, avg, min and max present together, only with numeric cells).
struct SelectionCounts {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::uint64_t numeric_count = 0;
  std::optional<double> sum, avg, min, max;
};

struct TabReadout {
  /// Query tab: the set of each result view; table tab: its grid's set.
  std::vector<std::shared_ptr<const tavix_core::ResultSet>> results;
  /// The current execution, if any.
  std::shared_ptr<const tavix_core::Execution> execution;
  /// Table tab: its loading flag.
  bool loading = false;
  /// The database the tab works in; none for kinds without one.
  std::optional<std::string> database;
  /// The shown grid's selection; none without a grid or a selection.
  std::shared_ptr<const SelectionCounts> selection;
};

using TabReader = std::function<TabReadout(const TabView&)>;

/// The process-wide reader (UI thread); replace it to teach the chrome a tab kind.
TabReader& tab_reader();

/// Calls f with each result set of each query and table tab of every
/// connection (other kinds hold none).
template <class F>
void for_each_result(const WorkspaceState& state, const TabReader& reader, F&& f) {
  for (const Conn& conn : state.conns)
    for (const Tab& tab : conn.tabs) {
      if (tab.view.kind != TabKind::Query && tab.view.kind != TabKind::Table) continue;
      for (const auto& set : reader(tab.view).results)
        if (set) f(*set);
    }
}

}  // namespace tavix::app
