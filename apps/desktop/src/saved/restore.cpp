/*
 * Reopens the tabs stored for a key when a connection opens. The file is read, checked and parsed
 * into snapshots, and each snapshot becomes a new tab of the host with its text, link, title,
 * caret and database. A file that can't be used is set aside, and the user starts with one empty
 * tab instead.
 */
#include "saved/restore.hpp"

#include <cerrno>
#include <fstream>

#include <fmt/format.h>

#include "saved/links.hpp"
#include "saved/tabs_registry.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved::tabs {

namespace fs = std::filesystem;

namespace {

// The file's text; none with the reason when it exists but cannot be read.
struct Read {
  std::string text;
  std::optional<std::string> problem;
};

Read read_file(const fs::path& file) {
  Read out;
  tavix_core::saved::remove_stale_temporaries_once(file);
  auto read = tavix_core::saved::read_data_file(file);
  if (!read.text) {
    // A file that doesn't exist is normal and leaves `problem` empty, so nothing is set aside for
    // it.
    if (!read.missing) out.problem = std::move(read.problem);
    return out;
  }
  out.text = std::move(*read.text);
  if (!tavix_core::chars::is_valid_utf8(out.text)) {
    // Empty text keeps `restore` from parsing it, while the problem still gets the file set aside.
    out.text.clear();
    out.problem = "not UTF-8";
  }
  return out;
}

}  // namespace

void Registry::restore(Host& host, std::string_view key) {
  const fs::path file = path(key);
  Read read = read_file(file);
  std::vector<TabSnapshot> snapshots;
  if (!read.text.empty()) {
    // Recorded before parsing, so a text that fails to parse is recorded too.
    written_[std::string(key)] = Written{{}, read.text};
    auto parsed = read_tabs_file(read.text);
    if (parsed)
      snapshots = std::move(parsed->tabs);
    else
      read.problem = parsed.error().text();
  }
  // The first tick would replace the file with the current tabs: what the
  // user had open must not go with it.
  if (read.problem) (void)tavix_core::saved::keep_aside(file, *read.problem);

  // Covers a missing, unusable or empty file as well as one that lists no tabs.
  if (snapshots.empty()) {
    host.new_query(std::string());
    return;
  }
  prune(key);
  for (auto& s : snapshots) {
    auto tab = host.new_query(s.sql);
    // When the host gives no tab, the remaining snapshots are not tried.
    if (!tab) return;
    // The link is restored only if the saved query still exists; otherwise the tab opens unlinked.
    if (s.saved_id && links_.store()->get(*s.saved_id)) links_.link(tab->id(), *s.saved_id);
    if (!s.title.empty()) tab->set_title(s.title);
    // Needs the text in the tab already, since the caret is a position within it.
    if (auto caret = restored_caret(s.sql, s.cursor)) tab->set_cursor(*caret);
    tab->set_modified(false);
    tab->redraw();
    // Returns without waiting: the switches of several tabs run side by side on their timers.
    if (!s.database.empty()) links_.ensure_database(tab, s.database);
  }
}

}  // namespace tavix::saved::tabs
