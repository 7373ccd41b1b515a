#pragma once
// The tab-restore file of one restore key: the open query tabs of a
// connection as "tabs/{key}.json" in the data folder. Pure.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/lib/error.hpp"

namespace tavix::saved::tabs {

/// One saved query tab.
struct TabSnapshot {
  std::string title;
  std::string sql;
  std::uint64_t cursor = 0;  ///< caret as a byte offset into `sql`
  std::string database;
  std::optional<std::string> saved_id;
  friend bool operator==(const TabSnapshot&, const TabSnapshot&) = default;
};

struct TabsFile {
  std::uint32_t version = 0;
  std::vector<TabSnapshot> tabs;
  friend bool operator==(const TabsFile&, const TabsFile&) = default;
};

/// Pretty JSON ("version", "tabs"; two spaces, no final newline).
std::string tabs_file_text(const TabsFile& file);
/// One snapshot's object as it stands inside the file's "tabs" list.
std::string tab_fragment(const TabSnapshot& tab);
/// A version 1 file of these objects, byte for byte `tabs_file_text`'s.
std::string file_of_fragments(const std::vector<const std::string*>& fragments);
/// file_of_fragments' text in pieces that point into the fragments (and
/// constants): written one after another they make the same bytes.
std::vector<std::string_view> pieces_of_fragments(const std::vector<const std::string*>& fragments);
/// What a flush writes when the file holds `on_disk` (none: missing or
/// unreadable): the tabs of `mine` in order, then those of `on_disk` that
/// neither `base` (the text this process last wrote or read) nor `mine`
/// holds, each counted as often as it stands: another instance's tabs. Only
/// `mine` when `on_disk` is none, equals `base`, or does not read.
std::string merged_tabs_text(const std::vector<const std::string*>& mine, const std::optional<std::string>& base,
                             const std::optional<std::string>& on_disk);
/// Strict reading: any key order, unknown keys skipped, missing keys take
/// defaults; a key twice, a wrong type or trailing text reject the file.
tavix_core::Result<TabsFile> read_tabs_file(std::string_view text);

/// "tabs/{key}.json" in the data folder, every character of the key other
/// than an ASCII letter, digit or "-" written as one "_".
std::filesystem::path path(std::string_view key);
/// The file name part of `path`.
std::string file_name(std::string_view key);

/// The caret a restored tab gets: `cursor` clamped to the text, none when
/// that falls inside a multi-byte character.
std::optional<std::size_t> restored_caret(std::string_view sql, std::uint64_t cursor);

}  // namespace tavix::saved::tabs
