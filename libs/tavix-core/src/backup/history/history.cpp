#include "tavix/backup/history.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "tavix/backup/schedule/store.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/saved/salvage.hpp"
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

using Read = saved::RecordsRead<HistoryFile>;

Read read_at(const fs::path& p) {
  return saved::read_records<&SalvagedHistory::file>(p, [](std::string_view text) { return salvage_history(text); });
}

constexpr std::string_view kWhat = "run record";

// A file with bad records is kept aside and rewritten with the good ones at
// once, each record left out said on standard error and in the backup log.
// Called under a Guard.
void mend(const fs::path& p, const Read& r) {
  if (r.dropped.empty()) return;
  if (!saved::replace_salvaged(p, kWhat, r.dropped, history_text(r.content), 0600, saved::Folders::MustExist).ok())
    return;
  for (const auto& d : r.dropped) schedule::log_line(saved::dropped_sentence(p, kWhat, d));
}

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
  if (r.dropped.empty()) return std::move(r.content);
  Guard guard;
  Read again = read_at(p);  // another process may have mended it meanwhile
  mend(p, again);
  return std::move(again.content);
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
  mend(p, r);
  change(r.content);
  return saved::write_atomic(p, history_text(r.content), 0600, saved::Folders::MustExist);
}

std::vector<RunRecord> load() {
  std::unique_lock lock(lock_mutex());
  Read r = read_at(path());
  if (!r.dropped.empty()) {
    // Mended outside the lock (read takes it), then read again under it.
    lock.unlock();
    (void)read();
    lock.lock();
    r = read_at(path());
  }
  std::set<std::string, std::less<>> alive;
  {
    std::lock_guard l(live().mutex);
    alive = live().ids;
  }
  std::vector<RunRecord> runs = std::move(r.content.runs);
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
