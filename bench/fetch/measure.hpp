#pragma once
// What every engine's fetch shares: one statement timed into a ResultSet,
// then the result's sizes read off it.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "engines.hpp"
#include "tavix/session/execution.hpp"

namespace fetch_bench {

/// Prints "[fetch] <error>" for an outcome that failed, outside (the task)
/// or inside (the operation); true when both succeeded.
template <class Outcome>
bool succeeded(const Outcome& outcome) {
  if (outcome.ok() && outcome->ok()) return true;
  std::fprintf(stderr, "[fetch] %s\n", outcome.ok() ? outcome->error().text().c_str() : outcome.error().text().c_str());
  return false;
}

/// Frees the previous run's result, before this run's memory is measured.
void release_last_run();

/// The cost of storing the last run's cells again into a fresh ResultSet
/// the way a runner stores them (batches of 2048 rows), without a server:
/// the floor of storing (fresh pages, one copy of each byte, the index),
/// with the O(1) reads of the source cells. Zero when there is no last run.
Cost store_last_run();

/// While on, every measured fetch has a reader beside it that takes the
/// result's rows every 16 ms and holds them for 4 ms, as a grid painting
/// them does.
void paint_while_fetching(bool on);
bool painting();

/// While on, the Tavix side keeps the profile's TLS mode (the app's
/// default, prefer) instead of running without TLS as the peers do.
void fetch_over_tls(bool on);
bool over_tls();

/// The Run of an execution whose statement started at `start` and cost
/// `cost`; keeps the execution until the next run so its memory stays
/// resident.
Run finish_run(std::shared_ptr<tavix_core::Execution> exec, std::chrono::steady_clock::time_point start,
               const Cost& cost, double rss_before, bool measure_memory);

/// Times `run_statement(exec)` (which blocks until the statement ends and
/// gives its outcome) on a fresh Execution; none when it failed or gave no
/// result set.
template <class RunStatement>
std::optional<Run> measure(bool measure_memory, RunStatement&& run_statement) {
  release_last_run();
  const double rss_before = measure_memory ? resident_bytes() : 0;
  auto exec = tavix_core::Execution::create();
  const auto start = std::chrono::steady_clock::now();
  const CostMeter meter;
  std::atomic<bool> over{false};
  std::thread painter;
  if (painting()) {
    painter = std::thread([&] {
      while (!over.load()) {
        if (auto results = exec->results(); !results.empty()) {
          auto rows = results[0]->rows();
          std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
      }
    });
  }
  auto outcome = run_statement(exec);
  over.store(true);
  if (painter.joinable()) painter.join();
  const Cost cost = meter.finish();
  if (!succeeded(outcome)) return std::nullopt;
  if (exec->results().empty()) {
    std::fprintf(stderr, "[fetch] no result\n");
    return std::nullopt;
  }
  return finish_run(std::move(exec), start, cost, rss_before, measure_memory);
}

}  // namespace fetch_bench
