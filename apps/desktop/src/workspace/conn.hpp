#pragma once
// One open connection of the workspace, its tabs and their view handles.
// Plain records: they hold Qt handles but need no QApplication.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/tab_event.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/session/databases.hpp"

namespace tavix_core {
class Session;
}

namespace tavix::app {

/// The kinds of tab view, in their numeric order.
enum class TabKind : std::uint8_t { Query = 0, Table = 1, Server = 2, Backup = 3, Erd = 4 };

/// A new tab view id; ids grow monotonically and are never reused.
TabId next_tab_id();

/// The handle of a tab's view. Copying copies the handle, not the view.
struct TabView {
  TabKind kind = TabKind::Query;
  TabId id = 0;
  QPointer<QWidget> view;

  /// The view as its class, or null when it is another class or gone.
  template <class V>
  V* as() const {
    return qobject_cast<V*>(view.data());
  }
  friend bool operator==(const TabView& a, const TabView& b) { return a.id == b.id; }
};

/// A tab: its view and the workspace's subscription to the view's events.
/// Releasing a Tab ends the subscription and deletes the view (later, so that
/// a view may emit the event that closes it).
class Tab {
 public:
  explicit Tab(TabView view, QMetaObject::Connection subscription = {});
  Tab(Tab&& other) noexcept;
  Tab& operator=(Tab&& other) noexcept;
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;
  ~Tab();

  TabView view;

 private:
  void release();
  QMetaObject::Connection subscription_;
};

/// One open connection; built only by a successful connect.
struct Conn {
  /// The connection's identity: monotonic, never an index or an address.
  std::uint64_t id = 0;
  tavix_core::config::ConnectionConfig profile;
  std::shared_ptr<tavix_core::Session> session;
  std::vector<tavix_core::DatabaseInfo> databases;
  /// The database whose objects the sidebar shows; empty for none.
  std::string current_database;
  std::optional<tavix_core::SchemaObjects> objects;
  std::vector<Tab> tabs;
  /// Keys of the sidebar groups the user collapsed.
  std::set<std::string> collapsed;
  std::optional<std::string> tree_selection;
  /// The active tab and its database as the root view last followed them.
  std::optional<std::pair<TabId, std::string>> followed_tab;
  /// Index into `tabs`; at or beyond the end means no active tab.
  std::size_t active_tab = 0;
  /// Query tabs opened on this connection; numbers "Query {}".
  std::uint32_t query_count = 0;
  /// A schema-object load is running.
  bool loading = false;
  /// The databases whose counts and sizes are still to be read, the last
  /// first; read once the first object load has ended.
  std::vector<std::string> sizes_pending;
  /// The number of the newest load started; only its completion clears `loading`.
  std::uint64_t load_serial = 0;

  /// The tab view handles in tab order.
  std::vector<TabView> tab_views() const;
  /// The active tab's view, or none.
  std::optional<TabView> active_view() const;
};

/// A new connection id.
std::uint64_t next_conn_id();

}  // namespace tavix::app
