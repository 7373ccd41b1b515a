#pragma once
// The root view of the main window: the open connections with their tabs,
// the connection list, and the chrome around them. Built once; its plain
// state (WorkspaceState) holds every decision, this widget applies it.

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services.hpp"
#include "app/tab_event.hpp"
#include "query/model/query_tab_env.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/history/history.hpp"
#include "tavix/saved/saved_store.hpp"
#include "workspace/active_modal.hpp"
#include "workspace/bench_runner.hpp"
#include "workspace/command_palette.hpp"
#include "workspace/dev_runner.hpp"
#include "workspace/palette.hpp"
#include "workspace/state.hpp"
#include "workspace/status.hpp"

namespace tavix::grid {
class DataGrid;
}

namespace tavix::welcome {
class Welcome;
}
namespace tavix::widgets {
class CodeEditor;
}
namespace tavix::query {
class QueryTabView;
}
namespace tavix::sidebar {
class Sidebar;
}
namespace tavix::designer {
class DesignerView;
}
namespace tavix::join_builder {
struct JoinDevSettings;
}
namespace tavix::saved {
class Saved;
}  // namespace tavix::saved
namespace tavix::ai_panel {
class Registry;
}

namespace tavix::app {

class TitleBar;
class InspectorPanel;
class TabStrip;
class StatusBar;
class PerfHud;
class PaletteView;
class RailView;
class SettingsView;

class ModalLayer;

/// A connect's result: the session and the ordered database list.
struct Connected {
  std::shared_ptr<tavix_core::Session> session;
  std::vector<tavix_core::DatabaseInfo> databases;
};

/// What the workspace is built with; the defaults are the application's.
struct WorkspaceOptions {
  /// The connection store; null opens connections.json in the data folder.
  std::shared_ptr<tavix_core::config::ConnectionStore> store;
  /// Run the developer auto-connect (off in tests that build several workspaces).
  bool dev_start = true;
  /// Makes the developer hooks' runner (a developer build's); empty: none,
  /// and no developer variable is read.
  DevRunnerFactory dev_runner;
  /// Saved queries and history for the palette; null: the process-wide ones.
  std::shared_ptr<tavix_core::saved::SavedStore> saved;
  std::shared_ptr<tavix_core::history::History> history;
  /// The query tabs' assistant panels; null: the workspace's own.
  std::shared_ptr<ai_panel::Registry> ai_panels;
  /// The appearance calls of the menus, the palette and the settings; the
  /// workspace fills in its own new_connection and ai_text.
  AppServices services;
};

class Workspace : public QWidget, public WorkspaceState {
  Q_OBJECT
 public:
  explicit Workspace(QWidget* parent = nullptr, WorkspaceOptions options = {});
  ~Workspace() override;

  /// The services the workspace hands to what it builds (and the menus).
  AppServices& services() { return services_; }
  /// The saved-query side: tab links, the registry of open query tabs, the library.
  saved::Saved& saved() const { return *saved_; }

  // Connecting. (These names hide QObject::connect and QObject::disconnect
  // inside the class: write QObject::connect there.)
  /// Opens a session for the profile and lists its databases; the outcome
  /// arrives later on the UI thread. Dropped while another connect runs.
  void connect(tavix_core::config::ConnectionConfig profile, std::string password);
  /// Closes connection `index` (ignored when out of range).
  void disconnect(std::size_t index);

  // Schema objects.
  void load_objects();
  void set_database(std::string name);
  /// Reloads the active tab, or catalog and objects (see refresh_target).
  void refresh();
  void toggle_group(std::string key);
  /// Draws the active connection's database picker, filter and object tree.
  void render_sidebar();
  /// Where the keyboard focus is for Refresh.
  FocusArea focus_area() const;
  /// The same for a given focused widget (null: none).
  FocusArea focus_area_of(const QWidget* focused) const;

  // Tabs.
  query::QueryTabView* new_query(std::string sql);
  void add_tab(TabView view);
  void close_tab(std::size_t index);
  /// An event of a tab; `from` names the sending tab's view.
  void on_tab_event(const TabEvent& event, std::optional<TabId> from = std::nullopt);
  /// Whether any connection still has the tab.
  bool has_tab(TabId id) const;
  void refocus();
  /// Tells the server tabs of the active connection which one is shown (the
  /// view's "shown" property).
  void sync_visibility();
  /// Activates tab `index` of the active connection.
  void activate_tab(std::size_t index);
  /// Activates connection `index` and hides the connection list.
  void activate_conn(std::size_t index);
  void show_connection_list();

  // Dialogs and notifications.
  /// Shows the modal in place of any other (whose OK never runs).
  void show_modal(Modal modal);
  /// OK or Enter on the active modal.
  void confirm_modal();
  /// Cancel, Escape or a press on the backdrop: closes without OK.
  void close_modal();
  /// Flips raw flag `index` of a Params modal.
  void toggle_raw(std::size_t index);
  /// The About view as a 340 px hosted modal.
  void show_about();
  /// The settings dialog's page (a seam until the settings dialog lands).
  QWidget* render_settings(QWidget* parent);
  /// Starts the grid benchmark on a table ("db.table", or a table of the
  /// current database) with a row limit; nothing without an active connection.
  void start_bench(std::string table, std::uint64_t rows) { bench_.start(std::move(table), rows); }
  /// One benchmark step; whether a benchmark is still running.
  bool step_bench() { return bench_.step(); }
  /// The running benchmark's phase name, none without one.
  std::optional<std::string> bench_phase() const { return bench_.phase(); }
  /// The benchmark runner: the running benchmark, its clock and ticks.
  BenchRunner& benchmark() { return bench_; }
  const BenchRunner& benchmark() const { return bench_; }
  ModalLayer* modal_layer() const { return modal_layer_; }
  void toast(const std::string& text);

  // Panels and timers.
  /// The command palette in a mode, replacing an open one; its input takes the focus.
  void open_palette(PaletteMode mode);
  /// Refilters the open palette by its input's text.
  void filter_palette();
  /// Closes the palette and runs the selected item's action (none on an empty list).
  void palette_confirm();
  /// Closes the palette without running anything.
  void close_palette();
  /// One command of the palette, menus and keys (see palette_commands).
  void run_cmd(PaletteCommand command, std::size_t argument = 0);
  /// What the palette collects from, as it is now.
  PaletteSources palette_sources() const;
  /// The palette overlay; null until the palette first opens.
  PaletteView* palette_view() const { return palette_.view(); }
  /// The command palette: its state while open and its overlay.
  CommandPalette& command_palette() { return palette_; }
  const CommandPalette& command_palette() const { return palette_; }
  RailView* rail() const { return rail_; }
  /// The settings dialog's content while it is shown.
  SettingsView* settings_view() const;
  /// Starts (or restarts) the HUD loop: a redraw every `hud_interval_ms`
  /// while the HUD is open.
  void start_hud();
  /// Hides the zoom toast `zoom_flash_ms` after the last zoom change.
  void flash_zoom();
  /// A text-size step: runs it, then shows the zoom toast.
  void zoom_step(const std::function<void()>& step);
  StatusBar* status_bar() const { return status_bar_; }
  PerfHud* hud() const { return hud_; }
  /// How many times the HUD loop redrew.
  std::size_t hud_ticks() const { return hud_ticks_; }

  // The row inspector.
  /// The grid of the active tab; null when it shows none.
  std::shared_ptr<grid::DataGrid> active_grid() const;
  /// Loads the chosen field of the active grid's current row into the editor.
  void sync_inspector();
  /// Stages the editor's text (or NULL) into the active grid.
  void inspector_apply(bool set_null);
  /// Brings the inspector panel up to date with the active grid.
  void render_inspector();
  InspectorPanel* inspector_panel() const { return inspector_panel_; }

  // Views opened from the workspace.
  /// Opens a table tab on the active connection, or focuses its open plain
  /// tab (same table, no filter, not opened by navigation); a filter or an
  /// origin always opens a new one. `section` (none: Data) is shown in the
  /// opened or focused tab.
  void open_table(std::string database, tavix_core::catalog::TableRef table,
                  std::optional<TableFilter> filter = std::nullopt, std::optional<TabId> back = std::nullopt,
                  std::optional<TableSection> section = std::nullopt);
  /// The same for a table key as the object tree shows it ("schema.name").
  void open_table_key(std::string database, const std::string& key, std::optional<TableFilter> filter = std::nullopt,
                      std::optional<TabId> back = std::nullopt, std::optional<TableSection> section = std::nullopt);
  /// The backup tab on a page; MySQL only.
  void open_backup(BackupPage page = BackupPage::BackUp);
  /// The backup tab preset for a database or one table of it.
  void backup_object(std::string database, std::optional<std::string> table);
  /// The connection's server tab, opened once and then re-activated.
  void open_server();
  /// The SQL dump dialog for a database (ignored when empty) or one table.
  void dump_object(std::string database, std::optional<std::string> table);
  /// Reads the whole table on a console of its own, then shows the export dialog.
  void export_table(std::string database, tavix_core::catalog::TableRef table);
  /// The join builder for the current database, pre-filled with up to two
  /// tables; its SQL goes into the active query tab or a new one.
  void open_join_builder(std::optional<std::string> first = std::nullopt,
                         std::optional<std::string> second = std::nullopt);
  /// The same with the developer hooks' options, applied once its tables have loaded.
  void open_join_builder(std::optional<std::string> first, std::optional<std::string> second,
                         std::optional<join_builder::JoinDevSettings> dev);
  /// A saved query in a query tab (run when `run`).
  void open_saved(std::string sql, std::string id, bool run);
  void open_diagram(std::string database, std::optional<std::string> focus = std::nullopt);
  /// The table designer of a tab's Structure section: made for `host` (the
  /// tab's view, id `tab`) on the tab's connection on first use, then the
  /// same one until the host goes. Null when no connection has the tab and
  /// none is active.
  designer::DesignerView* table_designer(QWidget* host, TabId tab, std::string database, std::string table);
  /// The developer hooks after the first load of an auto-connect (none without a runner).
  void run_dev_hooks();
  /// The developer hooks' runner; null in a release build.
  DevRunner* dev_runner() const { return dev_.get(); }
  /// Replaces the runner (null: none).
  void set_dev_runner(std::unique_ptr<DevRunner> runner);

  /// Asks for one sync on the next turn of the event loop (coalesced).
  void notify();
  /// Runs the sync that `notify` asked for now, if one is pending.
  void sync_pending();
  /// Brings the window up to date with the state; only changed regions.
  void sync();
  /// How many times `sync` ran (tests read it to see coalescing).
  std::size_t sync_count() const { return sync_count_; }

  /// The tabs' stack, made with the first connection's layout (null before).
  QWidget* tab_body() const { return tab_body_; }
  QWidget* sidebar() const { return sidebar_; }
  /// The object tree, built on the first call (the first connection's sidebar).
  sidebar::Sidebar* object_tree();

 Q_SIGNALS:
  /// The window title after a connect or a switch of connection ("Tavix — {name}").
  void title_changed(const QString& title);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// Whether the window leaves the row inspector room beside the active tab.
  bool inspector_room() const;

 private:
  /// Titles the window "Tavix — {name}" after the profile.
  void set_title_from(const tavix_core::config::ConnectionConfig& profile);
  void build();
  // The sidebar's contents, once: a window without a connection never shows them.
  void build_sidebar();
  // `editor`, made hidden with `language` and `id` if not yet.
  widgets::CodeEditor* made_editor(widgets::CodeEditor*& editor, const char* language, const char* id);
  void bind_actions();
  void start(const WorkspaceOptions& options);
  void connect_done(tavix_core::config::ConnectionConfig profile, tavix_core::Result<Connected> outcome);
  /// Reads the counts and sizes of connection `conn_id`'s databases that
  /// the list left out, the last of `pending` first, one at a time; each is
  /// shown as it arrives. Stops when the connection is gone.
  void load_sizes(std::uint64_t conn_id, std::vector<std::string> pending);
  void sync_menus();
  void sync_tab_body();
  /// The tab column (strip, stack and the no-tab hint), made on the first call.
  QStackedWidget* made_tab_body();
  void follow_tab_database();
  std::optional<std::string> tab_database(const TabView& view) const;
  void sync_zoom_toast();
  void sync_status();
  void style();
  void sync_rail();
  void sync_overlays();
  void build_overlays();
  /// Connects a stored profile with its stored password (read off the UI thread).
  void connect_profile(const std::string& profile_id);
  /// A backup view's "Open restored database".
  void open_restored(const std::string& profile_id, std::string database);
  void export_result(std::shared_ptr<tavix_core::ResultSet> result, std::shared_ptr<tavix_core::Session> session,
                     const std::string& database, const std::string& table);

  std::unique_ptr<saved::Saved> saved_;
  /// What a new query tab asks of the application, reaching `view`.
  query::model::QueryTabEnv query_env(query::QueryTabView& view);

  std::shared_ptr<ai_panel::Registry> ai_panels_;
  AppServices services_;
  /// The parameter values every query tab starts from and remembers.
  std::shared_ptr<query::model::ParamMemory> query_params_ = std::make_shared<query::model::ParamMemory>();
  std::unique_ptr<DevRunner> dev_;
  BenchRunner bench_{*this};
  CommandPalette palette_{this,
                          {.filter = [this] { filter_palette(); },
                           .confirm = [this] { palette_confirm(); },
                           .close = [this] { close_palette(); },
                           .moved = [this] { notify(); }}};
  bool notify_pending_ = false;
  std::size_t sync_count_ = 0;
  TitleBar* title_bar_ = nullptr;
  TabStrip* tab_strip_ = nullptr;
  RailView* rail_ = nullptr;
  QPointer<QWidget> settings_view_;
  QWidget* sidebar_ = nullptr;
  sidebar::Sidebar* tree_ = nullptr;
  QWidget* drag_handle_ = nullptr;
  QWidget* inspector_ = nullptr;
  InspectorPanel* inspector_panel_ = nullptr;
  StatusBar* status_bar_ = nullptr;
  PerfHud* hud_ = nullptr;
  QTimer* hud_timer_ = nullptr;
  std::size_t hud_ticks_ = 0;
  QStackedWidget* main_ = nullptr;
  QWidget* tab_column_ = nullptr;
  QStackedWidget* tab_body_ = nullptr;
  QWidget* hint_ = nullptr;
  QWidget* zoom_toast_ = nullptr;
  QLabel* zoom_text_ = nullptr;
  ModalLayer* modal_layer_ = nullptr;
  ResultsMemory results_memory_;
};

}  // namespace tavix::app
