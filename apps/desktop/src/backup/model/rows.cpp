// The Schedules tab's rows in the backup view: whether a schedule runs, its
// one-line summary and the row's handlers.

#include "backup/model/backup_view.hpp"
#include "backup/row_summary.hpp"
#include "tavix/backup/schedule/store.hpp"

namespace tavix::backup {

namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
using tavix_core::backup::job::RunStatus;

RowRun BackupView::row_run(const sch::Schedule& s) const {
  if (auto job = sch::running_job(s.id); job && job->is_running()) return {RowRun::Here, std::move(job)};
  if (s.last && s.last->status == RunStatus::Running) {
    if (sch::running_here(s.id)) return {RowRun::Elsewhere, nullptr};
    // A lock nobody holds means the run mark is stale; the probe lets go at once.
    auto probe = sch::try_lock_schedule(s.id);
    if (!probe.ok() || !probe->has_value()) return {RowRun::Elsewhere, nullptr};
  }
  return {};
}

std::string BackupView::row_summary(const sch::Schedule& s, const tf::ZonedTime& now) const {
  return backup::row_summary(s, row_run(s).kind != RowRun::No, now, tf::Zone::local()).text;
}

void BackupView::set_schedule_enabled(const std::string& id, bool on) {
  if (auto r = sch::set_enabled(id, on); !r) exec_->event(r.error().text());
  reload_schedules();
  redraw();
}

void BackupView::watch_schedule(std::shared_ptr<tavix_core::backup::job::Job> job) {
  backup_job = std::move(job);
  log_open = false;
  tab = BackupTab::BackUp;
  redraw();
}

void BackupView::edit_schedule(const std::string& id) {
  if (auto s = sch::get(id)) open_editor(std::move(*s), true);
}

}  // namespace tavix::backup
