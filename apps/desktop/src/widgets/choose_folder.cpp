/*
 * Asks the user for a folder and delivers the answer through a callback, with no value for a
 * cancelled choice. `choose_folder` passes the question to the platform dialog unless
 * `set_folder_prompt` has put another prompt in its place.
 */
#include "widgets/choose_folder.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace tavix::widgets {
namespace {

class PlatformFolderPrompt : public FolderPrompt {
 public:
  void ask(QWidget* parent, const std::string& confirm, FolderDone done) override {
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(confirm));
    dialog->setWindowModality(Qt::WindowModal);
    // Two handlers need the one callback, so it is shared, along with a flag that lets only the
    // first signal answer.
    auto shared = std::make_shared<FolderDone>(std::move(done));
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared, answered](const QString& path) {
      if (*answered) return;
      *answered = true;
      (*shared)(path.isEmpty() ? std::nullopt : std::optional(std::filesystem::path(path.toStdString())));
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [shared, answered] {
      if (*answered) return;
      *answered = true;
      (*shared)(std::nullopt);
    });
    // Returns at once; the answer comes later from the event loop.
    dialog->open();
  }
};

// Not owned: a replacement must outlive its use here, and null brings the platform dialog back.
FolderPrompt* replacement_prompt = nullptr;

}  // namespace

void ScriptedFolderPrompt::ask(QWidget* parent, const std::string& confirm, FolderDone done) {
  asked.push_back(confirm);
  std::optional<std::filesystem::path> answer;
  // Answers are used up in order; with none left, the reply is that of a cancelled dialog.
  if (!answers.empty()) {
    answer = std::move(answers.front());
    answers.pop_front();
  }
  QPointer<QWidget> guard(parent);
  // The zero timer runs `done` after `ask` has returned, as with the real dialog. A null guard
  // alone can't tell a destroyed parent from one never given, so `had_parent` decides: only a
  // destroyed parent drops the answer.
  QTimer::singleShot(0, [guard, had_parent = parent != nullptr, answer, done = std::move(done)] {
    if (had_parent && !guard) return;
    done(answer);
  });
}

void choose_folder(QWidget* parent, const std::string& confirm, FolderDone done) {
  static PlatformFolderPrompt platform;
  FolderPrompt& prompt = replacement_prompt ? *replacement_prompt : platform;
  prompt.ask(parent, confirm, std::move(done));
}

void set_folder_prompt(FolderPrompt* replacement) { replacement_prompt = replacement; }

}  // namespace tavix::widgets
