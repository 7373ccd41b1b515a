// Schema objects of the current database, switching it, and Refresh.

#include <QApplication>

#include <utility>

#include "app/spawn.hpp"
#include "query/query_tab_view.hpp"
#include "server/server_tab.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/runtime/runtime.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

using tavix_core::Result;
using tavix_core::SchemaObjects;
using tavix_core::Session;

namespace {

// Both arguments are taken by value so the coroutine frame owns them across each suspension. The
// catalog load is awaited before the return, so the callback in load_objects() runs only after
// both steps have ended.
asio::awaitable<Result<SchemaObjects>> objects_then_catalog(std::shared_ptr<Session> session, std::string database) {
  auto objects = co_await tavix_core::catalog::objects(session, database);
  // Warms the session's catalog cache; its outcome is not needed here.
  auto catalog = co_await tavix_core::catalog::load(session, database, false);
  (void)catalog;
  co_return objects;
}

// Runs the same load with its last argument set to true. The result is dropped, so a failed reload
// shows no message.
asio::awaitable<void> reload_catalog(std::shared_ptr<Session> session, std::string database) {
  auto catalog = co_await tavix_core::catalog::load(std::move(session), std::move(database), true);
  (void)catalog;
}

}  // namespace

void Workspace::load_objects() {
  const Conn* conn = active_conn();
  if (!conn || !conn->session) return;
  std::shared_ptr<Session> session = conn->session;
  // Without a ticket no load starts. The ticket records the connection id and database this load
  // belongs to, so the callback doesn't depend on which connection is active when it runs.
  auto ticket = begin_load();
  if (!ticket) return;
  ui::spawn<Result<SchemaObjects>>(this, objects_then_catalog(std::move(session), ticket->database),
                                   [this, ticket = *ticket](Result<SchemaObjects> outcome) {
                                     // Must be worked out before the next line, which moves the
                                     // outcome away.
                                     const bool aborted = !outcome.ok() && ui::task_died(outcome.error());
                                     auto done = finish_load(ticket, std::move(outcome), aborted);
                                     // The connection is looked up again by id because it may have
                                     // closed while the load ran. The exchange empties the pending
                                     // list as it hands it over, so the same sizes aren't
                                     // requested twice.
                                     if (Conn* c = conn_by_id(ticket.conn); c && !c->sizes_pending.empty())
                                       load_sizes(c->id, std::exchange(c->sizes_pending, {}));
                                     if (done.toast) toast(*done.toast);
                                     if (done.run_hooks) run_dev_hooks();
                                     notify();
                                   });
  notify();
}

void Workspace::set_database(std::string name) {
  Conn* conn = active_conn();
  if (!conn) return;
  conn->current_database = name;
  // Dropping the old objects before the load keeps the previous database's tables from standing
  // under the new name.
  conn->objects.reset();
  // Only the active tab follows the switch, and only if it is a query tab.
  if (auto view = conn->active_view())
    if (auto* q = view->as<query::QueryTabView>()) q->use_database(name);
  load_objects();
}

FocusArea Workspace::focus_area() const { return focus_area_of(QApplication::focusWidget()); }

FocusArea Workspace::focus_area_of(const QWidget* focused) const {
  // isAncestorOf() is false for the widget itself, hence the separate test for this. No focus at
  // all counts as Workspace.
  if (!focused || focused == this || !isAncestorOf(focused)) return FocusArea::Workspace;
  if (focused == tree_filter || (sidebar_ && sidebar_->isAncestorOf(focused))) return FocusArea::Sidebar;
  if (tab_body_ && tab_body_->isAncestorOf(focused)) return FocusArea::Tab;
  return FocusArea::Workspace;
}

void Workspace::refresh() {
  const Conn* conn = active_conn();
  std::optional<TabKind> kind;
  std::optional<TabView> view;
  if (conn) view = conn->active_view();  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
  if (view) kind = view->kind;
  switch (refresh_target(focus_area(), kind, conn != nullptr)) {
    case RefreshTarget::Nothing:
      return;
    case RefreshTarget::QueryTab:
      if (auto* q = view->as<query::QueryTabView>()) q->refresh();
      return;
    case RefreshTarget::ServerTab:
      if (auto* server = view->as<server::ServerTab>()) server->refresh();
      return;
    case RefreshTarget::TableTab:
      if (auto* t = view->as<table::TableTabView>()) t->refresh();
      return;
    case RefreshTarget::Objects:
      break;
  }
  // conn is used unchecked here, which relies on refresh_target() not answering Objects when its
  // last argument is false.
  if (conn->session) tavix_core::spawn(reload_catalog(conn->session, conn->current_database));
  load_objects();
}

void Workspace::toggle_group(std::string key) {
  if (Conn* conn = active_conn()) {
    // erase() returns how many keys it removed: 1 means the group was collapsed and is now open, 0
    // means it was open and its key is added.
    if (!conn->collapsed.erase(key)) conn->collapsed.insert(std::move(key));
  }
  notify();
}

}  // namespace tavix::app
