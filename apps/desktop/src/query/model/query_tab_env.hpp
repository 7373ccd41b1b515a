#pragma once
// What a query tab asks of the rest of the application: the calls of its
// toolbar, keys and results pane into the library, the assistant, the join
// builder and the save dialog, and the parameter values its runs share with
// the other tabs. The workspace fills it when it makes the tab; each member
// has a harmless default, so a test fills only what it needs.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tavix::grid {
class DataGrid;
}

namespace tavix::query::model {

/// Name -> (last value, raw): the parameter values of the runs so far.
using ParamMemory = std::map<std::string, std::pair<std::string, bool>>;

struct QueryTabEnv {
  /// Opens the assistant on the tab with a statement and its error.
  std::function<void(const std::string& statement, const std::string& error)> ask_fix = [](const std::string&,
                                                                                           const std::string&) {};
  /// Save Query, the library panel, the assistant panel, the join builder.
  std::function<void()> save = [] {};
  std::function<void()> library = [] {};
  std::function<void()> ai = [] {};
  std::function<void()> join = [] {};
  /// Export of a result's grid (all rows, not as SQL); none: the grid's
  /// `open_export`.
  std::function<void(grid::DataGrid&)> export_grid;
  /// Copy all of the active result as a text table; none: the tab's
  /// `copy_all_text`.
  std::function<void()> copy_all;
  /// The SQL preview of a grid's staged edits; none: the tab's `show_preview`.
  std::function<void(grid::DataGrid&)> preview;
  /// Runs the first time the tab's widget is shown.
  std::function<void()> shown = [] {};
  /// The values the parameter prompt starts from and remembers; shared by
  /// the tabs that are handed the same memory, outliving each of them.
  std::shared_ptr<ParamMemory> params = std::make_shared<ParamMemory>();
};

}  // namespace tavix::query::model
