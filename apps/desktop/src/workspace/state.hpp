#pragma once
// The workspace's plain state and the rules that change it without a window:
// index rules of disconnect, closing tabs and Back, query-tab numbering, load
// completions, the sidebar's following of the active tab, the menu flags,
// the sidebar drag and the refresh target.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>

#include <memory>
#include <utility>

#include "menus/model.hpp"
#include "tavix/lib/error.hpp"
#include "workspace/active_modal.hpp"
#include "workspace/conn.hpp"

namespace tavix_core::config {
class ConnectionStore;
}
namespace tavix_core::saved {
class SavedStore;
}
namespace tavix_core::history {
class History;
}
namespace tavix::welcome {
class Welcome;
}
namespace tavix::widgets {
class CodeEditor;
}

namespace tavix::app {

inline constexpr float kSidebarWidth = 264;
inline constexpr float kSidebarMin = 200;
inline constexpr float kSidebarMax = 480;

inline constexpr int kInspectorWidth = 300;

/// The window's narrowest layout: whether the row inspector is drawn beside
/// a main area `main_width` wide (the inspector's room included) while the
/// tab keeps its minimum width and, where `library_open`, the library panel
/// its narrowest width. Where it does not fit the inspector yields, its
/// open flag unchanged.
bool inspector_fits(int main_width, bool library_open);

/// An ongoing resize of the sidebar.
struct SidebarDrag {
  bool active = false;
  float start_x = 0;
  float start_width = 0;
};

/// What Refresh reloads.
enum class RefreshTarget { Objects, QueryTab, TableTab, ServerTab, Nothing };

/// Where the keyboard focus is when Refresh runs.
enum class FocusArea {
  /// No element, or the workspace's own focus handle.
  Workspace,
  /// The sidebar: its database picker, filter input or tree.
  Sidebar,
  /// An element inside the active tab.
  Tab,
};

struct WorkspaceState {
  std::vector<Conn> conns;
  /// Index into `conns`; at or beyond the end counts as none.
  std::optional<std::size_t> active;
  bool show_connections = true;
  bool sidebar_open = true;
  bool inspector_open = true;
  bool hud_open = false;
  float sidebar_width = kSidebarWidth;
  SidebarDrag sidebar_drag;
  std::size_t settings_section = 0;
  std::optional<std::size_t> inspector_field;
  /// The text sync_inspector last loaded into the value editor.
  std::optional<std::string> inspector_shown;
  std::optional<std::chrono::steady_clock::time_point> zoom_flash;
  std::chrono::steady_clock::time_point created_at = std::chrono::steady_clock::now();
  bool first_frame_logged = false;
  /// A connect is in flight; further requests are dropped.
  bool connecting = false;
  /// Set by the developer auto-connect; consumed by the first completed load.
  bool dev_hooks_pending = false;
  /// The Conn id the developer auto-connect opened; developer hooks act only on it.
  std::optional<std::uint64_t> dev_conn;

  std::shared_ptr<tavix_core::config::ConnectionStore> store;
  std::shared_ptr<tavix_core::saved::SavedStore> saved_store;
  std::shared_ptr<tavix_core::history::History> history_store;
  /// The connection list (a child of the workspace; null without one).
  welcome::Welcome* welcome = nullptr;
  /// The inspector's value editor and the text dialog's viewer; each made
  /// when first needed (null until then).
  widgets::CodeEditor* inspector_editor = nullptr;
  QLineEdit* tree_filter = nullptr;
  widgets::CodeEditor* text_viewer = nullptr;
  /// The in-window menu bar of TAVIX_DEV_MENUBAR.
  QPointer<QMenuBar> menu_bar;
  /// The dialog being shown.
  std::optional<ActiveModal> modal;
  /// The benchmark dialog's table and rows inputs while it is shown.
  std::optional<std::pair<QPointer<QLineEdit>, QPointer<QLineEdit>>> bench_form;
  /// Whether the in-app scheduler was started.
  bool scheduler_started = false;
  /// The HUD loop's redraw interval and the zoom toast's time on screen.
  int hud_interval_ms = 500;
  int zoom_flash_ms = 1400;
  /// The export poll's interval.
  int export_poll_ms = 20;

  /// The active connection, or null.
  Conn* active_conn();
  const Conn* active_conn() const;
  /// The connection with the id, or null.
  Conn* conn_by_id(std::uint64_t id);
  /// Whether the main area shows the active connection (not the connection list).
  bool connection_layout() const;

  /// Appends a connection and makes it active; the list gives way.
  Conn& add_conn(Conn conn);
  /// Removes connection `index` (ignored when out of range) and moves
  /// `active` to the smaller of `index` and the new last index, or to none
  /// with the connection list shown. Returns the removed connection.
  std::optional<Conn> remove_conn(std::size_t index);
  /// Whether any connection has the profile id.
  bool profile_open(const std::string& profile_id) const;

  /// Counts a new query tab of the active connection and gives its label
  /// "Query {n}"; none without an active connection.
  std::optional<std::string> next_query_label();
  /// Appends a tab to the active connection and activates it. Returns false
  /// (and drops the tab) without one.
  bool append_tab(Tab tab);
  /// Removes tab `index` of the active connection and fixes its active index.
  /// Returns the removed tab; none when out of range or without a connection.
  std::optional<Tab> remove_tab(std::size_t index);
  /// Back to tab `back` from the active tab: removes the active tab and
  /// activates `back` at its corrected index. False when `back` is gone.
  bool back_to(TabId back);

  /// Starts a load on the active connection: sets `loading` and returns the
  /// connection's id and the load's number; none without a connection or
  /// current database.
  struct LoadTicket {
    std::uint64_t conn = 0;
    std::uint64_t serial = 0;
    std::string database;
  };
  std::optional<LoadTicket> begin_load();
  /// A finished load: found by its connection's id (a closed connection
  /// stores nothing); the newest load clears `loading`; the lists are stored
  /// only when they belong to the current database. Returns the error text
  /// to show, if any. Consumes `dev_hooks_pending` into `run_hooks`.
  struct LoadOutcome {
    std::optional<std::string> toast;
    bool run_hooks = false;
  };
  LoadOutcome finish_load(const LoadTicket& ticket, tavix_core::Result<tavix_core::SchemaObjects> result, bool aborted);

  /// The following step of each draw: the active tab's (id, database) key;
  /// returns true when the current database was switched (objects dropped:
  /// load them). `tab_database` is the database the active tab works in
  /// (none for kinds that have none).
  bool follow_active_tab(const std::optional<std::string>& tab_database);

  /// The menu bar's flags.
  menus::MenuState menu_state() const;

  /// Sidebar resize: press on the handle, pointer move, release.
  void drag_press(float x);
  /// Returns true when the width changed (redraw).
  bool drag_move(float x, bool left_held);
  void drag_release();
};

/// The zoom toast's percentage: zoom × 100 rounded, halves away from zero.
int zoom_percent(float zoom);

/// What Refresh reloads for a focus area and the active tab's kind.
RefreshTarget refresh_target(FocusArea focus, std::optional<TabKind> active_kind, bool has_connection);

}  // namespace tavix::app
