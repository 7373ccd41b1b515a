/*
 * Makes a schedule row's one-line text along with the instant at which that text stops being
 * right, and keeps both per schedule id. `row_summary` starts from an unlimited lifetime, and each
 * part of the text that depends on the clock can only shorten it. `RowSummaries::get` hands back
 * the stored text until an input differs or `now` reaches that instant, then makes the text again.
 */
#include "backup/row_summary.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "backup/when.hpp"
#include "tavix/backup/schedule/due.hpp"
#include "tavix/fmt/fmt.hpp"

namespace tavix::backup {

namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
using std::chrono::seconds;
using tavix_core::backup::job::RunStatus;

namespace {

// Division rounds down: 119 s reads "1 min ago". A negative age, from a clock set back, is below
// 60 and reads "just now".
std::string age_text(std::int64_t age) {
  if (age < 60) return "just now";
  if (age < 3600) return fmt::format("{} min ago", age / 60);
  if (age < 86400) return fmt::format("{} h ago", age / 3600);
  return fmt::format("{} d ago", age / 86400);
}

// The age in whole seconds at which `age_text` next changes.
std::int64_t next_age(std::int64_t age) {
  if (age < 60) return 60;
  const std::int64_t step = age < 3600 ? 60 : age < 86400 ? 3600 : 86400;
  // At 150 s the step is 60, so (2 + 1) * 60 = 180, where "2 min ago" becomes "3 min ago". The
  // limits here must match those of `age_text`, or a stale age stays on screen.
  return (age / step + 1) * step;
}

std::string status_label(RunStatus s) {
  switch (s) {
    case RunStatus::Succeeded:
      return "succeeded";
    case RunStatus::Failed:
      return "failed";
    case RunStatus::Cancelled:
      return "stopped";
    case RunStatus::Interrupted:
      return "interrupted";
    case RunStatus::Running:
      return "running";
  }
  return "";
}

// The instant of now's next local midnight, where `when` words change.
tf::Instant next_midnight(const tf::ZonedTime& now) {
  const auto local = now.local();
  const auto midnight = std::chrono::floor<std::chrono::days>(local) + std::chrono::days{1};
  return now.at + (midnight - local);
}

}  // namespace

RowSummary row_summary(const sch::Schedule& s, bool running, const tf::ZonedTime& now, const tf::Zone& zone) {
  RowSummary out;
  out.until = tf::Instant::max();
  auto holds_until = [&](tf::Instant t) { out.until = std::min(out.until, t); };
  std::string status;
  if (running) {
    status = "running now";
  } else if (!s.enabled) {
    status = "paused";
  } else if (auto next = sch::next_run(s, now, zone)) {
    if (next->at > now.at) {
      status = "next " + schedules::when(next->local(), now.local());
      holds_until(next->at);  // then it is due
    } else {
      status = "due now";
      holds_until(next->at + sch::window_of(s));  // then the slot is too old to run
    }
    holds_until(next_midnight(now));
  } else if (auto missed = sch::missed(s, now, zone)) {
    status = "missed " + schedules::when(missed->local(), now.local());
    // No instant of change is known for this status, so the text is kept for one second and then
    // worked out again.
    holds_until(now.at + seconds{1});
  } else {
    status = "done";
    holds_until(now.at + seconds{1});
  }
  out.text =
      fmt::format("{} \u00b7 {} \u00b7 {} \u00b7 {}", s.connection_name, s.scope.label(), s.repeat.label(), status);
  if (s.last && s.last->status != RunStatus::Running) {
    const auto age = std::chrono::duration_cast<seconds>(now.at - s.last->at.at).count();
    const std::string size = s.last->status == RunStatus::Succeeded && s.last->bytes
                                 ? ", " + tavix_core::fmt::bytes(*s.last->bytes)
                                 : std::string();
    out.text += fmt::format(" \u00b7 last {} {}{}", status_label(s.last->status), age_text(age), size);
    // Counted from the run's own time, not from `now`: an age of 150 s holds until 180 s after the
    // run.
    holds_until(s.last->at.at + seconds{next_age(age)});
  }
  return out;
}

const std::string& RowSummaries::get(const sch::Schedule& s, bool running, const tf::ZonedTime& now,
                                     const tf::Zone& zone) {
  const std::string zone_name = zone.name();
  auto [it, fresh] = entries_.try_emplace(s.id);
  Entry& e = it->second;
  // The offset is compared as well as the name, since a daylight saving change moves local times
  // while the zone's name stays the same.
  if (fresh || e.schedule != s || e.running != running || e.zone != zone_name || e.offset != now.offset ||
      now.at >= e.summary.until) {
    e.schedule = s;
    e.running = running;
    e.zone = zone_name;
    e.offset = now.offset;
    e.summary = row_summary(s, running, now, zone);
  }
  return e.summary.text;
}

}  // namespace tavix::backup
