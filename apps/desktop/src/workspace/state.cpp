/*
 * Holds the workspace's rules on connections, tabs, object loading and sidebar width, free of
 * widgets. Most operations start from active_conn and do nothing without one. Loading takes two
 * steps: begin_load issues a ticket, and finish_load compares it with the state at that time,
 * since the connection, its database or the latest load may have changed in between.
 */
#include "workspace/state.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "saved/library_prefs.hpp"

namespace tavix::app {

// Checks that the tabs keep their minimum width once the inspector and, if open, the library have
// taken theirs. Exactly the minimum still fits.
bool inspector_fits(int main_width, bool library_open) {
  const int library = library_open ? static_cast<int>(saved::library::kMinWidth) : 0;
  return main_width - kInspectorWidth - library >= saved::library::kMinTabWidth;
}

// The range check covers an index left over from a longer list. The pointer goes into the conns
// vector, so adding or removing a connection can invalidate it.
Conn* WorkspaceState::active_conn() { return active && *active < conns.size() ? &conns[*active] : nullptr; }

const Conn* WorkspaceState::active_conn() const { return active && *active < conns.size() ? &conns[*active] : nullptr; }

// An id still finds its connection after others were removed, which an index or pointer would not;
// finish_load depends on this.
Conn* WorkspaceState::conn_by_id(std::uint64_t id) {
  for (auto& conn : conns)
    if (conn.id == id) return &conn;
  return nullptr;
}

bool WorkspaceState::connection_layout() const { return active_conn() && !show_connections; }

// An id of 0 means not assigned yet. The returned reference is good only until conns changes
// again.
Conn& WorkspaceState::add_conn(Conn conn) {
  if (conn.id == 0) conn.id = next_conn_id();
  conns.push_back(std::move(conn));
  active = conns.size() - 1;
  show_connections = false;
  return conns.back();
}

// The connection that moves into the freed index becomes active, or the last one if there is none:
// of three, removing index 1 activates the former third, and removing index 2 activates index 1.
// With none left, the connections page is shown.
std::optional<Conn> WorkspaceState::remove_conn(std::size_t index) {
  if (index >= conns.size()) return std::nullopt;
  Conn removed = std::move(conns[index]);
  conns.erase(conns.begin() + static_cast<std::ptrdiff_t>(index));
  if (!conns.empty()) {
    active = std::min(index, conns.size() - 1);
  } else {
    active.reset();
    show_connections = true;
  }
  return removed;
}

bool WorkspaceState::profile_open(const std::string& profile_id) const {
  return std::any_of(conns.begin(), conns.end(), [&](const Conn& c) { return c.profile.id == profile_id; });
}

// The counter belongs to the connection and is not lowered here when tabs close, so closing Query
// 2 does not make the next label Query 2 again.
std::optional<std::string> WorkspaceState::next_query_label() {
  Conn* conn = active_conn();
  if (!conn) return std::nullopt;
  ++conn->query_count;
  return fmt::format("Query {}", conn->query_count);
}

bool WorkspaceState::append_tab(Tab tab) {
  Conn* conn = active_conn();
  if (!conn) return false;
  conn->tabs.push_back(std::move(tab));
  conn->active_tab = conn->tabs.size() - 1;
  return true;
}

std::optional<Tab> WorkspaceState::remove_tab(std::size_t index) {
  Conn* conn = active_conn();
  if (!conn || index >= conn->tabs.size()) return std::nullopt;
  Tab removed = std::move(conn->tabs[index]);
  conn->tabs.erase(conn->tabs.begin() + static_cast<std::ptrdiff_t>(index));
  // Tested after the erase. With four tabs and the last active, removing index 0 leaves active_tab
  // 3 beyond the end and it becomes 2, the same tab as before. The branches must exclude each
  // other, or it would be lowered twice.
  if (conn->active_tab >= conn->tabs.size()) {
    conn->active_tab = conn->tabs.empty() ? 0 : conn->tabs.size() - 1;
  } else if (index < conn->active_tab) {
    --conn->active_tab;
  }
  return removed;
}

// Closes the active tab and activates the given one. If that tab is gone, nothing is closed and
// the result is false; if it is already active, it stays open.
bool WorkspaceState::back_to(TabId back) {
  Conn* conn = active_conn();
  if (!conn || conn->tabs.empty()) return false;
  auto found = std::find_if(conn->tabs.begin(), conn->tabs.end(), [&](const Tab& t) { return t.view.id == back; });
  if (found == conn->tabs.end()) return false;
  std::size_t k = static_cast<std::size_t>(found - conn->tabs.begin());
  std::size_t removed = conn->active_tab;
  if (removed >= conn->tabs.size() || removed == k) {
    conn->active_tab = k;
    return true;
  }
  conn->tabs.erase(conn->tabs.begin() + static_cast<std::ptrdiff_t>(removed));
  // Erasing an earlier tab shifts the target left: from tab 0 back to tab 2, the target ends at
  // index 1. From tab 3 back to tab 1 it stays at 1.
  conn->active_tab = k > removed ? k - 1 : k;
  return true;
}

std::optional<WorkspaceState::LoadTicket> WorkspaceState::begin_load() {
  Conn* conn = active_conn();
  if (!conn || conn->current_database.empty()) return std::nullopt;
  conn->loading = true;
  // Raising the serial makes every earlier ticket of this connection outdated, and the database
  // name is copied because the user may switch while the load runs.
  return LoadTicket{conn->id, ++conn->load_serial, conn->current_database};
}

WorkspaceState::LoadOutcome WorkspaceState::finish_load(const LoadTicket& ticket,
                                                        tavix_core::Result<tavix_core::SchemaObjects> result,
                                                        bool aborted) {
  LoadOutcome outcome;
  if (Conn* conn = conn_by_id(ticket.conn)) {
    // Only the newest load ends the loading state. If ticket 4 finishes while 5 is running, the
    // sidebar goes on showing loading.
    if (ticket.serial == conn->load_serial) conn->loading = false;
    if (!aborted) {
      if (!result.ok()) {
        // The result is checked against the database now selected, so objects of one the user has
        // left are dropped.
        outcome.toast = fmt::format("Couldn't load objects: {}", result.error().text());
      } else if (result->database == conn->current_database) {
        conn->objects = std::move(result).value();
      }
    }
  }
  // Outside the connection check on purpose of order: pending hooks are released once by the first
  // load that finishes, even if it failed, was aborted or its connection is closed.
  if (dev_hooks_pending) {
    dev_hooks_pending = false;
    outcome.run_hooks = true;
  }
  return outcome;
}

// Switches the connection to the active tab's database and drops the old objects; true tells the
// caller that this happened and objects must be loaded again.
bool WorkspaceState::follow_active_tab(const std::optional<std::string>& tab_database) {
  Conn* conn = active_conn();
  if (!conn || !tab_database) return false;  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
  auto view = conn->active_view();
  if (!view) return false;
  std::pair<TabId, std::string> key{view->id, *tab_database};
  // Each pairing of tab and database is followed once in a row. Without this, a database picked in
  // the sidebar would be reset to the tab's on the next call.
  if (conn->followed_tab == key) return false;
  conn->followed_tab = key;
  if (tab_database->empty() || *tab_database == conn->current_database) return false;
  conn->current_database = *tab_database;
  conn->objects.reset();
  return true;
}

menus::MenuState WorkspaceState::menu_state() const {
  return menus::MenuState{sidebar_open, inspector_open, hud_open, active_conn() != nullptr};
}

void WorkspaceState::drag_press(float x) { sidebar_drag = SidebarDrag{true, x, sidebar_width}; }

bool WorkspaceState::drag_move(float x, bool left_held) {
  if (!sidebar_drag.active) return false;
  // The button may have been released where no release event arrived, so a move without it ends
  // the drag.
  if (!left_held) {
    sidebar_drag.active = false;
    return false;
  }
  // Measured from the press, not the last move, so clamping adds no drift: pressed at 240 with
  // width 220, a pointer at 300 asks for 280 before the limits apply.
  float width = x + sidebar_drag.start_width - sidebar_drag.start_x;
  width = std::min(std::max(width, kSidebarMin), kSidebarMax);
  sidebar_width = width;
  return true;
}

void WorkspaceState::drag_release() { sidebar_drag.active = false; }

// Rounds because floats fall just short of their decimal value: 0.9f times 100 is about 89.999998,
// which a plain cast would turn into 89.
int zoom_percent(float zoom) { return static_cast<int>(std::lround(static_cast<double>(zoom) * 100.0)); }

// Refreshes the tab only when it has the focus and has something of its own to refresh; backup and
// diagram tabs pass the request to the object list. The last return covers a value outside the
// enum.
RefreshTarget refresh_target(FocusArea focus, std::optional<TabKind> active_kind, bool has_connection) {
  if (!has_connection) return RefreshTarget::Nothing;
  if (focus != FocusArea::Tab || !active_kind) return RefreshTarget::Objects;
  switch (*active_kind) {
    case TabKind::Query:
      return RefreshTarget::QueryTab;
    case TabKind::Table:
      return RefreshTarget::TableTab;
    case TabKind::Server:
      return RefreshTarget::ServerTab;
    case TabKind::Backup:
    case TabKind::Erd:
      return RefreshTarget::Objects;
  }
  return RefreshTarget::Objects;
}

}  // namespace tavix::app
