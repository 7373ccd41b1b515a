#include "tavix/backup/history.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::history {

namespace fs = std::filesystem;

namespace {

std::mutex& lock_mutex() {
  static std::mutex m;
  return m;
}

struct Live {
  std::mutex mutex;
  std::set<std::string, std::less<>> ids;
};

Live& live() {
  static Live l;
  return l;
}

// The file's records, the records left out, and why an existing file could
// not be used at all.
struct Read {
  HistoryFile file;
  std::optional<std::string> bad;
  std::vector<saved::Dropped> dropped;
};

Read read_at(const fs::path& p) {
  saved::remove_stale_temporaries_once(p);
  saved::FileText text = saved::read_data_file(p);
  if (!text.text) {
    if (text.missing) return {};
    return {{}, std::move(text.problem), {}};
  }
  auto parsed = salvage_history(*text.text);
  if (!parsed) return {{}, parsed.error().text(), {}};
  return {std::move(parsed->file), std::nullopt, std::move(parsed->dropped)};
}

constexpr std::string_view kWhat = "run record";

// Newest first by the instant of started_at, stable; texts that do not
// parse count as `reading`.
void sort_newest_first(std::vector<RunRecord>& runs) {
  const timefmt::Instant reading = timefmt::now();
  std::vector<std::pair<timefmt::Instant, std::size_t>> keys;
  keys.reserve(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i)
    keys.emplace_back(timefmt::parse_rfc3339(runs[i].started_at).value_or(reading), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<RunRecord> sorted;
  sorted.reserve(runs.size());
  for (const auto& k : keys) sorted.push_back(std::move(runs[k.second]));
  runs = std::move(sorted);
}

}  // namespace

fs::path path() {
  if (const char* p = std::getenv("TAVIX_BACKUP_HISTORY")) return fs::path(p);
  return config::data_dir() / "backup-history.json";
}

HistoryFile read() {
  const fs::path p = path();
  Read r = read_at(p);
  if (r.dropped.empty()) return std::move(r.file);
  Guard guard;
  Read again = read_at(p);  // another process may have mended it meanwhile
  if (!again.dropped.empty())
    (void)saved::replace_salvaged(p, kWhat, again.dropped, history_text(again.file), 0600, saved::Folders::MustExist);
  return std::move(again.file);
}

Status write(const HistoryFile& file) {
  return saved::write_atomic(path(), history_text(file), 0600, saved::Folders::MustExist);
}

Guard::Guard() : lock_(lock_mutex()) {
  // Without a lock file the folder is missing or closed, and the write fails.
  if (auto held = saved::FileLock::acquire(saved::lock_file_for(path()))) file_lock_.emplace(std::move(*held));
}

Status update(const std::function<void(HistoryFile&)>& change) {
  Guard guard;
  const fs::path p = path();
  Read r = read_at(p);
  if (r.bad) (void)saved::keep_aside(p, *r.bad);
  if (!r.dropped.empty())
    (void)saved::replace_salvaged(p, kWhat, r.dropped, history_text(r.file), 0600, saved::Folders::MustExist);
  change(r.file);
  return saved::write_atomic(p, history_text(r.file), 0600, saved::Folders::MustExist);
}

std::vector<RunRecord> load() {
  (void)read();  // mends a file with bad records before the lock below
  std::lock_guard lock(lock_mutex());
  std::set<std::string, std::less<>> alive;
  {
    std::lock_guard l(live().mutex);
    alive = live().ids;
  }
  std::vector<RunRecord> runs = read_at(path()).file.runs;
  for (auto& r : runs)
    if (r.status == job::RunStatus::Running && !alive.contains(r.id)) r.status = job::RunStatus::Interrupted;
  sort_newest_first(runs);
  return runs;
}

Status upsert(const RunRecord& record) {
  return update([&](HistoryFile& f) {
    auto it = std::find_if(f.runs.begin(), f.runs.end(), [&](const RunRecord& r) { return r.id == record.id; });
    if (it != f.runs.end())
      *it = record;
    else
      f.runs.push_back(record);
    if (f.runs.size() > kMaxRecords) {
      sort_newest_first(f.runs);
      f.runs.erase(f.runs.begin() + kMaxRecords, f.runs.end());
    }
  });
}

Status remove(std::string_view id) {
  return update([&](HistoryFile& f) { std::erase_if(f.runs, [&](const RunRecord& r) { return r.id == id; }); });
}

void mark_live(std::string_view id, bool on) {
  std::lock_guard l(live().mutex);
  if (on)
    live().ids.emplace(id);
  else if (auto it = live().ids.find(id); it != live().ids.end())
    live().ids.erase(it);
}

}  // namespace tavix_core::backup::history
