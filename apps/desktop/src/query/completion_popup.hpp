#pragma once
// The completion list under the editor's caret: a frameless child of the
// window that never takes the focus, drawing the completion menu's items in
// the engine's order with the current one marked.

#include <QFrame>

#include "query/model/completion_menu.hpp"

namespace tavix::widgets {
class PopupRows;
}

namespace tavix::query {

class CompletionPopup : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 380;
  /// Rows shown before the list scrolls (the page of Page Up/Down).
  static constexpr int kRows = 8;

  explicit CompletionPopup(QWidget* parent);

  /// Shows the menu's items and its current row.
  void sync(const model::CompletionMenu& menu);
  widgets::PopupRows* rows() const { return rows_; }

 Q_SIGNALS:
  /// A row was clicked.
  void clicked(int index);

 private:
  widgets::PopupRows* rows_;
};

/// The icon name of an item kind.
const char* kind_icon(model::ItemKind kind);

}  // namespace tavix::query
