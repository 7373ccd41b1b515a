// Copying a grid's selection, its summary for the status line and the
// request the export dialog opens with.

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "app/spawn.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/model/ddl_task.hpp"
#include "grid/model/update.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/export/options.hpp"
#include "tavix/export/request.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/session.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::grid {

// Builds the text row by row in view order, with staged values and inserted rows included, and
// hands it to the clipboard service once complete. Without a cursor the clipboard is left alone.
void DataGrid::copy_tsv(bool headers) {
  if (!result_ || !sel.has_cursor) return;
  const auto rows = sel.rows();
  const auto cols = sel.cols();
  const auto& meta = result_->columns();
  std::vector<std::uint8_t> kinds;
  kinds.reserve(cols.size());
  for (std::size_t c : cols) kinds.push_back(c < meta.size() ? meta[c].kind : tavix_core::kKindPlain);
  // One rectangle covers every cell of its rows and columns.
  const bool every_cell = sel.added.empty();
  const ViewRows view = view_rows();
  std::string out;
  {
    // The rows are taken once for the whole copy and passed on to append_cell, since cell_value
    // would take the read lock again for each cell. The enclosing block releases them before the
    // clipboard service runs.
    const auto data = result_->rows();
    const std::uint64_t stored = data->count();
    const std::uint64_t base = view.base(stored);
    // The walk remembers its place in the filter, so ascending rows are cheaper than separate
    // look-ups.
    ViewRows::Walk walk(view, stored);
    out.reserve(data->estimated_bytes(cols, rows.size()) + 64);
    if (headers) {
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) out += '\t';
        out += meta[cols[i]].name;
      }
      out += '\n';
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r) out += '\n';
      // A stored row without staged values is read straight from the result.
      bool direct = false;
      std::uint64_t row = 0;
      // View rows from base onwards are inserted rows. They have no data row, so direct stays
      // false and append_cell reads them from the edits.
      if (rows[r] < base)
        if (const auto d = walk.data_row(rows[r])) {
          row = *d;
          // Decided once per row: one staged value sends the whole row through append_cell.
          direct = !edits || !edits->updated(row);
        }
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) out += '\t';
        // With several rectangles a cell in a gap is left empty, but its tab is already written so
        // the columns stay aligned. An empty field therefore differs from a NULL, which is spelled
        // out.
        if (!every_cell && !sel.contains(rows[r], cols[i])) continue;
        // Marks where this cell's text begins, so the replacement further down cannot touch the
        // separators written before it.
        const std::size_t at = out.size();
        bool value = false;
        if (direct) {
          const tavix_core::CellRef cell = data->cell(row, cols[i]);
          value = cell.has_value();
          // The fast path: plain ASCII without tabs or newlines needs neither conversion nor
          // replacement. Bit values are excluded because their bytes have to go through
          // append_full_text.
          if (value && kinds[i] != tavix_core::kKindBit && tavix_core::chars::is_ascii_without(cell.bytes(), "\t\n")) {
            out += cell.bytes();
            continue;
          }
          if (value) tavix_core::append_full_text(out, cell.bytes(), kinds[i]);
        } else {
          value = view.append_cell(out, *data, rows[r], cols[i]);
        }
        if (!value) {
          out += "NULL";
          continue;
        }
        // A tab or newline inside a value would start a new field or row in the pasted text, so it
        // becomes a space.
        for (std::size_t k = at; k < out.size(); ++k)
          if (out[k] == '\t' || out[k] == '\n') out[k] = ' ';
      }
    }
  }
  services_.clipboard(out);
}

// Takes the cursor cell only, however much is selected, and copies it without replacing tabs or
// newlines.
void DataGrid::copy_value() {
  if (!result_ || !sel.has_cursor) return;
  services_.clipboard(cell_value(sel.cursor.row, sel.cursor.col).value_or("NULL"));
}

void DataGrid::copy_column_values() {
  Update update(*this);
  if (!result_ || !sel.has_cursor) return;
  std::vector<std::uint64_t> rows = sel.rows();
  // Fewer than two selected rows means the whole column: the list becomes 0 up to total_rows() -
  // 1, inserted rows included. With three rows selected, just those three are copied.
  if (rows.size() < 2) {
    rows.resize(total_rows());
    for (std::uint64_t r = 0; r < rows.size(); ++r) rows[r] = r;
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    out += cell_value(rows[i], sel.cursor.col).value_or("NULL");
  }
  services_.clipboard(out);
  emit(grid_event::Toast{"Copied " + tavix_core::fmt::count(rows.size()) + " values"});
}

// The arguments are taken by value because the coroutine outlives the call that starts it; its
// frame keeps the session and names alive while it waits. A failed fetch and an empty statement
// both give none.
asio::awaitable<std::optional<std::string>> ddl_task(std::shared_ptr<tavix_core::Session> session, std::string database,
                                                     std::string table) {
  auto ddl = co_await tavix_core::catalog::ddl(std::move(session), std::move(database), tavix_core::ObjectKind::Table,
                                               std::move(table));
  if (!ddl || ddl->empty()) co_return std::nullopt;
  co_return std::move(ddl).value();
}

void DataGrid::copy_as(std::uint8_t format) {
  Update update(*this);
  using namespace tavix_core::export_;
  // Numbers past Delete are refused here, before they are cast to Format and used as an index into
  // the name tables.
  if (!result_ || format > static_cast<std::uint8_t>(Format::Delete)) return;
  // These are data rows, so a selection made up only of inserted rows comes back empty and nothing
  // is copied.
  auto [rows, cols] = selection_rows_src();
  if (rows.empty()) return;
  SqlOptions sql = SqlOptions::load();
  const auto [database, table] = sql_target();
  if (is_sql_format(static_cast<Format>(format)) && sql.structure && session && !table.empty()) {
    // The CREATE statement first; a failed fetch copies without it.
    ui::spawn_for<DataGrid, std::optional<std::string>>(
        shared_from_this(), fg_, ddl_task(session, database, table),
        [format, rows = std::move(rows), cols = std::move(cols), sql](
            DataGrid& grid, tavix_core::Result<std::optional<std::string>> ddl) {
          Update inner(grid);
          grid.write_copy_as(format, rows, cols, sql, ddl.ok() ? *ddl : std::nullopt);
        });
    // The callback does the copying once the statement has arrived or failed.
    return;
  }
  write_copy_as(format, rows, cols, sql, std::nullopt);
}

// Runs either directly from copy_as or later from its callback, so it checks again that a result
// is present.
void DataGrid::write_copy_as(std::uint8_t format, const std::vector<std::uint32_t>& rows,
                             const std::vector<std::size_t>& cols, const tavix_core::export_::SqlOptions& sql,
                             const std::optional<std::string>& ddl) {
  using namespace tavix_core::export_;
  if (!result_) return;
  const auto f = static_cast<Format>(format);
  // SQL formats write all columns of the result, not just the selected ones; the other formats
  // keep to cols.
  std::vector<std::size_t> all;
  if (is_sql_format(f)) {
    all.resize(result_->columns().size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  }
  // Copied into a local because o.keys is only a span. It has to live until to_string returns, as
  // do rows, cols and all.
  std::vector<std::size_t> keys;
  if (edits) keys = edits->keys;
  const auto [database, table] = sql_target();
  ExportOptions o;
  o.format = f;
  o.header = true;
  o.sql = sql;
  // The loaded option may ask for the structure, but it is switched off when no statement was
  // obtained.
  o.sql.structure = ddl.has_value();
  if (ddl) o.ddl = *ddl;
  o.driver = session ? session->driver() : tavix_core::Driver::Mysql;
  o.table = table;
  o.database = database;
  o.rows = std::span<const std::uint32_t>(rows);
  o.columns = std::span<const std::size_t>(is_sql_format(f) ? all : cols);
  if (!keys.empty()) o.keys = std::span<const std::size_t>(keys);
  const std::string text = to_string(*result_, o, session ? session->value_quoting() : tavix_core::sql::ValueQuoting{});
  if (text.empty()) {
    // The writer produced nothing (no key to address rows, or bytes that are
    // not text): say so instead of reporting a copy.
    emit(grid_event::Toast{"Couldn't copy the selection as " + std::string(format_label(f))});
    return;
  }
  services_.clipboard(text);
  // The two tables follow the numeric order of Format: 0 to 6 index kNames, 7 to 9 index
  // kStatements after subtracting 7. So 2 reads "JSON" and 8 reads "UPDATE". A format added or
  // moved in the enum needs the same change here.
  static constexpr const char* kNames[] = {"CSV", "TSV", "JSON", "NDJSON", "Markdown", "HTML", "Excel"};
  static constexpr const char* kStatements[] = {"INSERT", "UPDATE", "DELETE"};
  const std::string n = tavix_core::fmt::count(rows.size());
  std::string what;
  if (is_sql_format(f)) {
    what = n + " " + kStatements[format - 7] + (rows.size() == 1 ? " statement" : " statements");
  } else {
    what = n + " rows as " + kNames[format];
  }
  emit(grid_event::Toast{"Copied " + what + " · " + tavix_core::fmt::bytes(text.size()) +
                         (is_sql_format(f) ? " · options: Copy as SQL…" : "")});
}

namespace {

// The counts of a selection and its numeric columns.
struct SummaryShape {
  SelectionSummary counts;
  std::vector<std::size_t> numeric;
  // The size measure that is compared with the summary limits. With several rectangles it also
  // counts the gaps between them.
  std::uint64_t cells() const { return counts.rows * numeric.size(); }
};

SummaryShape summary_shape(const Sel& sel, const tavix_core::ResultSet& result) {
  SummaryShape shape;
  const auto rects = sel.rects();
  // For one rectangle the count is plain arithmetic, 5 to 9 giving 5 rows, which avoids building a
  // row list that may be very long.
  shape.counts.rows = rects.size() == 1 ? rects[0].to.row - rects[0].from.row + 1 : sel.rows().size();
  const auto cols = sel.cols();
  shape.counts.cols = cols.size();
  const auto& meta = result.columns();
  for (std::size_t c : cols)
    if (c < meta.size() && tavix_core::is_numeric_kind(meta[c].kind)) shape.numeric.push_back(c);
  return shape;
}

// Every numeric cell of each rectangle in turn (a cell of two overlapping
// rectangles twice): staged texts while there are staged changes, else the
// stored bytes. Reads the result under its read lock; any thread.
std::optional<SelectionStats> stats_of(const ViewRows& view, const std::vector<SelRect>& rects,
                                       const std::vector<std::size_t>& numeric) {
  // Staged changes force the slower path through cell_value, which also reaches inserted rows.
  // Without them the loop ends at the base rows and reads the bytes directly.
  const bool staged = view.edits && view.edits->count() > 0;
  const std::uint64_t total = view.total(), stored = view.base();
  SelectionStats st;
  // Starting from the opposite extremes lets the first number replace both.
  st.min = std::numeric_limits<double>::max();
  st.max = std::numeric_limits<double>::lowest();
  auto add = [&](std::string_view text) {
    const auto v = tavix_core::numeric_key(text);
    // Text that does not parse as a number is left out of the count too, so it does not pull the
    // average down.
    if (!v) return;
    st.sum += *v;
    ++st.count;
    if (!std::isnan(*v)) {
      st.min = std::min(st.min, *v);
      st.max = std::max(st.max, *v);
    }
  };
  if (staged) {
    // cell_value takes the result's read lock for each cell.
    for (const auto& rect : rects)
      for (std::uint64_t r = rect.from.row; r <= rect.to.row && r < total; ++r)
        for (std::size_t c : numeric)
          if (c >= rect.from.col && c <= rect.to.col)
            if (auto v = view.cell_value(r, c)) add(*v);
  } else {
    // The walk gets the row count up front and does not ask the result for it again inside the
    // loop.
    ViewRows::Walk walk(view, view.result->row_count());
    auto rows = view.result->rows();
    for (const auto& rect : rects)
      for (std::uint64_t r = rect.from.row; r <= rect.to.row && r < stored; ++r)
        for (std::size_t c : numeric)
          if (c >= rect.from.col && c <= rect.to.col)
            if (const auto row = walk.data_row(r)) {
              const auto cell = rows->cell(*row, c);
              if (cell.has_value() && tavix_core::is_valid_utf8(cell.bytes())) add(cell.bytes());
            }
  }
  // Also keeps the division below from running with a count of zero.
  if (st.count == 0) return std::nullopt;
  st.avg = st.sum / static_cast<double>(st.count);
  return st;
}

}  // namespace

// Computes everything in the calling thread. Too large a selection, or one without numeric
// columns, still gets its row and column counts, only without statistics.
std::optional<SelectionSummary> DataGrid::compute_summary() const {
  if (!result_ || !sel.has_cursor) return std::nullopt;
  SummaryShape shape = summary_shape(sel, *result_);
  if (shape.numeric.empty() || shape.cells() > kSummaryCellLimit) return shape.counts;
  shape.counts.stats = stats_of(view_rows(), sel.rects(), shape.numeric);
  return shape.counts;
}

// Small selections are summarised at once. Those between the two limits show their counts first
// and get their statistics from a background job, which announces them with a second
// SelectionChanged.
void DataGrid::refresh_summary() {
  // Raised before any return, so that a job still running for an earlier selection finds a
  // different number and drops its result.
  ++summary_seq_;
  std::optional<SummaryShape> shape;
  if (result_ && sel.has_cursor) shape = summary_shape(sel, *result_);
  // Selections above the upper limit also take this branch, because the default summary service
  // leaves out their statistics and so stays quick.
  if (!shape || shape->cells() <= kForegroundSummaryCells || shape->cells() > kSummaryCellLimit) {
    auto summary = services_.summary ? services_.summary(*this) : std::nullopt;
    summary_ = summary ? std::make_shared<const SelectionSummary>(*summary) : nullptr;
    return;
  }
  // The counts now; the statistics when the background has read them.
  summary_ = std::make_shared<const SelectionSummary>(shape->counts);
  // Holds all that the background needs, so the job does not read the grid itself. The result and
  // the row orders are shared; the edits are copied because the grid may change them meanwhile.
  struct Job {
    std::shared_ptr<tavix_core::ResultSet> result;
    std::shared_ptr<const RowSubset> filter;
    std::shared_ptr<const std::vector<std::uint32_t>> perm;
    std::optional<Edits> edits;
    std::vector<SelRect> rects;
    std::vector<std::size_t> numeric;
    SelectionSummary counts;
  };
  auto job = std::make_shared<Job>();
  job->result = result_;
  job->filter = filter_rows;
  job->perm = sort_perm;
  job->edits = edits;
  job->rects = sel.rects();
  job->numeric = std::move(shape->numeric);
  job->counts = shape->counts;
  const std::uint64_t seq = summary_seq_;
  const Sel read_sel = sel;
  const std::size_t staged = edits ? edits->count() : 0;
  // A weak pointer lets a grid be destroyed while its job still runs.
  std::weak_ptr<DataGrid> weak = weak_from_this();
  // Only a plain pointer is kept, so the Foreground has to outlive the job.
  ui::Foreground* fg = &fg_;
  fg_.background([job, seq, read_sel, staged, weak, fg] {
    const ViewRows view{job->result.get(), job->filter.get(), job->perm.get(), job->edits ? &*job->edits : nullptr};
    auto summary = std::make_shared<SelectionSummary>(job->counts);
    summary->stats = stats_of(view, job->rects, job->numeric);
    // The grid is touched only in this posted function, not in the background one.
    fg->post([job, seq, read_sel, staged, weak, summary] {
      auto self = weak.lock();
      // The statistics are used only if the sequence number, selection, result, filter, sort order
      // and number of staged changes are all as they were at the start.
      if (!self || self->summary_seq_ != seq || self->sel != read_sel || self->result_ != job->result ||
          self->filter_rows != job->filter || self->sort_perm != job->perm ||
          (self->edits ? self->edits->count() : 0) != staged)
        return;
      Update update(*self);
      self->summary_ = summary;
      self->emit(grid_event::SelectionChanged{});
    });
  });
}

// Translates the selected view rows into data rows, in view order. Inserted rows have no data row
// and are left out.
std::pair<std::vector<std::uint32_t>, std::vector<std::size_t>> DataGrid::selection_rows_src() const {
  std::vector<std::uint32_t> rows;
  if (!sel.has_cursor) return {rows, {}};
  if (!result_) return {rows, sel.cols()};
  const ViewRows view = view_rows();
  const std::uint64_t stored = result_->row_count();
  const std::uint64_t base = view.base(stored);
  const auto picked = sel.rows();
  rows.reserve(picked.size());
  ViewRows::Walk walk(view, stored);
  for (std::uint64_t r : picked)
    if (r < base)
      if (auto d = walk.data_row(r)) rows.push_back(static_cast<std::uint32_t>(*d));
  return {rows, sel.cols()};
}

tavix_core::export_::ExportRequest DataGrid::export_request(bool sql_mode, bool selected) const {
  tavix_core::export_::ExportRequest req;
  req.selected = selection_rows_src().first;
  // The filter is preferred because its rows were already collected in sort order; the permutation
  // alone would bring back rows the search removed.
  if (filter_rows) {
    req.view_rows = *filter_rows->as_list();
  } else if (sort_perm) {
    req.view_rows = *sort_perm;
  }
  if (edits)
    for (std::size_t k : edits->keys) req.key_columns.push_back(k);
  // An explicit target wins over the table name. With neither, req.target stays unset.
  if (target) {
    req.target = target;
  } else if (!table_name.empty()) {
    req.target = sql_target();
  }
  req.result = result_;
  req.session = session;
  req.sql_only = sql_mode;
  // An empty list of selected rows widens the scope to all loaded rows, which also happens when
  // only inserted rows are selected.
  const bool all = !selected || req.selected.empty();
  req.scope = all ? tavix_core::export_::ExportScope::Loaded : tavix_core::export_::ExportScope::Selected;
  return req;
}

void DataGrid::open_export(bool sql_mode, bool selected) {
  Update update(*this);
  if (!result_ || !services_.export_dialog) return;
  emit(services_.export_dialog(export_request(sql_mode, selected)));
}

}  // namespace tavix::grid
