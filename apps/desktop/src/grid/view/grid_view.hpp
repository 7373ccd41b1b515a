#pragma once
// The result grid's widget: paints its DataGrid with paint_grid on every
// frame and repaints when the grid asks. It has no child widgets and no
// QScrollBar; the painter draws the thumbs in 10 px strips.
//
// Owners create one per DataGrid and put it in their layout:
//   auto* view = new grid::GridView(grid, parent);
// The view keeps the grid alive; the grid's `on_repaint` belongs to the view.

#include <QWidget>

#include <memory>

namespace tavix::grid {

class DataGrid;
struct Snapshot;

class GridView : public QWidget {
  Q_OBJECT
 public:
  explicit GridView(std::shared_ptr<DataGrid> grid, QWidget* parent = nullptr);
  ~GridView() override;

  const std::shared_ptr<DataGrid>& grid() const { return grid_; }
  /// The snapshot the next frame paints (theme, zoom and focus of now).
  Snapshot snapshot() const;
  /// Keeps the scroll offsets within the content of the last frame.
  void clamp_scroll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::shared_ptr<DataGrid> grid_;
};

}  // namespace tavix::grid
