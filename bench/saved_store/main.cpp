// Measures the stores behind the library panel, each against its floor:
// - upsert into stores of 1,000 and 10,000 saved queries against write_atomic
//   of the same bytes under the file's lock (a sibling, fsync, rename and the
//   folder's fsync: what a save must do to last, and the lock that keeps
//   another window's save from landing between its read and its rename),
//   each timed from a disk at rest; beside it, for context, write_atomic
//   without the lock and the bare write without the folder's fsync (saves
//   run on the UI thread);
// - History::open of a 1,000,000-line file against reading it raw;
// - History::search over 5,000 entries against memmem over the same texts.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "tavix/history/history.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace saved = tavix_core::saved;
namespace history = tavix_core::history;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

saved::SavedQuery make_query(std::size_t i) {
  saved::SavedQuery q;
  q.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i * 7919);
  q.name = fmt::format("Report {}", i);
  q.sql = fmt::format(
      "SELECT o.id, o.total, c.name\n  FROM orders o\n  JOIN customers c ON c.id = o.customer_id\n"
      " WHERE o.created_at > now() - interval '{} days'\n ORDER BY o.total DESC",
      i % 90);
  q.folder = fmt::format("Team {}/Quarter {}", i % 12, i % 4);
  q.connection_id = "0b7c1e2a-1111-4222-8333-444455556666";
  q.connection_name = "Production";
  q.description = "Weekly numbers for the sales call";
  q.tags = {"sales", "weekly"};
  q.created = "2025-03-14T09:26:53+01:00";
  q.updated = q.created;
  return q;
}

// The disk brought to rest before each timed write: the bare write leaves
// its rename and the old file's blocks to whichever fsync comes next.
void settle(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) std::abort();
  ::close(fd);
}

// CPU time of this thread so far, in seconds.
double thread_cpu() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The floor: the same bytes to a sibling, forced to disk, renamed over.
void bare_write(const fs::path& target, const std::string& bytes) {
  const fs::path tmp = fs::path(target).replace_extension("floor");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (::fsync(fd) != 0) std::abort();
  if (::rename(tmp.c_str(), target.c_str()) != 0) std::abort();
  ::close(fd);
}

struct UpsertFigures {
  double upsert_ms;
  double floor_ms;     // write_atomic of the same bytes under the file's lock
  double unlocked_ms;  // write_atomic of the same bytes
  double bare_ms;      // bare_write of the same bytes
  double upsert_cpu_ms;
  double floor_cpu_ms;
};

UpsertFigures bench_upsert(const fs::path& dir, std::size_t count, int rounds) {
  const fs::path path = dir / fmt::format("saved_{}.json", count);
  saved::SavedFile file;
  file.version = 1;
  for (std::size_t i = 0; i < count; ++i) file.queries.push_back(make_query(i));
  const std::string bytes = saved::saved_file_text(file);
  bare_write(path, bytes);
  auto store = saved::SavedStore::open_at(path);

  std::vector<double> upserts, floors, unlocked, bares, upsert_cpu, floor_cpu;
  for (int r = 0; r < rounds; ++r) {
    saved::SavedQuery q = make_query(static_cast<std::size_t>(r) * 37 % count);
    q.sql += fmt::format(" -- edit {}", r);
    settle(dir);
    double cpu = thread_cpu();
    auto t = Clock::now();
    if (!store->upsert(q).ok()) std::abort();
    upserts.push_back(seconds_since(t));
    upsert_cpu.push_back(thread_cpu() - cpu);

    const std::string same = saved::saved_file_text(store->content());
    const fs::path floor_path = dir / fmt::format("floor_{}.json", count);
    settle(dir);
    cpu = thread_cpu();
    t = Clock::now();
    if (!saved::with_file_lock(floor_path, [&] { return saved::write_atomic(floor_path, same); }).ok()) std::abort();
    floors.push_back(seconds_since(t));
    floor_cpu.push_back(thread_cpu() - cpu);
    settle(dir);
    t = Clock::now();
    if (!saved::write_atomic(floor_path, same).ok()) std::abort();
    unlocked.push_back(seconds_since(t));
    settle(dir);
    t = Clock::now();
    bare_write(dir / fmt::format("bare_{}.json", count), same);
    bares.push_back(seconds_since(t));
  }
  const auto median_ms = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] * 1e3;
  };
  return {median_ms(upserts), median_ms(floors),     median_ms(unlocked),
          median_ms(bares),   median_ms(upsert_cpu), median_ms(floor_cpu)};
}

history::HistoryEntry make_entry(std::size_t i) {
  history::HistoryEntry e;
  e.at = "2025-03-04 05:06:07";
  e.connection_id = i % 3 ? "0b7c1e2a-1111-4222-8333-444455556666" : "9d8c7b6a-1111-4222-8333-444455556666";
  e.connection = "Production";
  e.database = "shop";
  e.sql = fmt::format("SELECT * FROM orders WHERE customer_id = {} AND status = 'open' ORDER BY created_at DESC", i);
  e.ms = 1.25 + static_cast<double>(i % 100);
  e.rows = i % 50;
  e.origin = "editor";
  return e;
}

std::string read_raw(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text(fs::file_size(path), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return text;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tavix-bench-saved-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;

  const UpsertFigures small = bench_upsert(dir, 1000, bench_short::pick(21, 3));
  const UpsertFigures large = bench_upsert(dir, 10000, bench_short::pick(21, 1));
  for (const auto& [n, f] : {std::pair{"1,000", small}, std::pair{"10,000", large}})
    std::printf(
        "upsert into %s queries: %.2f ms; write_atomic of the same bytes under the file's lock: %.2f ms, "
        "without it: %.2f ms; bare write, fsync and rename: %.2f ms\n",
        n, f.upsert_ms, f.floor_ms, f.unlocked_ms, f.bare_ms);

  const fs::path history_path = dir / "history.jsonl";
  {
    std::string text;
    const std::size_t lines = bench_short::pick<std::size_t>(1'000'000, 100'000);
    for (std::size_t i = 0; i < lines; ++i) {
      text += make_entry(i).to_line();
      text += '\n';
    }
    int fd = ::open(history_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
    ::close(fd);
  }
  std::vector<double> loads, raws;
  std::shared_ptr<history::History> h;
  std::size_t raw_size = 0;
  for (int r = 0; r < bench_short::pick(5, 1); ++r) {
    auto t = Clock::now();
    raw_size = read_raw(history_path).size();
    raws.push_back(seconds_since(t));
    t = Clock::now();
    h = history::History::open(history_path);
    loads.push_back(seconds_since(t));
  }
  std::sort(loads.begin(), loads.end());
  std::sort(raws.begin(), raws.end());
  const double load_ms = loads[loads.size() / 2] * 1e3;
  const double raw_ms = raws[raws.size() / 2] * 1e3;
  std::printf("open of a 1,000,000-line history (%.0f MB, %zu entries kept): %.1f ms; raw read: %.1f ms\n",
              static_cast<double>(raw_size) / 1e6, h->size(), load_ms, raw_ms);

  // The newest 5,000 are in memory; the peer scans the same statements.
  std::vector<std::string> texts;
  for (const auto& e : h->search(std::nullopt, "", 5000)) texts.push_back(e.sql);
  const std::string needle = "customer_id = 99999";
  std::vector<double> searches, scans;
  std::size_t found = 0, scanned = 0;
  for (int r = 0; r < 51; ++r) {
    auto t = Clock::now();
    found = h->search(std::nullopt, needle, 1000).size();
    searches.push_back(seconds_since(t));
    t = Clock::now();
    std::vector<std::string> copies;
    for (const auto& s : texts)
      if (::memmem(s.data(), s.size(), needle.data(), needle.size())) copies.push_back(s);
    scanned = copies.size();
    scans.push_back(seconds_since(t));
  }
  std::sort(searches.begin(), searches.end());
  std::sort(scans.begin(), scans.end());
  const double search_ms = searches[searches.size() / 2] * 1e3;
  const double scan_ms = scans[scans.size() / 2] * 1e3;
  std::printf("search over %zu entries: %.3f ms, %zu found; memmem over the same texts: %.3f ms, %zu found\n",
              texts.size(), search_ms, found, scan_ms, scanned);

  fs::remove_all(dir);

  std::printf("figure saved_upsert_1000_ms %.2f ms\n", small.upsert_ms);
  std::printf("figure saved_upsert_10000_ms %.2f ms\n", large.upsert_ms);
  std::printf("figure saved_upsert_10000_cpu_ms %.2f ms\n", large.upsert_cpu_ms);
  std::printf("figure saved_write_atomic_10000_cpu_ms %.2f ms\n", large.floor_cpu_ms);
  std::printf("figure history_open_1m_lines_ms %.1f ms\n", load_ms);
  std::printf("figure history_search_5000_ms %.3f ms\n", search_ms);
  // The bare write skips the folder's fsync that makes the rename last.
  std::printf("figure context_saved_upsert_1000_vs_bare_write %.2f\n", small.bare_ms / small.upsert_ms);
  std::printf("figure context_saved_upsert_10000_vs_bare_write %.2f\n", large.bare_ms / large.upsert_ms);
  // Without the lock: what no second window could rely on.
  std::printf("figure context_saved_upsert_1000_vs_unlocked_write_atomic %.2f\n", small.unlocked_ms / small.upsert_ms);
  std::printf("figure context_saved_upsert_10000_vs_unlocked_write_atomic %.2f\n", large.unlocked_ms / large.upsert_ms);
  std::printf("ratio saved_upsert_1000_vs_locked_write_atomic %.2f\n", small.floor_ms / small.upsert_ms);
  std::printf("ratio saved_upsert_10000_vs_locked_write_atomic %.2f\n", large.floor_ms / large.upsert_ms);
  std::printf("ratio history_open_vs_raw_read %.2f\n", raw_ms / load_ms);
  std::printf("ratio history_search_vs_memmem %.2f\n", scan_ms / search_ms);
  std::printf("ratio history_search_vs_1ms %.2f\n", 1.0 / search_ms);
  return 0;
}
