/*
 * Takes one benchmark through the fetch, the vertical scroll and the horizontal scroll, one step
 * per frame. start opens a query tab, runs the statement and fills bench_; schedule_tick then
 * calls the workspace's step_bench at the window's next update request and books another frame
 * while it returns true. Between frames, the phase and its start time in bench_ say where the run
 * stands. Every ending goes through stop: a closed tab, no result, a failed fetch, or a finished
 * record.
 */
#include <QCoreApplication>
#include <QEvent>

#include <cstdio>

#include "perf/frame_clock.hpp"
#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/perf/resident.hpp"
#include "tavix/result/result_set.hpp"
#include "workspace/bench_runner.hpp"

#include "workspace/workspace.hpp"

namespace tavix::app {
namespace {

using tavix_core::ResultSet;

/// Calls `fn` once, at the window's next update request, then goes.
class NextFrame : public QObject {
 public:
  NextFrame(QWindow* window, std::function<void()> fn) : QObject(window), fn_(std::move(fn)) {
    window->installEventFilter(this);
  }

 protected:
  // The filter is removed and the function moved out before the call, because the call may install
  // a new NextFrame on the same window and must not find this one still armed. deleteLater is used
  // since the object is still inside its own method. Returning false lets the window handle the
  // update request as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && fn_) {
      watched->removeEventFilter(this);
      auto fn = std::move(fn_);
      fn_ = nullptr;
      deleteLater();
      fn();
    }
    return false;
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

std::optional<std::string> BenchRunner::phase() const {
  if (!bench_) return std::nullopt;
  return bench_phase_name(bench_->phase);
}

// Harmless without a run. It discards all measurements, so whatever is needed from bench_ must be
// read first.
void BenchRunner::stop() {
  bench_.reset();
  perf::hold_latency_critical(false);
}

void BenchRunner::start(std::string table, std::uint64_t rows) {
  const Conn* conn = ws_.active_conn();
  auto [database, name] = bench_split(table, conn ? conn->current_database : std::string());
  const auto engine = conn ? conn->profile.driver : tavix_core::Driver::Mysql;
  const std::string sql = bench_statement(engine, database, name, rows);
  if (!conn) return;
  auto* tab = ws_.new_query(sql);
  if (!tab) return;
  tab->model()->limit = 0;
  tab->set_title("Benchmark");
  tab->run({sql});
  ws_.hud_open = true;
  ws_.start_hud();
  perf::hold_latency_critical(true);
  Bench b;
  b.label = database + "." + name;
  b.tab = tab;
  b.phase_start = clock();
  // Must be filled before the first tick is scheduled: step returns false on an empty bench_,
  // which would end the frame loop at once.
  bench_ = std::move(b);
  if (ws_.modal) ws_.close_modal();
  // The platform may refuse activation (Wayland always does): carry on.
  ws_.activateWindow();
  ws_.raise();
  if (ticks && ws_.window()->windowHandle()) schedule_tick(&ws_, ws_.window()->windowHandle());
  ws_.notify();
}

// The filter is in place before the update is requested, so the request cannot pass unseen.
// Workspace and window are held by QPointer because either may be destroyed before the frame comes
// or during the step.
void BenchRunner::schedule_tick(QPointer<Workspace> workspace, QWindow* window) {
  if (!window) return;
  QPointer<QWindow> w(window);
  new NextFrame(window, [workspace, w] {
    if (!workspace) return;
    if (workspace->step_bench() && w) schedule_tick(workspace, w);
  });
  window->requestUpdate();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
}

bool BenchRunner::step() {
  if (!bench_) return false;
  const auto now = clock();
  query::QueryTabView* tab = bench_->tab.data();
  if (!tab) {
    // The benchmark's tab was closed: nothing left to measure.
    stop();
    ws_.notify();
    return false;
  }
  auto& model = *tab->model();
  // A run waiting for the tab's console has not finished either.
  const bool unfinished = tab->running() || model.pending().has_value() || model.polling();
  if (bench_->phase == BenchPhase::Fetching) {
    if (model.views().empty()) {
      // The wait limit applies only while nothing is running, pending or polling, so a slow query
      // is not cut off. The time counts from the start of the benchmark.
      if (!unfinished && now - bench_->phase_start > kBenchNoResultWait) {
        stop();
        ws_.notify();
        return false;
      }
      ws_.notify();
      return true;
    }
    const std::shared_ptr<ResultSet> result = model.views().back().result;
    const auto status = result->status();
    if (status == tavix_core::kStatusStopped || status == tavix_core::kStatusFailed) {
      // A stopped or failed fetch never completes: give up at once.
      stop();
      ws_.notify();
      return false;
    }
    if (unfinished || status != tavix_core::kStatusDone) {
      ws_.notify();
      return true;
    }
    bench_->first_row_ms = static_cast<double>(result->first_row_us()) / 1000.0;
    bench_->fetch_ms = static_cast<double>(result->elapsed_us()) / 1000.0;
    // An elapsed time of 0 is replaced by the time from the result's start until now, so the
    // record does not show a fetch that took no time.
    if (bench_->fetch_ms == 0)
      bench_->fetch_ms = std::chrono::duration<double, std::milli>(ResultSet::Clock::now() - result->started()).count();
    bench_->rows = result->row_count();
    bench_->cols = result->columns().size();
    bench_->phase = BenchPhase::ScrollV;
    bench_->phase_start = now;
    // Collecting starts here, with a fresh object, so frames drawn during the fetch stay out of
    // the figures.
    perf::frame_clock().bench_stats.emplace(1'000'000);
    ws_.notify();
    return true;
  }
  if (model.views().empty()) return true;
  // The active index is held to the last view. The empty check above keeps size() - 1 from
  // wrapping round.
  auto& grid = model.views()[std::min(model.active, model.views().size() - 1)].grid;
  if (!grid) return true;
  const float elapsed = std::chrono::duration<float>(now - bench_->phase_start).count();
  const auto [max_x, max_y] = grid->max_scroll();
  if (bench_->phase == BenchPhase::ScrollV) {
    // The row rate is turned into pixels: with rows 24 px high it is 144000 px per second, so a
    // max_y of 288000 takes 2 s.
    const auto v = bench_offset(elapsed, kBenchRowsPerSecond * grid->geom()->row_height, max_y);
    grid->scroll = {0, v.offset};
    grid->clamp_scroll();
    if (grid->on_repaint) grid->on_repaint();
    if (v.reached) {
      bench_->phase = BenchPhase::ScrollH;
      // Restarting the time makes the horizontal scroll begin at 0; otherwise it would jump ahead
      // by the length of the vertical one.
      bench_->phase_start = now;
    }
    return true;
  }
  const auto h = bench_offset(elapsed, kBenchPixelsPerSecond, max_x);
  // Keeps the grid at the bottom while it moves sideways.
  grid->scroll = {h.offset, max_y};
  grid->clamp_scroll();
  if (grid->on_repaint) grid->on_repaint();
  if (!h.reached) return true;

  auto& clock = perf::frame_clock();
  std::optional<tavix_core::perf::FrameSummary> frames;
  // The summary has to be taken before the reset below, which drops the samples.
  if (clock.bench_stats) frames = clock.bench_stats->summary();
  clock.bench_stats.reset();
  // Built before stop, which empties bench_.
  const auto record =
      bench_record(*bench_, frames, tavix_core::perf::resident_bytes(), "qt", tavix_core::perf::BenchRecord::now());
  record.save();
  const std::string line = bench_line(record);
  std::fputs(line.c_str(), stderr);
  stop();
  Modal results = Modal::of_kind(Modal::Kind::BenchResults);
  results.bench = record;
  ws_.show_modal(std::move(results));
  ws_.notify();
  return false;
}

}  // namespace tavix::app
