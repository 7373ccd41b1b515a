#pragma once
// The result grid's widget: paints its DataGrid with paint_grid on every
// frame and repaints when the grid asks. It has no child widgets and no
// QScrollBar; the painter draws the thumbs in 10 px strips.
//
// Owners create one per DataGrid and put it in their layout:
//   auto* view = new grid::GridView(grid, parent);
// The view keeps the grid alive; the grid's `on_repaint` belongs to the view.
// Tooltips and key actions go through the grid's services.

#include <QWidget>

class QMenu;

#include <memory>

namespace tavix::grid {

class DataGrid;
struct GridServices;
struct Snapshot;
class CellEditorOverlay;
class ValueEditorPanel;

class GridView : public QWidget {
  Q_OBJECT
 public:
  explicit GridView(std::shared_ptr<DataGrid> grid, QWidget* parent = nullptr);
  ~GridView() override;

  const std::shared_ptr<DataGrid>& grid() const { return grid_; }
  CellEditorOverlay* cell_editor() const { return cell_editor_; }
  ValueEditorPanel* value_editor() const { return value_editor_; }
  /// Shows the right-click menu of the grid's state at a global point.
  QMenu* open_menu(const QPoint& global);
  /// The header tooltip; hidden unless the grid has a tooltip column.
  QWidget* tooltip() const;
  /// The snapshot the next frame paints (theme, zoom and focus of now).
  Snapshot snapshot() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void bind_actions();
  void press(QMouseEvent* event, int clicks);
  void update_cursor(const QPointF& at);
  void sync_tooltip();
  std::shared_ptr<DataGrid> grid_;
  CellEditorOverlay* cell_editor_ = nullptr;
  ValueEditorPanel* value_editor_ = nullptr;
  class Tip;
  Tip* tip_;
};

/// The services of the window's grids: the system clipboard, the desktop's
/// URL opening and the export dialog (UI thread).
GridServices desktop_services();

}  // namespace tavix::grid
