// Connecting a profile and closing a connection.

#include <utility>

#include <fmt/format.h>

#include "app/spawn.hpp"
#include "saved/restore.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/databases.hpp"
#include "tavix/session/session.hpp"
#include "welcome/welcome.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

using tavix_core::DatabaseSize;
using tavix_core::Result;
using tavix_core::Session;
using tavix_core::config::ConnectionConfig;

namespace {

// Parameters are taken by value because the coroutine frame must own them across suspensions. A
// connection counts as made only when both steps succeed: if listing the databases fails, that
// error is returned and the opened session is not handed on.
asio::awaitable<Result<Connected>> open_and_list(ConnectionConfig profile, std::string password) {
  auto session = co_await Session::connect(std::move(profile), std::move(password));
  if (!session.ok()) co_return std::move(session).error();
  auto list = co_await tavix_core::list_databases(session.value());
  if (!list.ok()) co_return std::move(list).error();
  co_return Connected{std::move(session).value(), std::move(list).value()};
}

}  // namespace

void Workspace::connect(ConnectionConfig profile, std::string password) {
  // One attempt runs at a time; a second call is dropped, not queued. connect_done() clears the
  // flag on success and on failure.
  if (connecting) return;
  connecting = true;
  welcome->connecting_id = profile.id;
  welcome->error.reset();
  welcome->sync();
  // The first query tab's highlighting compiles while the connection opens.
  widgets::CodeEditor::prepare("sql");
  // The profile is needed twice, by the coroutine and by the completion. The copy is made
  // beforehand because argument evaluation order is unspecified: the lambda's move could otherwise
  // empty `profile` before it was read.
  ConnectionConfig copy = profile;
  ui::spawn<Result<Connected>>(this, open_and_list(std::move(copy), std::move(password)),
                               [this, profile = std::move(profile)](Result<Connected> outcome) mutable {
                                 connect_done(std::move(profile), std::move(outcome));
                               });
  notify();
}

void Workspace::connect_done(ConnectionConfig profile, Result<Connected> outcome) {
  connecting = false;
  welcome->connecting_id.reset();
  // True only while the hooks are pending and no connection is bound to them, so once one is bound
  // a later connect cannot take its place.
  bool dev = dev_hooks_pending && !dev_conn;
  if (!outcome.ok()) {
    // A failed auto-connect drops the hooks: they never act on a connection
    // the user opens later.
    if (dev) dev_hooks_pending = false;
    welcome->error = ui::task_died(outcome.error()) ? outcome.error().text()
                                                    : fmt::format("{}: {}", profile.name, outcome.error().text());
    welcome->sync();
    notify();
    return;
  }
  Connected connected = std::move(outcome).value();
  store->touch(profile.id);
  welcome->open_ids.insert(profile.id);
  welcome->error.reset();
  welcome->sync();
  // Ordering runs before initial_database(), which receives the ordered list.
  tavix_core::order_databases(connected.databases);
  Conn conn;
  conn.id = next_conn_id();
  conn.current_database = tavix_core::initial_database(profile.database, connected.databases);
  conn.profile = profile;
  conn.session = std::move(connected.session);
  conn.databases = std::move(connected.databases);
  Conn& added = add_conn(std::move(conn));
  if (dev) dev_conn = added.id;
  // load_sizes() takes names from the back, so the list is built in reverse with the current
  // database last. For a, b, c with b current it holds c, a, b, and the sizes are read as b, a, c.
  if (tavix_core::sizes_after_list(profile.driver)) {
    // The current database first.
    for (auto it = added.databases.rbegin(); it != added.databases.rend(); ++it)
      if (it->name != added.current_database) added.sizes_pending.push_back(it->name);
    if (!added.current_database.empty()) added.sizes_pending.push_back(added.current_database);
  }
  // The id is kept and the connection looked up again afterwards, so nothing relies on `added`
  // still being valid once load_objects() has run.
  const std::uint64_t added_id = added.id;
  load_objects();
  // Sizes open (MySQL) or read the files of (PostgreSQL) every table of a
  // database on the server: not beside the first load, which they would slow.
  if (Conn* c = conn_by_id(added_id); c && !c->loading) load_sizes(added_id, std::exchange(c->sizes_pending, {}));
  saved::tabs::restore(*this, profile.id);
  if (dev && dev_) {
    if (auto page = dev_->backup_page(profile.driver)) open_backup(*page);
  }
  set_title_from(profile);
  notify();
}

void Workspace::set_title_from(const tavix_core::config::ConnectionConfig& profile) {
  std::string title = fmt::format("Tavix — {}", profile.name);
  // window() returns the workspace itself when it has no parent window. The title is then left
  // alone, but the signal is still emitted.
  if (QWidget* w = window(); w && w != this) w->setWindowTitle(QString::fromStdString(title));
  Q_EMIT title_changed(QString::fromStdString(title));
}

// Reads one size at a time: each call takes the last name and its completion calls again with the
// rest. The chain ends when the list is empty or the connection or its session is gone.
void Workspace::load_sizes(std::uint64_t conn_id, std::vector<std::string> pending) {
  const Conn* conn = conn_by_id(conn_id);
  if (!conn || !conn->session || pending.empty()) return;
  std::string name = std::move(pending.back());
  pending.pop_back();
  auto work = tavix_core::database_size(conn->session, name);
  ui::spawn<Result<DatabaseSize>>(
      this, std::move(work),
      [this, conn_id, name = std::move(name), pending = std::move(pending)](Result<DatabaseSize> outcome) mutable {
        // Looked up by id because the connection may have been closed, or others removed, while
        // the query ran.
        Conn* conn = conn_by_id(conn_id);
        if (!conn) return;
        // A database that cannot be measured keeps its zeros.
        if (outcome.ok()) {
          for (auto& db : conn->databases)
            if (db.name == name) {
              db.tables = outcome->tables;
              db.bytes = outcome->bytes;
            }
          notify();
        }
        load_sizes(conn_id, std::move(pending));
      });
}

void Workspace::disconnect(std::size_t index) {
  auto removed = remove_conn(index);
  if (!removed) return;
  // The same profile can be open more than once, so its mark on the welcome page goes only with
  // its last connection.
  if (!profile_open(removed->profile.id)) {
    welcome->open_ids.erase(removed->profile.id);
    welcome->sync();
  }
  if (removed->session) {
    // The session is a by-value parameter, so the coroutine frame keeps it alive until the
    // disconnect ends, after `removed` has been destroyed.
    auto close = [](std::shared_ptr<Session> session) -> asio::awaitable<void> { co_await session->disconnect(); };
    tavix_core::spawn(close(std::move(removed->session)));
  }
  if (conns.empty()) welcome->sync();
  // The tabs go with the connection.
  removed.reset();
  sync_visibility();
  notify();
}

}  // namespace tavix::app
