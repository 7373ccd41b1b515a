#pragma once
// The Restore form's Options block: the "r-opts" header with its summary
// and, open, the panel of the restore's switches, threads and deferred
// indexes. Built once; `sync` sets texts and states in place.

#include <QWidget>

#include "backup/model/backup_view.hpp"

namespace tavix::widgets {
class Button;
}

namespace tavix::backup {

namespace render {
class Box;
class CheckBox;
class Disclosure;
}  // namespace render

class RestoreOptionsBlock : public QWidget {
  Q_OBJECT
 public:
  RestoreOptionsBlock(BackupView& view, QWidget* parent = nullptr);
  /// Shows the view's options; `resumable` shows the "Progress" row.
  void sync(bool resumable);

  render::Disclosure* header() const { return header_; }
  render::CheckBox* check(RestoreSwitch which) const { return checks_[static_cast<int>(which)]; }

 private:
  BackupView& view_;
  render::Disclosure* header_ = nullptr;
  render::Box* panel_ = nullptr;
  render::CheckBox* checks_[8] = {};
  widgets::Button* threads_[5] = {};
  widgets::Button* defer_[3] = {};
  QWidget* progress_ = nullptr;
};

}  // namespace tavix::backup
