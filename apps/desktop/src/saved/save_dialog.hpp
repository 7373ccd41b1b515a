#pragma once
// The Save Query dialog: draws a SaveForm in a 560 px window-modal dialog and
// commits it on Enter in any input or on Save/Update.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <string>

#include "saved/save_form.hpp"

namespace tavix::query {
class QueryTabView;
}
namespace tavix::widgets {
class Button;
class Chip;
}  // namespace tavix::widgets

class QPlainTextEdit;

namespace tavix::saved {

class CheckRowView;
class Links;
class Saved;

class SaveDialog : public QDialog {
  Q_OBJECT
 public:
  SaveDialog(SaveForm form, QWidget* window);

  SaveForm& form() { return form_; }
  SaveInputs inputs() const;
  /// Reads the inputs and stores the query: closes with a notification on
  /// success, shows the error otherwise.
  void commit();
  /// Brings every part up to date with the form.
  void render();
  /// Opens the folder menu under "Choose".
  void open_folders();

 private:
  QWidget* labelled(const char* label, QWidget* control);

  SaveForm form_;
  QPointer<QWidget> window_;
  QLineEdit* name_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLineEdit* tags_ = nullptr;
  widgets::Button* global_ = nullptr;
  widgets::Button* conn_ = nullptr;
  CheckRowView* database_ = nullptr;
  CheckRowView* as_new_ = nullptr;
  QLabel* error_ = nullptr;
  widgets::Chip* footer_ = nullptr;
  widgets::Button* save_ = nullptr;
  std::vector<FolderItem> folder_items_;
};

/// The query tab's Save Query: after the current event, the dialog for the
/// tab's whole editor text, or "Nothing to save: the editor is empty.".
/// The saved side outlives the dialog.
void save_dialog(Saved& saved, QWidget* window, query::QueryTabView* tab);
/// The same for any tab handle.
void save_dialog(Saved& saved, QWidget* window, std::shared_ptr<TabRef> tab);

/// Builds the dialog on the links' store and opens it on the window; returns it.
SaveDialog* open_save(Links& links, SaveRequest request, QWidget* window);

}  // namespace tavix::saved
