/*
 * Changes the backup form's fields and redraws, rerunning the preflight only when the caller asks
 * for it.
 */
#include "backup/model/backup_view.hpp"

namespace tavix::backup {

void BackupView::set_options(types::DumpOptions options, bool rerun) {
  backup.options = std::move(options);
  if (rerun) schedule_backup_preflight();
  redraw();
}

void BackupView::toggle_options_open() {
  backup.options_open = !backup.options_open;
  redraw();
}

void BackupView::toggle_override_blockers() {
  backup.override_blockers = !backup.override_blockers;
  redraw();
}

void BackupView::show_backup_folder() {
  std::error_code ec;
  // A failure is swallowed here, and the folder is passed to reveal() either way.
  std::filesystem::create_directories(backup.folder, ec);
  reveal(backup.folder);
}

}  // namespace tavix::backup
