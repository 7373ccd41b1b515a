// SavedStore: unique names, the folder tree and the folder operations.

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

namespace {

// A query without a connection id is seen from every connection, and an absent `connection_id`
// means no filter.
bool sees(const SavedQuery& q, const std::optional<std::string>& connection_id) {
  return !connection_id || !q.connection_id || *q.connection_id == *connection_id;
}

// The path and every ancestor but the top level.
void add_with_ancestors(std::set<std::string>& paths, std::string_view path) {
  // "a/b/c" adds itself, "a/b" and "a"; the parent of "a" is empty, which ends the loop.
  while (!path.empty()) {
    paths.emplace(path);
    path = parent_of(path);
  }
}

// Listed folders normalised and moved, blank ones dropped, sorted, once each.
std::vector<std::string> moved_folders(const std::vector<std::string>& listed, std::string_view from,
                                       std::string_view to, std::optional<std::string_view> drop,
                                       std::optional<std::string_view> add) {
  std::set<std::string> out;
  for (const auto& f : listed) {
    std::string n = normalize(f);
    // Tested before the move: afterwards the dropped folder would already carry its new path and
    // no longer match.
    if (drop && n == *drop) continue;
    n = rebase(n, from, to);
    if (!n.empty()) out.insert(std::move(n));
  }
  if (add) out.emplace(*add);
  return {out.begin(), out.end()};
}

}  // namespace

// Example: with "Report" and "report 2" in the folder, "REPORT" becomes "REPORT 3". Only names in
// the same folder count, compared without regard to case. `except` leaves out the query being
// renamed, so that it can keep its own name.
std::string unique_name(const std::vector<SavedQuery>& queries, std::string_view wanted, std::string_view folder,
                        const std::optional<std::string>& except) {
  std::string name(chars::trim_white_space(wanted));
  std::set<std::string> taken;
  for (const auto& q : queries)
    if (q.folder == folder && (!except || q.id != *except)) taken.insert(fold_case(q.name));
  const std::string folded = fold_case(name);
  if (!taken.contains(folded)) return name;
  for (std::uint64_t n = 2;; ++n) {
    std::string suffix = ::fmt::format(" {}", n);
    // The suffix is a space and digits, which have no case, so it can be added to the folded name
    // without folding again.
    if (!taken.contains(folded + suffix)) return name + suffix;
  }
}

std::string SavedStore::unique_name(std::string_view wanted, std::string_view folder,
                                    const std::optional<std::string>& except) const {
  // The lock ends with the call, so the name is free only until the next change; import_bundle()
  // picks its names inside the write cycle for that reason.
  std::shared_lock lock(content_mutex_);
  return saved::unique_name(content_.queries, wanted, folder, except);
}

std::vector<std::string> SavedStore::folders() {
  sync();
  // A folder exists by being listed, by holding a query or by lying above one that does, so all
  // three are gathered here.
  std::set<std::string> paths;
  {
    std::shared_lock lock(content_mutex_);
    for (const auto& f : content_.folders) add_with_ancestors(paths, normalize(f));
    for (const auto& q : content_.queries) add_with_ancestors(paths, q.folder);
  }
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(paths.size());
  for (const auto& p : paths) keyed.emplace_back(fold_case(p), p);
  // Paths that differ only in case have equal keys; the stable sort keeps them in the set's order,
  // so the result doesn't vary between calls.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [key, path] : keyed) out.push_back(std::move(path));
  return out;
}

// An empty `folder` gives the top-level folders, since parent_of() is empty for a path without a
// slash.
std::vector<std::string> SavedStore::children(std::string_view folder) {
  std::vector<std::string> out;
  for (auto& f : folders())
    if (parent_of(f) == folder) out.push_back(std::move(f));
  return out;
}

std::uint64_t SavedStore::count_in(std::string_view folder, const std::optional<std::string>& connection_id) const {
  std::shared_lock lock(content_mutex_);
  std::uint64_t n = 0;
  // in_or_below() is false for an empty folder, so the top level is let through separately and
  // counts the queries of the whole tree.
  for (const auto& q : content_.queries)
    if (sees(q, connection_id) && (folder.empty() || in_or_below(q.folder, folder))) ++n;
  return n;
}

Result<std::string> SavedStore::create_folder(std::string_view path) {
  std::string folder = normalize(path);
  if (folder.empty()) return Error::message("Folder name is empty.");
  TAVIX_TRY(write_cycle([&](SavedFile& file) -> Status {
    // A folder already listed is no error: nothing is added and its path is still returned.
    if (std::find(file.folders.begin(), file.folders.end(), folder) == file.folders.end())
      file.folders.push_back(folder);
    return {};
  }));
  return folder;
}

Status SavedStore::move_folder(std::string_view from, std::string_view to) {
  const std::string source = normalize(from);
  const std::string target = normalize(to);
  if (source.empty() || target.empty()) return Error::message("Folder name is empty.");
  if (source == target) return {};
  // Equal paths have returned already, so this refuses real descendants, such as "a" moved to
  // "a/b".
  if (in_or_below(target, source)) return Error::message("A folder can't be moved inside itself.");
  return write_cycle([&](SavedFile& file) -> Status {
    for (auto& q : file.queries)
      if (in_or_below(q.folder, source)) q.folder = rebase(q.folder, source, target);
    // `target` is added explicitly, because the source may never have been listed, only implied by
    // its queries or subfolders.
    file.folders = moved_folders(file.folders, source, target, std::nullopt, target);
    return {};
  });
}

Result<std::uint64_t> SavedStore::delete_folder(std::string_view folder, bool delete_queries) {
  const std::string gone = normalize(folder);
  if (gone.empty()) return Error::message("The top level can't be deleted.");
  const std::string parent(parent_of(gone));
  std::uint64_t count = 0;
  TAVIX_TRY(write_cycle([&](SavedFile& file) -> Status {
    // Counted before either branch deletes or moves the queries; those in subfolders are included.
    count = static_cast<std::uint64_t>(std::count_if(file.queries.begin(), file.queries.end(),
                                                     [&](const SavedQuery& q) { return in_or_below(q.folder, gone); }));
    if (delete_queries) {
      std::erase_if(file.queries, [&](const SavedQuery& q) { return in_or_below(q.folder, gone); });
      std::erase_if(file.folders, [&](const std::string& f) { return in_or_below(normalize(f), gone); });
    } else {
      // Deleting "a/b" moves a query in "a/b" to "a" and one in "a/b/c" to "a/c".
      for (auto& q : file.queries)
        if (in_or_below(q.folder, gone)) q.folder = rebase(q.folder, gone, parent);
      // The folder itself is dropped, while its listed subfolders move up to the parent like the
      // queries.
      file.folders = moved_folders(file.folders, gone, parent, gone, std::nullopt);
    }
    return {};
  }));
  return count;
}

}  // namespace tavix_core::saved
