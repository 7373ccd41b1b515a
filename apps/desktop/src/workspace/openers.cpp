// Backup and server tabs, SQL dumps and whole-table exports, opened for the
// active connection.

#include "workspace/openers.hpp"

#include <QTimer>

#include <algorithm>

#include <fmt/format.h>

#include <cstdio>
#include "app/spawn.hpp"

#include "backup/backup_tab.hpp"
#include "dump_dialog/dump_dialog.hpp"
#include "export_dialog/export_dialog.hpp"
#include "grid/grid_view.hpp"
#include "join_builder/open.hpp"
#include "join_builder/view.hpp"
#include "query/query_tab_view.hpp"
#include "server/server_tab.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/session.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

using tavix_core::Driver;

namespace {

// The pages are numbered alike.
backup::BackupTab backup_tab(BackupPage page) { return static_cast<backup::BackupTab>(page); }

}  // namespace

ViewFactories default_view_factories() {
  ViewFactories v;
  v.dump_dialog = [](std::shared_ptr<tavix_core::Session> session, std::string database,
                     std::optional<std::string> table, QWidget* parent) -> QWidget* {
    return dump_dialog::make_dump_dialog(std::move(session), std::move(database), std::move(table), parent);
  };
  // Builds the view, then applies the page, callbacks and optional dump, and calls sync() last so
  // that it sees all of them. A null view is passed back, and open_backup() then adds no tab.
  v.backup_view = [](BackupViewInit init, QWidget* parent) -> QWidget* {
    auto* view = backup::make_backup_view(init.store, init.session, parent);
    if (!view) return nullptr;
    view->view().set_tab(backup_tab(init.page));
    view->view().open_database = std::move(init.open_restored);
    if (init.dump) view->view().open_dump(*init.dump);
    // The view is both sender and context object, so the connection and the copied callback go
    // away with it.
    if (init.notify)
      QObject::connect(view, &backup::BackupTabView::backup_event, view,
                       [notify = init.notify](const QString& text) { notify(text.toStdString()); });
    view->sync();
    return view;
  };
  v.backup_page = [](QWidget* w, BackupPage page) {
    // The cast gives null for a widget of another class, so such a widget is left alone.
    if (auto* view = qobject_cast<backup::BackupTabView*>(w)) {
      view->view().set_tab(backup_tab(page));
      view->sync();
    }
  };
  v.backup_preset = [](QWidget* w, const BackupPreset& preset) {
    auto* view = qobject_cast<backup::BackupTabView*>(w);
    if (!view) return;
    backup::BackupView& m = view->view();
    m.set_tab(backup::BackupTab::BackUp);
    // The whole database is chosen first and then narrowed to one table if the preset names one.
    // In the other order backup_schema() would come after the table choice and could override it.
    m.backup_schema(preset.profile_id, preset.database);
    if (preset.table) {
      m.set_scope_kind(backup::ScopeKind::Tables);
      m.set_table_schema(preset.database);
      m.backup.selected_tables = {*preset.table};
      m.schedule_backup_preflight();
    }
    view->sync();
  };
  v.server_tab = [](std::shared_ptr<tavix_core::Session> session, QWidget* parent) -> QWidget* {
    return server::make_server_tab(std::move(session), grid::desktop_services(), parent);
  };
  v.export_dialog = [](tavix_core::export_::ExportRequest request, QWidget* parent, int* width) -> QWidget* {
    auto* view = grid::export_dialog::make_export_dialog(std::move(request), parent);
    // The width is written only if the caller passed a pointer for it.
    if (width) *width = view->modal_width();
    return view;
  };
  return v;
}

ViewFactories& view_factories() {
  // Built on the first call and shared from then on. Callers get a mutable reference, so a factory
  // replaced here is used by each later open.
  static ViewFactories f = default_view_factories();
  return f;
}

std::optional<std::string> backup_refusal(Driver driver) {
  if (driver == Driver::Mysql) return std::nullopt;
  return fmt::format("Backup & restore run through MySQL Shell: MySQL only for now ({} isn't supported yet).",
                     driver == Driver::Mssql ? "SQL Server" : "PostgreSQL");
}

namespace {

// The first tab of a kind on the connection.
std::optional<std::size_t> first_tab(const Conn& conn, TabKind kind) {
  for (std::size_t k = 0; k < conn.tabs.size(); ++k)
    if (conn.tabs[k].view.kind == kind) return k;
  return std::nullopt;
}

}  // namespace

void Workspace::open_backup(BackupPage page) {
  Conn* conn = active_conn();
  if (!conn) return;
  // A returned text means the engine is refused. This comes before the tab search, so a refused
  // connection gets the toast and no tab.
  if (auto refusal = backup_refusal(conn->profile.driver)) {
    toast(*refusal);
    return;
  }
  ViewFactories& f = view_factories();
  // A connection keeps one backup tab: a second open activates the existing tab and turns it to
  // the requested page.
  if (auto k = first_tab(*conn, TabKind::Backup)) {
    conn->active_tab = *k;
    if (QWidget* view = conn->tabs[*k].view.view.data()) f.backup_page(view, page);
    sync_visibility();
    notify();
    return;
  }
  if (!f.backup_view) return;
  BackupViewInit init;
  init.store = store;
  init.session = conn->session;
  init.page = page;
  if (dev_) init.dump = dev_->backup_dump();
  // The view stores these callbacks and may call them late. The QPointer turns null when the
  // workspace is destroyed, so such a call does nothing instead of reaching a dead object.
  QPointer<Workspace> self(this);
  init.open_restored = [self](std::string profile_id, std::string database) {
    if (self) self->open_restored(profile_id, std::move(database));
  };
  init.notify = [self](std::string text) {
    if (self) self->toast(text);
  };
  QWidget* view = f.backup_view(std::move(init), made_tab_body());
  if (!view) return;
  // An explicit hide() keeps Qt from showing the new child along with its parent.
  view->hide();
  add_tab(TabView{TabKind::Backup, next_tab_id(), view});
}

// Uses the first open connection with this profile, or else connects anew with the restored
// database filled in.
void Workspace::open_restored(const std::string& profile_id, std::string database) {
  for (std::size_t i = 0; i < conns.size(); ++i) {
    if (conns[i].profile.id != profile_id) continue;
    // Activation has to come first, because set_database() works on the active connection.
    activate_conn(i);
    set_database(std::move(database));
    new_query(std::string());
    return;
  }
  auto profile = store->get(profile_id);
  // A profile id the store doesn't know ends here without a message.
  if (!profile) return;
  profile->database = std::move(database);
  // The task holds its own reference to the store, so the store outlives the password read
  // whatever happens to the workspace.
  auto keep = store;
  ui::spawn_blocking(
      this, [keep, id = profile_id] { return keep->password(id).value_or(std::string()); },
      [this, profile = std::move(*profile)](tavix_core::Result<std::string> password) mutable {
        // A missing password and a failed read both become an empty string, and the connection is
        // attempted either way.
        connect(std::move(profile), password.ok() ? std::move(*password) : std::string());
      });
}

void Workspace::backup_object(std::string database, std::optional<std::string> table) {
  Conn* conn = active_conn();
  if (!conn) return;
  // The id is copied now because the connection pointer is not relied on after open_backup(),
  // which can add a tab and notify. The pointer is fetched afresh below.
  std::string profile_id = conn->profile.id;
  open_backup(BackupPage::BackUp);
  conn = active_conn();
  if (!conn) return;
  auto k = first_tab(*conn, TabKind::Backup);
  // There is no backup tab if open_backup() refused the engine or got no view, so the preset is
  // dropped.
  if (!k) return;
  if (QWidget* view = conn->tabs[*k].view.view.data())
    view_factories().backup_preset(view, BackupPreset{profile_id, std::move(database), std::move(table)});
  notify();
}

void Workspace::open_server() {
  Conn* conn = active_conn();
  if (!conn) return;
  // Like the backup tab, the server tab exists once per connection and is activated if already
  // open.
  if (auto k = first_tab(*conn, TabKind::Server)) {
    conn->active_tab = *k;
    sync_visibility();
    notify();
    return;
  }
  ViewFactories& f = view_factories();
  if (!f.server_tab) return;
  QWidget* view = f.server_tab(conn->session, made_tab_body());
  if (!view) return;
  view->hide();
  add_tab(TabView{TabKind::Server, next_tab_id(), view});
}

void Workspace::dump_object(std::string database, std::optional<std::string> table) {
  Conn* conn = active_conn();
  // A dump needs a named database; without one nothing opens.
  if (!conn || database.empty()) return;
  ViewFactories& f = view_factories();
  if (!f.dump_dialog) return;
  QWidget* view = f.dump_dialog(conn->session, std::move(database), std::move(table), this);
  if (!view) return;
  view->hide();
  show_modal(Modal::hosted(view, view, 560));
}

// Works in three asynchronous steps: open a console on the database, run a SELECT over the whole
// table, and poll until the result is complete. Only then does export_result() open the dialog. A
// failure in any step ends in a toast and no dialog.
void Workspace::export_table(std::string database, tavix_core::catalog::TableRef table) {
  Conn* conn = active_conn();
  if (!conn || !conn->session) return;
  Driver driver = conn->profile.driver;
  std::string name = tavix_core::catalog::key_of(driver, table);
  std::string sql = "SELECT * FROM " + tavix_core::catalog::qualified(driver, "", table);
  auto session = conn->session;
  ui::spawn<tavix_core::Result<std::shared_ptr<tavix_core::Console>>>(
      this, session->console(database),
      [this, session, database, name, sql](tavix_core::Result<std::shared_ptr<tavix_core::Console>> opened) mutable {
        if (!opened.ok()) {
          toast(fmt::format("Couldn't open {}: {}", name, opened.error().text()));
          return;
        }
        std::shared_ptr<tavix_core::Console> console = std::move(opened).value();
        tavix_core::RunOptions options;
        auto execution = console->run({sql}, options);
        auto* timer = new QTimer(this);
        timer->setInterval(export_poll_ms);
        // The lambda holds the console, execution and session, so they last as long as the timer's
        // connection. Using this as context ends the polling if the workspace is destroyed.
        QObject::connect(timer, &QTimer::timeout, this, [this, timer, console, execution, session, database, name] {
          // The done flag is read before the result. In the other order a run that ended between
          // the two reads could look finished with no result and be reported as "No result".
          const bool finished = execution->done();
          std::shared_ptr<tavix_core::ResultSet> candidate = execution->main_result();
          // Waits while rows are still arriving, and on the next line while no result has appeared
          // yet. A finished run passes both tests.
          if (candidate && candidate->running() && !finished) return;
          if (!candidate && !finished) return;
          // deleteLater() takes effect only back in the event loop, so the timer is stopped first
          // to prevent a second timeout from exporting again.
          timer->stop();
          timer->deleteLater();
          if (!candidate) {
            toast(execution->error().value_or("No result"));
            return;
          }
          // A result that carries an error is not exported, even if some rows were read before it.
          if (auto error = candidate->error()) {
            toast(fmt::format("Couldn't read {}: {}", name, *error));
            return;
          }
          export_result(candidate, session, database, name);
        });
        timer->start();
      });
}

void Workspace::open_join_builder(std::optional<std::string> first, std::optional<std::string> second) {
  open_join_builder(std::move(first), std::move(second), std::nullopt);
}

void Workspace::open_join_builder(std::optional<std::string> first, std::optional<std::string> second,
                                  std::optional<join_builder::JoinDevSettings> dev) {
  Conn* conn = active_conn();
  if (!conn) return;
  if (conn->current_database.empty()) {
    toast("Pick a database first");
    return;
  }
  join_builder::JoinBuilder::Options options;
  options.session = conn->session;
  options.database = conn->current_database;
  options.first = std::move(first);
  options.second = std::move(second);
  options.dev = std::move(dev);
  QPointer<Workspace> self(this);
  // The target tab is chosen when the builder finishes, not when it opens: the active tab if it is
  // a query tab, otherwise a new one.
  options.on_done = std::make_shared<join_builder::OnDone>([self](const std::string& sql, bool run) {
    if (!self) {
      std::fputs("[join] insert failed: the workspace is gone\n", stderr);
      return;
    }
    query::QueryTabView* target = nullptr;
    // The index test covers a connection without tabs, where active_tab points at nothing.
    if (const Conn* c = self->active_conn())
      if (c->active_tab < c->tabs.size()) target = c->tabs[c->active_tab].view.as<query::QueryTabView>();
    if (!target) target = self->new_query(std::string());
    if (!target) return;
    join_builder::insert_into_tab(target, sql, run);
  });
  auto opened = join_builder::open_builder(std::move(options), this);
  opened.view->hide();
  show_modal(Modal::hosted(opened.view, opened.view, 1120));
}

void Workspace::export_result(std::shared_ptr<tavix_core::ResultSet> result,
                              std::shared_ptr<tavix_core::Session> session, const std::string& database,
                              const std::string& table) {
  ViewFactories& f = view_factories();
  if (!f.export_dialog) return;
  tavix_core::export_::ExportRequest request;
  auto rows = result->row_count();
  request.selected.reserve(rows);
  // Selects the whole result by listing each row index: 3 rows give 0, 1, 2. The result is moved
  // into the request only after its row count has been read.
  for (std::uint64_t i = 0; i < rows; ++i) request.selected.push_back(static_cast<std::uint32_t>(i));
  request.target = std::make_pair(database, table);
  request.result = std::move(result);
  request.session = std::move(session);
  // This width stands unless the factory writes its own through the pointer.
  int width = 980;
  QWidget* view = f.export_dialog(std::move(request), this, &width);
  if (!view) return;
  view->hide();
  show_modal(Modal::hosted(view, view, static_cast<float>(width)));
}

}  // namespace tavix::app
