// Views opened from the workspace whose own tabs are not there yet.

#include "designer/registry.hpp"
#include "erd/erd_view.hpp"
#include "grid/grid_view.hpp"
#include "table/model/texts.hpp"
#include "table/table_tab_view.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

// Looks for an open tab before building one: table::focuses compares each table tab's model with
// the database, key and filter, and the first match is brought forward. In that case the filter
// and back arguments change nothing. Without an active connection the call does nothing.
void Workspace::open_table(std::string database, tavix_core::catalog::TableRef table, std::optional<TableFilter> filter,
                           std::optional<TabId> back, std::optional<TableSection> section) {
  Conn* conn = active_conn();
  if (!conn) return;
  const std::string key = tavix_core::catalog::key_of(conn->profile.driver, table);
  const auto shown = section.value_or(TableSection::Data);
  for (std::size_t k = 0; k < conn->tabs.size(); ++k) {
    auto* open = conn->tabs[k].view.as<table::TableTabView>();
    if (!open || !table::focuses(*open->model(), database, key, filter)) continue;
    // Only an explicitly requested section switches an open tab; otherwise it stays on the section
    // it already shows, and the Data default serves new tabs alone.
    if (section) open->set_section(shown);
    conn->active_tab = k;
    sync_visibility();
    notify();
    return;
  }
  table::TableTab::Init init;
  init.session = conn->session;
  init.database = database;
  init.table = table;
  // The loaded objects may belong to another database than the one asked for, where an equal table
  // name would supply the wrong info. Without a match, init.info keeps its default.
  if (conn->objects && conn->objects->database == database)
    for (const auto& t : conn->objects->tables)
      if (t.name == key) {
        init.info = t;
        break;
      }
  init.filter = std::move(filter);
  init.origin = back;
  init.id = next_tab_id();
  init.grid = grid::desktop_services();
  // Copied out first, because init is moved into the view on the next line while the id is still
  // needed for the factory and the tab.
  const TabId id = init.id;
  auto* view = new table::TableTabView(std::move(init), made_tab_body());
  view->hide();
  // The factory outlives this call, so id, database and key are captured by value.
  view->designer_factory = [this, id, database, key](table::TableTabView& v) -> QWidget* {
    return table_designer(&v, id, database, key);
  };
  view->model()->section = shown;
  view->open();
  view->sync();
  add_tab(TabView{TabKind::Table, id, view});
  view->focus_grid();
}

// The driver decides how a key is parsed into a table reference, so the connection is needed here
// before open_table looks it up again.
void Workspace::open_table_key(std::string database, const std::string& key, std::optional<TableFilter> filter,
                               std::optional<TabId> back, std::optional<TableSection> section) {
  const Conn* conn = active_conn();
  if (!conn) return;
  auto ref = tavix_core::catalog::table_ref(conn->profile.driver, key);
  open_table(std::move(database), std::move(ref), std::move(filter), back, section);
}

// Keeps one diagram per database on a connection: an open one is activated and the focus argument
// is dropped. An empty database name opens nothing.
void Workspace::open_diagram(std::string database, std::optional<std::string> focus) {
  Conn* conn = active_conn();
  if (!conn || database.empty()) return;
  for (std::size_t k = 0; k < conn->tabs.size(); ++k) {
    const TabView& view = conn->tabs[k].view;
    auto* erd = view.kind == TabKind::Erd ? view.as<erd::ErdView>() : nullptr;
    if (!erd || erd->tab().schema != database) continue;
    // Focusing a table of an open diagram comes with the focus view.
    conn->active_tab = k;
    sync_visibility();
    notify();
    return;
  }
  erd::ErdViewInit init;
  init.session = conn->session;
  init.profile_id = conn->profile.id;
  init.schema = database;
  init.focus = std::move(focus);
  if (conn->objects && conn->objects->database == database)
    for (const auto& t : conn->objects->tables) init.table_stats[t.name] = erd::TableStat{t.rows, t.is_view};
  if (dev_) {
    init.env = dev_->env();
    init.dev_connection = dev_conn && *dev_conn == conn->id;
  }
  auto* view = new erd::ErdView(std::move(init), made_tab_body());
  view->hide();
  add_tab(TabView{TabKind::Erd, next_tab_id(), view});
}

// The tab id is the registry key, so a second call for the same tab returns the registered
// designer and ignores the other arguments.
designer::DesignerView* Workspace::table_designer(QWidget* host, TabId tab, std::string database, std::string table) {
  if (auto* existing = designer::registered(tab)) return existing;
  Conn* conn = nullptr;
  // The tab's own connection supplies the session, since another connection may be active by the
  // time the designer is wanted. The active one is the fallback when no list holds the tab.
  for (auto& c : conns)
    for (const auto& t : c.tabs)
      if (t.view.id == tab) conn = &c;
  if (!conn) conn = active_conn();
  if (!host || !conn) return nullptr;
  designer::DesignerInit init;
  init.session = conn->session;
  init.database = std::move(database);
  init.table = std::move(table);
  // The hooks act only on the developer auto-connect's connection.
  if (dev_ && dev_conn && *dev_conn == conn->id)
    init.dev_hooks = [self = QPointer<Workspace>(this)](designer::Designer& d) -> std::optional<designer::ApplyRun> {
      // The hook can be called after the workspace is destroyed; the QPointer is null by then and
      // the hook answers with nullopt.
      if (!self || !self->dev_runner()) return std::nullopt;
      return self->dev_runner()->designer_hooks(d);
    };
  return designer::embedded(host, tab, std::move(init));
}

}  // namespace tavix::app
