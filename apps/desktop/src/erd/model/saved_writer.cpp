/*
 * Runs at most one write per (profile, schema) pair and folds the states that arrive meanwhile
 * into a single pending slot. store() either parks its state there or marks the pair busy and
 * spawns run(), which writes outside the lock and repeats until the slot is empty. load() and
 * drain() sleep on the condition variable that run() signals after clearing busy.
 */
#include "erd/model/saved_writer.hpp"

#include <utility>

#include <QCoreApplication>

#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix::erd {

namespace {

void drain_shared() { SavedWriter::shared().drain(); }

}  // namespace

SavedWriter& SavedWriter::shared() {
  // Queued writes end before the application object goes: a quit keeps the
  // last state, and no write runs on into the process's exit.
  static auto* writer = [] {
    qAddPostRoutine(drain_shared);
    // Not deleted, so a worker still leaving run() after drain() returns cannot touch a destroyed
    // mutex.
    return new SavedWriter;
  }();
  return *writer;
}

void SavedWriter::store(std::string profile, std::string schema, tavix_core::erd::ErdSaved state) {
  {
    std::lock_guard lock(mutex_);
    File& f = files_[{profile, schema}];
    if (f.busy) {
      // While A is being written, storing B and then C leaves C here; B is not written.
      f.pending = std::move(state);
      return;
    }
    f.busy = true;
  }
  // The handle is dropped: the write runs on by itself.
  auto handle = tavix_core::spawn(tavix_core::run_blocking(
      [this, profile = std::move(profile), schema = std::move(schema), state = std::move(state)]() mutable {
        run(std::move(profile), std::move(schema), std::move(state));
        return true;
      }));
  (void)handle;
}

void SavedWriter::run(std::string profile, std::string schema, tavix_core::erd::ErdSaved state) {
  for (;;) {
    tavix_core::erd::store_saved(profile, schema, state);
    // Held from the pending check to the clearing of busy: a store() in between would park a state
    // that nobody writes.
    std::lock_guard lock(mutex_);
    File& f = files_[{profile, schema}];
    if (!f.pending) {
      f.busy = false;
      idle_.notify_all();
      return;
    }
    state = std::move(*f.pending);
    f.pending.reset();
  }
}

tavix_core::erd::ErdSaved SavedWriter::load(std::string_view profile, std::string_view schema) {
  {
    std::unique_lock lock(mutex_);
    std::pair<std::string, std::string> key{std::string(profile), std::string(schema)};
    idle_.wait(lock, [&] {
      auto it = files_.find(key);
      return it == files_.end() || !it->second.busy;
    });
  }
  return tavix_core::erd::load_saved(profile, schema);
}

void SavedWriter::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] {
    for (const auto& [key, f] : files_)
      if (f.busy) return false;
    return true;
  });
}

}  // namespace tavix::erd
