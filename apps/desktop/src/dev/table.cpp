/*
 * Stages a fixed set of edits in a data grid and takes an open table tab through the parts of a
 * task that are set. The steps run in a fixed order, so the commit comes after the section, the
 * filters and the edits.
 */
#include "dev/table.hpp"

#include "dev/parse.hpp"
#include "grid/model/data_grid.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::app::dev {

void demo_edit(grid::DataGrid& grid, bool update_only) {
  if (!grid.editable || grid.total_rows() < 6) return;
  const std::size_t cols = grid.result() ? grid.result()->columns().size() : 0;
  // Zero-based: five columns give 2, two give 1, and a missing or empty result gives 0.
  const std::size_t col = cols >= 3 ? 2 : (cols == 0 ? 0 : cols - 1);
  grid.stage(1, col, std::string("edited value"));
  if (update_only || !grid.edits) return;
  if (grid.base_rows() >= 4)
    if (auto row = grid.data_row(3)) grid.edits->deleted.set(*row, true);
  std::vector<grid::InsertCell> cells(cols);
  if (cols >= 2) cells[1] = grid::InsertCell{true, std::string("new")};
  grid.edits->inserted.push_back(std::move(cells));
  // The deletion and the insertion went straight into the edits object, so the grid is told once,
  // after both.
  grid.edits_changed();
}

void run_table_task(table::TableTabView& tab, const TableTask& task) {
  auto& model = *tab.model();
  if (task.section) tab.set_section(static_cast<table::Section>(seg_section(*task.section)));
  if (task.filter) {
    // The Filters button's toggle shows Data; the section chosen above stays.
    const auto section = model.section;
    tab.toggle_filters();
    tab.set_section(section);
  }
  if (task.edit) demo_edit(*model.grid(), task.update_only);
  if (task.commit) tab.commit();
}

}  // namespace tavix::app::dev
