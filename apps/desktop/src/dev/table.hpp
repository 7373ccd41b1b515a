#pragma once
// What the developer hooks do to a table tab after it has had time to load:
// its section, its filter panel and a demonstration edit of its data grid.

#include <optional>
#include <string>

namespace tavix::grid {
class DataGrid;
}
namespace tavix::table {
class TableTabView;
}

namespace tavix::app::dev {

/// The table tab's part of the hooks (TAVIX_DEV_SEG, _FILTER, _EDIT, _COMMIT).
struct TableTask {
  std::optional<std::string> section;
  bool filter = false;
  bool edit = false;
  bool update_only = false;
  bool commit = false;
};

/// On an editable grid of at least 6 rows: "edited value" in the third (or
/// last) column of the second row; unless `update_only`, also the fourth
/// row deleted and a row appended whose second column is "new".
void demo_edit(grid::DataGrid& grid, bool update_only);

/// Applies the task to an open tab: the section, the filter panel toggled
/// (an empty row added when it opens with none), the demonstration edit,
/// then the commit.
void run_table_task(table::TableTabView& tab, const TableTask& task);

}  // namespace tavix::app::dev
