#pragma once
// The result grid's widget: paints its DataGrid with paint_grid on every
// frame and repaints when the grid asks. It has no child widgets and no
// QScrollBar; the painter draws the thumbs in 10 px strips.
//
// Owners create one per DataGrid and put it in their layout:
//   auto* view = new grid::GridView(grid, parent);
// The view keeps the grid alive; the grid's `on_repaint` belongs to the view.

#include <QWidget>

#include <functional>
#include <memory>

namespace tavix::grid {

class DataGrid;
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
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void bind_actions();
  void press(QMouseEvent* event, int clicks);
  void update_cursor(const QPointF& at);
  std::shared_ptr<DataGrid> grid_;
  CellEditorOverlay* cell_editor_ = nullptr;
  ValueEditorPanel* value_editor_ = nullptr;
};

/// Seams of the copying and editing support; each does nothing until filled.
/// Copy (with headers when asked), copy the cursor value, delete the
/// selected rows, set NULL, open the long value editor.
struct GridActions {
  static std::function<void(DataGrid&, bool headers)>& copy();
  static std::function<void(DataGrid&)>& copy_value();
  static std::function<void(DataGrid&)>& delete_rows();
  static std::function<void(DataGrid&)>& set_null();
  static std::function<void(DataGrid&)>& edit_long();
};

}  // namespace tavix::grid
