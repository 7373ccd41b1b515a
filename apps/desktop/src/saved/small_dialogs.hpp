#pragma once
// The library's small dialogs: the one-line text prompt and the question of
// what happens to a deleted folder's saved queries. Their decisions are
// plain values; thin window-modal dialogs draw them.

#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavix_core::saved {
class SavedStore;
}

namespace tavix::saved {

/// The prompt's answer: none to close, else the message shown under the input.
using PromptCallback = std::function<std::optional<std::string>(const std::string& text, QWidget* window)>;

class TextPrompt {
 public:
  TextPrompt(std::string label, std::string confirm_label, PromptCallback callback)
      : label(std::move(label)), confirm_label(std::move(confirm_label)), callback_(std::move(callback)) {}

  /// The confirm step: true when the dialog should close. A blank text is
  /// refused with "Enter a name."; else the callback gets the trimmed text.
  bool commit(std::string_view input, QWidget* window);

  std::string label;
  std::string confirm_label;
  std::optional<std::string> error;

 private:
  PromptCallback callback_;
};

/// Opens a 440 px prompt with the label above the input and returns it at once.
QDialog* text_prompt(QWidget* window, const std::string& title, const std::string& label, const std::string& initial,
                     const std::string& confirm_label, PromptCallback callback);

/// "the top level", or the folder's parent path.
std::string parent_label(std::string_view folder);

/// A folder being deleted with its queries counted when the dialog opened.
struct DeleteFolder {
  std::string folder;
  QPointer<QWidget> panel;
  std::uint64_t count = 0;
  /// The store the folder is deleted from.
  std::shared_ptr<tavix_core::saved::SavedStore> store{};

  /// "“{folder}” holds {n} saved quer{y|ies}. What should happen to them?"
  std::string message() const;
  /// "Move to {parent label}".
  std::string keep_label() const;
  /// Deletes the folder, keeping its queries one level up or deleting them,
  /// reports a failure on the window and redraws the panel.
  void choose(bool delete_queries, QWidget* window) const;
};

/// Deletes a folder from the library: at once when no saved query is in or
/// below it, else after asking in the 460 px "Delete folder" dialog (returned).
QDialog* delete_folder(QWidget* window, std::shared_ptr<tavix_core::saved::SavedStore> store, std::string folder,
                       QWidget* panel);

}  // namespace tavix::saved
