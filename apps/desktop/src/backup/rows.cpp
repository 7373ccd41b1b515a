// The Schedules tab's rows in the backup view: whether a schedule runs, its
// one-line summary and the row's handlers.

#include <fmt/format.h>

#include "backup/backup_view.hpp"
#include "backup/when.hpp"
#include "tavix/backup/schedule/due.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/fmt/fmt.hpp"

namespace tavix::backup {

namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
using tavix_core::backup::job::RunStatus;

namespace {

// Each limit belongs to the larger unit: 3599 s gives "59 min ago" and 3600 s gives "1 h ago".
std::string age_text(std::int64_t seconds) {
  if (seconds < 60) return "just now";
  if (seconds < 3600) return fmt::format("{} min ago", seconds / 60);
  if (seconds < 86400) return fmt::format("{} h ago", seconds / 3600);
  return fmt::format("{} d ago", seconds / 86400);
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

}  // namespace

// A running job object in this process wins, as it is the only case that has progress to show.
// Otherwise the stored run mark is checked against the schedule's lock, and the job returned is
// null.
RowRun BackupView::row_run(const sch::Schedule& s) const {
  if (auto job = sch::running_job(s.id); job && job->is_running()) return {RowRun::Here, std::move(job)};
  if (s.last && s.last->status == RunStatus::Running) {
    // Asked before the lock is tried, so a true answer settles the matter without a probe.
    if (sch::running_here(s.id)) return {RowRun::Elsewhere, nullptr};
    // A lock nobody holds means the run mark is stale; the probe lets go at once.
    auto probe = sch::try_lock_schedule(s.id);
    // A probe that fails, or that comes back without the lock, counts as running. Only a lock
    // actually obtained lets the mark be ignored.
    if (!probe.ok() || !probe->has_value()) return {RowRun::Elsewhere, nullptr};
  }
  return {};
}

// Works the text out on each call and gives no instant until which it holds. The order of the
// tests matters: a paused schedule that is still running reads "running now".
std::string BackupView::row_summary(const sch::Schedule& s, const tf::ZonedTime& now) const {
  std::string status;
  if (row_run(s).kind != RowRun::No) {
    status = "running now";
  } else if (!s.enabled) {
    status = "paused";
  } else if (auto next = sch::next_run(s, now)) {
    status = next->at > now.at ? "next " + schedules::when(next->local(), now.local()) : "due now";
  } else if (auto missed = sch::missed(s, now)) {
    status = "missed " + schedules::when(missed->local(), now.local());
  } else {
    status = "done";
  }
  std::string out =
      fmt::format("{} \u00b7 {} \u00b7 {} \u00b7 {}", s.connection_name, s.scope.label(), s.repeat.label(), status);
  if (s.last && s.last->status != RunStatus::Running) {
    // The cast drops fractions of a second, so an age of 59.9 s still reads "just now".
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now.at - s.last->at.at).count();
    const std::string size = s.last->status == RunStatus::Succeeded && s.last->bytes
                                 ? ", " + tavix_core::fmt::bytes(*s.last->bytes)
                                 : std::string();
    out += fmt::format(" \u00b7 last {} {}{}", status_label(s.last->status), age_text(age), size);
  }
  return out;
}

void BackupView::set_schedule_enabled(const std::string& id, bool on) {
  // A failure is only reported; the list is read again either way, so the view holds what is
  // stored and not what was asked for.
  if (auto r = sch::set_enabled(id, on); !r) exec_->event(r.error().text());
  schedules.schedules = sch::read_file();
  redraw();
}

void BackupView::watch_schedule(std::shared_ptr<tavix_core::backup::job::Job> job) {
  // Puts the job in the Back Up tab's place and then switches to that tab, so its progress is seen
  // there.
  backup_job = std::move(job);
  log_open = false;
  tab = BackupTab::BackUp;
  redraw();
}

void BackupView::edit_schedule(const std::string& id) {
  // An id that is not found opens nothing, so a row whose schedule is gone does no harm here.
  if (auto s = sch::get(id)) open_editor(std::move(*s), true);
}

}  // namespace tavix::backup
