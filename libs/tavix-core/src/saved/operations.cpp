// SavedStore: saving, renaming, deleting, duplicating, moving, marking and
// searching single queries.

#include <algorithm>
#include <unordered_set>

#include "tavix/config/uuid.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

namespace {

constexpr std::size_t kNameFromSql = 40;

// The first `count` Unicode scalar values of the text.
std::string first_chars(std::string_view text, std::size_t count) {
  // next_code_point moves i past one whole code point, so the cut never splits a multi-byte
  // character. A text with fewer than count code points comes back whole.
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) chars::next_code_point(text, i);
  return std::string(text.substr(0, i));
}

SavedQuery* find(SavedFile& file, std::string_view id) {
  for (auto& q : file.queries)
    if (q.id == id) return &q;
  return nullptr;
}

Error not_found() { return Error::message("Saved query not found."); }

}  // namespace

Result<SavedQuery> SavedStore::upsert(SavedQuery query) {
  query.folder = normalize(query.folder);
  query.name = std::string(chars::trim_white_space(query.name));
  // A blank name falls back to the first non-blank SQL line, cut to 40 code points. If the SQL is
  // blank too, first_line is empty and the fixed title applies.
  if (query.name.empty()) query.name = first_chars(query.first_line(), kNameFromSql);
  if (query.name.empty()) query.name = "Untitled query";
  std::vector<std::string> tags;
  for (const auto& t : query.tags)
    if (auto trimmed = chars::trim_white_space(t); !trimmed.empty()) tags.emplace_back(trimmed);
  query.tags = std::move(tags);
  query.updated = now();
  TAVIX_TRY(write_one(query.id, [&](std::optional<SavedQuery>& held) -> Status {
    // held is the stored query with this id, or empty for a new one, which write_one then appends.
    // Only created survives from the stored query; run_count, last_run and favorite take the
    // caller's values. query is captured by reference, so the returned value carries the kept
    // created as well.
    if (held) query.created = held->created;
    held = query;
    return {};
  }));
  return query;
}

Status SavedStore::rename(std::string_view id, std::string_view name) {
  const std::string trimmed(chars::trim_white_space(name));
  if (trimmed.empty()) return Error::message("A saved query needs a name.");
  return write_one(id, [&](std::optional<SavedQuery>& q) -> Status {
    // The error ends write_one before it writes the changed list.
    if (!q) return not_found();
    q->name = trimmed;
    q->updated = now();
    return {};
  });
}

// An id that matches nothing is no error: the cycle still rewrites the file and reports success.
Status SavedStore::remove(std::string_view id) {
  return write_cycle([&](SavedFile& file) -> Status {
    std::erase_if(file.queries, [&](const SavedQuery& q) { return q.id == id; });
    return {};
  });
}

Result<SavedQuery> SavedStore::duplicate(std::string_view id) {
  SavedQuery copy;
  TAVIX_TRY(write_cycle([&](SavedFile& file) -> Status {
    const SavedQuery* source = find(file, id);
    if (!source) return not_found();
    // The copy gets its own id and stamps. favorite, last_run and run_count are not copied below,
    // so it does not inherit the source's run history.
    copy = SavedQuery::blank();
    copy.name = saved::unique_name(file.queries, source->name + " copy", source->folder, std::nullopt);
    copy.sql = source->sql;
    copy.folder = source->folder;
    copy.description = source->description;
    copy.tags = source->tags;
    copy.connection_id = source->connection_id;
    copy.connection_name = source->connection_name;
    copy.database = source->database;
    // source points into file.queries, and push_back may reallocate that vector, so source must
    // not be read after this line.
    file.queries.push_back(copy);
    return {};
  }));
  return copy;
}

// Returns how many queries changed folder, not how many ids were given. For ids a, a, b with a
// elsewhere and b already in the target, the set holds a and b, b is skipped and the result is 1.
Result<std::uint64_t> SavedStore::move_to(const std::vector<std::string>& ids, std::string_view folder) {
  const std::string target = normalize(folder);
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  std::uint64_t moved = 0;
  TAVIX_TRY(write_cycle([&](SavedFile& file) -> Status {
    const std::string stamp = now();
    for (auto& q : file.queries) {
      if (!wanted.contains(q.id) || q.folder == target) continue;
      q.folder = target;
      q.updated = stamp;
      ++moved;
    }
    return {};
  }));
  return moved;
}

Status SavedStore::set_favorite(std::string_view id, bool favorite) {
  return write_one(id, [&](std::optional<SavedQuery>& q) -> Status {
    // An unknown id leaves the optional empty, so no query is created and the call still succeeds.
    // updated stays as it was.
    if (q) q->favorite = favorite;
    return {};
  });
}

Status SavedStore::mark_run(std::string_view id) {
  return write_one(id, [&](std::optional<SavedQuery>& q) -> Status {
    if (q) {
      q->last_run = now();
      ++q->run_count;
    }
    return {};
  });
}

std::vector<SavedQuery> SavedStore::search(const std::optional<std::string>& connection_id, std::string_view text) {
  sync();
  std::vector<SavedQuery> found;
  {
    std::shared_lock lock(content_mutex_);
    for (const auto& q : content_.queries) {
      // The filter drops only queries bound to a different connection; one without a connection_id
      // passes for whichever connection is asked for.
      if (connection_id && q.connection_id && *q.connection_id != *connection_id) continue;
      if (q.matches(text)) found.push_back(q);
    }
  }
  // Folded once per hit, since folding inside the comparison would repeat it for each pair
  // compared. found holds copies, so the sort needs no lock.
  struct Keyed {
    std::string folder;
    std::string name;
    std::size_t index;
  };
  std::vector<Keyed> keys;
  keys.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    keys.push_back({fold_case(found[i].folder), fold_case(found[i].name), i});
  // Stable, so hits whose folded folder and name are equal keep their order in the file.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
  });
  std::vector<SavedQuery> out;
  out.reserve(found.size());
  for (const auto& k : keys) out.push_back(std::move(found[k.index]));
  return out;
}

}  // namespace tavix_core::saved
