// SavedStore: export files and their import.

#include <algorithm>
#include <unordered_set>

#include "tavix/config/uuid.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"

namespace tavix_core::saved {

// With `ids`, queries come out in the store's order, unknown ids are skipped and the folder list
// stays empty; each query still carries its own folder path. A text that can't be built gives an
// empty string.
std::string SavedStore::export_bundle(const std::optional<std::vector<std::string>>& ids) const {
  std::shared_lock lock(content_mutex_);
  SavedFile bundle;
  bundle.version = 1;
  if (!ids) {
    bundle.queries = content_.queries;
    bundle.folders = content_.folders;
  } else {
    const std::unordered_set<std::string> wanted(ids->begin(), ids->end());
    for (const auto& q : content_.queries)
      if (wanted.count(q.id) != 0) bundle.queries.push_back(q);
  }
  try {
    return saved_file_text(bundle);
  } catch (...) {
    return {};
  }
}

Result<std::uint64_t> SavedStore::import_bundle(std::string_view text) {
  auto parsed = read_saved_file(text);
  if (!parsed) return Error::message("Not a saved-queries file: " + parsed.error().text());
  SavedFile bundle = std::move(parsed).value();
  std::uint64_t added = 0;
  TAVIX_TRY(write_cycle([&](SavedFile& file) -> Status {
    // Reset here so that a repeated run of this callback doesn't count twice.
    added = 0;
    for (auto& q : bundle.queries) {
      q.folder = normalize(q.folder);
      // The id plays no part: the same folder, name and SQL are enough to skip a query. Entries
      // added earlier in this loop are compared too.
      const bool duplicate = std::any_of(file.queries.begin(), file.queries.end(), [&](const SavedQuery& held) {
        return held.folder == q.folder && held.name == q.name && held.sql == q.sql;
      });
      if (duplicate) continue;
      const bool taken = std::any_of(file.queries.begin(), file.queries.end(),
                                     [&](const SavedQuery& held) { return held.id == q.id; });
      // A query edited since its export keeps its id in the store, so the imported one gets a new
      // id and a free name, and both stay.
      if (q.id.empty() || taken) q.id = config::random_uuid();
      q.name = saved::unique_name(file.queries, q.name, q.folder, std::nullopt);
      file.queries.push_back(q);
      ++added;
    }
    // Listed folders are added on their own, so that those without queries arrive too.
    for (const auto& f : bundle.folders) {
      std::string folder = normalize(f);
      if (!folder.empty() && std::find(file.folders.begin(), file.folders.end(), folder) == file.folders.end())
        file.folders.push_back(std::move(folder));
    }
    return {};
  }));
  return added;
}

}  // namespace tavix_core::saved
