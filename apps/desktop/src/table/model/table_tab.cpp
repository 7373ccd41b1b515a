/*
 * Runs one table's tab: it browses a page of rows, loads the metadata, and stages and commits
 * edits through the data grid. open() starts the rows and the metadata independently, and attach()
 * and apply_meta() both call setup_edits(), so editing is set up by whichever arrives last.
 * Filters, sort, page size and offset are plain state that spec() gathers for each reload. Staged
 * edits block a reload, except the one after a commit, so actions either check
 * data_reload_refused() before changing state or restore the offset when reload() returns false.
 * Background work reports back through callbacks on the tab, and send() and redraw() pass news to
 * the owner.
 */
#include "table/model/table_tab.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/spawn.hpp"
#include "grid/model/commit_outcome.hpp"
#include "keys/label.hpp"
#include "table/model/texts.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::table {

using tavix_core::Result;

namespace {

bool blank(std::string_view s) { return tavix_core::chars::trim_space(s).empty(); }

using Meta = TableMeta;

// The arguments are taken by value because the coroutine suspends and needs its own copies. Only a
// failed catalog load fails the task: a failed key or index lookup leaves that field at its
// default, and a failed DDL load puts an explanation where the DDL would be.
asio::awaitable<Result<Meta>> load_meta_task(std::shared_ptr<tavix_core::Session> session, std::string database,
                                             tavix_core::catalog::TableRef table, std::string key, bool is_view) {
  Meta meta;
  auto catalog = co_await tavix_core::catalog::load(session, database, false);
  if (!catalog) co_return std::move(catalog).error();
  meta.catalog = std::move(catalog).value();
  if (!is_view) {
    if (auto k = co_await tavix_core::edit::row_key(session, database, key)) meta.row_key = std::move(k).value();
    if (auto ix = co_await tavix_core::catalog::indexes(session, database, table)) meta.indexes = std::move(ix).value();
  }
  auto ddl = co_await tavix_core::catalog::ddl(
      session, database, is_view ? tavix_core::ObjectKind::View : tavix_core::ObjectKind::Table, table);
  meta.ddl = ddl ? std::move(ddl).value() : ddl_failure_text(ddl.error().text());
  co_return meta;
}

// Without table info the engine is unknown and the answer is false.
bool non_transactional(const std::optional<tavix_core::TableInfo>& info) {
  return info && grid::keeps_statements(info->engine);
}

}  // namespace

// Filters with these operators are complete without a value, so spec() and active_filters() use
// them even if the row was never edited.
bool op_takes_value(tavix_core::FilterOp op) {
  using tavix_core::FilterOp;
  return op != FilterOp::IsNull && op != FilterOp::IsNotNull && op != FilterOp::IsEmpty;
}

// Subscribing happens here and not in the constructor, because a weak pointer to the tab exists
// only once a shared_ptr owns it. The callbacks hold weak pointers so that the tab's own grids do
// not keep it alive.
std::shared_ptr<TableTab> TableTab::create(Init init, ui::Foreground& fg) {
  auto tab = std::shared_ptr<TableTab>(new TableTab(std::move(init), fg));
  std::weak_ptr<TableTab> weak = tab;
  tab->subscriptions_.push_back(tab->grid_->subscribe([weak](const grid::GridEvent& e) {
    if (auto self = weak.lock()) self->on_grid(e);
  }));
  tab->subscriptions_.push_back(tab->fks_grid_->subscribe([weak](const grid::GridEvent& e) {
    auto self = weak.lock();
    const auto* activated = std::get_if<grid::grid_event::RowActivated>(&e);
    if (!self || !activated) return;
    // Column 2 is the "→ table" column that apply_meta() fills, so the two have to change
    // together.
    const auto target = self->fks_grid_->cell_value(activated->row, 2);
    if (!target || target->empty()) return;
    app::tab_event::OpenTable open;
    if (const auto dot = target->find('.'); dot != std::string::npos) {
      open.database = target->substr(0, dot);
      open.table = target->substr(dot + 1);
    } else {
      open.database = self->database_;
      open.table = *target;
    }
    self->send(std::move(open));
  }));
  return tab;
}

TableTab::TableTab(Init init, ui::Foreground& fg)
    : fg_(fg),
      session_(std::move(init.session)),
      database_(std::move(init.database)),
      table_(std::move(init.table)),
      info_(std::move(init.info)),
      origin_(init.origin),
      id_(init.id) {
  // init.session has already been moved from, so the member is read. Without a session the MySQL
  // form of the key is used.
  const auto dialect = session_ ? session_->driver() : tavix_core::Driver::Mysql;
  key_ = tavix_core::catalog::key_of(dialect, table_);
  is_view_ = info_ && info_->is_view;
  grid_ = grid::DataGrid::create(grid::OwnerKind::Table, fg_, init.grid);
  grid_->table_name = key_;
  grid_->session = session_;
  columns_grid_ = grid::DataGrid::create(grid::OwnerKind::List, fg_, init.grid);
  indexes_grid_ = grid::DataGrid::create(grid::OwnerKind::List, fg_, init.grid);
  fks_grid_ = grid::DataGrid::create(grid::OwnerKind::List, fg_, init.grid);
  *fks_grid_->empty_text = "No foreign keys";
  if (init.filter) {
    // The last field marks the row as touched, so the filter the tab was opened with already
    // applies to the first load.
    filters.push_back(FilterRow{init.filter->column, init.filter->value, true, init.filter->op, true});
    show_filters = true;
  }
}

TableTab::~TableTab() = default;

void TableTab::send(app::TabEvent event) {
  if (on_event) on_event(std::move(event));
}

void TableTab::redraw() {
  if (on_redraw) on_redraw();
}

// Without a session neither call starts anything. Events sent before the owner has set on_event
// are dropped, so the handlers belong in place first.
void TableTab::open() {
  load_meta();
  reload();
}

// Disabled rows are passed along with their flag instead of being left out. A new "id =" row is
// skipped until typed in, but one whose value was typed and then erased stays touched and is sent
// with an empty value.
tavix_core::BrowseSpec TableTab::spec() const {
  tavix_core::BrowseSpec s;
  for (const auto& row : filters) {
    // A row added empty filters nothing until its value is edited.
    if (!row.touched && op_takes_value(row.op)) continue;
    tavix_core::Filter f;
    f.column = row.column;
    f.value = row.value;
    f.enabled = row.enabled;
    f.op = row.op;
    s.filters.push_back(std::move(f));
  }
  s.where_sql = raw_where;
  s.sort = sort;
  s.limit = page_size;
  s.offset = offset;
  return s;
}

// Tells whether staged edits stand in the way, and shows the toast itself when they do, so callers
// just stop. Calling it before changing any state leaves the tab matching the rows on screen.
bool TableTab::data_reload_refused() {
  if (!grid_->edits || grid_->edits->count() == 0) return false;
  send(app::tab_event::Toast{kStagedFirst});
  return true;
}

// Starts browsing with the current state and returns at once; poll_tick() picks up the rows. False
// means nothing was started, which the paging methods use to restore their offset. after_commit
// skips the check for staged edits.
bool TableTab::reload(bool after_commit) {
  if (!session_) return false;
  if (!after_commit && data_reload_refused()) return false;
  const auto s = spec();
  where_clause_ = s.where_clause_for(session_->driver());
  // The count uses this saved spec, so filters typed but not yet applied do not change what
  // count_exact() counts.
  count_spec_ = s;
  browse_ = tavix_core::browse::browse(session_, database_, table_, s);
  shown_ = false;
  std::weak_ptr<TableTab> weak = shared_from_this();
  // The timer holds only a weak pointer, so a closed tab ends the polling instead of being kept
  // alive by it.
  poll_ = fg_.every(std::chrono::milliseconds(16), [weak] {
    auto self = weak.lock();
    return self && self->poll_tick();
  });
  send(app::tab_event::Changed{});
  redraw();
  return true;
}

// Returns true while the browse is still running. The result is attached once, as soon as it
// exists, so rows can appear before loading has finished; errors are reported only at the end.
bool TableTab::poll_tick() {
  if (!browse_) return false;
  const bool done = browse_->done();  // read before the results: a result is attached before completion
  if (!shown_) {
    std::shared_ptr<tavix_core::ResultSet> pick = browse_->main_result();
    if (pick) {
      shown_ = true;
      attach(pick);
    }
  }
  if (!done) return true;
  if (auto error = browse_->error()) send(app::tab_event::ShowModal{app::Modal::message("Couldn't load rows", *error)});
  poll_.reset();
  send(app::tab_event::Changed{});
  redraw();
  return false;
}

// Puts a new result into the grid. If the grid was editable, its Edits object is emptied and put
// back, so setup_edits() can keep it when the columns are the same; otherwise editing stays off
// until setup_edits() allows it.
void TableTab::attach(const std::shared_ptr<tavix_core::ResultSet>& result) {
  grid_->sort_list = sort;
  const bool was_editable = grid_->editable;
  auto edits = std::move(grid_->edits);
  grid_->edits.reset();
  grid_->set_result(result);
  if (was_editable && edits) {
    edits->clear();
    grid_->edits = std::move(edits);
    grid_->discard_edits();  // EditsChanged and a repaint
  } else {
    grid_->editable = false;
  }
  if (catalog_) set_key_links();
  setup_edits();
}

// Gives every result column one slot, filled when a single-column foreign key of this table starts
// there. The first matching key wins, and composite keys get no link because one cell cannot
// identify their target. It needs both the result and the catalog, so it runs when either one
// changes.
void TableTab::set_key_links() {
  auto& refs = grid_->col_refs();
  const auto& result = grid_->result();
  if (!result || !catalog_) {
    refs.clear();
    return;
  }
  const auto& cols = result->columns();
  refs.assign(cols.size(), std::nullopt);
  for (std::size_t c = 0; c < cols.size(); ++c)
    for (const auto& fk : (*catalog_)->foreign_keys)
      if (fk.table == key_ && fk.columns.size() == 1 && fk.columns[0] == cols[c].name && !fk.ref_columns.empty()) {
        refs[c] = grid::ColRef{fk.ref_schema, fk.ref_table, fk.ref_columns[0]};
        break;
      }
}

void TableTab::refresh() {
  if (section == Section::Data) {
    // reload() would refuse as well, but keep_scroll would then already be set for some later
    // load.
    if (data_reload_refused()) return;
    grid_->keep_scroll = true;
    reload();
    return;
  }
  send(app::tab_event::Toast{fmt::format("Reloaded {}", key_)});
  // load_meta() runs after this catalog load whatever its outcome, and reports its own failure if
  // the catalog still cannot be loaded.
  ui::spawn_for<TableTab, Result<std::shared_ptr<const tavix_core::Catalog>>>(
      shared_from_this(), fg_, tavix_core::catalog::load(session_, database_, true),
      [](TableTab& tab, auto) { tab.load_meta(); });
}

// Only one count runs at a time. The flag is cleared on failure too, so the user can try again; a
// task that died shows no message.
void TableTab::count_exact() {
  if (counting_ || !session_) return;
  counting_ = true;
  ui::spawn_for<TableTab, Result<std::uint64_t>>(
      shared_from_this(), fg_, tavix_core::browse::count(session_, database_, table_, count_spec_),
      [](TableTab& tab, Result<std::uint64_t> outcome) {
        tab.counting_ = false;
        if (outcome.ok()) {
          tab.exact_count = outcome.value();
        } else if (!ui::task_died(outcome.error())) {
          tab.send(app::tab_event::ShowModal{app::Modal::message("Count failed", outcome.error().text())});
        }
        tab.redraw();
      });
  redraw();
}

std::uint64_t TableTab::page_rows() const { return grid_->result() ? grid_->result()->row_count() : 0; }

// An exact count wins. Without one, a condition makes the total unknown, because the figure in the
// table info covers the whole table; go_last() then does nothing.
std::optional<std::uint64_t> TableTab::total() const {
  if (exact_count) return exact_count;
  if (where_clause_) return std::nullopt;
  return info_ ? info_->rows : 0;
}

// A full page is taken as a sign that more rows follow, with no count needed. With a page size of
// 100, 100 loaded rows offer a next page and 99 do not.
bool TableTab::has_next() const { return page_rows() == page_size; }

void TableTab::go_first() {
  const auto keep = offset;
  offset = 0;
  // When staged edits refuse the reload, the old offset comes back, so the pager still describes
  // the rows shown.
  if (!reload()) offset = keep;
}

void TableTab::go_prev() {
  const auto keep = offset;
  // The offset is unsigned, so it is clamped before subtracting: from 50 with a page size of 100
  // it becomes 0 instead of wrapping to a huge number.
  offset = offset < page_size ? 0 : offset - page_size;
  if (!reload()) offset = keep;
}

void TableTab::go_next() {
  if (!has_next()) return;
  offset += page_size;
  if (!reload()) offset -= page_size;
}

void TableTab::go_last() {
  const auto t = total();
  if (!t) return;
  const auto keep = offset;
  offset = last_page_offset(*t, page_size);
  if (!reload()) offset = keep;
}

void TableTab::set_page_size(std::uint64_t size) {
  // Checked before the assignment, since has_next() compares the loaded rows with page_size and
  // would go wrong if only the size changed.
  if (data_reload_refused()) return;
  page_size = size;
  offset = 0;
  reload();
}

// Only appends the row and shows the bar; reloading is left to the caller. Without a column the
// first one of the result is used, or an empty name if there is no result yet.
void TableTab::add_filter(std::optional<std::string> column, tavix_core::FilterOp op, std::string value, bool touched) {
  std::string name;
  if (column) {
    name = std::move(*column);
  } else if (grid_->result() && !grid_->result()->columns().empty()) {
    name = grid_->result()->columns().front().name;
  }
  filters.push_back(FilterRow{std::move(name), std::move(value), true, op, touched});
  show_filters = true;
  redraw();
}

// The offset goes back to 0 because the old page may lie past the end of the filtered rows, and
// the exact count is dropped because it belonged to the previous condition. Removing or toggling a
// filter does the same.
void TableTab::apply_filters() {
  if (data_reload_refused()) return;
  offset = 0;
  exact_count.reset();
  reload();
}

// A refused removal leaves the list as it was, which FilterBar::remove() detects by comparing
// sizes.
void TableTab::remove_filter(std::size_t index) {
  if (index >= filters.size() || data_reload_refused()) return;
  filters.erase(filters.begin() + static_cast<std::ptrdiff_t>(index));
  offset = 0;
  exact_count.reset();
  reload();
}

void TableTab::toggle_filter(std::size_t index) {
  if (index >= filters.size() || data_reload_refused()) return;
  filters[index].enabled = !filters[index].enabled;
  offset = 0;
  exact_count.reset();
  reload();
}

// Does not reload, so staged edits need no check here; the new column counts from the next reload
// on.
void TableTab::set_filter_column(std::size_t index, std::string column) {
  if (index >= filters.size()) return;
  filters[index].column = std::move(column);
  redraw();
}

void TableTab::set_filter_op(std::size_t index, tavix_core::FilterOp op) {
  // The conversion back from the number rejects a value that is not a known operator.
  if (index >= filters.size() || !tavix_core::filter_op_from(static_cast<std::uint8_t>(op))) return;
  filters[index].op = op;
  redraw();
}

// Marks the row as touched, so it filters from the next reload on, even with an empty value. There
// is no redraw.
void TableTab::set_filter_value(std::size_t index, std::string value) {
  if (index >= filters.size()) return;
  filters[index].value = std::move(value);
  filters[index].touched = true;
}

// Hiding the bar does not switch its filters off, as spec() ignores show_filters. Showing it with
// no filters adds an untouched row, which gives the user something to fill in without affecting
// the data.
void TableTab::toggle_filters() {
  section = Section::Data;
  const bool was_hidden = !show_filters;
  show_filters = !show_filters;
  if (was_hidden && filters.empty()) add_filter(std::nullopt, tavix_core::FilterOp::Eq, "", false);
  redraw();
}

// Counts the rows that really filter, by the same touched rule as spec(). An enabled "id = 5", an
// untouched new row and a disabled one give 1. A blank SQL row does not count, and raw_where is
// not included.
std::size_t TableTab::active_filters() const {
  std::size_t n = 0;
  for (const auto& row : filters) {
    if (!row.enabled || (!row.touched && op_takes_value(row.op))) continue;
    if (row.op == tavix_core::FilterOp::Sql && blank(row.value)) continue;
    ++n;
  }
  return n;
}

// Does nothing if editing is already off, so repeated calls from setup_edits() send no needless
// events. discard_edits() comes last for its event and repaint, when the edits are already gone.
void TableTab::drop_edits() {
  if (!grid_->editable && !grid_->edits) return;
  grid_->editable = false;
  grid_->edits.reset();
  grid_->discard_edits();
}

// Decides whether the rows can be edited and prepares the grid for it. It returns without changes
// until result, row key and catalog are all there, and may be called again whenever one of them
// changes. The first reason found is the one shown, so a read-only connection outranks a view or a
// missing key.
void TableTab::setup_edits() {
  const auto& result = grid_->result();
  if (!result || !row_key_ || !catalog_) return;
  std::optional<std::string> reason;
  if (!session_ || session_->config().read_only) {
    reason = "Read-only connection — editing is off";
  } else if (is_view_) {
    reason = fmt::format("{} is a view — its rows can't be edited here", key_);
  } else if (row_key_->empty() && !allow_edit_) {
    reason = "This table has no primary or unique key — use \"Enable editing\" above to edit by matching every column";
  }
  const auto& cols = result->columns();
  // Translates key column names into positions in the result, in key order: a key (tenant, id) on
  // columns id, name, tenant gives 2, 0. An empty key that the user has accepted leaves this list
  // empty.
  std::vector<std::size_t> positions;
  std::vector<std::string> missing;
  for (const auto& name : *row_key_) {
    auto it = std::find_if(cols.begin(), cols.end(), [&](const auto& c) { return c.name == name; });
    if (it == cols.end()) {
      missing.push_back(name);
    } else {
      positions.push_back(static_cast<std::size_t>(it - cols.begin()));
    }
  }
  // A partial key could change many rows.
  if (!reason && !missing.empty())
    reason = fmt::format("Key column {} isn't in this result — editing is off", fmt::join(missing, ", "));
  grid_->readonly_reason = reason;
  grid_->target = std::pair(database_, key_);
  grid_->session = session_;
  if (reason) {
    drop_edits();
    return;
  }
  // The names are compared with those of the last setup. If they match, the existing Edits stay,
  // so a metadata refresh does not throw away staged changes.
  std::vector<std::string> names;
  names.reserve(cols.size());
  for (const auto& c : cols) names.push_back(c.name);
  // Keys and rules are made for these columns; another shape makes them anew.
  if (grid_->editable && grid_->edits && names == edit_columns_) return;
  const auto& infos = (*catalog_)->columns(key_);
  std::vector<grid::ColEdit> rules;
  for (const auto& c : cols) {
    auto info = std::find_if(infos.begin(), infos.end(), [&](const auto& i) { return i.name == c.name; });
    // Columns the catalog does not know by name get their rule from the result's own metadata, so
    // each column has exactly one rule at its position.
    rules.push_back(info != infos.end() ? grid::ColEdit::from_info(*info) : grid::ColEdit::from_meta(c));
  }
  edit_columns_ = std::move(names);
  grid_->col_edits = std::move(rules);
  grid_->edits = grid::Edits{};
  grid_->edits->keys = std::move(positions);
  grid_->editable = true;
  grid_->discard_edits();
}

// Shown only when the key has been loaded and found empty; a key that is not loaded yet shows no
// banner.
bool TableTab::show_no_key_banner() const {
  return row_key_ && row_key_->empty() && !allow_edit_ && !is_view_ && session_ && !session_->config().read_only;
}

// The flag lasts as long as the tab. It lifts only the missing-key reason, so setup_edits() still
// refuses a read-only connection.
void TableTab::allow_editing() {
  allow_edit_ = true;
  setup_edits();
  redraw();
}

void TableTab::insert_row() {
  section = Section::Data;
  grid_->insert_row();
  redraw();
}

// Uses the same staged changes as commit_now(), and gives nothing without a result, edits or a
// session.
std::optional<std::string> TableTab::preview_sql() const {
  if (!grid_->result() || !grid_->edits || !session_) return std::nullopt;
  return tavix_core::edit::preview_for(session_->driver(), database_, key_, grid_->edits->to_changes(*grid_->result()),
                                       session_->value_quoting());
}

void TableTab::show_preview() {
  auto sql = preview_sql();
  if (!sql) return;
  app::Modal m;
  m.kind = app::Modal::Kind::Text;
  m.title = "Preview SQL";
  m.text = std::move(*sql);
  send(app::tab_event::ShowModal{std::move(m)});
}

void TableTab::discard() { grid_->discard_edits(); }

void TableTab::commit() {
  if (!grid_->result() || !grid_->edits || !session_) return;
  const grid::Edits edits = *grid_->edits;
  if (edits.count() == 0 || committing_) return;
  const auto& profile = session_->config();
  const bool production = profile.environment == tavix_core::config::Environment::Production;
  const auto deleted = edits.deleted.size();
  const auto text = tavix_core::sql::edits_confirmation(edits.updated_count(), edits.inserted.size(), deleted,
                                                        profile.safe_mode, production);
  // No confirmation text means that no question is needed for these changes, so the commit starts
  // directly.
  if (!text) return commit_now();
  app::Modal m;
  m.kind = app::Modal::Kind::Confirm;
  m.title = *text;
  m.body = preview_sql().value_or("");
  m.ok_label = production ? "Commit on Production" : "Commit";
  m.danger = production || deleted > 0;
  // The dialog may outlive the tab, so its button holds a weak pointer and does nothing once the
  // tab is gone.
  std::weak_ptr<TableTab> weak = shared_from_this();
  m.on_ok = std::make_shared<const std::function<void()>>([weak] {
    if (auto self = weak.lock()) self->commit_now();
  });
  send(app::tab_event::ShowModal{std::move(m)});
}

// Checks everything again, because the tab may have changed while the confirmation was open.
// committing_ keeps a second commit from sending the same changes twice.
void TableTab::commit_now() {
  if (!grid_->result() || !grid_->edits || grid_->edits->count() == 0 || committing_ || !session_) return;
  auto changes = grid_->edits->to_changes(*grid_->result());
  committing_ = true;
  // No new edits while the commit runs.
  grid_->editable = false;
  const bool keeps_statements = non_transactional(info_);
  ui::spawn_for<TableTab, Result<std::uint64_t>>(
      shared_from_this(), fg_, tavix_core::edit::apply_changes(session_, database_, table_, std::move(changes)),
      [keeps_statements](TableTab& tab, Result<std::uint64_t> outcome) {
        tab.committing_ = false;
        // After a failure the staged edits are still there and become editable again, so the user
        // can correct them and retry.
        tab.grid_->editable = tab.grid_->edits.has_value();
        const bool committed = outcome.ok();
        if (committed) tab.grid_->discard_edits();
        tab.send(grid::commit_event(outcome, keeps_statements));
        // Passing true skips the check for staged edits, and the reload brings in the rows as the
        // database now holds them.
        if (committed) tab.reload(true);
        tab.redraw();
      });
  redraw();
}

// On failure the method leaves the metadata already shown in place, and a task that died is not
// reported.
void TableTab::load_meta() {
  if (!session_) return;
  ui::spawn_for<TableTab, Result<Meta>>(
      shared_from_this(), fg_, load_meta_task(session_, database_, table_, key_, is_view_),
      [](TableTab& tab, Result<Meta> outcome) {
        if (!outcome.ok()) {
          if (!ui::task_died(outcome.error()))
            tab.send(
                app::tab_event::ShowModal{app::Modal::message("Couldn't load table metadata", outcome.error().text())});
          return;
        }
        tab.apply_meta(std::move(outcome).value());
      });
}

// Fills the three list grids and then updates the tab's own copies. catalog_ has to be set before
// set_key_links(), and row_key_ before setup_edits(), because those methods read the members and
// not the argument.
void TableTab::apply_meta(TableMeta meta) {
  TableTab& tab = *this;
  using grid::StaticColumn;
  using Rows = std::vector<std::vector<std::optional<std::string>>>;
  Rows columns;
  for (const auto& c : meta.catalog->columns(tab.key_))
    columns.push_back(
        {c.name, c.column_type, c.nullable ? "YES" : "NO", c.key, c.default_value, c.extra, c.collation, c.comment});
  tab.columns_grid_->set_static(
      {{"name"}, {"type"}, {"nullable"}, {"key"}, {"default"}, {"extra"}, {"collation"}, {"comment"}}, columns);
  Rows indexes;
  for (const auto& ix : meta.indexes)
    indexes.push_back({ix.name, fmt::format("{}", fmt::join(ix.columns, ", ")), ix.unique ? "YES" : "NO", ix.index_type,
                       std::to_string(ix.cardinality), ix.visible ? "YES" : "NO", ix.detail});
  tab.indexes_grid_->set_static({{"name"},
                                 {"columns"},
                                 {"unique"},
                                 {"type"},
                                 {"cardinality", tavix_core::kKindInteger},
                                 {"visible"},
                                 {"comment"}},
                                indexes);
  Rows fks;
  for (const auto& fk : meta.catalog->foreign_keys) {
    if (fk.table != tab.key_) continue;
    // The schema is written only if it differs from this database, as in "crm.customers"; the
    // handler in create() splits the name again when the row is activated.
    const std::string target = fk.ref_schema.empty() || fk.ref_schema == tab.database_
                                   ? fk.ref_table
                                   : fmt::format("{}.{}", fk.ref_schema, fk.ref_table);
    fks.push_back({fk.name, fmt::format("{}", fmt::join(fk.columns, ", ")), target,
                   fmt::format("{}", fmt::join(fk.ref_columns, ", ")), fk.on_update, fk.on_delete});
  }
  tab.fks_grid_->set_static({{"name"}, {"columns"}, {"→ table"}, {"→ columns"}, {"on update"}, {"on delete"}}, fks);
  tab.ddl_ = std::move(meta.ddl);
  tab.catalog_ = meta.catalog;
  tab.set_key_links();
  tab.row_key_ = std::move(meta.row_key);
  tab.setup_edits();
  tab.send(app::tab_event::Changed{});
  tab.redraw();
}

// Follows foreign keys backwards, from a value here to the tables pointing at it. Only keys
// referencing this single column qualify, and at most four tabs open: with six such keys the first
// four are used.
void TableTab::open_referencing(const std::string& column, const std::string& value) {
  if (!catalog_) return;
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto* fk : (*catalog_)->referencing(key_))
    if (fk->ref_columns.size() == 1 && fk->ref_columns[0] == column && !fk->columns.empty())
      keys.emplace_back(fk->table, fk->columns[0]);
  if (keys.empty()) {
    send(app::tab_event::Toast{fmt::format("No foreign keys reference {}.{}", key_, column)});
    return;
  }
  for (std::size_t i = 0; i < keys.size() && i < 4; ++i)
    send(app::tab_event::OpenTable{database_, keys[i].first,
                                   app::TableFilter{keys[i].second, value, tavix_core::FilterOp::Eq}, id_,
                                   std::nullopt});
}

// Handles the events that need this tab's state itself. The rest go to passed_on(), and those it
// returns nothing for are ignored.
void TableTab::on_grid(const grid::GridEvent& event) {
  namespace ge = grid::grid_event;
  std::visit(
      [this, &event](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ge::SortChanged>) {
          if (data_reload_refused()) {
            grid_->sort_list = sort;  // the header keeps the sort that is shown
            return;
          }
          // A new sort starts at the first page, but the exact count stays, since ordering does
          // not change the number of rows.
          sort = e.sort;
          offset = 0;
          reload();
        } else if constexpr (std::is_same_v<E, ge::OpenReferenced>) {
          send(app::tab_event::OpenTable{e.database.empty() ? database_ : e.database, e.table,
                                         app::TableFilter{e.column, e.value, tavix_core::FilterOp::Eq}, id_,
                                         std::nullopt});
        } else if constexpr (std::is_same_v<E, ge::ShowReferencing>) {
          open_referencing(e.column, e.value);
        } else if constexpr (std::is_same_v<E, ge::AddFilter>) {
          // Refused before the filter is added, so no unapplied row is left in the bar.
          if (data_reload_refused()) return;
          add_filter(e.column, e.op, e.value);
          offset = 0;
          exact_count.reset();
          reload();
        } else if (auto passed = grid::passed_on(event)) {
          send(std::move(*passed));
        }
      },
      event);
}

}  // namespace tavix::table
