#pragma once
// The table data tab's model: one table or view browsed page by page on the
// server, its filter rows and raw condition, the exact count, foreign keys
// followed both ways, the metadata sections and the staged row edits with
// their commit. Plain C++ on the UI thread; the tab's widget draws it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foreground.hpp"
#include "app/tab_event.hpp"
#include "grid/model/data_grid.hpp"
#include "tavix/browse/browse.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/table_ref.hpp"

namespace tavix_core {
class Execution;
class Session;
}  // namespace tavix_core

namespace tavix::table {

/// The sections of the tab.
using Section = app::TableSection;

/// One filter row of the bar.
struct FilterRow {
  std::string column;
  std::string value;
  bool enabled = true;
  tavix_core::FilterOp op = tavix_core::FilterOp::Eq;
  /// False for a row the bar added empty until its value is edited: such a
  /// row gives no condition (an "=" on an empty text would filter every row).
  bool touched = true;
  friend bool operator==(const FilterRow&, const FilterRow&) = default;
};

/// Whether an operator shows a value input (IS NULL, IS NOT NULL and "is
/// empty" take none).
bool op_takes_value(tavix_core::FilterOp op);

/// The first row of the last page of `total` rows.
constexpr std::uint64_t last_page_offset(std::uint64_t total, std::uint64_t page_size) {
  return total == 0 || page_size == 0 ? 0 : page_size * ((total - 1) / page_size);
}

/// The pager's rows per page choices.
inline constexpr std::uint64_t kPageSizes[] = {100, 300, 1000, 5000};

/// The toast of a reload refused while edits are staged.
inline constexpr const char* kStagedFirst = "Commit or discard the staged changes first";

/// What one metadata load brings back.
struct TableMeta {
  std::shared_ptr<const tavix_core::Catalog> catalog;
  std::vector<std::string> row_key;
  std::vector<tavix_core::IndexInfo> indexes;
  std::string ddl;
};

class TableTab : public std::enable_shared_from_this<TableTab> {
 public:
  struct Init {
    std::shared_ptr<tavix_core::Session> session;
    std::string database;
    tavix_core::catalog::TableRef table;
    /// The catalog record of the object, when the connection's object list has it.
    std::optional<tavix_core::TableInfo> info;
    std::optional<app::TableFilter> filter;
    std::optional<app::TabId> origin;
    app::TabId id = 0;
    /// What the tab's grids call outside themselves.
    grid::GridServices grid;
  };

  /// A tab that has not loaded anything yet; call `open` to load metadata
  /// and the first page. `fg` outlives the tab and its work.
  static std::shared_ptr<TableTab> create(Init init, ui::Foreground& fg);
  TableTab(const TableTab&) = delete;
  TableTab& operator=(const TableTab&) = delete;
  ~TableTab();

  std::function<void(app::TabEvent)> on_event;
  std::function<void()> on_redraw;

  /// Loads the metadata, then the first page.
  void open();

  // Paging.
  /// The page request the state describes now.
  tavix_core::BrowseSpec spec() const;
  /// Requests that page. Refused (with a toast) while edits are staged,
  /// unless `after_commit`.
  bool reload(bool after_commit = false);
  /// Refresh of the workspace: the page (keeping the scroll), or the
  /// metadata of the other sections after a catalog refresh.
  void refresh();
  void count_exact();
  /// One poll step of the page: true while it goes on.
  bool poll_tick();
  void go_first();
  void go_prev();
  void go_next();
  void go_last();
  void set_page_size(std::uint64_t size);
  /// The pager's total: the exact count, else the estimate when nothing
  /// filters; none when unknown.
  std::optional<std::uint64_t> total() const;
  /// Rows of the shown page.
  std::uint64_t page_rows() const;
  /// Whether a page follows the shown one.
  bool has_next() const;

  // Filters.
  /// Appends a row and shows the bar; none: the first column of the shown result.
  void add_filter(std::optional<std::string> column, tavix_core::FilterOp op, std::string value, bool touched = true);
  void remove_filter(std::size_t index);
  void toggle_filter(std::size_t index);
  void set_filter_column(std::size_t index, std::string column);
  void set_filter_op(std::size_t index, tavix_core::FilterOp op);
  void set_filter_value(std::size_t index, std::string value);
  /// Enter in a value or the raw condition, or Apply: back to the first page.
  void apply_filters();
  /// The toolbar's Filters button and Find: shows or hides the bar.
  void toggle_filters();
  /// "Filters •": rows that give a condition.
  std::size_t active_filters() const;

  // Editing.
  /// Decides the grid's editability from the page and the metadata.
  void setup_edits();
  void allow_editing();
  void insert_row();
  /// The text of the staged changes; none without any.
  std::optional<std::string> preview_sql() const;
  void show_preview();
  void discard();
  void commit();
  void commit_now();
  /// The no-key banner is shown.
  bool show_no_key_banner() const;

  // Metadata.
  void load_meta();
  /// Fills the sections from a load, then decides editability.
  void apply_meta(TableMeta meta);

  /// Grid events of the data grid.
  void on_grid(const grid::GridEvent& event);

  const std::shared_ptr<tavix_core::Session>& session() const { return session_; }
  const std::string& database() const { return database_; }
  const tavix_core::catalog::TableRef& table() const { return table_; }
  /// The name shown and used for keys and the catalog ("schema.name" outside the default schema).
  const std::string& table_key() const { return key_; }
  const std::optional<tavix_core::TableInfo>& info() const { return info_; }
  bool is_view() const { return is_view_; }
  const std::shared_ptr<grid::DataGrid>& grid() const { return grid_; }
  const std::shared_ptr<grid::DataGrid>& columns_grid() const { return columns_grid_; }
  const std::shared_ptr<grid::DataGrid>& indexes_grid() const { return indexes_grid_; }
  const std::shared_ptr<grid::DataGrid>& fks_grid() const { return fks_grid_; }
  const std::string& ddl() const { return ddl_; }
  const std::optional<app::TabId>& origin() const { return origin_; }
  app::TabId id() const { return id_; }
  const std::shared_ptr<tavix_core::Execution>& browse() const { return browse_; }
  const std::optional<std::string>& where_clause() const { return where_clause_; }
  const std::optional<std::shared_ptr<const tavix_core::Catalog>>& catalog() const { return catalog_; }
  const std::optional<std::vector<std::string>>& row_key() const { return row_key_; }
  bool polling() const { return poll_ != nullptr; }
  bool counting() const { return counting_; }
  bool committing() const { return committing_; }

  std::vector<FilterRow> filters;
  std::string raw_where;
  bool show_filters = false;
  std::vector<std::pair<std::string, bool>> sort;
  std::uint64_t page_size = 300;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> exact_count;
  Section section = Section::Data;

 private:
  TableTab(Init init, ui::Foreground& fg);
  void send(app::TabEvent event);
  void redraw();
  bool data_reload_refused();
  void attach(const std::shared_ptr<tavix_core::ResultSet>& result);
  void set_key_links();
  void drop_edits();
  void open_referencing(const std::string& column, const std::string& value);

  ui::Foreground& fg_;
  std::shared_ptr<tavix_core::Session> session_;
  std::string database_;
  tavix_core::catalog::TableRef table_;
  std::string key_;
  std::optional<tavix_core::TableInfo> info_;
  bool is_view_ = false;
  std::optional<app::TabId> origin_;
  app::TabId id_ = 0;
  std::shared_ptr<grid::DataGrid> grid_, columns_grid_, indexes_grid_, fks_grid_;
  std::vector<grid::DataGrid::Subscription> subscriptions_;
  std::string ddl_;
  std::shared_ptr<tavix_core::Execution> browse_;
  bool shown_ = false;
  std::unique_ptr<ui::Loop> poll_;
  std::optional<std::string> where_clause_;
  tavix_core::BrowseSpec count_spec_;
  bool counting_ = false;
  std::optional<std::shared_ptr<const tavix_core::Catalog>> catalog_;
  std::optional<std::vector<std::string>> row_key_;
  /// The result columns the grid's key positions and rules were made for.
  std::vector<std::string> edit_columns_;
  bool allow_edit_ = false;
  bool committing_ = false;
};

}  // namespace tavix::table
