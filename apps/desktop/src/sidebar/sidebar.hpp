#pragma once
// The sidebar of the active connection: the database picker, the filter box
// (the workspace's `tree_filter`) and the object tree. It only draws what
// `render` is given and calls back through its actions.

#include <QComboBox>
#include <QListView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/pages.hpp"
#include "sidebar/model/tree_model.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/session/databases.hpp"

class QLineEdit;

namespace tavix::sidebar {

/// What the sidebar shows; pointers stay valid until the next render.
struct SidebarState {
  /// The connection's identity; 0 without an active connection.
  std::uint64_t conn = 0;
  tavix_core::Driver driver = tavix_core::Driver::Mysql;
  const std::vector<tavix_core::DatabaseInfo>* databases = nullptr;
  std::string current_database;
  const tavix_core::SchemaObjects* objects = nullptr;
  bool loading = false;
  std::set<std::string> collapsed;
  std::optional<std::string> selection;
  std::string filter;
  /// Rows an object's New Query selects.
  std::uint64_t limit = 1000;
};

struct SidebarActions {
  std::function<void(std::string database)> set_database = [](std::string) {};
  std::function<void(std::string key)> toggle_group = [](std::string) {};
  std::function<void(std::string key)> select = [](std::string) {};
  std::function<void(std::string database, tavix_core::catalog::TableRef table)> open_table =
      [](std::string, tavix_core::catalog::TableRef) {};
  std::function<void(std::string sql)> new_query = [](std::string) {};
  std::function<void()> refresh = [] {};
  /// The command palette in a mode.
  std::function<void(app::PaletteMode mode)> open_palette = [](app::PaletteMode) {};
  /// The backup tab on a page.
  std::function<void(app::BackupPage page)> open_backup = [](app::BackupPage) {};
  /// Backup, dump and export of a database (no table) or one object of it.
  std::function<void(std::string database, std::optional<std::string> table)> backup_object =
      [](std::string, std::optional<std::string>) {};
  std::function<void(std::string database, std::optional<std::string> table)> dump_object =
      [](std::string, std::optional<std::string>) {};
  std::function<void(std::string database, tavix_core::catalog::TableRef table)> export_table =
      [](std::string, tavix_core::catalog::TableRef) {};
  /// The join builder with the object first.
  std::function<void(std::string table)> join_with = [](std::string) {};
};

/// The key `tree_selection` holds for an object row: group and name within
/// the database ("Tables:public.orders").
std::string selection_key(const ObjectTree& tree, const TreeRow& row);

class Sidebar : public QWidget {
  Q_OBJECT
 public:
  Sidebar(SidebarActions actions, QLineEdit* filter, QWidget* parent = nullptr);

  /// Draws the state; unchanged parts are left alone.
  void render(const SidebarState& state);

  QComboBox* picker() const { return picker_; }
  QListView* view() const { return view_; }
  TreeModel* model() const { return model_; }
  /// The entries of the context menu of a tree row (-1: the database).
  std::vector<std::pair<std::string, std::function<void()>>> menu_for(int row) const;
  /// Opens the row (a table or view) as double-click and Enter do.
  void open_row(int row);

 private:
  void pressed(const QModelIndex& index);
  void show_menu(const QPoint& at, int row);

  SidebarActions actions_;
  QComboBox* picker_;
  QListView* view_;
  TreeModel* model_;
  SidebarState shown_;
  std::vector<std::string> picker_names_;
  bool drawn_ = false;
};

}  // namespace tavix::sidebar
