#pragma once
// The UI thread's registry of open query tabs for tab restore: each entry
// holds the tab's entity id, its restore key, a weak handle of the tab, the
// statements it ran and its last snapshot; the autosave writes one file per
// key when its text changed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saved/tab_ref.hpp"
#include "saved/tabs_file.hpp"

namespace tavix::ui {
class Foreground;
class Loop;
}  // namespace tavix::ui

namespace tavix::saved::tabs {

struct Entry {
  std::uint64_t id = 0;
  std::string key;
  /// Resolves while the tab lives (`alive`).
  std::shared_ptr<TabRef> tab;
  /// Statements run in the tab: trimmed, without trailing semicolons, each
  /// once, oldest first, at most 500.
  std::vector<std::string> statements;
  std::optional<TabSnapshot> last;
  /// What `last` was read from (tab edits, store revision); a flush reads
  /// the tab again only when it changed.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::optional<std::string> linked;
  /// `last` as it stands in the file.
  std::string fragment;
};

/// The open query tabs in registration order. UI thread.
inline thread_local std::vector<Entry> REG;
/// Restore key -> the text last written to (or read from) its file. UI thread.
inline thread_local std::map<std::string, std::string, std::less<>> WRITTEN;

/// The restore key of a profile: TAVIX_DEV_TABS_KEY when set and not empty,
/// else the profile id.
std::string key_for(std::string_view profile_id);

/// Appends an entry with an empty statement list.
void register_tab(std::uint64_t id, std::string key, std::shared_ptr<TabRef> tab);

/// Removes every entry of the id; returns the key of the first one removed.
std::optional<std::string> unregister_tab(std::uint64_t id);

/// Adds statements about to run to the tab's list (nothing without an entry).
void record_runs(std::uint64_t id, const std::vector<std::string>& statements);
/// The tab's statement list, null without an entry.
std::vector<std::string>* runs_of(std::uint64_t id);

/// Drops the entries of `key` whose tab no longer exists.
void prune(std::string_view key);

/// Brings the snapshots of the key's entries up to date and writes its file
/// when the text differs from the one last written; a failed write is tried
/// again at the next flush.
void flush_key(std::string_view key);
/// One autosave step: `flush_key` for every registered key, in byte order.
void flush_all();

/// Starts the once-a-second autosave on the timers (the UI's by default);
/// it runs until the process ends.
void start_autosave(ui::Foreground* timers = nullptr);

}  // namespace tavix::saved::tabs
