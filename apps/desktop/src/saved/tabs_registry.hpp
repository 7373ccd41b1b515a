#pragma once
// The UI thread's registry of open query tabs for tab restore: each entry
// holds the tab's entity id, its restore key, a weak handle of the tab and
// the statements it ran.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::saved::tabs {

struct Entry {
  std::uint64_t id = 0;
  std::string key;
  QPointer<QWidget> tab;
  std::vector<std::string> statements;
};

/// The open query tabs in registration order. UI thread.
inline thread_local std::vector<Entry> REG;

/// The restore key of a profile: TAVIX_DEV_TABS_KEY when set and not empty,
/// else the profile id.
std::string key_for(std::string_view profile_id);

/// Appends an entry with an empty statement list.
void register_tab(std::uint64_t id, std::string key, QWidget* tab);

/// Removes every entry of the id; returns the key of the first one removed.
std::optional<std::string> unregister_tab(std::uint64_t id);

/// Drops the entries of `key` whose tab no longer exists.
void prune(std::string_view key);

/// Writes the restore file of a key. Nothing is written in this form.
void flush_key(std::string_view key);

}  // namespace tavix::saved::tabs
