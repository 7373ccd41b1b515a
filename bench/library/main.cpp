// Measures the library panel's work on the UI thread:
// - an autosave tick with 50 tabs of 100 KB and nothing changed (limit 0.5 ms);
// - a tick with one tab changed, beside the changed tab's text quoted as JSON
//   and write_atomic of the same file text under the file's lock (for
//   context, beside the bare write_atomic too);
// - one preferences change (a write of library.json), and one resize move that keeps
//   the preferences in memory, beside 8.3 ms;
// - the History rows (entries, meta, preview, tooltip) of 5,000 entries, beside 4 ms.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "saved/library_prefs.hpp"
#include "saved/library_text.hpp"
#include "saved/links.hpp"
#include "saved/tab_ref.hpp"
#include "saved/tabs_registry.hpp"
#include "tavix/history/history.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/saved/write_atomic.hpp"

#include "../support/latency.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace tabs = tavix::saved::tabs;
namespace lib = tavix::saved::library;

struct BenchTab final : tavix::saved::TabRef {
  std::uint64_t entity = 0;
  std::string sql;
  std::uint64_t edit_count = 0;
  bool alive() const override { return true; }
  std::uint64_t id() const override { return entity; }
  std::string title() const override { return fmt::format("Query {}", entity); }
  void set_title(std::string) override {}
  void set_modified(bool) override {}
  std::string text() const override { return sql; }
  void set_text(std::string t) override {
    sql = std::move(t);
    ++edit_count;
  }
  std::uint64_t edits() const override { return edit_count; }
  std::size_t cursor() const override { return 17; }
  void set_cursor(std::size_t) override {}
  void insert_at(std::size_t, const std::string&) override {}
  void focus_editor() override {}
  std::string database() const override { return "shop"; }
  void use_database(std::string) override {}
  void run_all() override {}
  void run_statements(std::vector<std::string>) override {}
  void redraw() override {}
  std::string connection_id() const override { return "p"; }
  std::string connection_name() const override { return "p"; }
  void toast(std::string) override {}
  QWidget* window() const override { return nullptr; }
};

template <class F>
std::vector<double> times_ms(int n, F f) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto t = Clock::now();
    f(i);
    out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::sort(out.begin(), out.end());
  return out;
}

double pct(const std::vector<double>& v, double p) {
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// One side of a comparison: the wall and CPU time of each call.
struct Side {
  std::vector<double> ms;
  std::vector<double> cpu_ms;
  template <class F>
  void time(F f) {
    const double cpu = bench_latency::thread_cpu_ms();
    ms.push_back(times_ms(1, [&](int) { f(); })[0]);
    cpu_ms.push_back(bench_latency::thread_cpu_ms() - cpu);
  }
  double p50() {
    std::sort(ms.begin(), ms.end());
    return pct(ms, 0.5);
  }
  double cpu_p50() {
    std::sort(cpu_ms.begin(), cpu_ms.end());
    return pct(cpu_ms, 0.5);
  }
};

std::string big_sql(std::size_t bytes, int seed) {
  std::string s;
  while (s.size() < bytes) s += fmt::format("SELECT id, \"name\", total FROM orders WHERE id = {};\n", seed++);
  return s;
}

}  // namespace

int main() {
  const fs::path home = fs::temp_directory_path() / fmt::format("tavix-bench-library-{}", ::getpid());
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  tavix::saved::Links links;
  tabs::Registry registry(links);
  std::vector<std::shared_ptr<BenchTab>> open;
  for (int i = 0; i < 50; ++i) {
    auto t = std::make_shared<BenchTab>();
    t->entity = static_cast<std::uint64_t>(i) + 1;
    t->sql = big_sql(std::size_t{100} * 1024, i * 1000);
    open.push_back(t);
    registry.register_tab(t->entity, "bench", t);
  }
  registry.flush_all();

  const auto idle = times_ms(400, [&](int) { registry.flush_all(); });
  fmt::print("figure library_idle_tick_p50 {:.4f} ms\n", pct(idle, 0.5));
  fmt::print("figure library_idle_tick_p99 {:.4f} ms\n", pct(idle, 0.99));
  fmt::print("ratio library_idle_tick_vs_0_5ms {:.2f}\n", 0.5 / pct(idle, 0.5));

  std::vector<std::string> edits;
  edits.reserve(40);
  for (int i = 0; i < 40; ++i) edits.push_back(big_sql(std::size_t{100} * 1024, 7 + i));
  // Interleaved, so that all see the same disk. Beside the bare write of the
  // tick's bytes, a peer that does what no autosave can skip: the changed
  // tab's text quoted as JSON, and the write under the file's lock.
  const fs::path peer = home / "peer.json";
  const fs::path locked_peer = home / "locked.json";
  Side changed, bare, quoted, locked;
  for (int i = 0; i < 40; ++i) {
    const std::string& edit = edits[static_cast<std::size_t>(i)];
    open[static_cast<std::size_t>(i % 50)]->set_text(edit);
    changed.time([&] { registry.flush_all(); });
    const std::string text = *registry.written_text("bench");
    bare.time([&] { (void)tavix_core::saved::write_atomic(peer, text); });
    std::size_t quoted_size = 0;
    quoted.time([&] { quoted_size = tavix_core::json::quote(edit).size(); });
    locked.time([&] {
      (void)tavix_core::saved::with_file_lock(locked_peer, [&]() -> tavix_core::Status {
        quoted_size += tavix_core::json::quote(edit).size();
        return tavix_core::saved::write_atomic(locked_peer, text);
      });
    });
    if (quoted_size == 0) std::puts("nothing quoted");
  }
  const double changed_ms = changed.p50();
  const double bare_ms = bare.p50();
  const double locked_ms = locked.p50();
  fmt::print("figure library_changed_tick_p50 {:.3f} ms\n", changed_ms);
  fmt::print("figure library_bare_write_atomic_p50 {:.3f} ms\n", bare_ms);
  fmt::print("figure library_quote_and_locked_write_p50 {:.3f} ms\n", locked_ms);
  fmt::print("figure library_changed_tick_cpu_p50 {:.3f} ms\n", changed.cpu_p50());
  fmt::print("figure library_bare_write_atomic_cpu_p50 {:.3f} ms\n", bare.cpu_p50());
  fmt::print("figure library_quote_and_locked_write_cpu_p50 {:.3f} ms\n", locked.cpu_p50());
  fmt::print("figure library_changed_tab_quote_p50 {:.3f} ms\n", quoted.p50());
  // The bare write skips the JSON of the changed tab and the lock.
  fmt::print("figure context_library_changed_tick_vs_bare_write {:.2f}\n", bare_ms / changed_ms);
  fmt::print("ratio library_changed_tick_vs_quote_and_locked_write {:.2f}\n", locked_ms / changed_ms);

  lib::PrefsCache prefs;
  const auto resize = times_ms(200, [&](int i) { prefs.set([&](lib::Prefs& p) { p.width = 300.0F + i; }); });
  fmt::print("figure library_set_prefs_p50 {:.3f} ms\n", pct(resize, 0.5));
  fmt::print("figure library_set_prefs_p99 {:.3f} ms\n", pct(resize, 0.99));
  fmt::print("ratio library_set_prefs_p99_vs_8_3ms {:.2f}\n", 8.3 / pct(resize, 0.99));
  // What a drag does on each move instead: the preferences kept in memory.
  const auto move = times_ms(200, [&](int i) { prefs.keep([&](lib::Prefs& p) { p.width = 300.0F + i; }); });
  fmt::print("figure library_resize_move_p99 {:.4f} ms\n", pct(move, 0.99));
  fmt::print("ratio library_resize_move_p99_vs_8_3ms {:.1f}\n", 8.3 / pct(move, 0.99));

  auto history = tavix_core::history::History::open(home / "history.jsonl");
  for (int i = 0; i < 5000; ++i) {
    tavix_core::history::HistoryEntry e;
    e.at = "2024-03-14 09:05:33";
    e.connection_id = "p";
    e.connection = "Shop";
    e.database = "shop";
    e.sql = fmt::format("SELECT o.id, o.total\n  FROM orders o\n WHERE o.id = {}\n   AND o.total > 10\n LIMIT 5", i);
    e.ms = 12.5;
    e.rows = static_cast<std::uint64_t>(i);
    e.origin = "editor";
    history->record(std::move(e), tavix_core::Driver::Mysql);
  }
  std::size_t sink = 0;
  const auto rows = times_ms(100, [&](int) {
    for (const auto& e : lib::history_entries(*history, "", "conn", "p", nullptr)) {
      sink += lib::meta_text(e, "2024-03-14", false).size() + lib::preview_text(e.sql).size() +
              lib::tooltip_text(e).size() + lib::colored(lib::preview_text(e.sql)).size();
    }
  });
  fmt::print("figure library_history_rows_p50 {:.3f} ms\n", pct(rows, 0.5));
  fmt::print("ratio library_history_rows_vs_4ms {:.2f}\n", 4.0 / pct(rows, 0.5));
  if (sink == 0) std::puts("no rows");

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
