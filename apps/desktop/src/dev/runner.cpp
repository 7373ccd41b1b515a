// The developer hooks of a workspace, bound to its auto-connect's connection.

#include "dev/runner.hpp"

#include <QTimer>

#include <algorithm>

#include "dev/designer.hpp"
#include "dev/join.hpp"
#include "dev/parse.hpp"
#include "dev/start.hpp"
#include "dev/table.hpp"
#include "dev/vars.hpp"
#include "grid/model/data_grid.hpp"
#include "join_builder/open.hpp"
#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "server/server_tab.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/modal_rules.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app::dev {

namespace {

// Gates the hooks here that edit table data, commit or kill. A missing connection counts as
// guarded, so callers needn't test for null first.
bool guarded_port(const Conn* conn) { return !conn || conn->profile.port == 3306; }

/// The connection's active tab, none without one.
const Tab* active_tab_of(const Conn* conn) {
  // The index is checked against the tab list, since it may point past the end, as it does when
  // there are no tabs.
  return conn && conn->active_tab < conn->tabs.size() ? &conn->tabs[conn->active_tab] : nullptr;
}

/// The active tab's view as its class; null for another class or none.
template <class V>
V* active_as(const Conn* conn) {
  const Tab* tab = active_tab_of(conn);
  return tab ? tab->view.as<V>() : nullptr;
}

/// Rows a grid shows: its row order, plus staged inserted rows.
std::uint64_t shown_rows(const grid::DataGrid& grid) { return grid.total_rows(); }

}  // namespace

// An empty `timer` is allowed: `later` then uses Qt's own single-shot timer. A supplied one
// receives the delay and the task, which lets a caller control when the tasks run.
WorkspaceDevRunner::WorkspaceDevRunner(Workspace& workspace, EnvReader env, Timer timer)
    : ws_(workspace), env_(std::move(env)), timer_(std::move(timer)) {}

// An empty reader means no hooks at all, so the defaults are returned without reading anything.
DevStart WorkspaceDevRunner::start() { return env_ ? dev_start(env_) : DevStart{}; }

std::optional<BackupPage> WorkspaceDevRunner::backup_page(tavix_core::Driver engine) {
  return env_ ? dev_backup_page(engine, env_) : std::nullopt;
}

std::optional<std::string> WorkspaceDevRunner::backup_dump() { return var("TAVIX_DEV_BACKUP_DUMP"); }

std::optional<designer::ApplyRun> WorkspaceDevRunner::designer_hooks(designer::Designer& d) {
  return run_designer_hooks(d, env_);
}

// True only while the active connection is the one recorded in `dev_conn`. Switching to another
// connection makes it false, and switching back makes it true again.
bool WorkspaceDevRunner::bound() const {
  const Conn* conn = ws_.active_conn();
  return conn && ws_.dev_conn && conn->id == *ws_.dev_conn;
}

// Runs `fn` after the delay if the workspace is still bound then; otherwise the task is dropped,
// not postponed. With Qt's timer the workspace is the context object, so its destruction cancels
// what is pending.
void WorkspaceDevRunner::later(int ms, std::function<void()> fn) {
  auto guarded = [this, fn = std::move(fn)] {
    // The binding holds when the task acts, not only when it was started.
    if (bound()) fn();
  };
  if (timer_)
    timer_(ms, std::move(guarded));
  else
    QTimer::singleShot(ms, &ws_, std::move(guarded));
}

// Starts the hooks in a fixed order, each on what the earlier ones left active: a table opened by
// TAVIX_DEV_TABLE is the tab that TAVIX_DEV_SEG and TAVIX_DEV_EDIT then look for. Work that needs
// loaded data goes through `later`. Those delays all count from this call and don't wait for one
// another: zoom at 1000 ms, kill at 1500, the table task at 1800, the selection at 2500 and the
// grid script from 3200.
void WorkspaceDevRunner::run_hooks() {
  if (!bound()) return;
  const auto env = [this](const char* name) { return var(name); };
  const auto flag = [&](const char* name) { return env(name) == std::optional<std::string>("1"); };
  // Looked up anew at each use, because a hook that ran before may have changed the active
  // connection or its database.
  const auto current = [this] { return ws_.active_conn() ? ws_.active_conn()->current_database : std::string(); };
  const auto active_query = [this] { return active_as<query::QueryTabView>(ws_.active_conn()); };

  if (auto sql = env("TAVIX_DEV_SQL"))
    if (auto* q = active_query()) {
      q->editor()->set_text_utf8(*sql);
      q->run_all();
    }
  if (auto table = env("TAVIX_DEV_TABLE")) {
    auto [db, name] = bench_split(*table, current());
    const auto engine = ws_.active_conn() ? ws_.active_conn()->profile.driver : tavix_core::Driver::Mysql;
    ws_.open_table(db, tavix_core::catalog::table_ref(engine, "", name));
  }
  // Applies to whichever table tab is active now, whether or not TAVIX_DEV_TABLE was given.
  if (Conn* conn = ws_.active_conn()) {
    if (auto* tab = active_as<table::TableTabView>(conn)) {
      dev::TableTask task;
      task.section = env("TAVIX_DEV_SEG");
      task.filter = flag("TAVIX_DEV_FILTER");
      // On a guarded port the edit is left out, and the commit flag with it, but the section and
      // the filter still apply.
      if (auto edit = env("TAVIX_DEV_EDIT"); edit && !guarded_port(conn)) {
        task.edit = true;
        task.update_only = *edit == "update";
        task.commit = flag("TAVIX_DEV_COMMIT");
      }
      // A tab closed meanwhile is left alone: its edits are neither staged nor committed.
      later(1800, [this, tab = QPointer<table::TableTabView>(tab), id = active_tab_of(conn)->view.id, task] {
        // Both tests are needed: the pointer tells whether the view object still exists, the id
        // whether its tab is still open in the workspace.
        if (tab && ws_.has_tab(id)) dev::run_table_task(*tab, task);
      });
    }
  }
  if (auto erd = env("TAVIX_DEV_ERD")) {
    // An empty value or "1" means the current database; other text is taken as the schema's name.
    const std::string schema = erd->empty() || *erd == "1" ? current() : *erd;
    ws_.open_diagram(schema, env("TAVIX_DEV_ERD_FOCUS"));
  }
  if (auto server = env("TAVIX_DEV_SERVER")) {
    ws_.open_server();
    // Fetched again after `open_server`, so that the tab looked at is the one now active.
    Conn* conn = ws_.active_conn();
    if (auto* tab = active_as<server::ServerTab>(conn)) {
      // The kill is refused on a guarded port at once, before anything is scheduled; the dashboard
      // has no such limit.
      if (*server == "kill" && !guarded_port(conn)) {
        later(1500, [tab = QPointer<server::ServerTab>(tab)] {
          if (tab) tab->dev_kill_sleep();
        });
      } else if (*server == "dashboard") {
        tab->set_dashboard(true);
        tab->poll_status();
        tab->update();
      }
    }
  }
  if (flag("TAVIX_DEV_PALETTE")) ws_.open_palette(PaletteMode::Everything);
  if (flag("TAVIX_DEV_BENCH")) {
    auto table = env("TAVIX_DEV_BENCH_TABLE");
    if (!table) {
      // Without a named table a default is chosen from the connection's objects. If that gives an
      // empty name, no benchmark starts.
      const std::string fallback = bench_default_table(ws_.active_conn() ? ws_.active_conn()->objects : std::nullopt);
      if (!fallback.empty()) table = fallback;
    }
    if (table) ws_.start_bench(*table, dev::parse_bench_rows(env("TAVIX_DEV_BENCH_ROWS")));
  }
  if (auto select = env("TAVIX_DEV_SELECT"))
    if (auto n = dev::parse_select(*select))
      later(2500, [this, n = *n] {
        if (auto grid = ws_.active_grid()) {
          const std::uint64_t rows = shown_rows(*grid);
          const std::size_t cols = grid->result() ? grid->result()->columns().size() : 0;
          // Both counts must be above zero, because the clamping below subtracts one from unsigned
          // values and would wrap to a huge number.
          if (rows > 0 && cols > 0) {
            grid->sel.added.clear();
            // Positions beyond the grid are pulled back to its last row and column: with 10 rows
            // and 3 columns, "0,0,99,99" puts the anchor at 0, 0 and the cursor at 9, 2.
            grid->sel.anchor = {std::min(n[0], rows - 1),
                                static_cast<std::size_t>(std::min<std::uint64_t>(n[1], cols - 1))};
            grid->sel.cursor = {std::min(n[2], rows - 1),
                                static_cast<std::size_t>(std::min<std::uint64_t>(n[3], cols - 1))};
            grid->sel.has_cursor = true;
            grid->selection_changed();
            if (grid->on_repaint) grid->on_repaint();
          }
        }
        ws_.sync_inspector();
        ws_.notify();
      });
  if (auto script = env("TAVIX_DEV_GRID")) {
    // The script starts after the 2500 ms selection, so that a "stage" step can find a cursor.
    // Three steps run at 3200, 4100 and 5000 ms, each on its own timer, whether or not the
    // previous one did anything.
    int at = 3200;
    for (auto& step : dev::parse_grid(*script)) {
      later(at, [this, step] { grid_step(step); });
      at += 900;
    }
  }
  if (flag("TAVIX_DEV_SETTINGS")) ws_.show_modal(Modal::of_kind(Modal::Kind::Settings));
  if (auto zoom = env("TAVIX_DEV_ZOOM"))
    if (auto n = dev::parse_zoom(*zoom))
      later(1000, [this, n = *n] {
        // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart in 32. A
        // zoom of -2 runs ZoomOut twice, and 0 runs nothing.
        const std::int64_t times = n < 0 ? -static_cast<std::int64_t>(n) : n;
        for (std::int64_t i = 0; i < times; ++i) ws_.run_cmd(n > 0 ? PaletteCommand::ZoomIn : PaletteCommand::ZoomOut);
      });
  if (flag("TAVIX_DEV_JOIN_TOOLBAR"))
    if (auto* q = active_query()) join_builder::open_for_tab(q);
  if (flag("TAVIX_DEV_ABOUT")) ws_.show_about();
  if (auto dump = env("TAVIX_DEV_DUMP")) {
    auto [schema, table] = dev::split_dump(*dump);
    ws_.dump_object(schema, table);
  }
  if (auto join = env("TAVIX_DEV_JOIN")) {
    auto [first, second] = dev::join_names(*join);
    ws_.open_join_builder(first, second, dev::join_settings(env));
  }
  if (auto table = env("TAVIX_DEV_EXPORT_TABLE")) {
    const auto engine = ws_.active_conn() ? ws_.active_conn()->profile.driver : tavix_core::Driver::Mysql;
    ws_.export_table(current(), tavix_core::catalog::table_ref(engine, "", *table));
  }
}

// Runs one step of the grid script on the grid that is active at that moment, so a tab change
// between steps redirects the rest. An unknown step name does nothing except notify the workspace.
void WorkspaceDevRunner::grid_step(const std::string& step) {
  if (!bound()) return;
  Conn* conn = ws_.active_conn();
  auto grid = ws_.active_grid();
  if (!active_tab_of(conn) || !grid) return;
  auto [name, arg] = dev::split_step(step);
  if (name == "export") {
    grid->open_export(false, false);
  } else if (name == "sqlcopy") {
    grid->open_export(true, true);
  } else if (name == "edit") {
    grid->begin_edit(std::nullopt);
  } else if (name == "type") {
    // Unlike "edit", this passes a text to begin with: "type:abc" passes "abc", and a bare "type"
    // an empty string, not an absent one.
    grid->begin_edit(arg);
  } else if (name == "value") {
    grid->open_value_editor();
  } else if (name == "stage") {
    // The argument goes to the cell under the cursor; without a cursor the step is skipped.
    if (grid->sel.has_cursor) grid->stage(grid->sel.cursor.row, grid->sel.cursor.col, arg);
  } else if (name == "commit") {
    // The active tab has one view class, so at most one of the two casts is non-null and a single
    // commit is made.
    if (!guarded_port(conn)) {
      if (auto* q = active_as<query::QueryTabView>(conn)) q->model()->commit();
      if (auto* t = active_as<table::TableTabView>(conn)) t->commit();
    }
  } else if (name == "confirm") {
    ws_.confirm_modal();
  }
  ws_.notify();
}

// The variables come from the process environment here; other callers of the constructor can pass
// a reader of their own.
std::unique_ptr<DevRunner> make_runner(Workspace& workspace) {
  return std::make_unique<WorkspaceDevRunner>(workspace, DevVars::from_environment().reader());
}

}  // namespace tavix::app::dev
