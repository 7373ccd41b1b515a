// Sorting and searching a 5,000,000-row result (integer, decimal and text
// columns) as the grid does, beside the bare work: std::stable_sort over keys
// extracted beforehand, and memmem over the same cell bytes, one thread each
// (ours may use several: a ratio per CPU time beside the wall one). Then the UI
// thread while a sort runs and a needle is typed (the grid painting every
// 16 ms), frames over a dense search held as bits beside a plain list, and
// key press to painted frame on 1,000,000 rows.

#include <string.h>
#include <time.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/paint.hpp"
#include "tavix/perf/resident.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "theme/themes.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavix::grid::DataGrid;
using tavix_core::ColumnMeta;
using tavix_core::ResultSet;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(std::lround(static_cast<double>(v.size() - 1) * q))];
}

// Background jobs on threads; posts run when the loop drains them.
class BenchForeground final : public tavix::ui::Foreground {
 public:
  ~BenchForeground() override {
    for (auto& t : threads_) t.join();
  }
  tavix::ui::Instant now() const override { return Clock::now(); }
  std::unique_ptr<tavix::ui::Loop> every(std::chrono::milliseconds, std::function<bool()>) override { return nullptr; }
  void post(std::function<void()> fn) override {
    std::lock_guard lock(m_);
    q_.push_back(std::move(fn));
  }
  void background(std::function<void()> job) override { threads_.emplace_back(std::move(job)); }
  // Runs the jobs to their end and what they post, and the jobs that starts.
  void settle() {
    while (!threads_.empty()) {
      std::vector<std::thread> running = std::move(threads_);
      threads_.clear();
      for (auto& t : running) t.join();
      drain();
    }
  }
  void drain() {
    std::deque<std::function<void()>> q;
    {
      std::lock_guard lock(m_);
      q.swap(q_);
    }
    for (auto& f : q) f();
  }

 private:
  std::mutex m_;
  std::deque<std::function<void()>> q_;
  std::vector<std::thread> threads_;
};

std::shared_ptr<ResultSet> build(std::uint64_t rows) {
  std::vector<ColumnMeta> cols(3);
  cols[0].name = "n";
  cols[0].kind = tavix_core::kKindInteger;
  cols[1].name = "d";
  cols[1].kind = tavix_core::kKindDecimal;
  cols[2].name = "t";
  cols[2].kind = tavix_core::kKindText;
  auto r = ResultSet::create("SELECT", cols);
  tavix_core::RowBatch b(3, 4096);
  std::uint64_t x = 88172645463325252ULL;
  for (std::uint64_t i = 0; i < rows; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b.add(std::to_string(static_cast<std::int64_t>(x % 2000000000000ULL) - 1000000000000LL));
    b.add(fmt::format("{}.{:04}", x % 100000, x % 10000));
    // Half the rows hold "common"; one in a thousand holds "needle" or "Ünïcode".
    std::string t = (x % 2 ? "common words " : "other words ") + std::to_string(i);
    if (i % 1000 == 7) t += " needle Ünïcode";
    b.add(t);
    if ((i + 1) % 4096 == 0) r->append(b);
  }
  r->append(b);
  r->complete(tavix_core::kStatusDone);
  return r;
}

// CPU time of the whole process, every thread.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall and CPU times of ours and the one-thread peer: the wall ratio, and
// beside it the ratio per CPU (ours may use several threads).
struct Timed {
  double wall = 0;
  double cpu = 0;
};

template <class Work>
Timed timed(Work&& work) {
  const double c = cpu_ms();
  const auto t = Clock::now();
  work();
  return {ms_since(t), cpu_ms() - c};
}

void ratio_line(const std::string& name, Timed peer, Timed ours) {
  std::printf("figure %s %.4g ms\n", name.c_str(), ours.wall);
  std::printf("figure %s_peer %.4g ms\n", name.c_str(), peer.wall);
  std::printf("figure %s_cpu %.4g ms\n", name.c_str(), ours.cpu);
  std::printf("figure %s_peer_cpu %.4g ms\n", name.c_str(), peer.cpu);
  std::printf("ratio %s %.4g\n", name.c_str(), peer.wall / std::max(ours.wall, 1e-9));
  std::printf("ratio %s_per_cpu %.4g\n", name.c_str(), peer.cpu / std::max(ours.cpu, 1e-9));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::uint64_t kRows = bench_short::pick<std::uint64_t>(5'000'000, 100'000);
  auto result = build(kRows);
  {
    // Resident memory after three sorts and two searches through a query
    // grid, which keeps what the app keeps (its current order and hits),
    // beside before them (aim: +10 % at most).
    const double before = static_cast<double>(tavix_core::perf::resident_bytes()) / 1048576.0;
    BenchForeground jobs;
    auto grid = DataGrid::create(tavix::grid::OwnerKind::Query, jobs);
    grid->set_result(result);
    for (std::size_t col : {0U, 1U, 2U}) {
      grid->header_clicked(col, false);
      jobs.settle();
    }
    for (const char* needle : {"needle", "common"}) {
      grid->find_text = needle;
      grid->refresh_search();
      jobs.settle();
    }
    const double after = static_cast<double>(tavix_core::perf::resident_bytes()) / 1048576.0;
    const double held = static_cast<double>((grid->sort_perm ? grid->sort_perm->size() * sizeof(std::uint32_t) : 0) +
                                            (grid->filter_rows ? grid->filter_rows->bytes() : 0)) /
                        1048576.0;
    std::printf("figure rss_before_sorts %.1f MiB\n", before);
    std::printf("figure rss_after_sorts %.1f MiB\n", after);
    std::printf("figure rss_order_and_hits_held %.1f MiB\n", held);
    std::printf("ratio rss_after_sorts_vs_110pct %.4g\n", 1.1 * before / std::max(after, 1e-6));
  }

  // Sorts beside a stable sort of keys extracted beforehand.
  for (std::size_t col : {0U, 1U, 2U}) {
    for (bool asc : {true, false}) {
      std::vector<std::uint32_t> order;
      const Timed ours = timed([&] { order = result->sort_order(col, asc); });
      std::vector<std::pair<double, std::uint32_t>> nkeys;
      std::vector<std::pair<std::string_view, std::uint32_t>> tkeys;
      Timed peer;
      {
        auto rows = result->rows();
        for (std::uint32_t r = 0; r < kRows; ++r) {
          const auto cell = rows->cell(r, col);
          if (col == 2) {
            tkeys.emplace_back(cell.bytes(), r);
          } else {
            nkeys.emplace_back(tavix_core::numeric_key(cell.bytes()).value_or(0), r);
          }
        }
        peer = timed([&] {
          if (col == 2) {
            std::stable_sort(tkeys.begin(), tkeys.end(), [asc](const auto& a, const auto& b) {
              return asc ? a.first < b.first : b.first < a.first;
            });
          } else {
            std::stable_sort(nkeys.begin(), nkeys.end(), [asc](const auto& a, const auto& b) {
              return asc ? a.first < b.first : b.first < a.first;
            });
          }
        });
      }
      ratio_line(fmt::format("sort_{}_{}", result->columns()[col].name, asc ? "asc" : "desc"), peer, ours);
      (void)order;
    }
  }

  // Searches beside memmem over the same bytes.
  const struct {
    const char* name;
    const char* needle;
  } searches[] = {{"ascii_0_1pct", "needle"}, {"ascii_50pct", "common"}, {"unicode_0_1pct", "ünï"}};
  for (const auto& s : searches) {
    decltype(result->search(s.needle)) hits;
    const Timed ours = timed([&] { hits = result->search(s.needle); });
    std::size_t peer_hits = 0;
    const Timed peer = timed([&] {
      auto rows = result->rows();
      const std::size_t n = std::strlen(s.needle);
      for (std::uint32_t r = 0; r < kRows; ++r)
        for (std::size_t c = 0; c < 3; ++c) {
          const auto b = rows->cell(r, c).bytes();
          if (memmem(b.data(), b.size(), s.needle, n)) {
            ++peer_hits;
            break;
          }
        }
    });
    std::printf("%s: %zu hits (memmem %zu)\n", s.name, hits.size(), peer_hits);
    ratio_line(fmt::format("search_{}", s.name), peer, ours);
  }

  // The UI thread while a sort runs and a 10-character needle is typed.
  BenchForeground fg;
  auto grid = DataGrid::create(tavix::grid::OwnerKind::Query, fg);
  grid->set_result(result);
  QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
  const auto palette = tavix::theme::THEMES[tavix::theme::kTavixDark].palette();
  auto paint = [&] {
    const auto t = Clock::now();
    QPainter p(&image);
    tavix::grid::paint_grid(p, QRectF(0, 0, 1440, 900), tavix::grid::snapshot_of(*grid, palette, 1, "monospace", true));
    return ms_since(t);
  };
  std::vector<double> blocks, frames;
  auto t = Clock::now();
  grid->header_clicked(0, false);
  blocks.push_back(ms_since(t));
  const std::string typed = "needle Ünï";
  std::size_t typed_chars = 0;
  const auto start = Clock::now();
  const double typing_ms = bench_short::pick(6000.0, 2400.0);
  while (ms_since(start) < typing_ms) {
    if (typed_chars < typed.size() && ms_since(start) > 200.0 * static_cast<double>(typed_chars + 1)) {
      typed_chars = std::min(typed.size(), typed_chars + 1);
      t = Clock::now();
      grid->find_text = typed.substr(0, typed_chars);
      grid->refresh_search();
      blocks.push_back(ms_since(t));
    }
    t = Clock::now();
    fg.drain();
    blocks.push_back(ms_since(t));
    frames.push_back(paint());
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const double longest = *std::max_element(blocks.begin(), blocks.end());
  std::printf("figure ui_block_max %.4g ms\n", longest);
  std::printf("figure ui_block_p99 %.4g ms\n", pct(blocks, 0.99));
  std::printf("ratio ui_block_vs_2ms %.4g\n", 2.0 / std::max(longest, 1e-6));
  std::printf("figure paint_during_jobs_p99 %.4g ms\n", pct(frames, 0.99));

  // Frames scrolling a dense search, its rows held as bits, beside the same
  // rows as a plain list.
  grid->find_text = "common";
  grid->refresh_search();
  fg.settle();
  const auto bits = grid->filter_rows;
  const auto list = std::make_shared<const tavix::grid::RowSubset>(bits->as_list());
  double dense_p99[2] = {0, 0};
  for (int form = 0; form < 2; ++form) {
    grid->filter_rows = form == 0 ? bits : list;
    std::vector<double> scrolled;
    for (std::uint64_t f = 0; f < 400; ++f) {
      grid->scroll.second = static_cast<float>(static_cast<double>((f * 7919) % 1000) / 1000.0 *
                                               static_cast<double>(bits->size()) * 26.0);
      scrolled.push_back(paint());
    }
    dense_p99[form] = pct(scrolled, 0.99);
  }
  std::printf("dense search: %llu rows held in %zu bytes as bits, %zu as a list\n",
              static_cast<unsigned long long>(bits->size()), bits->bytes(), list->bytes());
  std::printf("figure paint_dense_search_p99 %.4g ms\n", dense_p99[0]);
  std::printf("figure paint_dense_search_list_p99 %.4g ms\n", dense_p99[1]);
  std::printf("ratio paint_dense_search_vs_list %.4g\n", dense_p99[1] / std::max(dense_p99[0], 1e-6));

  // Key press to painted frame on 1,000,000 rows.
  auto million = build(bench_short::pick<std::uint64_t>(1'000'000, 50'000));
  tavix::ui::ManualForeground manual;
  auto g = DataGrid::create(tavix::grid::OwnerKind::Query, manual);
  g->set_result(million);
  {
    QPainter p(&image);
    tavix::grid::paint_grid(p, QRectF(0, 0, 1440, 900), tavix::grid::snapshot_of(*g, palette, 1, "monospace", true));
  }
  std::vector<double> keys;
  const int keys_pressed = bench_short::pick(600, 100);
  for (int i = 0; i < keys_pressed; ++i) {
    const auto k = Clock::now();
    if (i % 50 == 49) {
      g->move_by(g->page_step() * 20, 0, false);
    } else {
      g->move_by(1, i % 7 == 0 ? 1 : 0, i % 3 == 0);
    }
    QPainter p(&image);
    tavix::grid::paint_grid(p, QRectF(0, 0, 1440, 900), tavix::grid::snapshot_of(*g, palette, 1, "monospace", true));
    keys.push_back(ms_since(k));
  }
  std::printf("figure key_to_frame_p50 %.4g ms\n", pct(keys, 0.5));
  std::printf("figure key_to_frame_p99 %.4g ms\n", pct(keys, 0.99));
  std::printf("ratio key_to_frame_vs_8ms %.4g\n", 8.0 / std::max(pct(keys, 0.99), 1e-6));
  return 0;
}
