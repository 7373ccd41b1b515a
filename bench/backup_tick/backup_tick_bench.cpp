// One refresh tick of the job view: a job snapshot, the sync of the built
// view and the offscreen window's repaint of what the sync changed. Scenes: a running backup with 3000 log
// lines (the log open) and 12 activities; a finished restore with 1000
// checks (the table open). Beside the 16 ms frame and beside building the
// same card from scratch each tick.

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/latency.hpp"

#include "backup/model/backup_view.hpp"
#include "backup/view/job_view.hpp"
#include "tavix/secret/secret_store.hpp"

namespace {

namespace bk = tavix::backup;
namespace job = tavix_core::backup::job;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.0;
constexpr int kRuns = 300;

// The view's world, doing nothing.
struct QuietExec : bk::BackupExec {
  void after(std::chrono::milliseconds, std::function<void()>) override {}
  void shell_info(std::function<void(tavix_core::Result<tavix_core::backup::shell::ShellInfo>)>) override {}
  void password(std::string, std::function<void(std::optional<std::string>)>) override {}
  void session_password(std::function<void(std::optional<std::string>)>) override {}
  void schemas(bk::types::Credentials,
               std::function<void(tavix_core::Result<std::vector<bk::bdb::SchemaSize>>)>) override {}
  void tables(bk::types::Credentials, std::string,
              std::function<void(tavix_core::Result<std::vector<bk::bdb::TableSize>>)>) override {}
  void backup_preflight(bk::BackupPreflightArgs,
                        std::function<void(tavix_core::Result<bk::preflight::Preflight>)>) override {}
  void timer_status(std::function<void(tavix_core::Result<tavix_core::backup::os_timer::Status>)>) override {}
  void switch_timer(
      bool,
      std::function<void(tavix_core::Result<std::pair<std::string, tavix_core::backup::os_timer::Status>>)>) override {}
  void run_schedule(std::string, std::function<void()>) override {}
  void inspect(std::filesystem::path,
               std::function<void(tavix_core::Result<tavix_core::backup::dump_info::DumpInfo>)>) override {}
  void pick_folder(std::string, std::function<void(std::optional<std::filesystem::path>)>) override {}
  std::shared_ptr<job::Job> start_backup(bk::types::BackupRequest) override { return nullptr; }
  void restore_preflight(bk::types::Credentials, tavix_core::backup::dump_info::DumpInfo, bk::types::RestoreOptions,
                         std::function<void(tavix_core::Result<bk::preflight::Preflight>)>) override {}
  void apply_fix(bk::types::Credentials, bk::preflight::CheckFix, std::function<void(tavix_core::Status)>) override {}
  std::shared_ptr<job::Job> start_restore(bk::types::RestoreRequest) override { return nullptr; }
  std::string date_stamp() override { return "20250101"; }
  void reveal(const std::filesystem::path&) override {}
  void event(std::string) override {}
  void redraw() override {}
};

struct Times {
  double p50;
  double p99;
};

template <class F>
Times time_runs(F&& work) {
  for (int i = 0; i < 10; ++i) work();
  std::vector<double> ms;
  ms.reserve(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const auto st = bench_latency::stats(std::move(ms));
  return {st.p50, st.p99};
}

std::shared_ptr<job::Job> running_backup() {
  auto j = job::Job::create(job::JobKind::Backup, "Back up Production shop");
  j->update([](job::JobState& s) {
    s.phase = "Dumping data";
    s.threads = 8;
    s.set_percent(42.6);
    s.bytes_done = 10485760;
    s.bytes_total = 20971520;
    s.rows_done = 1200;
    s.rows_total = 50000;
    s.bytes_per_sec = 12.5e6;
    for (int i = 0; i < 12; ++i)
      s.activity.push_back({static_cast<std::uint64_t>(i), "shop", fmt::format("order_lines_{}", i),
                            job::now() - std::chrono::seconds(30 - i), static_cast<job::ActivityKind>(i % 3)});
    for (std::size_t i = 0; i < job::kLogCap; ++i)
      s.push_log(static_cast<job::LogLevel>(i % 11 == 0 ? 1 : 0),
                 fmt::format("{}% (1.20M rows / ~2.35M rows), 45.6K rows/s, 12.30 MB/s uncompressed, 2.10 MB/s "
                             "compressed; shop.order_lines_{} chunk {} written",
                             i % 100, i % 12, i));
  });
  return j;
}

std::shared_ptr<job::Job> finished_restore() {
  auto j = job::Job::create(job::JobKind::Restore, "Restore shop into shop_copy");
  j->update([](job::JobState& s) {
    for (int i = 0; i < 1000; ++i)
      s.checks.push_back({"shop", fmt::format("table_{:04}", i), static_cast<std::uint64_t>(1000 + i),
                          static_cast<std::uint64_t>(i % 97 == 0 ? 999 + i : 1000 + i), "", i % 97 != 0});
    for (int i = 0; i < 200; ++i) s.push_log(job::LogLevel::Info, fmt::format("Loading table_{:04}", i));
  });
  j->finish(job::RunStatus::Succeeded, std::nullopt);
  return j;
}

void report(const char* scene, Times tick, Times rebuild) {
  fmt::print("{}: tick p50 {:.3f} ms, p99 {:.3f} ms; rebuild p50 {:.3f} ms, p99 {:.3f} ms\n", scene, tick.p50, tick.p99,
             rebuild.p50, rebuild.p99);
  fmt::print("figure backup_tick_{}_p50 {:.3f} ms\n", scene, tick.p50);
  fmt::print("figure backup_tick_{}_p99 {:.3f} ms\n", scene, tick.p99);
  fmt::print("figure backup_tick_{}_rebuild_p50 {:.3f} ms\n", scene, rebuild.p50);
  fmt::print("ratio backup_tick_{}_p99_vs_frame {:.2f}\n", scene, kFrameMs / tick.p99);
  fmt::print("ratio backup_tick_{}_vs_rebuild {:.2f}\n", scene, rebuild.p50 / tick.p50);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char pattern[] = "/tmp/tavix-bench-backup-tick-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (!home) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  QApplication app(argc, argv);
  auto store = tavix_core::config::ConnectionStore::open_at(std::filesystem::path(home) / "connections.json",
                                                            tavix_core::memory_secret_store());
  bk::BackupView view(store, std::nullopt, std::make_shared<QuietExec>());
  QImage image(900, 1200, QImage::Format_ARGB32_Premultiplied);

  struct Scene {
    const char* name;
    std::shared_ptr<job::Job> job;
    bool restore;
  };
  const Scene scenes[] = {{"running_backup", running_backup(), false}, {"finished_restore", finished_restore(), true}};
  view.log_open = true;
  view.checks_open = true;
  // The card sits in a shown window of the offscreen platform, as in the
  // tab: a sync marks what changed and the window's repaint paints only that.
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  window.resize(900, 1200);
  window.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  auto repaint = [] { QCoreApplication::sendPostedEvents(); };
  for (const Scene& sc : scenes) {
    (sc.restore ? view.restore_job : view.backup_job) = sc.job;
    auto* kept = new bk::JobView(view, sc.restore);
    column->addWidget(kept);
    kept->sync();
    repaint();
    std::uint64_t n = 0;
    auto add_line = [&] {
      if (!sc.restore) sc.job->log(job::LogLevel::Info, fmt::format("tick {}", ++n));
    };
    const Times tick = time_runs([&] {
      add_line();
      kept->sync();
      repaint();
    });
    const Times snap = time_runs([&] { (void)sc.job->snapshot(bk::kLogRows); });
    const Times full_snap = time_runs([&] { (void)sc.job->snapshot(); });
    const auto state = sc.job->snapshot();
    const Times sync_only = time_runs([&] { kept->sync(sc.job, state); });
    const Times full_paint = time_runs([&] {
      QPainter p(&image);
      kept->render(&p);
    });
    fmt::print("{}: snapshot p50 {:.3f} ms (whole log {:.3f} ms), sync p50 {:.3f} ms, whole-card paint p50 {:.3f} ms\n",
               sc.name, snap.p50, full_snap.p50, sync_only.p50, full_paint.p50);
    // The same card built from scratch on every tick from a copy of the
    // whole state, in the same window.
    QWidget* shown = kept;
    const Times rebuild = time_runs([&] {
      add_line();
      delete shown;
      auto* fresh = new bk::JobView(view, sc.restore);
      column->addWidget(fresh);
      fresh->sync(sc.job, sc.job->snapshot());
      repaint();
      shown = fresh;
    });
    delete shown;
    report(sc.name, tick, rebuild);
  }
  std::filesystem::remove_all(home);
  return 0;
}
