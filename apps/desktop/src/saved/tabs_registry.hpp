#pragma once
// The registry of open query tabs for tab restore: each entry holds the
// tab's entity id, its restore key, a weak handle of the tab, the statements
// it ran and its last snapshot; the autosave writes one file per key when its
// text changed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saved/tab_ref.hpp"
#include "saved/tabs_file.hpp"
#include "tavix/saved/merge_write.hpp"

namespace tavix::ui {
class Loop;
}

namespace tavix::saved {
class Links;
}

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
  std::shared_ptr<const std::string> fragment;
};

/// The restore key of a profile: TAVIX_DEV_TABS_KEY when set and not empty,
/// else the profile id.
std::string key_for(std::string_view profile_id);

/// The open query tabs in registration order, their restore files and the
/// autosave. UI thread.
class Registry {
 public:
  /// The links give the store, the timers and each tab's saved query.
  explicit Registry(Links& links);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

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

  /// Starts the once-a-second autosave on the links' timers; it runs until
  /// the registry goes.
  void start_autosave();

  /// Reopens the tabs of the key's file through the host, in file order, with
  /// their titles, carets, links and databases; one empty tab when the file is
  /// missing, rejected or empty. A file that exists but is rejected or cannot
  /// be read is kept aside first.
  void restore(Host& host, std::string_view key);

  /// The entries in registration order.
  const std::vector<Entry>& entries() const { return entries_; }
  /// The text last written to (or read from) the key's file; none before
  /// either. Made anew from the tabs' parts at each call.
  std::optional<std::string> written_text(std::string_view key) const;

 private:
  Entry* find(std::uint64_t id);

  Links& links_;
  std::vector<Entry> entries_;
  // Per key, what its file holds of this process: the tabs' parts as last
  // written, or the text restore read until the first write.
  struct Written {
    std::vector<std::shared_ptr<const std::string>> fragments;
    std::optional<std::string> read;
    std::string text() const;
  };
  std::map<std::string, Written, std::less<>> written_;
  // Per key, the stamp of the file while it holds the tabs of `written_` alone.
  std::map<std::string, std::optional<tavix_core::saved::FileStamp>, std::less<>> stamps_;
  // Per key, the entries whose snapshots match the tabs in `written_`.
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> flushed_;
  std::unique_ptr<ui::Loop> autosave_;
};

}  // namespace tavix::saved::tabs
