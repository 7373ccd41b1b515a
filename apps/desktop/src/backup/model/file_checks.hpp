#pragma once
// Answers "does this file or folder exist" for the drawing of the backup
// tab without touching the disk on the UI thread: the last answers are kept
// per path, and the paths asked since the last refresh are looked up again
// off the UI thread at most once a second. A folder on a network or
// removable disk may block a lookup for seconds; the drawing never waits.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace tavix::backup {

struct FileState {
  bool exists = false;
  bool dir = false;
  friend bool operator==(const FileState&, const FileState&) = default;
};

/// The file system's answer for a path (blocking; any thread).
FileState file_state(const std::string& path);

class FileChecks {
 public:
  using Lookup = std::function<FileState(const std::string&)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Answers = std::optional<std::vector<FileState>>;
  /// Runs `work` off the UI thread, then `done` on it with its result (none
  /// when it failed).
  using Runner = std::function<void(std::function<std::vector<FileState>()> work, std::function<void(Answers)> done)>;

  /// `changed` is called on the UI thread when a refresh brought a new answer.
  FileChecks(Lookup lookup, Runner runner, Clock clock, std::function<void()> changed);

  /// The last answer for the path; a path never answered does not exist yet.
  /// An empty path never exists and is not looked up.
  FileState state(const std::string& path);
  bool exists(const std::string& path) { return state(path).exists; }
  bool is_dir(const std::string& path) { return state(path).dir; }

  /// Looks the paths asked since the last refresh up again, unless a
  /// refresh runs or the last one started less than a second ago. Paths not
  /// asked meanwhile are forgotten.
  void refresh();

 private:
  struct Entry {
    FileState state;
    bool asked = true;
  };
  Lookup lookup_;
  Runner runner_;
  Clock clock_;
  std::function<void()> changed_;
  std::map<std::string, Entry> entries_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  bool running_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

/// The runner on the blocking pool whose answers are dropped once
/// `context` is gone.
FileChecks::Runner blocking_runner(QObject* context);

}  // namespace tavix::backup
