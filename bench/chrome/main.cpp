// The status bar's per-frame work (memory walk over every result set, run
// state, formatting) with 20 query tabs of 100,000 x 10 rows, one of them
// still receiving rows; and the writer's append rate while the bar polls at
// 60 Hz, against the same writer alone.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/short.hpp"
#include "tavix/perf/resident.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "workspace/status.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavix_core::ResultSet;
using tavix_core::RowBatch;
using namespace tavix::app;

constexpr std::size_t kTabs = 20;
const std::size_t kRows = bench_short::pick<std::size_t>(100'000, 10'000);
constexpr std::size_t kCols = 10;
constexpr std::size_t kBatch = 2048;
const std::size_t kWriterRows = bench_short::pick<std::size_t>(1'500'000, 150'000);
const int kRuns = bench_short::pick(5, 1);

// Columns are named c0 to c9. The set starts empty, and the caller decides whether it is ever
// completed.
std::shared_ptr<ResultSet> make_set() {
  std::vector<tavix_core::ColumnMeta> meta(kCols);
  for (std::size_t c = 0; c < kCols; ++c) meta[c].name = "c" + std::to_string(c);
  return ResultSet::create("SELECT * FROM t", meta);
}

// Appends `rows` rows in batches of at most kBatch. The inner loop advances r, so the outer one
// has no step: 10,000 rows go in as four batches of 2,048 and a last one of 1,808. One batch
// serves the whole call and isn't cleared here, so append has to leave it ready for new rows.
void fill(ResultSet& set, std::size_t rows) {
  RowBatch batch(kCols, kBatch);
  char cell[16];
  for (std::size_t r = 0; r < rows;) {
    std::size_t n = std::min(kBatch, rows - r);
    for (std::size_t i = 0; i < n; ++i, ++r) {
      // The remainder is at most 1000002, seven digits, so the text always fits in cell.
      int len = std::snprintf(cell, sizeof cell, "%zu", r * 7919 % 1000003);
      for (std::size_t c = 0; c < kCols; ++c) batch.add(std::string_view(cell, static_cast<std::size_t>(len)));
    }
    set.append(batch);
  }
}

// The writer's rows per second into `set` while `during` runs on this thread.
double rate_of(const std::shared_ptr<ResultSet>& set, const std::function<void()>& during) {
  std::atomic<bool> done{false};
  // `end` is a plain variable: the writer sets it before `done`, and it is read only after join.
  // Taking the time on the writer keeps the last sleep inside `during` out of the rate.
  Clock::time_point start = Clock::now(), end;
  std::thread writer([&] {
    fill(*set, kWriterRows);
    end = Clock::now();
    done = true;
  });
  while (!done) during();
  writer.join();
  return static_cast<double>(kWriterRows) / std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main() {
  WorkspaceState state;
  Conn conn;
  conn.profile.name = "bench";
  conn.current_database = "app";
  std::map<TabId, TabReadout> readouts;
  for (std::size_t t = 0; t < kTabs; ++t) {
    TabView view{TabKind::Query, next_tab_id(), nullptr};
    conn.tabs.emplace_back(view);
    auto set = make_set();
    // The last tab is left empty and not completed; it becomes the active one that receives rows.
    if (t + 1 < kTabs) {
      fill(*set, kRows);
      set->complete(tavix_core::kStatusDone);
    }
    readouts[view.id].results = {set};
  }
  conn.active_tab = kTabs - 1;
  state.add_conn(std::move(conn));
  // rbegin() is the tab with the highest id, which is the last one created as long as
  // next_tab_id() counts up. The readout holds its sets as const, so the cast is needed to append.
  std::shared_ptr<ResultSet> live = std::const_pointer_cast<ResultSet>(readouts.rbegin()->second.results[0]);
  readouts.rbegin()->second.execution = tavix_core::Execution::create();
  TabReader reader = [&](const TabView& v) { return readouts.at(v.id); };

  // The bar's work per frame while the active tab's set is still filling.
  ResultsMemory memory;
  std::vector<double> frame_us;
  std::atomic<bool> stop{false};
  // The limit is tested only between fills of 16,384 rows, so a full run can stop at 1,507,328
  // rows rather than 1,500,000. After that the frames measure a set that no longer grows.
  std::thread writer([&] {
    while (!stop && live->row_count() < kWriterRows) fill(*live, kBatch * 8);
  });
  std::size_t sink = 0;
  const int frames = bench_short::pick(3000, 300);
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    StatusInfo info = status_info(state, reader, 1.1f, tavix_core::perf::resident_bytes(), memory.walk(state, reader));
    frame_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    sink += info.memory.size();
  }
  // Must come before join, which would otherwise wait for the writer to reach its row limit.
  stop = true;
  writer.join();
  std::sort(frame_us.begin(), frame_us.end());
  double p50 = frame_us[frame_us.size() / 2] / 1000.0;
  // With 3,000 sorted samples this is index 2970; the division turns microseconds into
  // milliseconds.
  double p99 = frame_us[frame_us.size() * 99 / 100] / 1000.0;
  std::printf("status bar per frame: p50 %.4f ms, p99 %.4f ms over %zu frames (aim p99 < 0.3 ms, frame 16 ms)\n", p50,
              p99, frame_us.size());
  std::printf("figure chrome_status_frame_p99 %.4f ms\n", p99);
  std::printf("ratio chrome_status_frame_vs_16ms %.1f\n", 16.0 / p99);
  std::printf("ratio chrome_status_frame_vs_aim %.2f\n", 0.3 / p99);

  // The writer alone, then with the bar polling at 60 Hz; best of alternating runs.
  double solo = 0, polled = 0;
  // Puts an empty set in the active tab, so the polled bar walks the very set being written.
  auto fresh = [&] {
    auto set = make_set();
    readouts.rbegin()->second.results = {set};
    return set;
  };
  for (int run = 0; run < kRuns; ++run) {
    // The sleep keeps the waiting thread from spinning and competing with the writer.
    solo = std::max(solo, rate_of(fresh(), [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
    polled = std::max(polled, rate_of(fresh(), [&] {
                        StatusInfo info = status_info(state, reader, 1.1f, tavix_core::perf::resident_bytes(),
                                                      memory.walk(state, reader));
                        sink += info.memory.size();
                        std::this_thread::sleep_for(std::chrono::microseconds(16667));
                      }));
  }
  std::printf("writer: %.0f rows/s alone, %.0f rows/s with the bar at 60 Hz (aim >= 0.98x)\n", solo, polled);
  std::printf("figure chrome_writer_polled %.0f rows/s\n", polled);
  std::printf("ratio chrome_writer_polled_vs_solo %.3f\n", polled / solo);
  // Using sink in the exit code keeps the formatted text from being unused; the run fails if every
  // text was empty.
  return sink > 0 ? 0 : 1;
}
