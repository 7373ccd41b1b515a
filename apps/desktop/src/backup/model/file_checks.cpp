/*
 * Keeps a per-path cache that drawing code reads, and renews it in batches through an injected
 * runner. state() answers from the cache and marks the path as asked; refresh() gathers the marked
 * paths, clears the marks and hands copies to the worker; the reply writes into the cache and
 * fires the callback. The cache has no lock, so both calls and the reply must stay on one thread.
 */
#include "backup/model/file_checks.hpp"

#include <filesystem>
#include <system_error>

#include "app/spawn.hpp"

namespace tavix::backup {

FileState file_state(const std::string& path) {
  std::error_code ec;
  const auto s = std::filesystem::status(path, ec);
  // An error, such as denied access, reads as not existing.
  if (ec || !std::filesystem::exists(s)) return {};
  return {true, std::filesystem::is_directory(s)};
}

FileChecks::FileChecks(Lookup lookup, Runner runner, Clock clock, std::function<void()> changed)
    : lookup_(std::move(lookup)), runner_(std::move(runner)), clock_(std::move(clock)), changed_(std::move(changed)) {}

FileState FileChecks::state(const std::string& path) {
  if (path.empty()) return {};
  auto [it, added] = entries_.try_emplace(path);
  it->second.asked = true;
  return it->second.state;
}

void FileChecks::refresh() {
  const auto now = clock_();
  // Returning here leaves the asked marks in place: after a start at 10.0 s, a call at 10.4 s does
  // nothing, and one at 11.0 s picks those paths up if the batch has ended.
  if (running_ || (last_ && now - *last_ < std::chrono::seconds(1))) return;
  std::vector<std::string> paths;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.asked) {
      it = entries_.erase(it);
      continue;
    }
    it->second.asked = false;
    paths.push_back(it->first);
    ++it;
  }
  if (paths.empty()) return;
  running_ = true;
  last_ = now;
  // Expires with this object, so a late reply returns before it touches a member.
  std::weak_ptr<int> alive = alive_;
  runner_(
      [lookup = lookup_, paths] {
        std::vector<FileState> out;
        out.reserve(paths.size());
        for (const auto& p : paths) out.push_back(lookup(p));
        return out;
      },
      [this, alive, paths](Answers answers) {
        if (alive.expired()) return;
        running_ = false;
        // A failed batch keeps the old states; running_ is already cleared, so a later refresh can
        // try again.
        if (!answers || answers->size() != paths.size()) return;
        bool changed = false;
        for (std::size_t i = 0; i < paths.size(); ++i) {
          auto it = entries_.find(paths[i]);
          if (it == entries_.end()) it = entries_.emplace(paths[i], Entry{{}, false}).first;
          if (it->second.state != (*answers)[i]) {
            it->second.state = (*answers)[i];
            changed = true;
          }
        }
        if (changed && changed_) changed_();
      });
}

FileChecks::Runner blocking_runner(QObject* context) {
  return [context](std::function<std::vector<FileState>()> work, std::function<void(FileChecks::Answers)> done) {
    ui::spawn_blocking(context, std::move(work),
                       [done = std::move(done)](tavix_core::Result<std::vector<FileState>> r) {
                         FileChecks::Answers answers;
                         if (r) answers.emplace(std::move(*r));
                         done(std::move(answers));
                       });
  };
}

}  // namespace tavix::backup
