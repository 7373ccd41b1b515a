#pragma once
// The one folder-prompt seam: the platform's panel for one existing folder
// (folders only, one selection, a confirm label), window-modal so the
// window's timers keep running, or a scripted stand-in in tests. The answer
// comes later, on the UI thread.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavix::widgets {

/// The chosen folder, or nothing when the prompt was cancelled or failed.
using FolderDone = std::function<void(std::optional<std::filesystem::path>)>;

class FolderPrompt {
 public:
  virtual ~FolderPrompt() = default;
  virtual void ask(QWidget* parent, const std::string& confirm, FolderDone done) = 0;
};

/// Answers from a queue (cancelled when it runs dry) and records each
/// prompt's confirm label.
class ScriptedFolderPrompt : public FolderPrompt {
 public:
  void ask(QWidget* parent, const std::string& confirm, FolderDone done) override;
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<std::string> asked;
};

/// Asks the prompt in use for a folder; "Use Folder", "Open Dump", ...
void choose_folder(QWidget* parent, const std::string& confirm, FolderDone done);

/// Replaces the prompt (not owned; null restores the platform's). Tests only.
void set_folder_prompt(FolderPrompt* replacement);

}  // namespace tavix::widgets
