#pragma once
// Writes stored diagram files on the runtime's blocking pool (the atomic
// write syncs to disk): one write at a time per file, only the newest
// pending state kept; reads of a file wait for its writes.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/erd/saved.hpp"

namespace tavix::erd {

class SavedWriter {
 public:
  /// Queues the state for the file of (profile, schema); returns at once.
  void store(std::string profile, std::string schema, tavix_core::erd::ErdSaved state);
  /// load_saved after the file's queued writes have ended.
  tavix_core::erd::ErdSaved load(std::string_view profile, std::string_view schema);
  /// Blocks until every queued write has ended.
  void drain();

  /// The process's writer; its queued writes end when the application object goes.
  static SavedWriter& shared();

 private:
  struct File {
    bool busy = false;
    std::optional<tavix_core::erd::ErdSaved> pending;
  };
  void run(std::string profile, std::string schema, tavix_core::erd::ErdSaved state);

  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<std::pair<std::string, std::string>, File> files_;
};

}  // namespace tavix::erd
