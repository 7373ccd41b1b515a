#pragma once
// The one save-prompt seam: the platform's panel for a new file path, or a
// scripted stand-in in tests. The answer comes later, on the UI thread.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavix::widgets {

/// A chosen path, nothing (cancelled) or an error text.
struct SaveAnswer {
  std::optional<std::filesystem::path> path;
  std::string error;
};

using SaveDone = std::function<void(SaveAnswer)>;

class SavePrompt {
 public:
  virtual ~SavePrompt() = default;
  virtual void ask(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done) = 0;
  /// One existing file to open, the accept button labelled `accept`.
  virtual void open(QWidget* parent, const std::filesystem::path& folder, const std::string& accept, SaveDone done) = 0;
};

/// Answers from a queue (cancelled when it runs dry) and records each prompt.
class ScriptedSavePrompt : public SavePrompt {
 public:
  struct Asked {
    std::filesystem::path folder;
    std::string name;
  };
  void ask(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done) override;
  /// Takes its answer from the same queue; `asked` records the accept label as the name.
  void open(QWidget* parent, const std::filesystem::path& folder, const std::string& accept, SaveDone done) override;
  std::deque<SaveAnswer> answers;
  std::vector<Asked> asked;
};

/// Asks the prompt in use for a new file in `folder`, suggesting `name`. A
/// chosen path becomes the start of later prompts (`save_folder`).
void save_file(QWidget* parent, const std::filesystem::path& folder, const std::string& name, SaveDone done);

/// Asks the prompt in use for one existing file, starting in `folder`, with
/// the accept button labelled `accept` (Qt's own dialog, which can label it).
void open_file(QWidget* parent, const std::filesystem::path& folder, const std::string& accept, SaveDone done);

/// Replaces the prompt (not owned; null restores the platform's). Tests only.
void set_save_prompt(SavePrompt* replacement);

/// The value of HOME, else of USERPROFILE, else ".".
std::filesystem::path home_folder();

/// Where a save prompt starts: the folder of the last file chosen in this run
/// while it exists, else the user's Documents folder, else `home_folder()`;
/// never the working folder.
std::filesystem::path save_folder();

}  // namespace tavix::widgets
