// The sidebar of the active connection: built once, drawn from the state.

#include <QVBoxLayout>

#include "sidebar/sidebar.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

// Builds the tree on first use and returns the same one afterwards. Code that needs the tree
// should come through here, as tree_ is null until then.
sidebar::Sidebar* Workspace::object_tree() {
  if (!tree_) build_sidebar();
  return tree_;
}

// Meant to run once, through object_tree: it gives sidebar_ its layout and creates the tree. The
// callbacks hold the workspace rather than a connection and look up the active one when called, so
// a single tree serves whichever connection is active.
void Workspace::build_sidebar() {
  auto* side = new QVBoxLayout(sidebar_);
  side->setContentsMargins(8, 8, 8, 8);
  sidebar::SidebarActions actions;
  actions.set_database = [this](std::string name) { set_database(std::move(name)); };
  actions.toggle_group = [this](std::string key) { toggle_group(std::move(key)); };
  actions.select = [this](std::string key) {
    if (Conn* conn = active_conn()) conn->tree_selection = std::move(key);
    // The redraw is requested even without a connection; only the selection is skipped.
    notify();
  };
  actions.open_table = [this](std::string database, tavix_core::catalog::TableRef table) {
    open_table(std::move(database), std::move(table));
  };
  actions.new_query = [this](std::string sql) { new_query(std::move(sql)); };
  actions.refresh = [this] {
    if (active_conn()) load_objects();
  };
  actions.open_palette = [this](PaletteMode mode) { open_palette(mode); };
  actions.open_backup = [this](BackupPage page) { open_backup(page); };
  actions.backup_object = [this](std::string database, std::optional<std::string> table) {
    backup_object(std::move(database), std::move(table));
  };
  actions.dump_object = [this](std::string database, std::optional<std::string> table) {
    dump_object(std::move(database), std::move(table));
  };
  actions.export_table = [this](std::string database, tavix_core::catalog::TableRef table) {
    export_table(std::move(database), std::move(table));
  };
  actions.join_with = [this](std::string table) { open_join_builder(std::move(table), std::nullopt); };
  // The tree gets the same filter field that render_sidebar reads, so typed text and drawn state
  // agree.
  tree_ = new sidebar::Sidebar(std::move(actions), tree_filter, sidebar_);
  side->addWidget(tree_, 1);
  // A layout shows a child added to a visible parent only on a later turn:
  // shown now, the tree comes in the same frame as the sidebar.
  tree_->show();
}

// Collects a fresh state for each draw; without a connection all but the filter keeps its
// defaults. Databases and objects are passed as pointers into the connection, so they hold only
// while it stays in place in the list.
void Workspace::render_sidebar() {
  sidebar::SidebarState state;
  if (const Conn* conn = active_conn()) {
    state.conn = conn->id;
    state.driver = conn->profile.driver;
    state.databases = &conn->databases;
    state.current_database = conn->current_database;
    // Null tells the tree that no objects are loaded, which differs from a loaded but empty
    // database.
    state.objects = conn->objects ? &*conn->objects : nullptr;
    state.loading = conn->loading;
    state.collapsed = conn->collapsed;
    state.selection = conn->tree_selection;
    // A profile limit of 0 becomes 1000 here; 250 stays 250.
    state.limit = conn->profile.auto_limit == 0 ? 1000 : conn->profile.auto_limit;
  }
  state.filter = tree_filter->text().toStdString();
  object_tree()->render(state);
}

}  // namespace tavix::app
