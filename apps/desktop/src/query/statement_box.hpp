#pragma once
// The outline around the statement a run at the cursor would execute: an
// overlay on the editor's viewport, transparent to the mouse.

#include <QWidget>

#include <functional>

#include "query/model/editor_actions.hpp"

namespace tavix::widgets {
class CodeEditor;
}

namespace tavix::query {

class StatementBoxOverlay : public QWidget {
  Q_OBJECT
 public:
  /// `revision` gives the editor text's revision (the model's edit counter).
  StatementBoxOverlay(widgets::CodeEditor* editor, std::function<std::uint64_t()> revision, tavix_core::Driver dialect);

  model::StatementBox& cache() { return box_; }
  /// Computes the box for the current state of the editor.
  QRectF compute();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes `box` as the outline, repainting the old and the new one.
  void move_to(const QRectF& box);

  widgets::CodeEditor* editor_;
  std::function<std::uint64_t()> revision_;
  model::StatementBox box_;
  QRectF last_;
  bool refresh_queued_ = false;
};

}  // namespace tavix::query
