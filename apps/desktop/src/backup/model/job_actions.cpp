/*
 * Handles the actions of the job view: stopping, folding sections, moving on to a restore and
 * dismissing a job.
 */
#include "backup/model/backup_view.hpp"

namespace tavix::backup {

void BackupView::stop_job(bool restore_side) {
  // Without a job on that side this only redraws.
  if (const auto& j = restore_side ? restore_job : backup_job) j->cancel();
  redraw();
}

void BackupView::toggle_log() {
  log_open = !log_open;
  redraw();
}

void BackupView::toggle_checks() {
  checks_open = !checks_open;
  redraw();
}

void BackupView::restore_this(std::filesystem::path dump_dir) {
  if (dump_dir.empty()) return;
  tab = BackupTab::Restore;
  open_dump(std::move(dump_dir));
}

void BackupView::dismiss_job(bool restore_side) {
  if (restore_side) {
    restore_job.reset();
    // Dismissing a restore brings its form back into use, so its checks are renewed.
    schedule_restore_preflight();
  } else {
    backup_job.reset();
  }
  history = tavix_core::backup::history::load();
  redraw();
}

}  // namespace tavix::backup
