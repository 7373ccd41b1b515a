#pragma once
// Completion on the query tab's code editor: a typed trigger character asks
// the provider at the caret and opens the popup; while it is open the popup
// takes Up, Down, Page Up/Down, Enter, Tab and Escape from the editor, and
// accepting an item applies its text edit.

#include <QObject>
#include <QPointer>

#include <cstddef>

#include "query/model/completion_menu.hpp"
#include "query/model/sql_completion.hpp"

namespace tavix::widgets {
class CodeEditor;
}

namespace tavix::query {

class CompletionPopup;

class EditorCompletion : public QObject {
  Q_OBJECT
 public:
  /// Lives as long as the editor (its parent).
  EditorCompletion(widgets::CodeEditor* editor, model::SqlCompletion provider);
  ~EditorCompletion() override;

  const model::CompletionMenu& menu() const { return menu_; }
  /// Null until the popup first opens.
  CompletionPopup* popup() const;
  /// Asks for the items at the caret; opens the popup on them, or closes it.
  void request();
  /// Applies an item's edit to the editor.
  void apply(const model::CompletionItem& item);
  void close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void char_added();
  void text_changed();
  void show_popup();

  widgets::CodeEditor* editor_;
  model::SqlCompletion provider_;
  model::CompletionMenu menu_;
  QPointer<CompletionPopup> popup_;
  /// The byte where the open list's word starts; deleting back to it closes.
  std::size_t word_start_ = 0;
  bool refresh_pending_ = false;
};

}  // namespace tavix::query
