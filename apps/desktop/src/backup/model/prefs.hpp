#pragma once
// The Backup view's preferences, "backup-ui.json": the last destination folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::backup {

/// The remembered destination folder; none means the default folder.
struct UiPrefs {
  std::optional<std::filesystem::path> folder;
  friend bool operator==(const UiPrefs&, const UiPrefs&) = default;
};

/// "backup-ui.json" in the data folder.
std::filesystem::path prefs_path();
/// The file's text read leniently: keys other than "folder" ignored, null or
/// missing means none; anything unparsable (a duplicate "folder" included)
/// gives the empty preferences.
UiPrefs parse_prefs(std::string_view text);
/// {"folder": ...} pretty-printed without a final newline; none for a folder
/// that is not valid UTF-8.
std::optional<std::string> prefs_text(const UiPrefs& prefs);
/// The stored preferences; a missing or unreadable file gives empty ones.
UiPrefs load_prefs();
/// Replaces the file (errors ignored; nothing written for a folder that is
/// not valid UTF-8).
void save_prefs(const UiPrefs& prefs);

}  // namespace tavix::backup
