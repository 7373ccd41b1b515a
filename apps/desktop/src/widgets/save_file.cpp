#include "widgets/save_file.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

namespace tavix::widgets {
namespace {

class PlatformSavePrompt : public SavePrompt {
 public:
  void ask(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done) override {
    auto start = QString::fromStdString((folder / name).string());
    // Queued so that the caller's click handler returns first, as it does
    // with a native sheet.
    QTimer::singleShot(0, parent, [parent, start, done = std::move(done)] {
      QString chosen = QFileDialog::getSaveFileName(parent, QString(), start);
      SaveAnswer answer;
      if (!chosen.isEmpty()) answer.path = std::filesystem::path(chosen.toStdString());
      done(std::move(answer));
    });
  }
  void open(QWidget* parent, const std::filesystem::path& folder, const std::string& accept, SaveDone done) override {
    QTimer::singleShot(0, parent, [parent, folder, accept, done = std::move(done)] {
      QFileDialog dialog(parent, QString(), QString::fromStdString(folder.string()));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setFileMode(QFileDialog::ExistingFile);
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(accept));
      SaveAnswer answer;
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        answer.path = std::filesystem::path(dialog.selectedFiles().front().toStdString());
      done(std::move(answer));
    });
  }
};

SavePrompt* replacement_prompt = nullptr;

}  // namespace

void ScriptedSavePrompt::ask(QWidget* parent, const std::filesystem::path& folder, const std::string& name,
                             SaveDone done) {
  asked.push_back({folder, name});
  SaveAnswer answer;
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
  SavePrompt& prompt = replacement_prompt ? *replacement_prompt : platform;
  prompt.open(parent, folder, accept, std::move(done));
}

void save_file(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done) {
  static PlatformSavePrompt platform;
  SavePrompt& prompt = replacement_prompt ? *replacement_prompt : platform;
  prompt.ask(parent, folder, name, std::move(done));
}

void set_save_prompt(SavePrompt* replacement) { replacement_prompt = replacement; }

std::filesystem::path home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"})
    if (const char* value = std::getenv(name)) return value;
  return ".";
}

}  // namespace tavix::widgets
