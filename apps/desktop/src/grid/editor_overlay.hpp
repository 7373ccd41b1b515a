#pragma once
// The grid's two editors as widgets over the painted cells: the inline
// editor (a line input over the cursor cell, with its message and its
// drop-down for dates, ENUM and SET columns) and the long value panel (a
// code editor in a centred panel over a dimmed backdrop). They draw the
// grid model's CellEditor and ValueEditor and hand typing and clicks back;
// a press on them never reaches the grid.

#include <QWidget>

#include <cstdint>
#include <memory>

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace tavix::widgets {
class CodeEditor;
}

namespace tavix::grid {

class DataGrid;

class CellEditorOverlay : public QWidget {
  Q_OBJECT
 public:
  CellEditorOverlay(std::shared_ptr<DataGrid> grid, QWidget* grid_view);
  /// Follows the model: shows, places and fills the editor, or hides it.
  void sync();
  QLineEdit* input() const { return input_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild_list();
  std::shared_ptr<DataGrid> grid_;
  QWidget* view_;
  QLineEdit* input_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* panel_ = nullptr;
  QVBoxLayout* panel_layout_ = nullptr;
  std::uint64_t revision_ = 0;
  bool open_ = false;
  bool syncing_ = false;
  std::string list_key_;
};

class ValueEditorPanel : public QWidget {
  Q_OBJECT
 public:
  ValueEditorPanel(std::shared_ptr<DataGrid> grid, QWidget* grid_view);
  void sync();
  widgets::CodeEditor* editor() const { return editor_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void build();
  std::shared_ptr<DataGrid> grid_;
  QWidget* view_;
  QWidget* panel_ = nullptr;
  QLabel* title_ = nullptr;
  /// The header's icon: braces for JSON, a pencil for other values.
  QWidget* json_icon_ = nullptr;
  QWidget* text_icon_ = nullptr;
  QLabel* footer_ = nullptr;
  QWidget* format_ = nullptr;
  QWidget* minify_ = nullptr;
  QWidget* null_ = nullptr;
  widgets::CodeEditor* editor_ = nullptr;
  std::uint64_t revision_ = 0;
  bool open_ = false;
};

}  // namespace tavix::grid
