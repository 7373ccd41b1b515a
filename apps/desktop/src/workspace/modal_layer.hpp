#pragma once
// The modal layer: a raised child over the whole workspace that dims it and
// centres one dialog box. It draws the active modal and reports the user's
// close, confirm and raw-toggle gestures; the workspace acts on them.

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "workspace/active_modal.hpp"

namespace tavix::widgets {
class Button;
class CodeEditor;
}  // namespace tavix::widgets

namespace tavix::app {

/// What the layer shows beside the modal itself: the workspace's widgets
/// that some kinds borrow.
struct ModalParts {
  widgets::CodeEditor* text_viewer = nullptr;
  QLineEdit* bench_table = nullptr;
  QLineEdit* bench_rows = nullptr;
  QWidget* settings = nullptr;
};

/// The dialog box's width for a kind of modal (a hosted view: its own width).
float modal_width(const Modal& modal);

class ModalLayer : public QWidget {
  Q_OBJECT
 public:
  explicit ModalLayer(QWidget* parent);

  /// Builds the dialog box for the modal and shows the layer.
  void present(const ActiveModal& active, const ModalParts& parts);
  /// Hides the layer and drops its box (borrowed widgets go back to the parent).
  void dismiss();
  /// Shows the raw flags again after a toggle.
  void show_raw(const std::vector<bool>& raw);

  QFrame* box() const { return box_; }

 Q_SIGNALS:
  void close_requested();
  void confirm_requested();
  void raw_toggled(std::size_t index);

 protected:
  /// A box whose contents changed size (a dialog showing its finished job) is placed again.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_box();
  bool placing_ = false;
  QWidget* body_for(const ActiveModal& active, const ModalParts& parts);
  void give_back();

  // The box's frame in the palette in use (again after a theme change).
  void style_box();
  QPointer<QFrame> box_;
  float width_ = 0;
  bool hosted_ = false;
  bool danger_ = false;
  std::vector<widgets::Button*> raw_buttons_;
  std::vector<QPointer<QWidget>> borrowed_;
};

}  // namespace tavix::app
