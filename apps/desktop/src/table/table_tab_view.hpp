#pragma once
// The table data tab's widget: the toolbar with the section switcher, one
// stacked page per section (Data: filter bar, no-key banner, grid, edit bar
// and pager; Structure; Indexes; Foreign Keys; DDL), and the tab's Find and
// InsertRow keys. It owns the tab's model (TableTab) and only draws it.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/foreground.hpp"
#include "app/tab_event.hpp"
#include "grid/model/grid_owner.hpp"
#include "table/model/table_tab.hpp"

class QLabel;
class QStackedWidget;

namespace tavix::grid {
class GridView;
}
namespace tavix::widgets {
class Button;
class Chip;
class CodeEditor;
}  // namespace tavix::widgets

namespace tavix::table {

class FilterBar;
class Pager;

class TableTabView : public QWidget, public grid::GridOwner {
  Q_OBJECT
 public:
  /// The view of a new tab; `open` starts its loads. `fg` outlives the view.
  TableTabView(TableTab::Init init, QWidget* parent = nullptr, ui::Foreground& fg = default_foreground());
  ~TableTabView() override;

  static ui::Foreground& default_foreground();

  const std::shared_ptr<TableTab>& model() const { return model_; }
  /// Loads the metadata and the first page.
  void open();

  /// The Structure section's designer of a table, made on its first showing;
  /// unset: the designer registry's for this tab.
  std::function<QWidget*(TableTabView&)> designer_factory;

  // What the workspace and the developer hooks call.
  void refresh();
  void commit() override;
  void toggle_filters();
  void set_section(Section section);
  /// Puts the keyboard focus on the data grid (the tab's keys need it inside).
  void focus_grid();

  /// Asks for one sync on the next turn of the event loop.
  void notify();
  /// Brings every region up to date with the model.
  void sync();

  std::shared_ptr<grid::DataGrid> shown_grid() const override;

  // What tests read.
  QStackedWidget* sections() const { return sections_; }
  FilterBar* filter_bar() const { return filter_bar_; }
  Pager* pager() const { return pager_; }
  grid::GridView* grid_view() const { return grid_view_; }
  QWidget* designer() const { return designer_; }
  widgets::CodeEditor* ddl_editor() const { return ddl_editor_; }

 Q_SIGNALS:
  void tab_event(const tavix::app::TabEvent& event);

 private:
  void build_toolbar();
  void build_data_page();
  void build_edit_bar(std::size_t changes);
  void sync_toolbar();
  void sync_data();
  void show_section_page();

  ui::Foreground& fg_;
  std::shared_ptr<TableTab> model_;
  bool notify_pending_ = false;
  QWidget* toolbar_ = nullptr;
  std::vector<std::pair<Section, widgets::Button*>> segments_;
  widgets::Button* filters_ = nullptr;
  widgets::Button* add_row_ = nullptr;
  widgets::Button* reload_ = nullptr;
  widgets::Button* copy_ddl_ = nullptr;
  widgets::Chip* badge_ = nullptr;
  widgets::Chip* header_ = nullptr;
  QStackedWidget* sections_ = nullptr;
  QWidget* data_page_ = nullptr;
  FilterBar* filter_bar_ = nullptr;
  QWidget* banner_ = nullptr;
  grid::GridView* grid_view_ = nullptr;
  QWidget* edit_slot_ = nullptr;
  QWidget* edit_bar_ = nullptr;
  widgets::Button* commit_ = nullptr;
  std::size_t edit_count_ = 0;
  Pager* pager_ = nullptr;
  QWidget* structure_page_ = nullptr;
  QPointer<QWidget> designer_;
  grid::GridView* columns_view_ = nullptr;
  grid::GridView* indexes_view_ = nullptr;
  grid::GridView* fks_view_ = nullptr;
  QWidget* ddl_page_ = nullptr;
  widgets::CodeEditor* ddl_editor_ = nullptr;
  std::string ddl_shown_;
};

}  // namespace tavix::table
