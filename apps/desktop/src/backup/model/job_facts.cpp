/*
 * Turns one job snapshot and its view context into plain display values. job_facts() splits on
 * whether the run is finished: a running job gets percent, speed, ETA and activity, a finished one
 * gets an outcome title and the follow-up actions. The small helpers each choose the best figure
 * the snapshot holds and fall back when it is missing. checks_facts() separately summarises the
 * per-table checks and orders them for drawing.
 */
#include "backup/model/job_facts.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
using job::RunStatus;
namespace tf = tavix_core::fmt;

namespace {

// The context's lookup goes first, so a caller can answer without a disk access here; the direct
// query is the fallback, and its errors read as not existing.
bool exists(const JobContext& cx, const std::optional<std::string>& path) {
  if (!path || path->empty()) return false;
  if (cx.exists) return cx.exists(*path);
  std::error_code ec;
  return std::filesystem::exists(*path, ec);
}

// A start later than the end gives zero instead of a negative duration.
std::string since(job::Clock::time_point from, job::Clock::time_point to) {
  return tf::duration(to > from ? to - from : job::Clock::duration::zero());
}

// Once finished, the per-table checks replace the progress counter. Each table counts its found
// rows, else its expected rows, else 0: one table with 10 found and another with only 20 expected
// give 30.
std::optional<std::string> rows_value(const job::JobState& s, bool finished) {
  if (finished && !s.checks.empty()) {
    std::uint64_t sum = 0;
    for (const auto& c : s.checks) sum += c.found.value_or(c.expected.value_or(0));
    return tf::compact(sum);
  }
  if (!s.rows_done) return std::nullopt;
  if (!finished && s.rows_total)
    return fmt::format("{} / {}", tf::compact(whole(*s.rows_done)), tf::compact(whole(*s.rows_total)));
  return tf::compact(whole(*s.rows_done));
}

std::optional<std::string> data_value(const job::JobState& s, bool finished) {
  // The pair is shown only while the work is short of the total. At 5 of 5, or past an estimated
  // total, the total stands alone; without a total the written bytes are used.
  if (!finished && s.bytes_done && s.bytes_total && *s.bytes_done < *s.bytes_total)
    return fmt::format("{} / {}", tf::bytes(whole(*s.bytes_done)), tf::bytes(whole(*s.bytes_total)));
  if (s.bytes_total) return tf::bytes(whole(*s.bytes_total));
  if (s.written) return fmt::format("{} written", tf::bytes(*s.written));
  return std::nullopt;
}

std::string speed_value(const job::JobState& s) {
  // The byte rate is preferred; rows per second is used only when no byte rate is known.
  if (s.bytes_per_sec) return fmt::format("{}/s", tf::bytes(whole(*s.bytes_per_sec)));
  if (s.rows_per_sec) return fmt::format("{} rows/s", tf::compact(whole(*s.rows_per_sec)));
  return "\u2014";
}

ActivityRow activity_row(const job::Activity& a, job::Clock::time_point now) {
  ActivityRow row;
  switch (a.kind) {
    case job::ActivityKind::Ddl:
      row.kind = "DDL";
      row.colour = E::TextMuted;
      break;
    case job::ActivityKind::Data:
      row.kind = "DATA";
      row.colour = E::Accent;
      break;
    case job::ActivityKind::Index:
      row.kind = "INDEX";
      row.colour = E::SqlKeyword;
      break;
  }
  row.schema = a.schema;
  row.table = a.table;
  if (a.chunk) row.chunk = fmt::format("chunk {}", *a.chunk);
  row.age = since(a.since, now);
  return row;
}

}  // namespace

E status_colour(RunStatus status) {
  switch (status) {
    case RunStatus::Running:
      return E::Accent;
    case RunStatus::Succeeded:
      return E::Success;
    case RunStatus::Failed:
      return E::Danger;
    case RunStatus::Cancelled:
    case RunStatus::Interrupted:
      return E::Warning;
  }
  return E::Warning;
}

std::string status_label(RunStatus status) {
  switch (status) {
    case RunStatus::Running:
      return "Running";
    case RunStatus::Succeeded:
      return "Succeeded";
    case RunStatus::Failed:
      return "Failed";
    case RunStatus::Cancelled:
      return "Stopped";
    case RunStatus::Interrupted:
      return "Interrupted";
  }
  return "";
}

std::uint64_t whole(double value) {
  // Written as a negated comparison so that NaN, for which every ordering test is false, also
  // gives 0.
  if (!(value > 0)) return 0;
  // The maximum rounds up to 2^64 as a double, so this catches each value whose conversion below
  // would be undefined.
  if (value >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

JobFacts job_facts(const job::JobState& s, const JobContext& cx, job::Clock::time_point now) {
  JobFacts f;
  f.finished = s.status != RunStatus::Running;
  f.colour = status_colour(s.status);
  f.status_label = status_label(s.status);
  const char* noun = cx.restore ? "Restore" : "Backup";
  if (!f.finished) {
    f.title = cx.title;
    f.subtitle = s.threads ? fmt::format("{} \u00b7 {} threads", s.phase, *s.threads) : s.phase;
    f.stop_label = cx.cancel_requested ? "Stopping\u2026" : "Stop";
  } else {
    f.icon = s.status == RunStatus::Succeeded ? "circle-check" : "circle-x";
    // Interrupted runs share the failed title, while a cancelled one is just called stopped.
    if (s.status == RunStatus::Succeeded)
      f.title = fmt::format("{} complete and verified", noun);
    else if (s.status == RunStatus::Cancelled)
      f.title = "Stopped";
    else
      f.title = fmt::format("{} failed", noun);
    f.subtitle = cx.title;
  }

  const auto eta = f.finished ? std::nullopt : s.eta();
  if (!f.finished) {
    f.percent = s.percent ? fmt::format("{:.0f}%", *s.percent) : "\u2014";
    f.fraction = s.percent ? std::clamp(*s.percent / 100.0, 0.0, 1.0) : 0.0;
    // std::clamp passes NaN through, because its comparisons are false, so NaN needs its own step.
    // An ordinary 43 percent gives 0.43.
    if (std::isnan(f.fraction)) f.fraction = 0;
    if (eta) f.remaining = fmt::format("about {} left", tf::duration(*eta));
    f.stats.emplace_back("Speed", speed_value(s));
    f.stats.emplace_back("ETA", eta ? tf::duration(*eta) : "\u2014");
  }
  // Uses the recorded finish time when there is one, so the figure stops growing after the run
  // ends.
  f.stats.emplace_back("Elapsed", since(s.started, s.finished.value_or(now)));
  if (auto rows = rows_value(s, f.finished)) f.stats.emplace_back("Rows", std::move(*rows));
  if (auto data = data_value(s, f.finished)) f.stats.emplace_back("Data", std::move(*data));

  // An error takes precedence over a notice and shows even during the run; a notice waits for the
  // end.
  if (s.error)
    f.notice = JobNotice{E::Danger, "circle-x", *s.error};
  else if (f.finished && s.notice)
    f.notice = JobNotice{s.status == RunStatus::Succeeded ? E::Success : E::Warning, "shield-check", *s.notice};

  if (!f.finished && !s.activity.empty()) {
    f.working_on = fmt::format("Working on \u00b7 {}", s.activity.size());
    // The heading counts all activities but the rows are capped: with 12 running it says 12 and
    // lists 8.
    const std::size_t n = std::min(s.activity.size(), kActivityRows);
    for (std::size_t i = 0; i < n; ++i) f.activity.push_back(activity_row(s.activity[i], now));
  }
  f.show_checks = f.finished && !s.checks.empty();
  f.log_summary = fmt::format("{} lines", cx.log_size.value_or(s.log.size()));

  if (f.finished) {
    const bool ok = s.status == RunStatus::Succeeded;
    f.open_log = exists(cx, s.log_path);
    f.reveal = exists(cx, s.path);
    // Offered only for a successful backup, whereas opening the restored database needs a
    // successful restore that was not a dry run.
    f.restore_this = !cx.restore && ok;
    f.open_restored = cx.restore && ok && !cx.dry_run && cx.can_open_database;
    f.done_label = cx.restore ? "Done" : "New Backup";
  }
  return f;
}

std::string log_time(job::Clock::duration elapsed) {
  // Padded to six characters so the times line up: 12.34 s becomes two spaces and "12.3s".
  return fmt::format("{:6.1f}s", std::chrono::duration<double>(elapsed).count());
}

ChecksFacts checks_facts(const std::vector<tavix_core::backup::types::TableCheck>& checks, bool restore,
                         bool checks_open) {
  ChecksFacts f;
  const std::size_t n = checks.size();
  std::uint64_t rows = 0;
  for (const auto& c : checks) {
    if (!c.ok) ++f.differing;
    // Tables without an expected count add nothing, so the sum covers recorded rows only.
    if (c.expected) rows += *c.expected;
  }
  f.title = restore ? "Verification" : "Contents";
  if (!restore)
    f.summary = fmt::format("{} tables \u00b7 {} rows recorded", n, tf::count(rows));
  else if (f.differing == 0)
    f.summary = fmt::format("\u2713 {} / {} tables match the dump \u00b7 {} rows", n, n, tf::count(rows));
  else
    f.summary = fmt::format("{} of {} tables differ from the dump", f.differing, n);
  if (f.differing > 0)
    f.badge = std::make_pair(std::string("FAILED"), E::Danger);
  else if (restore)
    f.badge = std::make_pair(std::string("PASSED"), E::Success);
  // A difference forces the block open, whatever the toggle says.
  f.open = checks_open || f.differing > 0;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so both groups keep the job's order: with only the second of three tables differing,
  // the order is 1, 0, 2.
  std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return !checks[i].ok; });
  // Cutting after the partition drops matching tables before differing ones.
  if (order.size() > kCheckRows) order.resize(kCheckRows);
  f.order = std::move(order);
  return f;
}

}  // namespace tavix::backup
