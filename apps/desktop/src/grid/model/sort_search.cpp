// Client-side sorting (query and list grids), the sort list of table grids,
// and the find filter; the work runs in the background and is applied only
// while the state it was started for still holds.

#include <algorithm>

#include "grid/model/data_grid.hpp"
#include "grid/model/update.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::grid {

// Anchor and cursor go back to the origin along with the flag, because Sel compares field by
// field: two cleared selections must come out equal.
void DataGrid::clear_selection() {
  sel.added.clear();
  sel.has_cursor = false;
  sel.anchor = {};
  sel.cursor = {};
}

// An empty grid clamps to row 0, since total - 1 would wrap around to the largest unsigned value.
void DataGrid::clamp_selection() {
  const std::uint64_t total = total_rows();
  const std::uint64_t last = total == 0 ? 0 : total - 1;
  sel.anchor.row = std::min(sel.anchor.row, last);
  sel.cursor.row = std::min(sel.cursor.row, last);
}

// The running job keeps its own shared pointer to the stop flag, so the flag outlives the reset
// here. The raised number also covers a search that has finished scanning but whose result is
// still waiting in the foreground queue.
void DataGrid::cancel_search() {
  ++search_seq_;                                // an earlier search in flight is dropped when it lands
  if (search_stop_) search_stop_->store(true);  // and stops scanning
  search_stop_.reset();
}

// Runs on the background thread and touches no grid state. The marks follow the order of `perm`,
// so the same `perm` goes into the subset; it is moved only after the scan has read it through the
// span.
std::shared_ptr<const RowSubset> DataGrid::search_rows(const tavix_core::ResultSet& result, const std::string& text,
                                                       std::shared_ptr<const std::vector<std::uint32_t>> perm,
                                                       const std::atomic<bool>* stop) {
  std::optional<std::span<const std::uint32_t>> order;
  if (perm) order = *perm;
  auto marks = result.search_marks(text, order, stop);
  return std::make_shared<const RowSubset>(RowSubset::from_marks(std::move(marks), std::move(perm)));
}

void DataGrid::header_clicked(std::size_t col, bool shift) {
  Update update(*this);
  if (!result_ || col >= result_->columns().size()) return;
  if (owner_kind_ == OwnerKind::Table) {
    const std::string& name = result_->columns()[col].name;
    auto it = std::find_if(sort_list.begin(), sort_list.end(), [&](const auto& e) { return e.first == name; });
    // With shift the other sort columns keep their places: a new column is appended ascending, the
    // next click makes it descending, the third removes it.
    if (shift) {
      if (it == sort_list.end()) {
        sort_list.emplace_back(name, true);
      } else if (it->second) {
        it->second = false;
      } else {
        sort_list.erase(it);
      }
    } else if (it == sort_list.end() || sort_list.size() > 1) {
      // A plain click on one of several sort columns starts over with that column alone; a lone
      // column goes on to descending and then to no sort.
      sort_list = {{name, true}};
    } else if (it->second) {
      it->second = false;
    } else {
      sort_list.clear();
    }
    emit(grid_event::SortChanged{sort_list});
    repaint();
    return;
  }
  // Stays empty when the column was already descending. Three clicks on column 2 give true, false,
  // empty; a click on column 3 then gives true.
  std::optional<bool> next;
  if (!sort_asc || sort_col != col) {
    next = true;
  } else if (*sort_asc) {
    next = false;
  }
  sort_col = col;
  sort_asc = next;
  clear_selection();
  if (!next) {
    // Stored order needs no job, but the filter was built on the old permutation and has to be
    // searched again.
    sort_perm.reset();
    refresh_search();
    repaint();
    return;
  }
  std::weak_ptr<DataGrid> weak = weak_from_this();
  auto result = result_;
  const bool asc = *next;
  ui::Foreground* fg = &fg_;
  fg_.background([weak, result, col, asc, fg] {
    auto order = std::make_shared<const std::vector<std::uint32_t>>(result->sort_order(col, asc));
    fg->post([weak, result, order, col, asc] {
      auto self = weak.lock();
      // Rows replaced in place meanwhile (set_static) have their own order already.
      if (!self || self->result_ != result || !self->sort_asc || self->sort_col != col || *self->sort_asc != asc)
        return;
      Update inner(*self);
      // Must be set before refresh_search(), which hands sort_perm to the search job.
      self->sort_perm = order;
      self->refresh_search();
      self->repaint();
    });
  });
  repaint();
}

void DataGrid::sort_by(std::size_t col, std::optional<bool> ascending) {
  Update update(*this);
  if (!result_ || col >= result_->columns().size()) return;
  if (owner_kind_ == OwnerKind::Table) {
    sort_list.clear();
    if (ascending) sort_list.emplace_back(result_->columns()[col].name, *ascending);
    emit(grid_event::SortChanged{sort_list});
    repaint();
    return;
  }
  // The state before the requested one in the click cycle.
  sort_col = col;
  // With the state set one step back, the click below lands on the requested one: empty becomes
  // ascending, true becomes descending, false becomes unsorted.
  if (!ascending) {
    sort_asc = false;
  } else if (*ascending) {
    sort_asc.reset();
  } else {
    sort_asc = true;
  }
  header_clicked(col, false);
}

void DataGrid::refresh_search() {
  Update update(*this);
  if (!result_) return;
  // Comes before the job is built, so that the job captures the raised number and the check on
  // landing accepts the latest search alone.
  cancel_search();
  if (find_text.empty()) {
    filter_rows.reset();
    clamp_scroll();
    repaint();
    return;
  }
  std::weak_ptr<DataGrid> weak = weak_from_this();
  auto result = result_;
  ui::Foreground* fg = &fg_;
  // The order is shared with the job, which reads it in place.
  search_stop_ = std::make_shared<std::atomic<bool>>(false);
  fg_.background([weak, result, text = find_text, perm = sort_perm, seq = search_seq_, fg, stop = search_stop_] {
    auto hits = search_rows(*result, text, perm, stop.get());
    if (stop->load()) return;  // superseded: nothing to apply
    fg->post([weak, hits, text, seq] {
      auto self = weak.lock();
      if (!self || self->find_text != text || self->search_seq_ != seq) return;
      Update inner(*self);
      self->filter_rows = hits;
      // View rows now stand for other data rows, so the old selection and scroll offset no longer
      // mean anything.
      self->clear_selection();
      self->scroll.second = 0;
      self->selection_changed();
      self->repaint();
    });
  });
}

}  // namespace tavix::grid
