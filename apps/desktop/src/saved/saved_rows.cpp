/*
 * Builds the row list that the Saved segment paints, and the texts around it. Without a search,
 * saved_rows() copies the store's queries, tree_of() groups pointers to them by folder, and walk()
 * emits the rows depth first, moving each query out of the copy. With a search, the store's
 * matches become a flat list without folders. The tree's pointers hold only while the copied
 * vector is neither resized nor destroyed.
 */
#include "saved/saved_rows.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "saved/save_form.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved::library {

namespace core = tavix_core::saved;
using core::SavedQuery;

namespace {

// Steps by code points, so the cut can't fall inside a multi-byte character.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) tavix_core::chars::next_code_point(text, i);
  return std::string(text.substr(0, i));
}

}  // namespace

// Counts include subfolders: a query in "a/b" adds one to "a/b" and one to "a". A query without a
// connection passes every connection filter. `every` must outlive the tree.
Tree tree_of(const std::vector<std::string>& folders, std::vector<SavedQuery>& every,
             const std::optional<std::string>& conn) {
  Tree t;
  t.scoped = conn.has_value();
  for (const auto& f : folders) t.children[std::string(core::parent_of(f))].push_back(f);
  auto add_up = [](TextMap<std::uint64_t>& counts, std::string_view folder) {
    while (!folder.empty()) {
      auto it = counts.find(folder);
      if (it == counts.end()) it = counts.emplace(std::string(folder), 0).first;
      ++it->second;
      folder = core::parent_of(folder);
    }
  };
  t.seen.reserve(folders.size());
  t.all.reserve(folders.size());
  for (auto& q : every) {
    // Counted before the filter, so walk() can tell an empty folder from one whose queries are all
    // filtered out.
    if (t.scoped) add_up(t.all, q.folder);
    if (conn && q.connection_id && *q.connection_id != *conn) continue;
    add_up(t.seen, q.folder);
    t.queries[q.folder].push_back(&q);
  }
  for (auto& [folder, list] : t.queries) {
    // Folds each name once instead of at every comparison. Favorites come first, then names
    // regardless of case; equal names keep their earlier order.
    std::vector<std::pair<std::string, SavedQuery*>> keyed;
    keyed.reserve(list.size());
    for (auto* q : list) keyed.emplace_back(core::fold_case(q->name), q);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (a.second->favorite != b.second->favorite) return a.second->favorite;
      return a.first < b.first;
    });
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
  }
  return t;
}

// Lists a folder's subfolders before its own queries. A collapsed folder keeps its row and full
// count, but nothing below it is listed.
void walk(const Tree& tree, std::string_view parent, std::size_t depth, const std::set<std::string>& collapsed,
          std::vector<Row>& out) {
  auto count = [](const TextMap<std::uint64_t>& m, std::string_view f) {
    auto it = m.find(f);
    return it == m.end() ? std::uint64_t{0} : it->second;
  };
  if (auto kids = tree.children.find(parent); kids != tree.children.end()) {
    for (const auto& path : kids->second) {
      // A folder with no queries at all has zero in both counts and stays listed.
      const std::uint64_t n = count(tree.seen, path);
      // A folder holding only other connections' queries is hidden with its subtree.
      if (n == 0 && tree.scoped && count(tree.all, path) > 0) continue;
      const bool open = collapsed.count(path) == 0;
      out.push_back(FolderRow{path, depth, n, open});
      if (open) walk(tree, path, depth + 1, collapsed, out);
    }
  }
  // Moves the queries out, so a tree can be walked just once. Each query sits in one folder's list
  // and is moved a single time.
  if (auto here = tree.queries.find(parent); here != tree.queries.end())
    for (auto* q : here->second) out.push_back(QueryRow{std::move(*q), depth, false});
}

SavedRows saved_rows(core::SavedStore& store, std::string_view search, const std::optional<std::string>& conn,
                     const std::set<std::string>& collapsed) {
  SavedRows out;
  const std::string text(tavix_core::chars::trim_white_space(search));
  const std::vector<std::string> folders = store.folders();
  if (!text.empty()) {
    for (auto& q : store.search(conn, text)) out.rows.push_back(QueryRow{std::move(q), 0, true});
  } else {
    // One copy of the content: the tree lists it and the rows take it over.
    store.sync();
    auto every = store.content().queries;
    walk(tree_of(folders, every, conn), "", 0, collapsed, out.rows);
  }
  // Independent of the search and the connection; a single folder without queries already makes it
  // false.
  out.store_empty = folders.empty() && store.count_in("", std::nullopt) == 0;
  return out;
}

// A search text takes precedence, even when the store is empty.
std::string saved_empty_text(std::string_view search, bool store_empty, std::string_view save_key) {
  const std::string_view text = tavix_core::chars::trim_white_space(search);
  if (!text.empty()) return fmt::format("No saved query matches “{}”", text);
  if (store_empty)
    return fmt::format(
        "No saved queries yet. Press {} (or Save… in the toolbar) to save this tab's SQL with a name and folder.",
        save_key);
  return "Nothing saved for this connection. Switch to All to see every saved query.";
}

// Queries bound to no connection get no badge. One bound elsewhere shows that connection's name,
// or "other" if none was stored.
std::optional<Badge> badge_for(const SavedQuery& q, std::string_view conn_id) {
  if (!q.connection_id) return std::nullopt;
  if (*q.connection_id == conn_id) return Badge{"this conn", theme::PaletteEntry::Accent};
  return Badge{q.connection_name.value_or("other"), theme::PaletteEntry::TextDim};
}

std::string saved_tooltip(const SavedQuery& q) {
  const std::string text = q.description.empty() ? q.sql : fmt::format("{}\n\n{}", q.description, q.sql);
  return first_chars(text, 800);
}

// Search results have no folder rows above them, so the path goes in front: "reports · SELECT 1".
std::string saved_meta(const SavedQuery& q, bool flat) {
  if (flat && !q.folder.empty()) return fmt::format("{} · {}", q.folder, q.first_line());
  return q.first_line();
}

std::string folder_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Reuses the save dialog's menu without its inactive line, so with no folders just "Top level"
// remains.
std::vector<MoveItem> move_items(const std::vector<std::string>& folders, std::string_view current) {
  std::vector<MoveItem> out;
  for (const auto& item : folder_menu(folders)) {
    if (!item.path) continue;
    out.push_back(MoveItem{item.label, *item.path, *item.path == current});
  }
  return out;
}

// Replaces the last part of the path: "a/b" renamed to "c" gives "a/c", and "a" gives "c".
std::string renamed_folder(std::string_view path, std::string_view name) {
  const std::string_view parent = core::parent_of(path);
  return parent.empty() ? std::string(name) : fmt::format("{}/{}", parent, name);
}

std::string subfolder(std::string_view path, std::string_view name) { return fmt::format("{}/{}", path, name); }

// An empty folder selects every query, not just those at the top level.
std::vector<std::string> folder_export_ids(const std::vector<SavedQuery>& queries, std::string_view folder) {
  std::vector<std::string> ids;
  for (const auto& q : queries)
    if (folder.empty() || core::in_or_below(q.folder, folder)) ids.push_back(q.id);
  return ids;
}

// A slash would be read as a directory, so "a/b" becomes "a-b.tavix-queries.json".
std::string suggested_file(std::string_view name) {
  std::string safe(name);
  std::replace(safe.begin(), safe.end(), '/', '-');
  return safe + ".tavix-queries.json";
}

std::string imported_text(std::uint64_t count) {
  return fmt::format("Imported {} saved quer{}", count, count == 1 ? "y" : "ies");
}

}  // namespace tavix::saved::library
