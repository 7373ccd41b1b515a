// The developer hooks a freshly started developer build runs once its
// auto-connect's first schema load has completed. They act only on that
// connection; the ones that change data never on port 3306.

#include <QTimer>

#include "workspace/workspace.hpp"

#ifdef TAVIX_DEV_HOOKS
#include <algorithm>

#include "grid/data_grid.hpp"
#include "join_builder/open.hpp"
#include "query/core/query_tab.hpp"
#include "query/query_tab.hpp"
#include "server/server_tab.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/dev_hooks.hpp"
#include "workspace/modal_rules.hpp"
#endif

namespace tavix::app {

// Compares ids, so the binding pauses while another connection is active and holds again when the
// user returns to this one.
bool Workspace::dev_bound() const {
  const Conn* conn = active_conn();
  return conn && dev_conn && conn->id == *dev_conn;
}

#ifndef TAVIX_DEV_HOOKS

// Without TAVIX_DEV_HOOKS both members still exist, so callers need no conditional code and the
// calls do nothing.
void Workspace::run_dev_hooks() {}
void Workspace::dev_grid_step(const std::string&) {}

#else

namespace {

// A missing connection counts as guarded, so callers need no separate null check before a step
// that changes data.
bool guarded_port(const Conn* conn) { return !conn || conn->profile.port == 3306; }

/// Rows a grid shows: its row order, plus staged inserted rows.
std::uint64_t shown_rows(const grid::DataGrid& grid) { return grid.total_rows(); }

}  // namespace

// Runs the hooks in a fixed order. Most act at once on the tab that is active at that point, so a
// hook that opens a tab changes what the following ones see; the rest are delayed through `later`.
void Workspace::run_dev_hooks() {
  if (!dev_bound()) return;
  const auto env = [this](const char* name) { return dev_env_ ? dev_env_(name) : std::nullopt; };
  // Only the exact text "1" switches a flag on; "true" or an empty value leaves it off.
  const auto flag = [&](const char* name) { return env(name) == std::optional<std::string>("1"); };
  const auto current = [this] { return active_conn() ? active_conn()->current_database : std::string(); };
  const auto later = [this](int ms, std::function<void()> fn) {
    auto guarded = [this, fn = std::move(fn)] {
      // The binding holds when the task acts, not only when it was started.
      if (dev_bound()) fn();
    };
    // When dev_timer is set it receives the task in place of Qt's timer. With QTimer, `this` as
    // context drops the task if the workspace is destroyed first.
    if (dev_timer)
      dev_timer(ms, std::move(guarded));
    else
      QTimer::singleShot(ms, this, std::move(guarded));
  };
  const auto active_query = [this]() -> query::QueryTab* {
    Conn* conn = active_conn();
    auto view = conn ? conn->active_view() : std::nullopt;
    return view ? view->as<query::QueryTab>() : nullptr;
  };

  if (auto sql = env("TAVIX_DEV_SQL"))
    if (auto* q = active_query()) {
      q->editor()->set_text_utf8(*sql);
      q->run_all();
    }
  if (auto table = env("TAVIX_DEV_TABLE")) {
    // The current database is passed along as the default schema for the split.
    auto [db, name] = bench_split(*table, current());
    const auto engine = active_conn() ? active_conn()->profile.driver : tavix_core::Driver::Mysql;
    open_table(db, tavix_core::catalog::table_ref(engine, "", name));
  }
  if (auto erd = env("TAVIX_DEV_ERD")) {
    // An empty value or "1" asks for the current database's diagram; any other text is taken as
    // the schema name.
    const std::string schema = erd->empty() || *erd == "1" ? current() : *erd;
    open_diagram(schema, env("TAVIX_DEV_ERD_FOCUS"));
  }
  if (auto server = env("TAVIX_DEV_SERVER")) {
    open_server();
    // The active view is read after open_server(), and the cast lets the steps below run only if
    // that view really is a server tab.
    Conn* conn = active_conn();
    auto view = conn ? conn->active_view() : std::nullopt;
    if (auto* tab = view ? view->as<server::ServerTab>() : nullptr) {
      if (*server == "kill" && !guarded_port(conn)) {
        // The tab may be closed during the 1.5 seconds, so the task holds a QPointer and checks it
        // before use.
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
  if (flag("TAVIX_DEV_PALETTE")) open_palette(0);
  if (flag("TAVIX_DEV_BENCH")) {
    auto table = env("TAVIX_DEV_BENCH_TABLE");
    if (!table) {
      // Without a named table, one is chosen from the loaded schema objects; if that gives no name
      // either, no benchmark starts.
      const std::string fallback = bench_default_table(active_conn() ? active_conn()->objects : std::nullopt);
      if (!fallback.empty()) table = fallback;
    }
    if (table) start_bench(*table, dev::parse_bench_rows(env("TAVIX_DEV_BENCH_ROWS")));
  }
  if (auto select = env("TAVIX_DEV_SELECT"))
    if (auto n = dev::parse_select(*select))
      later(2500, [this, n = *n] {
        // The grid is fetched when the task runs, since the active tab may have changed during the
        // delay.
        if (auto grid = active_grid()) {
          const std::uint64_t rows = shown_rows(*grid);
          const std::size_t cols = grid->result() ? grid->result()->columns().size() : 0;
          if (rows > 0 && cols > 0) {
            grid->sel.added.clear();
            // Indexes are clamped to the last row and column. With 10 rows and 4 columns, a
            // request for 0,2 to 99,9 selects from (0,2) to (9,3). The check above for a non-empty
            // grid matters because `rows - 1` would wrap around at zero.
            grid->sel.anchor = {std::min(n[0], rows - 1),
                                static_cast<std::size_t>(std::min<std::uint64_t>(n[1], cols - 1))};
            grid->sel.cursor = {std::min(n[2], rows - 1),
                                static_cast<std::size_t>(std::min<std::uint64_t>(n[3], cols - 1))};
            grid->sel.has_cursor = true;
            grid->selection_changed();
            if (grid->on_repaint) grid->on_repaint();
          }
        }
        sync_inspector();
        notify();
      });
  if (auto script = env("TAVIX_DEV_GRID")) {
    // The first step waits until after the selection hook's 2500 ms, so it can use that cursor.
    // Three steps start at 3200, 4100 and 5000 ms, each with time for the previous one to take
    // effect.
    int at = 3200;
    for (auto& step : dev::parse_grid(*script)) {
      later(at, [this, step] { dev_grid_step(step); });
      at += 900;
    }
  }
  if (flag("TAVIX_DEV_SETTINGS")) show_modal(Modal::of_kind(Modal::Kind::Settings));
  if (auto zoom = env("TAVIX_DEV_ZOOM"))
    if (auto n = dev::parse_zoom(*zoom))
      later(1000, [this, n = *n] {
        // The sign picks the command and the magnitude the number of runs: -3 runs command 16
        // three times, 2 runs command 15 twice, and 0 runs nothing.
        const std::int64_t times = n < 0 ? -static_cast<std::int64_t>(n) : n;
        for (std::int64_t i = 0; i < times; ++i) run_cmd(n > 0 ? 15 : 16);
      });
  if (flag("TAVIX_DEV_JOIN_TOOLBAR"))
    if (auto* q = active_query()) join_builder::open_for_tab(q);
  if (flag("TAVIX_DEV_ABOUT")) show_about();
  if (auto dump = env("TAVIX_DEV_DUMP")) {
    auto [schema, table] = dev::split_dump(*dump);
    dump_object(schema, table);
  }
  if (auto join = env("TAVIX_DEV_JOIN")) {
    auto [first, second] = dev::join_names(*join);
    open_join_builder(first, second);
  }
  if (auto table = env("TAVIX_DEV_EXPORT_TABLE")) {
    const auto engine = active_conn() ? active_conn()->profile.driver : tavix_core::Driver::Mysql;
    export_table(current(), tavix_core::catalog::table_ref(engine, "", *table));
  }
}

// Performs one scripted step on the active grid. It checks the binding itself, and that check also
// guarantees that `conn` below is not null.
void Workspace::dev_grid_step(const std::string& step) {
  if (!dev_bound()) return;
  Conn* conn = active_conn();
  auto view = conn->active_view();
  auto grid = active_grid();
  // The analyzer does not follow QPointer's atomic weak count: it reports a
  // second delete inside Qt's header when `view` is destroyed here.
  if (!view || !grid) return;  // NOLINT(clang-analyzer-cplusplus.NewDelete)
  auto [name, arg] = dev::split_step(step);
  if (name == "export") {
    grid->open_export(false, false);
  } else if (name == "sqlcopy") {
    grid->open_export(true, true);
  } else if (name == "edit") {
    grid->begin_edit(std::nullopt);
  } else if (name == "type") {
    grid->begin_edit(arg);
  } else if (name == "value") {
    grid->open_value_editor();
  } else if (name == "stage") {
    // Staging needs a target cell, so without a cursor the step does nothing.
    if (grid->sel.has_cursor) grid->stage(grid->sel.cursor.row, grid->sel.cursor.col, arg);
  } else if (name == "commit") {
    // Commit writes to the server, hence the port check. The view is tried as a query tab and as a
    // table tab, and a failed cast gives null, so another kind of tab commits nothing.
    if (!guarded_port(conn)) {
      if (auto* q = view->as<query::QueryTab>()) q->model()->commit();
      if (auto* t = view->as<table::TableTabView>()) t->commit();
    }
  } else if (name == "confirm") {
    confirm_modal();
  }
  notify();
}

#endif

}  // namespace tavix::app
