// One tick of the backup tab on three busy tabs, timed against a 16 ms
// frame: the Restore tab with six recent dumps and an opened dump, History
// with 500 records, Schedules with 200 schedules (20 marked running, so
// their rows probe the schedule locks). Each tick is timed alone and with
// the offscreen window's repaint of what it changed.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/latency.hpp"

#include "backup/backup_tab.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/secret/secret_store.hpp"

namespace {

namespace bk = tavix::backup;
namespace history = tavix_core::backup::history;
namespace sch = tavix_core::backup::schedule;
namespace job = tavix_core::backup::job;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.0;
constexpr int kTicks = 300;

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Ticks {
  std::vector<double> sync;     // the tick's sync
  std::vector<double> painted;  // the same and the window's repaint of what it changed
};

Ticks ticks(bk::BackupTabView& tab) {
  for (int i = 0; i < 10; ++i) tab.tick();
  settle(1200);  // the file checks have answered
  Ticks out;
  out.sync.reserve(kTicks);
  out.painted.reserve(kTicks);
  for (int i = 0; i < kTicks; ++i) {
    const auto t0 = Clock::now();
    tab.tick();
    const auto t1 = Clock::now();
    QCoreApplication::sendPostedEvents();
    const auto t2 = Clock::now();
    out.sync.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    out.painted.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    QApplication::processEvents();
  }
  return out;
}

history::RunRecord record(std::size_t i, const std::string& path) {
  history::RunRecord r;
  r.status = i % 9 == 4 ? job::RunStatus::Failed : job::RunStatus::Succeeded;
  r.kind = i % 5 == 3 ? job::JobKind::Restore : job::JobKind::Backup;
  r.connection_name = "Production shop";
  r.scope = fmt::format("shop_{} (12 tables)", i % 13);
  r.path = path;
  r.duration_ms = 240000 + i;
  r.bytes = 1234567890ull + i;
  r.rows = 987654 + i;
  r.message = "Access denied";
  r.log_path = path + ".log";
  return r;
}

void report(const char* name, const Ticks& t) {
  const auto st = bench_latency::stats(t.sync);
  const auto painted = bench_latency::stats(t.painted);
  std::printf("%s tick: p50 %.3f ms  p99 %.3f ms  (aim: p99 under 2 ms); with its repaint p50 %.3f ms  p99 %.3f ms\n",
              name, st.p50, st.p99, painted.p50, painted.p99);
  std::printf("figure backup_tick_%s_p50 %.3f ms\n", name, st.p50);
  std::printf("figure backup_tick_%s_p99 %.3f ms\n", name, st.p99);
  std::printf("ratio backup_tick_%s_vs_frame %.2f\n", name, kFrameMs / st.p99);
  std::printf("figure backup_tick_%s_painted_p99 %.3f ms\n", name, painted.p99);
  std::printf("ratio backup_tick_%s_painted_vs_frame %.2f\n", name, kFrameMs / painted.p99);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir home;
  const std::string base = home.path().toStdString();
  qputenv("TAVIX_BACKUP_HISTORY", QByteArray::fromStdString(base + "/history.json"));
  qputenv("TAVIX_SCHEDULES", QByteArray::fromStdString(base + "/schedules.json"));
  qputenv("TAVIX_MYSQLSH", "/nonexistent/mysqlsh");

  history::HistoryFile file;
  for (std::size_t i = 0; i < 500; ++i) {
    const std::string dir = fmt::format("{}/dump-{:03}", base, i);
    if (i < 40) QDir().mkpath(QString::fromStdString(dir));
    file.runs.push_back(record(i, dir));
  }
  if (auto s = history::write(file); !s.ok()) return 1;

  const auto zone = tavix_core::timefmt::Zone::utc();
  std::vector<sch::Schedule> schedules;
  for (int i = 0; i < 200; ++i) {
    sch::Schedule s = sch::Schedule::make_default(zone);
    s.id = fmt::format("sched-{:03}", i);
    s.name = fmt::format("Nightly {}", i);
    if (i % 10 == 0) {
      sch::LastRun last;
      last.at = zone.at(tavix_core::timefmt::now());
      last.status = job::RunStatus::Running;
      s.last = last;
    }
    schedules.push_back(std::move(s));
  }
  auto text = sch::schedules_text(schedules);
  if (!text) return 1;
  std::ofstream(base + "/schedules.json") << *text;

  auto store = tavix_core::config::ConnectionStore::open_at(std::filesystem::path(base) / "connections.json",
                                                            tavix_core::memory_secret_store());
  tavix_core::config::ConnectionConfig target;
  target.id = "t";
  target.name = "Staging";
  target.driver = tavix_core::config::Driver::Mysql;
  (void)store->save(target, "pw");

  bk::BackupTabView tab(store, std::nullopt);
  tab.resize(900, 860);
  tab.show();
  bk::BackupView& v = tab.view();

  v.set_tab(bk::BackupTab::Restore);
  tavix_core::backup::dump_info::DumpInfo dump;
  dump.path = file.runs[0].path;
  dump.schemas.push_back({"shop", {{1000, 4096, "orders"}}, 0, 0, 0, 0});
  dump.complete = true;
  v.restore.dump = dump;
  v.restore.connection_id = "t";
  v.restore.name_input = "shop_copy";
  v.restore.preflight.emplace();
  const auto restore = ticks(tab);

  v.set_tab(bk::BackupTab::History);
  const auto hist = ticks(tab);

  v.set_tab(bk::BackupTab::Schedules);
  const auto sched = ticks(tab);

  std::printf("history %zu records, schedules %zu\n", v.history.size(), v.schedules.schedules.size());
  report("restore", restore);
  report("history", hist);
  report("schedules", sched);
  return 0;
}
