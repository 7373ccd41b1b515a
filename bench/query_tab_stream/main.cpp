// Streams SELECT of 1,000,000 rows x 10 columns on each test server twice:
// through a bare Console, polled as fast as possible, and through a query
// tab whose result grids are bound but never painted, with the UI thread
// doing only its 16 ms ticks. Prints the time from run to the first view
// beside the console's first published batch (aim: within 20 ms), both fill
// times and the process CPU each used (aim: the tab within 2 % of the
// console), the UI thread's busy share and its longest tick (aim: under
// 1 ms). The two alternate, each going first in every other round; the
// best fill time and the median CPU of each count: on a loaded machine one
// fill varies by more than the tab adds. First, the cost per statement of a read-only profile's
// guard (aim: under 1 ms).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "../support/short.hpp"
#include "query/model/query_tab.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix_core;
using Clock = std::chrono::steady_clock;
using tavix::query::model::QueryTab;

double ms_since(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Engine {
  const char* name;
  const char* server;  // the test server's name for server_url
  const char* sql;
};

constexpr Engine kEngines[] = {
    {"mariadb", "mysql",
     "SELECT seq, seq * 2, CONCAT('row ', seq), MD5(seq), seq / 3, TIMESTAMP '2024-01-02 03:04:05', seq % 7, 'x', "
     "seq + 1, seq % 2 FROM mysql.seq_1_to_1000000"},
    {"postgres", "pg",
     "SELECT g, g * 2, 'row ' || g, md5(g::text), g / 3.0, TIMESTAMP '2024-01-02 03:04:05', g % 7, 'x', g + 1, "
     "g % 2 = 0 FROM generate_series(1, 1000000) AS g"},
};

// The short mode reads the first rows only.
const std::uint64_t kRows = bench_short::pick<std::uint64_t>(1'000'000, 20'000);
const int kRuns = bench_short::pick(6, 1);

// User and system time of the whole process (the runtime's threads too).
double cpu_ms() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct ConsoleRun {
  double first_batch_ms = 0;
  double fill_ms = 0;
  double cpu_ms = 0;
};

std::optional<ConsoleRun> bare_console(const std::shared_ptr<Session>& session, const char* sql) {
  auto console = block_on(session->console(std::nullopt));
  if (!console.ok() || !console->ok()) return std::nullopt;
  RunOptions options;
  options.max_rows = 5'000'000;
  options.confirmed = true;
  options.stop_on_error = true;
  const double cpu = cpu_ms();
  const auto start = Clock::now();
  auto exec = console->value()->run({sql}, options);
  ConsoleRun run;
  // Polled finely for the first batch only; then the end is waited for, so
  // that no polling adds to the console's CPU.
  while (!exec->done()) {
    auto results = exec->results();
    if (!results.empty() && results[0]->row_count() > 0) {
      run.first_batch_ms = ms_since(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!block_on(exec->wait_done()).ok()) return std::nullopt;
  run.fill_ms = ms_since(start);
  run.cpu_ms = cpu_ms() - cpu;
  auto results = exec->results();
  if (results.empty() || results[0]->row_count() != kRows) return std::nullopt;
  return run;
}

struct TabRun {
  double first_view_ms = 0;
  double fill_ms = 0;
  double busy_ms = 0;
  double longest_tick_ms = 0;
  double cpu_ms = 0;
};

std::optional<TabRun> query_tab(const std::shared_ptr<Session>& session, const char* sql) {
  tavix::ui::ManualForeground fg;
  QueryTab::Init init;
  init.session = session;
  init.editor = std::make_unique<tavix::query::model::TextEditor>(sql);
  auto tab = QueryTab::create(std::move(init), fg);
  tab->limit = 0;
  tab->open_console();
  while (!tab->console()) {
    if (!fg.wait_posted(std::chrono::seconds(30))) return std::nullopt;
  }
  TabRun run;
  const double cpu = cpu_ms();
  const auto start = Clock::now();
  tab->run_all();
  auto next = start;
  for (;;) {
    next += std::chrono::milliseconds(16);
    std::this_thread::sleep_until(next);
    const auto t0 = Clock::now();
    fg.drain();
    fg.tick();
    const auto t1 = Clock::now();
    const double tick = ms_since(t0, t1);
    run.busy_ms += tick;
    run.longest_tick_ms = std::max(run.longest_tick_ms, tick);
    if (run.first_view_ms == 0 && !tab->views().empty()) run.first_view_ms = ms_since(start, t1);
    if (tab->idle() && !tab->polling() && fg.loops() == 0) break;
  }
  run.fill_ms = ms_since(start);
  run.cpu_ms = cpu_ms() - cpu;
  if (tab->views().empty() || tab->views()[0].grid->total_rows() != kRows) return std::nullopt;
  return run;
}

// Milliseconds of one console run of `count` one-row SELECTs.
std::optional<double> statements_run(Console& console, int count, const RunOptions& options) {
  const std::vector<std::string> statements(static_cast<std::size_t>(count), "SELECT 1");
  const auto start = Clock::now();
  auto exec = console.run(statements, options);
  while (!exec->done()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  const double ms = ms_since(start);
  if (exec->results().size() != statements.size() || exec->error()) return std::nullopt;
  return ms;
}

// The cost per statement of a read-only profile's guard (read-only set
// again and the string setting read, before each statement): a guarded run
// beside the same statements run unguarded on the same console, best of
// several rounds.
void guard_cost(const Engine& e, config::ConnectionConfig profile, const std::string& password) {
  profile.read_only = true;
  auto session = block_on(Session::connect(profile, password));
  if (!session.ok() || !session->ok()) return;
  auto console = block_on(session->value()->console(std::nullopt));
  if (!console.ok() || !console->ok()) return;
  const int count = bench_short::pick(500, 100);
  RunOptions guarded;
  guarded.confirmed = true;
  guarded.stop_on_error = true;
  RunOptions plain = guarded;
  plain.generated = true;  // judged by no guard; still one statement each
  plain.single_statement = true;
  double best_guarded = 1e300, best_plain = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto g = statements_run(*console->value(), count, guarded);
    auto p = statements_run(*console->value(), count, plain);
    if (!g || !p) {
      std::printf("%s: a guarded run failed; skipped\n", e.name);
      return;
    }
    best_guarded = std::min(best_guarded, *g);
    best_plain = std::min(best_plain, *p);
  }
  const double per = std::max(best_guarded - best_plain, 0.0) / count;
  std::printf("%s: %d statements guarded %.1f ms, unguarded %.1f ms\n", e.name, count, best_guarded, best_plain);
  std::printf("figure %s_read_only_guard_per_statement %.3f ms\n", e.name, per);
  // Above 1: the guard costs less than 1 ms per statement.
  std::printf("ratio %s_read_only_guard_vs_1ms %.3f\n", e.name, 1.0 / std::max(per, 0.001));
  (void)block_on(session->value()->disconnect());
}

void bench(const Engine& e) {
  const auto url = tavix_test::server_url(e.server);
  if (!url) {
    std::printf("%s: no test server; skipped\n", e.name);
    return;
  }
  auto parsed = config::ConnectionConfig::from_url(*url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  guard_cost(e, profile, password);
  auto session = block_on(Session::connect(profile, password));
  if (!session.ok() || !session->ok()) {
    std::printf("%s: could not connect; skipped\n", e.name);
    return;
  }
  std::optional<ConsoleRun> best_console;
  std::optional<TabRun> best_tab;
  std::vector<double> console_cpus, tab_cpus;
  const std::string sql = bench_short::on() ? std::string(e.sql) + " LIMIT " + std::to_string(kRows) : e.sql;
  for (int i = 0; i < kRuns; ++i) {
    std::optional<ConsoleRun> c;
    std::optional<TabRun> t;
    if (i % 2 == 0) {
      c = bare_console(**session, sql.c_str());
      t = query_tab(**session, sql.c_str());
    } else {
      t = query_tab(**session, sql.c_str());
      c = bare_console(**session, sql.c_str());
    }
    if (!c || !t) {
      std::printf("%s: a run failed; skipped\n", e.name);
      return;
    }
    std::printf(
        "%s: run %d (%s first): console %.0f ms, %.0f ms CPU (first batch %.1f ms), tab %.0f ms, %.0f ms CPU "
        "(first view %.1f ms)\n",
        e.name, i + 1, i % 2 == 0 ? "console" : "tab", c->fill_ms, c->cpu_ms, c->first_batch_ms, t->fill_ms, t->cpu_ms,
        t->first_view_ms);
    console_cpus.push_back(c->cpu_ms);
    tab_cpus.push_back(t->cpu_ms);
    if (!best_console || c->fill_ms < best_console->fill_ms) best_console = c;
    if (!best_tab || t->fill_ms < best_tab->fill_ms) best_tab = t;
  }
  // CPU varies less with load than wall time does, and its lowest round is
  // an outlier as often as the highest: the middle round counts.
  const double console_cpu = median(console_cpus), tab_cpu = median(tab_cpus);
  const auto& c = *best_console;
  const auto& t = *best_tab;
  const double share = t.busy_ms / t.fill_ms;
  std::printf("%s: UI thread busy %.2f %% of the fill, longest tick %.3f ms\n", e.name, share * 100, t.longest_tick_ms);
  std::printf("figure %s_first_batch %.1f ms\n", e.name, c.first_batch_ms);
  std::printf("figure %s_first_view %.1f ms\n", e.name, t.first_view_ms);
  std::printf("figure %s_console_fill %.0f ms\n", e.name, c.fill_ms);
  std::printf("figure %s_tab_fill %.0f ms\n", e.name, t.fill_ms);
  std::printf("figure %s_console_fill_cpu %.0f ms\n", e.name, console_cpu);
  std::printf("figure %s_tab_fill_cpu %.0f ms\n", e.name, tab_cpu);
  std::printf("figure %s_ui_busy_share %.3f %%\n", e.name, share * 100);
  std::printf("figure %s_longest_tick %.3f ms\n", e.name, t.longest_tick_ms);
  // Above 1: the tab fills within 2 % of the bare console.
  std::printf("ratio %s_fill %.3f\n", e.name, c.fill_ms * 1.02 / t.fill_ms);
  // Above 1: the tab's fill used within 2 % of the console's CPU.
  std::printf("ratio %s_fill_cpu %.3f\n", e.name, console_cpu * 1.02 / std::max(tab_cpu, 0.001));
  // Above 1: the first view came within 20 ms of the first batch.
  std::printf("ratio %s_first_view %.3f\n", e.name, (c.first_batch_ms + 20) / std::max(t.first_view_ms, 0.001));
  // Above 1: no tick took 1 ms.
  std::printf("ratio %s_tick %.3f\n", e.name, 1.0 / std::max(t.longest_tick_ms, 0.001));
  if (!block_on(session->value()->disconnect()).ok()) std::printf("%s: disconnect failed\n", e.name);
}

}  // namespace

int main() {
  for (const auto& e : kEngines) bench(e);
  return 0;
}
