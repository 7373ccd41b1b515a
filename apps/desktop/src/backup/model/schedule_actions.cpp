// The Schedules tab's actions of the backup view: the OS timer switch and
// status, "Run now", the editor's folder and the two-click delete.

#include <fmt/format.h>

#include "backup/model/backup_view.hpp"
#include "tavix/backup/schedule/store.hpp"

namespace tavix::backup {

namespace schedule = tavix_core::backup::schedule;
using tavix_core::Result;
using tavix_core::backup::os_timer::Status;

// The reply arrives through a callback. A failed query clears the stored status, so the view falls
// back to having none instead of showing an old one.
void BackupView::refresh_timer_status() {
  exec_->timer_status([this](Result<Status> r) {
    if (r)
      schedules.timer = std::move(*r);
    else
      schedules.timer.reset();
    redraw();
  });
}

void BackupView::toggle_os_timer(bool on) {
  // One switch at a time: further clicks are dropped until the callback clears the flag, which it
  // does on success and failure alike.
  if (schedules.timer_busy) return;
  schedules.timer_busy = true;
  exec_->switch_timer(on, [this, on](Result<std::pair<std::string, Status>> r) {
    schedules.timer_busy = false;
    if (r) {
      schedules.timer = r->second;
      exec_->event(on ? fmt::format("Schedules now also run when Tavix is closed ({}).", r->first)
                      : std::string("Schedules run only while Tavix is open."));
    } else {
      // The status from before the switch stays in place here, as only a success replaces it.
      exec_->event(fmt::format("Couldn't change the background timer: {}", r.error().text()));
    }
    redraw();
  });
  redraw();
}

void BackupView::run_schedule_now(std::string id) {
  exec_->run_schedule(std::move(id), [this] {
    reload_schedules();
    history = tavix_core::backup::history::load();
    redraw();
  });
  schedules.tick = 12;
  redraw();
}

void BackupView::pick_schedule_folder() {
  exec_->pick_folder("Use Folder", [this](std::optional<std::filesystem::path> chosen) {
    // No choice or an empty path keeps the folder the editor already has.
    if (!chosen || chosen->empty()) return;
    // The editor is checked when the answer comes, since it may have been closed while the dialog
    // was open.
    if (schedules.editor) schedules.editor->schedule.folder = *chosen;
    redraw();
  });
}

void BackupView::delete_schedule(std::string id) {
  // The first click only arms the row. Clicking A and then B moves the confirmation to B and
  // deletes nothing; a second click on B deletes it.
  if (schedules.confirm_delete != id) {
    schedules.confirm_delete = std::move(id);
    redraw();
    return;
  }
  // Disarmed before the removal, so after a failure it again takes two clicks.
  schedules.confirm_delete.reset();
  auto removed = schedule::remove(id);
  exec_->event(removed ? std::string("Schedule deleted. Its dumps were kept.") : removed.error().text());
  reload_schedules();
  redraw();
}

}  // namespace tavix::backup
