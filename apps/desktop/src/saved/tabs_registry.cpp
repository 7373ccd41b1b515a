/*
 * Keeps the list of open query tabs and writes each restore key's tabs to its file. A timer calls
 * flush_all every second, which runs flush_key once per key; that refreshes the cached snapshot
 * and JSON fragment of tabs that changed, then writes if the resulting list differs from the last
 * one known. The record of what was last written serves both to skip needless writes and as the
 * base for telling this process's tabs from those of another instance. Entry order is the order of
 * the tabs in the file.
 */
#include "saved/tabs_registry.hpp"

#include <algorithm>
#include <set>

#include "app/env.hpp"
#include "app/foreground.hpp"
#include "query/model/run_rules.hpp"
#include "saved/links.hpp"
#include "tavix/saved/merge_write.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved::tabs {

// An empty variable counts as unset. When it is set, every profile id gives the same key and so
// the same file.
std::string key_for(std::string_view profile_id) {
  auto v = app::dev_env("TAVIX_DEV_TABS_KEY");
  if (v && !v->empty()) return *v;
  return std::string(profile_id);
}

Registry::Registry(Links& links) : links_(links) {}

Registry::~Registry() = default;

Entry* Registry::find(std::uint64_t id) {
  for (auto& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

void Registry::register_tab(std::uint64_t id, std::string key, std::shared_ptr<TabRef> tab) {
  Entry e;
  e.id = id;
  e.key = std::move(key);
  e.tab = std::move(tab);
  entries_.push_back(std::move(e));
}

std::optional<std::string> Registry::unregister_tab(std::uint64_t id) {
  std::optional<std::string> key;
  // The key is copied before the erase destroys the entry. The caller needs it because flush_all
  // visits only keys that still have entries, so removing a key's last tab reaches the file only
  // through flush_key.
  if (const Entry* e = find(id)) key = e->key;
  std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
  return key;
}

void Registry::record_runs(std::uint64_t id, const std::vector<std::string>& statements) {
  if (Entry* e = find(id)) query::model::record_statements(e->statements, statements);
}

// The pointer leads into the entry itself, so use it at once and do not keep it while tabs are
// registered or removed.
std::vector<std::string>* Registry::runs_of(std::uint64_t id) {
  Entry* e = find(id);
  return e ? &e->statements : nullptr;
}

// Without this, an entry whose tab is gone keeps its last snapshot, and flush_key goes on writing
// that to the file.
void Registry::prune(std::string_view key) {
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key && (!e.tab || !e.tab->alive()); });
}

void Registry::flush_key(std::string_view key) {
  auto& written_ids = flushed_[std::string(key)];
  // The sync comes before the revision is read, so that the number compared below belongs to the
  // synced store.
  links_.store()->sync();
  const std::uint64_t revision = links_.store()->revision();
  std::vector<std::uint64_t> ids;
  bool changed = false;
  for (auto& e : entries_) {
    if (e.key != key) continue;
    ids.push_back(e.id);
    if (!e.tab || !e.tab->alive()) continue;
    // Only the editor text is costly to read, copy or compare: it is read
    // again, with the link, when the tab's edits or the store's revision moved.
    std::string title = e.tab->title();
    const std::uint64_t cursor = e.tab->cursor();
    std::string database = e.tab->database();
    const std::pair<std::uint64_t, std::uint64_t> now{e.tab->edits(), revision};
    auto link = links_.tab_links().find(e.id);
    const std::optional<std::string> linked =
        link == links_.tab_links().end() ? std::nullopt : std::optional<std::string>(link->second);
    if (!e.last || e.seen != now || e.linked != linked) {
      TabSnapshot s{std::move(title), e.tab->text(), cursor, std::move(database), links_.saved_id_for(e.id)};
      e.seen = now;
      e.linked = linked;
      // The edit count can move while the text ends up the same, as when a change is undone; the
      // old fragment then stays and no write follows.
      if (e.last && *e.last == s) continue;
      // This snapshot is what the cheaper branch below updates in place when only the title, caret
      // or database moved, without reading the editor.
      e.last = std::move(s);
    } else if (e.last->title != title || e.last->cursor != cursor || e.last->database != database) {
      e.last->title = std::move(title);
      e.last->cursor = cursor;
      e.last->database = std::move(database);
    } else {
      continue;
    }
    // A new string replaces the old one instead of changing it, because written_ may still share
    // the old one as the text last written.
    e.fragment = std::make_shared<const std::string>(tab_fragment(*e.last));
    changed = true;
  }
  // Closing a tab leaves changed false but alters the ids, so both are tested. A key with no
  // written_ entry goes on even when nothing changed.
  if (!changed && written_ids == ids && written_.count(key) != 0) return;

  std::vector<std::shared_ptr<const std::string>> mine;
  // Tabs with blank SQL are left out of the file but stay registered, and come back once they hold
  // text.
  for (const auto& e : entries_)
    if (e.key == key && e.last && e.fragment && !tavix_core::chars::trim_white_space(e.last->sql).empty())
      mine.push_back(e.fragment);
  std::vector<const std::string*> fragments;
  fragments.reserve(mine.size());
  for (const auto& f : mine) fragments.push_back(f.get());
  auto it = written_.find(key);
  bool same = false;
  if (it != written_.end() && it->second.read) {
    same = *it->second.read == file_of_fragments(fragments);
  } else if (it != written_.end()) {
    // The file's text is the fragments' in order: equal lists, equal texts.
    const auto& was = it->second.fragments;
    same = std::equal(was.begin(), was.end(), mine.begin(), mine.end(),
                      [](const auto& a, const auto& b) { return a == b || *a == *b; });
  }
  if (!same) {
    // Another instance's tabs of the key, written since, stay in the file.
    bool mine_alone = true;
    const auto merge =
        [&](const std::optional<std::string>& on_disk) -> tavix_core::Result<std::optional<std::string>> {
      // The base is what this process last wrote or read, so its own old tabs are not taken for
      // foreign ones. With base [A], disk [A, B] and a tab edited from A to C, the result is [C,
      // B]. An empty result means no merge is needed and the pieces stand as they are.
      const auto base = it == written_.end() ? std::nullopt : std::optional<std::string>(it->second.text());
      mine_alone = !on_disk || on_disk == base;  // no other instance wrote since
      if (mine_alone) return std::optional<std::string>();
      return std::optional<std::string>(merged_tabs_text(fragments, base, on_disk));
    };
    auto& stamp = stamps_[std::string(key)];
    const std::vector<std::string_view> pieces = pieces_of_fragments(fragments);
    const bool written = tavix_core::saved::write_merged(path(key), pieces, merge, stamp).ok();
    // The file holds other instances' tabs too: read it at the next write.
    if (!mine_alone) stamp.reset();
    if (!written) {
      // Clearing the list makes it differ from the ids of a key that still has entries, so the
      // next flush gets past the early return and tries again.
      written_ids.clear();
      return;
    }
    // Only this process's fragments are recorded, not the merged text. If foreign tabs were
    // recorded too, the next merge would count them as its own and drop them.
    written_.insert_or_assign(std::string(key), Written{std::move(mine), std::nullopt});
  }
  written_ids = std::move(ids);
}

// Joining the fragments gives the file's exact bytes, so the result can be compared directly with
// the text on disk.
std::string Registry::Written::text() const {
  if (read) return *read;
  std::vector<const std::string*> all;
  all.reserve(fragments.size());
  for (const auto& f : fragments) all.push_back(f.get());
  return file_of_fragments(all);
}

std::optional<std::string> Registry::written_text(std::string_view key) const {
  auto it = written_.find(key);
  if (it == written_.end()) return std::nullopt;
  return it->second.text();
}

// Collecting the keys in a set first means that several tabs sharing a key cause one flush, not
// one each.
void Registry::flush_all() {
  std::set<std::string> keys;
  for (const auto& e : entries_) keys.insert(e.key);
  for (const auto& k : keys) flush_key(k);
}

void Registry::start_autosave() {
  autosave_ = links_.timers().every(std::chrono::seconds(1), [this] {
    flush_all();
    return true;
  });
}

}  // namespace tavix::saved::tabs
