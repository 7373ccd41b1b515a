/*
 * Builds two window-modal dialogs and carries out what they decide. Each opening function returns
 * before the user answers; the answer arrives later through a button or Return, in a lambda that
 * owns copies of its state and holds the window weakly, since the function's locals are gone by
 * then. The prompt stays open while its callback refuses the text, whereas the folder question
 * closes after either deleting choice. A folder without queries skips the question and goes
 * through the same choose step directly.
 */
#include "saved/small_dialogs.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "saved/dialog_parts.hpp"
#include "saved/links.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/text/utf8.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::saved {

using theme::PaletteEntry;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The row takes the buttons over as its children, so callers can create them without a parent. The
// stretch is added first and so pushes them to the right edge in the order given; top is the gap
// above them in pixels.
QWidget* button_row(QWidget* parent, std::initializer_list<QWidget*> buttons, int top) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, top, 0, 0);
  layout->setSpacing(8);
  layout->addStretch(1);
  for (QWidget* b : buttons) {
    b->setParent(row);
    b->setFixedHeight(36);
    layout->addWidget(b);
  }
  return row;
}

}  // namespace

// Trimming comes before the check, so "  a " reaches the callback as "a" and "   " never reaches
// it. A refusal sets error, but success does not clear it, so read it only after a false return.
bool TextPrompt::commit(std::string_view input, QWidget* window) {
  const std::string text(tavix_core::chars::trim_white_space(input));
  if (text.empty()) {
    error = "Enter a name.";
    return false;
  }
  if (auto refused = callback_(text, window)) {
    error = std::move(refused);
    return false;
  }
  return true;
}

QDialog* text_prompt(QWidget* window, const std::string& title, const std::string& label, const std::string& initial,
                     const std::string& confirm_label, PromptCallback callback) {
  auto* dialog = modal_dialog(window, title, 440, "text-prompt");
  // Shared because the commit lambda is copied into two connections: the button and Return must
  // work on the same prompt and its one error.
  auto prompt = std::make_shared<TextPrompt>(label, confirm_label, std::move(callback));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(8);
  column->addWidget(text_in(label, 12, PaletteEntry::TextMuted, dialog));
  auto* input = line_input("tp-input", QString(), initial, dialog);
  column->addWidget(input);
  auto* error = text_in("", 12, PaletteEntry::Danger, dialog);
  error->setObjectName("tp-error");
  error->hide();
  column->addWidget(error);
  auto* cancel = widgets::obtn("tp-cancel", "Cancel");
  auto* ok = widgets::sbtn("tp-ok", qs(confirm_label), PaletteEntry::Accent, theme::hsla(0xFFFFFF));
  column->addWidget(button_row(dialog, {cancel, ok}, 6));
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  auto commit = [dialog, prompt, input, error, window = QPointer<QWidget>(window)] {
    if (prompt->commit(text_of(input), window)) {
      dialog->accept();
      return;
    }
    error->setText(qs(prompt->error.value_or("")));
    error->show();
    // The error label was hidden when the dialog was laid out, so the size is worked out again to
    // make room for it.
    dialog->adjustSize();
  };
  QObject::connect(ok, &QAbstractButton::clicked, dialog, commit);
  QObject::connect(input, &QLineEdit::returnPressed, dialog, commit);
  dialog->open();
  input->setFocus();
  return dialog;
}

std::string parent_label(std::string_view folder) {
  const std::string_view parent = tavix_core::saved::parent_of(folder);
  return parent.empty() ? std::string("the top level") : std::string(parent);
}

std::string DeleteFolder::message() const {
  return fmt::format("“{}” holds {} saved quer{}. What should happen to them?", folder, count,
                     count == 1 ? "y" : "ies");
}

std::string DeleteFolder::keep_label() const { return fmt::format("Move to {}", parent_label(folder)); }

// The panel is redrawn whether or not the deletion succeeded, and skipped if it was destroyed
// while the dialog was open.
void DeleteFolder::choose(bool delete_queries, QWidget* window) const {
  report(store->delete_folder(folder, delete_queries), window);
  if (panel) panel->update();
}

QDialog* delete_folder(QWidget* window, std::shared_ptr<tavix_core::saved::SavedStore> store, std::string folder,
                       QWidget* panel) {
  DeleteFolder job{tavix_core::saved::normalize(folder), panel, 0, std::move(store)};
  // No connection is given, so queries of other connections count too and bring up the question.
  job.count = job.store->count_in(job.folder, std::nullopt);
  if (job.count == 0) {
    // With nothing to move or delete, either choice would do. The null result means that no dialog
    // was opened, not that the deletion failed; a failure is reported on the window.
    job.choose(false, window);
    return nullptr;
  }
  auto* dialog = modal_dialog(window, "Delete folder", 460, "delete-folder");
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(14);
  auto* message = new QLabel(qs(job.message()), dialog);
  message->setObjectName("df-message");
  message->setWordWrap(true);
  QFont f = message->font();
  f.setPixelSize(13);
  message->setFont(f);
  auto* cancel = widgets::obtn("df-cancel", "Cancel");
  auto* keep = widgets::sbtn("df-keep", qs(job.keep_label()), PaletteEntry::Accent, theme::hsla(0xFFFFFF));
  auto* all = widgets::sbtn("df-all", "Delete All", PaletteEntry::Danger, theme::hsla(0xFFFFFF));
  column->addWidget(message);
  column->addWidget(button_row(dialog, {cancel, keep, all}, 0));
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  auto choose = [dialog, job, window = QPointer<QWidget>(window)](bool delete_queries) {
    job.choose(delete_queries, window);
    dialog->accept();
  };
  QObject::connect(keep, &QAbstractButton::clicked, dialog, [choose] { choose(false); });
  QObject::connect(all, &QAbstractButton::clicked, dialog, [choose] { choose(true); });
  dialog->open();
  return dialog;
}

}  // namespace tavix::saved
