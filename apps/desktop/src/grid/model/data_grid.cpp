/*
 * Holds a grid's result together with the state that depends on it: selection, scroll, column
 * widths, sort order, filter and open editors. New data enters through set_result or set_static,
 * which drop the editors, settle order and selection, then resize the columns and announce the
 * change. While a result is still running, a timer widens columns and repaints as rows arrive.
 * ViewRows answers what a view row shows: filter first, then sort order, then storage order, with
 * staged values laid over stored ones and inserted rows at the end.
 */
#include "grid/model/data_grid.hpp"

#include <algorithm>
#include <cmath>

#include "grid/model/update.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::grid {

using tavix_core::ResultSet;

// Gives the listed services a default that calls back into the grid or does nothing; an owner can
// replace them one by one. Services without a default here, such as export_dialog, stay empty and
// are tested before use.
GridServices::GridServices()
    : summary([](const DataGrid& grid) { return grid.compute_summary(); }),
      search([](DataGrid& grid) { grid.refresh_search(); }),
      begin_edit([](DataGrid& grid, std::optional<std::string> text) { grid.begin_edit(std::move(text)); }),
      commit_editor([](DataGrid& grid) { return grid.commit_editor(); }),
      cancel_editor([](DataGrid& grid) {
        // The return value tells the caller whether there was an editor to cancel.
        if (!grid.cell_editor()) return false;
        grid.cancel_editor();
        return true;
      }),
      clipboard([](const std::string&) {}),
      open_url([](const std::string&) {}),
      describe([](const DataGrid& grid, std::size_t col) {
        // Needs a result and a valid column index, as neither is checked here.
        const auto& c = grid.result()->columns()[col];
        return c.type_name.empty() ? c.name : c.name + " · " + c.type_name;
      }),
      copy([](DataGrid& grid, bool headers) { grid.copy_tsv(headers); }),
      copy_value([](DataGrid& grid) { grid.copy_value(); }),
      delete_rows([](DataGrid& grid) { grid.delete_selected(); }),
      set_null([](DataGrid& grid) { grid.set_null_selected(); }),
      edit_long([](DataGrid& grid) { grid.open_value_editor(); }) {}

// The grid must be owned by a shared_ptr, because the poll and the background summary obtain their
// weak pointers from it.
std::shared_ptr<DataGrid> DataGrid::create(OwnerKind owner, ui::Foreground& fg, GridServices services) {
  return std::shared_ptr<DataGrid>(new DataGrid(owner, fg, std::move(services)));
}

DataGrid::DataGrid(OwnerKind owner, ui::Foreground& fg, GridServices services)
    : owner_kind_(owner), fg_(fg), services_(std::move(services)) {}

DataGrid::~DataGrid() = default;

// The list holds only weak pointers, so a handler lives as long as the returned Subscription.
// Expired entries are swept out at the next subscribe.
DataGrid::Subscription DataGrid::subscribe(Handler handler) {
  auto shared = std::make_shared<Handler>(std::move(handler));
  std::erase_if(handlers_, [](const auto& w) { return w.expired(); });
  handlers_.push_back(shared);
  return shared;
}

void DataGrid::emit(GridEvent event) {
  Update update(*this);
  queued_.push_back(std::move(event));
}

void DataGrid::repaint() {
  ++repaints_;
  if (on_repaint) on_repaint();
}

void DataGrid::set_result(std::shared_ptr<ResultSet> result) {
  Update update(*this);
  // Results count as the same shape when their column names agree in number and order; types are
  // not compared. A refresh of the same query thus keeps its widths and horizontal scroll.
  bool same_shape = false;
  if (result_ && result && result_->columns().size() == result->columns().size()) {
    same_shape = true;
    for (std::size_t i = 0; i < result->columns().size(); ++i)
      if (result_->columns()[i].name != result->columns()[i].name) same_shape = false;
  }
  result_ = std::move(result);
  cell_editor_.reset();
  value_editor_.reset();
  // A value that a real version does not reach, so the first poll tick sees a change.
  seen_version_ = UINT64_MAX;
  sort_perm.reset();
  filter_rows.reset();
  sort_asc.reset();
  // ensure_poll does nothing while a timer exists, so the old one has to go before the new result
  // can get its own.
  poll_.reset();
  if (!find_text.empty()) services_.search(*this);
  const std::size_t ncols = result_ ? result_->columns().size() : 0;
  if (same_shape) {
    // keep_scroll serves one result and is cleared on use. Without it the view returns to the top.
    const bool keep = keep_scroll;
    keep_scroll = false;
    if (!keep) scroll.second = 0;
    sel.added.clear();
    clamp_selection();
  } else {
    // autosize only widens, so the widths restart at zero to let the new columns be narrower than
    // the old ones.
    col_widths_.assign(ncols, 0.0F);
    col_fixed_.assign(ncols, false);
    col_refs_.assign(ncols, std::nullopt);
    scroll = {0, 0};
    sel = Sel{};
  }
  autosize();
  ensure_poll();
  selection_changed();
  repaint();
}

// Replaces the rows of an owner's list. With a key column the selection follows its row by value:
// if the cursor was on key "b" in row 1 and "b" is now in row 4, the cursor moves to row 4.
void DataGrid::set_static(const std::vector<StaticColumn>& columns,
                          const std::vector<std::vector<std::optional<std::string>>>& rows,
                          std::optional<std::size_t> key) {
  Update update(*this);
  std::vector<tavix_core::ColumnMeta> metas;
  metas.reserve(columns.size());
  for (const auto& c : columns) {
    tavix_core::ColumnMeta m;
    m.name = c.name;
    m.org_name = c.name;
    m.kind = c.kind;
    metas.push_back(std::move(m));
  }
  auto result = ResultSet::create("", std::move(metas));
  tavix_core::RowBatch batch(columns.size(), rows.size());
  for (const auto& row : rows)
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // Rows may be shorter than the column list; the missing cells become NULL.
      if (c < row.size() && row[c]) {
        batch.add(*row[c]);
      } else {
        batch.add_null();
      }
    }
  result->append(batch);
  // Marked complete at once, so no poll is needed for it.
  result->complete(tavix_core::kStatusDone);
  if (!result_ || result_->columns().size() != columns.size()) {
    set_result(std::move(result));
    return;
  }
  const bool follow = key && *key < columns.size() && sel.has_cursor;
  std::optional<std::string> cursor_key, anchor_key;
  // The keys have to be read before result_ is replaced, since cell_value goes through the old
  // rows, order and filter.
  if (follow) {
    cursor_key = cell_value(sel.cursor.row, *key);
    anchor_key = cell_value(sel.anchor.row, *key);
  }
  result_ = std::move(result);
  cell_editor_.reset();
  value_editor_.reset();
  seen_version_ = UINT64_MAX;
  poll_.reset();
  // Owner lists are small: their order and search run here, so that no frame
  // shows the new rows unsorted or unfiltered, and the selection can follow.
  if (sort_asc) {
    sort_perm = std::make_shared<const std::vector<std::uint32_t>>(result_->sort_order(sort_col, *sort_asc));
  } else {
    sort_perm.reset();
  }
  cancel_search();
  filter_rows.reset();
  // Runs after the sort, because the matches are collected in the order of sort_perm.
  if (!find_text.empty()) filter_rows = search_rows(*result_, find_text, sort_perm);
  sel.added.clear();
  if (follow) {
    // Searches the new view, so it must come after sorting and filtering. A row that the search
    // now hides counts as gone.
    const auto cursor = cursor_key ? row_with(*key, *cursor_key) : std::nullopt;
    if (cursor) {
      const auto anchor = anchor_key ? row_with(*key, *anchor_key) : std::nullopt;
      sel.cursor.row = *cursor;
      // If only the anchor's row has gone, the selection shrinks to the cursor's row.
      sel.anchor.row = anchor.value_or(*cursor);
    } else {
      // Clearing is preferred to leaving the cursor on whichever row took the old position.
      clear_selection();
    }
  } else {
    clamp_selection();
  }
  scroll.second = std::clamp(scroll.second, 0.0F, max_scroll().second);
  scroll.first = std::max(scroll.first, 0.0F);
  autosize();
  selection_changed();
  repaint();
}

// Scans the view from the top and returns the first match. A NULL cell matches no value, not even
// an empty string.
std::optional<std::uint64_t> DataGrid::row_with(std::size_t key, const std::string& value) const {
  const ViewRows rows = view_rows();
  const std::uint64_t total = rows.total();
  for (std::uint64_t r = 0; r < total; ++r)
    if (rows.cell_value(r, key) == value) return r;
  return std::nullopt;
}

// Can be called repeatedly: it starts a timer only when none exists and the result is still
// running. The timer holds a weak pointer and stops when the grid has gone or poll_tick returns
// false.
void DataGrid::ensure_poll() {
  if (poll_ || !result_ || !result_->running()) return;
  std::weak_ptr<DataGrid> weak = weak_from_this();
  poll_ = fg_.every(std::chrono::milliseconds(16), [weak] {
    auto self = weak.lock();
    return self && self->poll_tick();
  });
}

bool DataGrid::poll_tick() {
  Update update(*this);
  if (!result_) {
    poll_.reset();
    return false;
  }
  const bool done = !result_->running();  // read before the counter: a final count is seen
  const std::uint64_t version = result_->version();
  if (version != seen_version_) {
    seen_version_ = version;
    autosize();
    repaint();
  }
  if (done) {
    poll_.reset();
    // The final row count may change the summary, so it is computed once more at the end.
    selection_changed();
    return false;
  }
  return true;
}

namespace {

float max_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

}  // namespace

// Widens columns to fit and does not narrow them, so they don't jump while rows load; fixed
// columns are skipped. A column "id" of type "INT" needs 2 × 7.6 + 3 × 6.2 + 30 = 63.8 for its
// header, and five-character content needs 56.25, so it becomes 63.8 wide.
void DataGrid::autosize() {
  if (!result_) return;
  const auto& columns = result_->columns();
  auto rows = result_->rows();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i < col_fixed_.size() && col_fixed_[i]) continue;
    const auto& col = columns[i];
    const float header = static_cast<float>(tavix_core::chars::count_chars(col.name)) * 7.6F +
                         static_cast<float>(col.type_name.size()) * 6.2F + 30.0F;
    float content = 20.0F;
    if (i < rows->cols().size()) {
      const std::uint32_t widest = rows->cols()[i].widest();
      if (widest > 0) content = static_cast<float>(std::min<std::uint32_t>(widest, 60)) * 7.25F + 16.0F + 4.0F;
    }
    if (col.kind == tavix_core::kKindJson) content += 20.0F;
    if (i < col_refs_.size() && col_refs_[i]) content += 16.0F;
    const float w = std::clamp(max_ignoring_nan(header, content), 60.0F, 420.0F);
    if (i < col_widths_.size() && w > col_widths_[i]) col_widths_[i] = w;
  }
}

// The stored count is asked for only when neither filter nor permutation settles the number.
std::uint64_t ViewRows::base() const { return base(result && !filter && !perm ? result->row_count() : 0); }

std::uint64_t ViewRows::base(std::uint64_t stored) const {
  if (filter) return filter->size();
  if (perm) return perm->size();
  return stored;
}

std::uint64_t ViewRows::total() const { return base() + (edits ? edits->inserted.size() : 0); }

std::optional<std::uint64_t> ViewRows::data_row(std::uint64_t view_row) const {
  if (!filter && !perm) return data_row(view_row, result ? result->row_count() : 0);
  return data_row(view_row, 0);
}

// Gives none for positions past the base rows, which includes the inserted ones. The caller
// supplies the stored count, so a loop can work with one fixed number.
std::optional<std::uint64_t> ViewRows::data_row(std::uint64_t view_row, std::uint64_t stored) const {
  if (filter) {
    if (view_row < filter->size()) return (*filter)[view_row];
    return std::nullopt;
  }
  if (perm) {
    if (view_row < perm->size()) return (*perm)[view_row];
    return std::nullopt;
  }
  if (view_row < stored) return view_row;
  return std::nullopt;
}

std::optional<std::uint64_t> ViewRows::Walk::data_row(std::uint64_t view_row) {
  const RowSubset* filter = view_.filter;
  // Only a compact filter gains from a remembered position; the other orders are looked up
  // directly.
  if (!filter || !filter->compact()) return view_.data_row(view_row, stored_);
  if (view_row >= filter->size()) return std::nullopt;
  constexpr std::uint64_t kScan = 256;  // steps that cost less than a look-up
  // Looks up afresh when going backwards or more than 256 rows ahead. From row 100, row 130 is
  // reached in 30 steps, while row 1000 takes a new look-up.
  if (!at_ || view_row < at_->index() || view_row - at_->index() > kScan) at_ = filter->at(view_row);
  while (at_->index() < view_row) ++*at_;
  return **at_;
}

// None stands both for NULL and for a cell that does not exist.
std::optional<std::string> ViewRows::cell_value(std::uint64_t view_row, std::size_t col) const {
  if (!result) return std::nullopt;
  std::string text;
  if (!append_cell(text, *result->rows(), view_row, col)) return std::nullopt;
  return text;
}

// Appends the cell's text and returns true, or returns false for NULL or a missing cell and leaves
// out unchanged. The caller passes the rows it already holds, and the count comes from them too,
// so both agree during a load.
bool ViewRows::append_cell(std::string& out, const tavix_core::Rows& rows, std::uint64_t view_row,
                           std::size_t col) const {
  if (!result) return false;
  const std::uint64_t n = base(rows.count());
  if (view_row < n) {
    const auto row = data_row(view_row, rows.count());
    if (!row) return false;
    // Staged values are found by data row, so they stay with their row when the view is sorted or
    // filtered.
    if (edits)
      if (auto staged = edits->staged_ref(*row, col)) {
        // A staged NULL ends here; going on would show the stored value it replaces.
        if (staged->null) return false;
        out += *staged->text;
        return true;
      }
    const tavix_core::CellRef cell = rows.cell(*row, col);
    if (!cell.has_value()) return false;
    tavix_core::append_full_text(out, cell.bytes(), result->columns()[col].kind);
    return true;
  }
  if (!edits || view_row - n >= edits->inserted.size()) return false;
  // Inserted rows follow the n base rows: with n = 100, view row 101 is inserted[1]. A cell not
  // set yet reads as NULL.
  const auto& inserted = edits->inserted[view_row - n];
  if (col >= inserted.size() || !inserted[col].set || !inserted[col].value) return false;
  out += *inserted[col].value;
  return true;
}

std::shared_ptr<const RowSubset> DataGrid::row_order() const {
  if (filter_rows || !sort_perm) return filter_rows;
  // One wrapper per permutation while someone holds it, so that views that
  // key a cache on the order's address see the same order as the same.
  auto rows = perm_rows_.lock();
  if (!rows || rows->as_list() != sort_perm) {
    rows = std::make_shared<const RowSubset>(sort_perm);
    // Kept as a weak pointer, so the grid does not hold on to a wrapper that no view uses any
    // more.
    perm_rows_ = rows;
  }
  return rows;
}

// Holds plain pointers into the grid, so it is for immediate use and must not be kept across a
// change of result, order or edits.
ViewRows DataGrid::view_rows() const {
  return ViewRows{result_.get(), filter_rows.get(), sort_perm.get(), edits ? &*edits : nullptr};
}

std::uint64_t DataGrid::base_rows() const { return view_rows().base(); }

std::uint64_t DataGrid::total_rows() const { return view_rows().total(); }

std::optional<std::uint64_t> DataGrid::data_row(std::uint64_t view_row) const { return view_rows().data_row(view_row); }

std::optional<std::string> DataGrid::cell_value(std::uint64_t view_row, std::size_t col) const {
  return view_rows().cell_value(view_row, col);
}

std::optional<RowValues> DataGrid::current_row() const {
  if (!result_ || !sel.has_cursor || sel.cursor.row >= total_rows()) return std::nullopt;
  RowValues values;
  const auto& columns = result_->columns();
  for (std::size_t c = 0; c < columns.size(); ++c)
    values.emplace_back(columns[c].name, columns[c].type_name, cell_value(sel.cursor.row, c));
  return values;
}

std::pair<std::string, std::string> DataGrid::sql_target() const {
  if (target) return *target;
  std::string database;
  // Without an explicit target the first column's schema stands for the whole result; it may be
  // empty.
  if (result_ && !result_->columns().empty()) database = result_->columns().front().schema;
  return {database, table_name};
}

void DataGrid::explain_readonly() {
  if (!readonly_reason) return;
  const ui::Instant now = fg_.now();
  // Repeated attempts within three seconds show one notice. The time is stored only when a notice
  // is sent, so steady typing cannot postpone the next one.
  if (last_readonly_notice && now - *last_readonly_notice < std::chrono::seconds(3)) return;
  last_readonly_notice = now;
  emit(grid_event::Toast{*readonly_reason});
}

void DataGrid::selection_changed() {
  Update update(*this);
  // Refreshed before the event is queued, so that listeners find the new summary.
  refresh_summary();
  emit(grid_event::SelectionChanged{});
}

}  // namespace tavix::grid
