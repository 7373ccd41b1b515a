#pragma once
// The model of a result grid: one shared result set, possibly still filling,
// with the view state around it (widths, row order, selection, staged
// edits). Plain C++ on the UI thread; the painted widget reads it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foreground.hpp"
#include "grid/model/cell_editor.hpp"
#include "grid/model/edits.hpp"
#include "grid/model/geom.hpp"
#include "grid/model/grid_event.hpp"
#include "grid/model/hit.hpp"
#include "grid/model/sel.hpp"
#include "grid/model/view_rows.hpp"

namespace tavix_core {
class ResultSet;
class Session;
namespace export_ {
struct ExportRequest;
struct SqlOptions;
}  // namespace export_
}  // namespace tavix_core

namespace tavix::grid {

/// The numeric statistics of a selection.
struct SelectionStats {
  double sum = 0, avg = 0, min = 0, max = 0;
  std::uint64_t count = 0;
  friend bool operator==(const SelectionStats&, const SelectionStats&) = default;
};

/// A selection's counts for the status line, and its numbers' statistics.
struct SelectionSummary {
  std::optional<SelectionStats> stats;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  friend bool operator==(const SelectionSummary&, const SelectionSummary&) = default;
};

/// A foreign-key target of a column.
struct ColRef {
  std::string database;
  std::string table;
  std::string column;
  friend bool operator==(const ColRef&, const ColRef&) = default;
};

/// Who owns a grid.
enum class OwnerKind : std::uint8_t { Query = 0, Table = 1, List = 2 };

/// One static column of `set_static`: a name and a display kind code.
struct StaticColumn {
  std::string name;
  std::uint8_t kind = 3;
};

/// The cursor row as the inspector reads it: (column, type text, value).
using RowValues = std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>;

class DataGrid;

/// Builds the export dialog for a request and says how wide to show it:
/// (view, focus, width).
using ExportFactory = std::function<grid_event::ShowView(tavix_core::export_::ExportRequest)>;

/// What a grid and its widget call outside themselves, handed to the grid
/// when it is made. The defaults do the grid's own work and reach nothing
/// outside it: no clipboard, no URL opening, no export dialog.
struct GridServices {
  GridServices();

  /// Computes the summary of a selection of at most
  /// `DataGrid::kForegroundSummaryCells` numeric cells: `compute_summary`.
  std::function<std::optional<SelectionSummary>(const DataGrid&)> summary;
  /// Starts a search of `find_text` over the new result: `refresh_search`.
  std::function<void(DataGrid&)> search;
  /// Begins editing the cursor cell with the typed text (none: Enter):
  /// `begin_edit`.
  std::function<void(DataGrid&, std::optional<std::string>)> begin_edit;
  /// Commits an open inline editor; false when its value was rejected.
  std::function<bool(DataGrid&)> commit_editor;
  /// Closes an open inline editor without committing; false when none was open.
  std::function<bool(DataGrid&)> cancel_editor;
  /// Puts text on the clipboard.
  std::function<void(const std::string&)> clipboard;
  /// Opens a checked http(s) URL with the platform.
  std::function<void(const std::string&)> open_url;
  /// The export dialog's factory; without it `open_export` builds the
  /// request and stops.
  ExportFactory export_dialog;

  // The widget's.
  /// The header tooltip's text for a column: its name and type.
  std::function<std::string(const DataGrid&, std::size_t col)> describe;
  /// Copy (with headers when asked), copy the cursor value, delete the
  /// selected rows, set NULL, open the long value editor.
  std::function<void(DataGrid&, bool headers)> copy;
  std::function<void(DataGrid&)> copy_value;
  std::function<void(DataGrid&)> delete_rows;
  std::function<void(DataGrid&)> set_null;
  std::function<void(DataGrid&)> edit_long;
};

class DataGrid : public std::enable_shared_from_this<DataGrid> {
 public:
  using Handler = std::function<void(const GridEvent&)>;
  /// Keeps a subscription; dropping it unsubscribes.
  using Subscription = std::shared_ptr<void>;

  /// Above this many numeric cells the statistics are read in the
  /// background; the counts are there at once.
  static constexpr std::uint64_t kForegroundSummaryCells = 100'000;
  /// Numeric cells past which the summary has no statistics.
  static constexpr std::uint64_t kSummaryCellLimit = 3'000'000;

  /// A grid with no result, row 26, header 30, gutter 44, "No results",
  /// calling out through `services`.
  static std::shared_ptr<DataGrid> create(OwnerKind owner, ui::Foreground& fg, GridServices services = {});

  DataGrid(const DataGrid&) = delete;
  DataGrid& operator=(const DataGrid&) = delete;
  ~DataGrid();

  /// Events arrive after the grid's current update, in emission order.
  Subscription subscribe(Handler handler);

  /// Binds a result (same shape keeps widths and clamps the cursor).
  void set_result(std::shared_ptr<tavix_core::ResultSet> result);
  /// Shows owner rows as a finished result. With the same column count the
  /// rows are replaced in place: widths, sort and search stay (applied to the
  /// new rows at once), the scroll position is clamped, and the selection
  /// follows its rows by the text of column `key` when one is given (it is
  /// dropped when its row is gone), else keeps its positions.
  void set_static(const std::vector<StaticColumn>& columns,
                  const std::vector<std::vector<std::optional<std::string>>>& rows,
                  std::optional<std::size_t> key = std::nullopt);
  /// Starts the 16 ms fill poll while the result is running.
  void ensure_poll();
  /// Widens the columns that are not user-sized to fit header and content.
  void autosize();

  /// The row order and staged values as a plain value (UI thread: it
  /// borrows the grid's parts).
  ViewRows view_rows() const;
  /// The row order: the filter's rows, else the sort's permutation, else
  /// none (stored order). UI thread.
  std::shared_ptr<const RowSubset> row_order() const;
  /// Rows of the row order (filter, else sort, else stored rows).
  std::uint64_t base_rows() const;
  /// Base rows plus staged inserted rows.
  std::uint64_t total_rows() const;
  /// The data row a view row shows; none for inserted rows and past the end.
  std::optional<std::uint64_t> data_row(std::uint64_t view_row) const;
  /// The cell's text with staged edits applied; none for NULL, unset
  /// inserted cells and out of range.
  std::optional<std::string> cell_value(std::uint64_t view_row, std::size_t col) const;
  /// The cursor row's columns, types and values; none without a cursor row.
  std::optional<RowValues> current_row() const;
  /// (database, table) that edits address.
  std::pair<std::string, std::string> sql_target() const;
  /// Tells the user why edits are refused, at most once every 3 s.
  void explain_readonly();
  /// Recomputes the summary and emits SelectionChanged; a large selection's
  /// statistics follow from the background with a second SelectionChanged,
  /// installed only while the selection, the row order and the staged
  /// changes are those they were read for.
  void selection_changed();

  // Staging: nothing is written until the owner commits `edits`.
  /// The rule of a column: `col_edits`, else from the result's column, else
  /// an empty rule (text, not nullable).
  ColEdit col_edit(std::size_t col) const;
  /// Stages a value (none = NULL) of a view row's cell; a value equal to the
  /// stored one drops the staged value. Without `edits` nothing happens.
  void stage(std::uint64_t view_row, std::size_t col, std::optional<std::string> value);
  /// Appends a row of unset cells and puts the cursor on it.
  void insert_row();
  /// Drops every staged change (keys stay) and closes the inline editor.
  void discard_edits();
  /// Stages copies of the selected loaded rows, keys generated by the server
  /// left unset.
  void duplicate_selected();
  /// Toggles deletion of the selected loaded rows; selected inserted rows go.
  void delete_selected();
  /// Tells the owner and the painter that `edits` was changed directly
  /// (EditsChanged, then a repaint).
  void edits_changed();
  /// Whether Set NULL applies: a cursor in a nullable column (the cell
  /// menu's item and the key follow it).
  bool can_set_null() const;
  /// Stages NULL in every selected cell, when `can_set_null`.
  void set_null_selected();
  /// Stages an empty text in every selected cell.
  void set_empty_selected();
  /// Unsets the selected cells of staged inserted rows, so that the
  /// column's default applies; loaded rows are not touched.
  void set_default_selected();
  /// Whether the cursor is on a staged inserted row.
  bool cursor_on_inserted_row() const;

  // The inline editor.
  /// Opens it on the cursor cell (`initial`: the typed text that started
  /// editing), toggles a boolean cell, or opens the long editor.
  void begin_edit(std::optional<std::string> initial);
  /// Ends the inline editor and stages its value; false when the text is
  /// invalid (the editor then stays open with its message).
  bool commit_editor();
  /// Drops the inline editor without staging.
  void cancel_editor();
  /// Moves the editor's caret to the character nearest to window x.
  void place_caret_at(float x);
  /// Replaces the editor's text (the "Now" button, the SET list).
  void editor_set_text(std::string text);
  /// Typing in the input: keeps the text and clears a shown message.
  void editor_typed(std::string text, std::size_t caret);
  /// Stages an ENUM pick (none: the "NULL" item) and closes the editor.
  void editor_pick(std::optional<std::string> member);
  /// Flips one SET member and rewrites the text.
  void editor_toggle_member(std::size_t member);
  /// "Now" in the column's format.
  void editor_now();
  const std::optional<CellEditor>& cell_editor() const { return cell_editor_; }

  // The long value editor.
  void open_value_editor();
  void apply_value_editor();
  void reformat_value_editor(bool pretty);
  void value_editor_set_null();
  void close_value_editor();
  void value_editor_typed(std::string text);
  const std::optional<ValueEditor>& value_editor() const { return value_editor_; }

  /// Local time for "Now"; tests fix it.
  std::function<std::string(const std::string& pattern)> local_time;
  // Copying, summaries and export.
  /// The selection as tab-separated text (NULL as "NULL") to the clipboard.
  void copy_tsv(bool headers);
  /// The cursor cell's full value to the clipboard.
  void copy_value();
  /// The cursor column's values of the selected rows (of every row when at
  /// most one is selected), one per line; toasts the count.
  void copy_column_values();
  /// The selection in an export format (the writer's format code) to the
  /// clipboard, with a notice of rows and size. The SQL formats take every
  /// column and the grid's SQL target; when the saved SQL options ask for
  /// the structure and the grid has a session and a target table, the
  /// CREATE statement is fetched first (`ddl_task`, grid/ddl_task.hpp) and the copy lands when
  /// it is there, with it or, should the fetch fail, without it.
  void copy_as(std::uint8_t format);
  /// Counts and numeric statistics of the selection; none without a cursor.
  std::optional<SelectionSummary> compute_summary() const;
  /// Selected view rows as data rows (inserted rows left out), with the columns.
  std::pair<std::vector<std::uint32_t>, std::vector<std::size_t>> selection_rows_src() const;
  /// The request for the export dialog.
  tavix_core::export_::ExportRequest export_request(bool sql_mode, bool selected) const;
  /// Opens the export dialog through the services' `export_dialog` (ShowView
  /// to the owner).
  void open_export(bool sql_mode, bool selected);

  // What menus ask of the owner.
  void open_query(std::string sql) { emit(grid_event::OpenQuery{std::move(sql)}); }
  void add_filter(tavix_core::FilterOp op, std::string column, std::string value) {
    emit(grid_event::AddFilter{op, std::move(column), std::move(value)});
  }
  void open_referenced(const ColRef& ref, std::string value) {
    emit(grid_event::OpenReferenced{ref.database, ref.table, ref.column, std::move(value)});
  }
  void show_referencing(std::string column, std::string value) {
    emit(grid_event::ShowReferencing{std::move(column), std::move(value)});
  }
  void show_text(std::string column, std::string text) {
    emit(grid_event::ShowText{std::move(column), std::move(text)});
  }

  // Selection and keys.
  /// Moves the cursor to (row, col), clamped; `extend` keeps the anchor,
  /// `add` keeps the selection as a further rectangle. Scrolls it into view.
  void select_cell(std::uint64_t row, std::size_t col, bool extend, bool add);
  /// Moves the cursor by signed deltas, clamped (from (0, 0) without one).
  void move_by(std::int64_t d_row, std::int64_t d_col, bool extend);
  void select_all();
  void select_column(std::size_t col);
  /// Rows of a page: visible rows less one, at least one.
  std::int64_t page_step() const;
  /// Escape: collapses a selection (true) or leaves the key to the
  /// enclosing views (false).
  bool escape();
  /// Typed text without control/alt/command: starts editing on an editable
  /// grid (true: the key stops), explains the read-only state otherwise.
  bool on_key(const std::string& text, bool modified);
  /// Enter: edits, activates the row (list owners) or explains.
  void edit_key();

  // Geometry of the last frame.
  Hit hit(float x, float y) const;
  /// The largest scroll offsets (x, y).
  std::pair<float, float> max_scroll() const;
  void clamp_scroll();
  /// Fits a column to its header and the cells on screen; marks it user-sized.
  void autosize_col(std::size_t col);
  /// The header under the pointer; the tooltip follows after 450 ms.
  void set_hover_header(std::optional<std::size_t> col);
  std::optional<std::size_t> hovered_header() const { return hovered_header_; }
  std::optional<std::size_t> tooltip_col() const { return tooltip_col_; }

  // Mouse.
  void on_down(const PointerDown& event);
  /// Pointer motion while a drag is under way.
  void drag_to(float x, float y);
  /// Ends a drag (release, or motion without the button).
  void end_drag();
  /// Pointer motion without a drag: header hover and link hover.
  void hover(float x, float y);
  /// Scrolls by wheel deltas in pixels; false when nothing moved.
  bool wheel(float dx, float dy);
  GridDrag drag;
  std::optional<std::size_t> menu_col;
  std::optional<CellPos> hover_link;

  // Sorting and search.
  void header_clicked(std::size_t col, bool shift);
  /// Sets a sort state: ascending, descending or none.
  void sort_by(std::size_t col, std::optional<bool> ascending);
  /// Recomputes `filter_rows` for `find_text` in the background.
  void refresh_search();

  // The view state, read and written by the grid's painter and handlers.
  OwnerKind owner_kind() const { return owner_kind_; }
  const std::shared_ptr<tavix_core::ResultSet>& result() const { return result_; }
  std::uint64_t seen_version() const { return seen_version_; }
  std::vector<float>& col_widths() { return col_widths_; }
  std::vector<bool>& col_fixed() { return col_fixed_; }
  std::vector<std::optional<ColRef>>& col_refs() { return col_refs_; }
  std::shared_ptr<const std::vector<std::uint32_t>> sort_perm;
  std::shared_ptr<const RowSubset> filter_rows;
  std::size_t sort_col = 0;
  std::optional<bool> sort_asc;
  std::vector<std::pair<std::string, bool>> sort_list;
  std::string find_text;
  Sel sel;
  std::string table_name;
  std::vector<ColEdit> col_edits;
  std::optional<Edits> edits;
  bool editable = false;
  std::optional<std::pair<std::string, std::string>> target;
  std::optional<std::string> readonly_reason;
  std::optional<ui::Instant> last_readonly_notice;
  std::shared_ptr<tavix_core::Session> session;
  std::shared_ptr<std::string> empty_text = std::make_shared<std::string>("No results");
  std::pair<float, float> scroll{0, 0};
  bool keep_scroll = false;
  const SharedGeom& geom() const { return geom_; }
  const std::shared_ptr<const SelectionSummary>& summary() const { return summary_; }
  bool polling() const { return poll_ != nullptr; }
  /// Repaints asked for so far; the widget sets `on_repaint` to draw.
  std::uint64_t repaints() const { return repaints_; }
  std::function<void()> on_repaint;
  /// What the grid and its widget call outside themselves.
  const GridServices& services() const { return services_; }

 private:
  DataGrid(OwnerKind owner, ui::Foreground& fg, GridServices services);
  class Update;
  void emit(GridEvent event);
  void repaint();
  bool poll_tick();

  const OwnerKind owner_kind_;
  ui::Foreground& fg_;
  const GridServices services_;
  std::shared_ptr<tavix_core::ResultSet> result_;
  std::uint64_t seen_version_ = 0;
  std::vector<float> col_widths_;
  std::vector<bool> col_fixed_;
  std::vector<std::optional<ColRef>> col_refs_;
  SharedGeom geom_ = std::make_shared<Geom>();
  std::shared_ptr<const SelectionSummary> summary_;
  std::uint64_t summary_seq_ = 0;
  void refresh_summary();
  /// Copy As of captured rows and columns, with the CREATE statement when given.
  void write_copy_as(std::uint8_t format, const std::vector<std::uint32_t>& rows, const std::vector<std::size_t>& cols,
                     const tavix_core::export_::SqlOptions& sql, const std::optional<std::string>& ddl);
  std::unique_ptr<ui::Loop> poll_;
  std::uint64_t repaints_ = 0;
  std::optional<CellEditor> cell_editor_;
  std::optional<ValueEditor> value_editor_;
  void move_cursor_to(std::uint64_t row, std::size_t col);
  /// The first view row whose `key` cell holds `value`.
  std::optional<std::uint64_t> row_with(std::size_t key, const std::string& value) const;
  /// Scrolls the least that shows the cell, by the last painted geometry.
  void scroll_into_view(std::uint64_t row, std::size_t col);
  bool row_deleted(std::uint64_t view_row) const;
  std::optional<std::size_t> hovered_header_;
  std::optional<std::size_t> tooltip_col_;
  std::unique_ptr<ui::Loop> hover_task_;
  std::uint64_t search_seq_ = 0;
  std::shared_ptr<std::atomic<bool>> search_stop_;
  // row_order()'s wrapper of sort_perm, while someone holds it: it holds the
  // permutation itself, so it tells which one it wraps.
  mutable std::weak_ptr<const RowSubset> perm_rows_;
  void clear_selection();
  /// Keeps the cursor and anchor rows inside the rows shown.
  void clamp_selection();
  /// Drops the search in flight: it stops scanning and is not applied.
  void cancel_search();
  /// The rows of `result` matching `text`, among `perm` when given (see
  /// ResultSet::search). Any thread.
  static std::shared_ptr<const RowSubset> search_rows(const tavix_core::ResultSet& result, const std::string& text,
                                                      std::shared_ptr<const std::vector<std::uint32_t>> perm,
                                                      const std::atomic<bool>* stop = nullptr);
  /// Stages one value (none = NULL) in every cell of every selection rectangle.
  void stage_selected(const std::optional<std::string>& value);

  int depth_ = 0;  // nesting of the current update
  std::vector<GridEvent> queued_;
  std::vector<std::weak_ptr<Handler>> handlers_;
};

}  // namespace tavix::grid
