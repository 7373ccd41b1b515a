/*
 * Routes requests for a file path to the replacement prompt if one is set, else to Qt file
 * dialogs, and hands the answer to a callback later. Both kinds of prompt defer through a zero
 * timer, so callers get control back before the callback runs, and both drop the answer if the
 * asking widget has died. Saving also remembers the chosen folder for the rest of the process,
 * which save_folder then prefers.
 */
#include "widgets/save_file.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace tavix::widgets {
namespace {

// A window-modal file dialog on the heap, owned by the asking widget: when
// that widget goes first, the dialog goes with it and nothing answers.
void show_file_dialog(QWidget* parent, QFileDialog* dialog, SaveDone done) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The two connections below each hold a copy of the answer lambda, so the flag and the callback
  // are shared between the copies; this is what limits the callback to one call.
  auto answered = std::make_shared<bool>(false);
  auto shared = std::make_shared<SaveDone>(std::move(done));
  // A null QPointer alone could mean that no parent was given or that it has been destroyed;
  // had_parent tells the two apart.
  QPointer<QWidget> asker(parent);
  auto answer = [asker, had_parent = parent != nullptr, answered, shared](std::optional<QString> chosen) {
    if (*answered || (had_parent && !asker)) return;
    *answered = true;
    SaveAnswer a;
    // An empty choice is reported like a cancel, with no path.
    if (chosen && !chosen->isEmpty()) a.path = std::filesystem::path(chosen->toStdString());
    (*shared)(std::move(a));
  };
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& path) { answer(path); });
  QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer] { answer(std::nullopt); });
  dialog->open();
}

class PlatformSavePrompt : public SavePrompt {
 public:
  void ask(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done) override {
    // Queued so that the caller's click handler returns first, as it does
    // with a native sheet; the timer dies with the parent.
    QTimer::singleShot(0, parent, [parent, folder, name, done = std::move(done)]() mutable {
      auto* dialog = new QFileDialog(parent, QString(), QString::fromStdString(folder.string()));
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->selectFile(QString::fromStdString(name));
      show_file_dialog(parent, dialog, std::move(done));
    });
  }
  void open(QWidget* parent, const std::filesystem::path& folder, const std::string& accept, SaveDone done) override {
    QTimer::singleShot(0, parent, [parent, folder, accept, done = std::move(done)]() mutable {
      auto* dialog = new QFileDialog(parent, QString(), QString::fromStdString(folder.string()));
      // Native dialogs may ignore the custom accept label set below.
      dialog->setOption(QFileDialog::DontUseNativeDialog);
      dialog->setFileMode(QFileDialog::ExistingFile);
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(accept));
      show_file_dialog(parent, dialog, std::move(done));
    });
  }
};

SavePrompt* replacement_prompt = nullptr;

std::filesystem::path& last_saved_folder() {
  static std::filesystem::path folder;
  return folder;
}

bool is_folder(const std::filesystem::path& path) {
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  std::error_code ec;
  return !path.empty() && path.is_absolute() && std::filesystem::is_directory(path, ec);
}

}  // namespace

void ScriptedSavePrompt::ask(QWidget* parent, const std::filesystem::path& folder, const std::string& name,
                             SaveDone done) {
  asked.push_back({folder, name});
  SaveAnswer answer;
  // The answer is taken now rather than when the timer fires, so several prompts in a row get
  // their answers in the order asked. A default SaveAnswer, without a path, stands for a cancel.
  if (!answers.empty()) {
    answer = std::move(answers.front());
    answers.pop_front();
  }
  QPointer<QWidget> guard(parent);
  QTimer::singleShot(0, [guard, had_parent = parent != nullptr, answer = std::move(answer), done = std::move(done)] {
    if (had_parent && !guard) return;
    done(answer);
  });
}

void ScriptedSavePrompt::open(QWidget* parent, const std::filesystem::path& folder, const std::string& accept,
                              SaveDone done) {
  ask(parent, folder, accept, std::move(done));
}

void open_file(QWidget* parent, const std::filesystem::path& folder, const std::string& accept, SaveDone done) {
  static PlatformSavePrompt platform;
  // Looked up on each call, so a replacement takes effect from the next prompt.
  SavePrompt& prompt = replacement_prompt ? *replacement_prompt : platform;
  prompt.open(parent, folder, accept, std::move(done));
}

void save_file(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done) {
  static PlatformSavePrompt platform;
  SavePrompt& prompt = replacement_prompt ? *replacement_prompt : platform;
  prompt.ask(parent, folder, name, [done = std::move(done)](SaveAnswer answer) {
    // Stored before done runs, so a callback that calls save_folder already sees the new folder:
    // /a/b.txt gives /a. A cancel keeps the previous one, and open_file does not change it.
    if (answer.path) last_saved_folder() = answer.path->parent_path();
    done(std::move(answer));
  });
}

void set_save_prompt(SavePrompt* replacement) { replacement_prompt = replacement; }

std::filesystem::path home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"})
    if (const char* value = std::getenv(name)) return value;
  return ".";
}

std::filesystem::path save_folder() {
  if (is_folder(last_saved_folder())) return last_saved_folder();
  std::filesystem::path documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  std::filesystem::path home = home_folder();
  if (is_folder(documents) && documents != home) return documents;
  return home;
}

}  // namespace tavix::widgets
