/*
 * Records one job's log, phase and percent, and estimates the time left from recent progress.
 * set_percent stores time-and-percent samples that eta later reads, and a new phase must go
 * through set_phase before set_percent, or its first sample joins the old phase's series. Log
 * offsets, samples and estimates share one replaceable clock, so swapping it moves them together.
 * Constant tables turn kinds and statuses into JSON text and back.
 */
#include <array>
#include <cmath>

#include "tavix/backup/job.hpp"
#include "tavix/json/fields.hpp"

namespace tavix_core::backup::job {

namespace {

std::atomic<ClockFn> g_clock{&Clock::now};

constexpr std::array<json::EnumText<JobKind>, 2> kKinds{{
    {"backup", JobKind::Backup},
    {"restore", JobKind::Restore},
}};
constexpr std::array<json::EnumText<RunStatus>, 5> kStatuses{{
    {"running", RunStatus::Running},
    {"succeeded", RunStatus::Succeeded},
    {"failed", RunStatus::Failed},
    {"cancelled", RunStatus::Cancelled},
    {"interrupted", RunStatus::Interrupted},
}};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr double kSampleWindow = 30.0;
constexpr double kLongestEta = 2'592'000.0;  // 30 days

}  // namespace

// A null function puts the real clock back, so now() can call the stored pointer unchecked.
void set_clock(ClockFn fn) { g_clock.store(fn ? fn : &Clock::now); }
Clock::time_point now() { return g_clock.load()(); }

json::Value to_json(JobKind k) { return json::enum_text<JobKind>(kKinds, k); }
json::Value to_json(RunStatus s) { return json::enum_text<RunStatus>(kStatuses, s); }
Result<JobKind> job_kind_from_json(const json::Value& v) { return json::enum_of<JobKind>(v, "kind", kKinds); }
Result<RunStatus> run_status_from_json(const json::Value& v) {
  return json::enum_of<RunStatus>(v, "status", kStatuses);
}

void JobState::push_log(LogLevel level, std::string text) {
  auto elapsed = now() - started;
  // A clock that reads earlier than the start gives offset zero, not a negative one.
  if (elapsed < Clock::duration::zero()) elapsed = Clock::duration::zero();
  log.push_back(LogLine{std::move(text), elapsed, level});
  while (log.size() > kLogCap) log.pop_front();
}

void JobState::set_phase(std::string_view text) {
  if (phase != text) phase = std::string(text);
}

void JobState::set_percent(double p) {
  if (p < 0) p = 0;
  if (p > 100) p = 100;
  percent = p;
  const auto t = now();
  // Samples from two phases are never mixed, since the percent may start over with the new phase.
  if (phase != sample_phase) {
    sample_phase = phase;
    samples.clear();
    samples.emplace_back(t, p);
  } else if (samples.empty() || samples.back().second != p) {
    // An unchanged percent adds no sample, so the last sample marks when progress last moved;
    // trimming to the window still leaves two samples to measure between.
    samples.emplace_back(t, p);
  }
  while (samples.size() > 2 && seconds(t - samples.front().first) > kSampleWindow) samples.pop_front();
}

std::optional<Clock::duration> JobState::eta() const {
  if (status != RunStatus::Running || samples.empty()) return std::nullopt;
  const auto& first = samples.front();
  const auto& last = samples.back();
  double span = std::max(seconds(last.first - first.first), 0.0);
  double gained = last.second - first.second;
  if (gained <= 0 || span < 2.0) return std::nullopt;
  // With 10% at 0 s and 30% at 20 s the rate is 1% per second; 70% is left, and 5 s after the last
  // sample the answer is 65 s.
  double rate = gained / span;
  double since_last = std::max(seconds(now() - last.first), 0.0);
  double remaining = std::max(std::max(100.0 - last.second, 0.0) / rate - since_last, 0.0);
  if (!std::isfinite(remaining) || remaining >= kLongestEta) return std::nullopt;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(remaining));
}

}  // namespace tavix_core::backup::job
