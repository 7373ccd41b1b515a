#pragma once
// The backup tab's frame: the header with the tab bar and MySQL Shell's
// status, the warning above the Back Up and Restore bodies, and the
// History body. `frame_look` says what they show as a plain value.

#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "backup/model/backup_view.hpp"
#include "theme/palette.hpp"

namespace tavix::widgets {
class Button;
}

namespace tavix::backup {

class FileChecks;
class HistoryList;

namespace render {
class Box;
class Line;
}  // namespace render

/// Which body the tab shows.
enum class FrameBody : std::uint8_t { BackupForm, BackupJob, RestoreForm, RestoreJob, History, Schedules };

struct FrameLook {
  std::array<std::string, 4> tabs;  // the segments' labels
  std::string shell;                // the status text
  std::optional<std::string> shell_icon;
  theme::PaletteEntry shell_colour = theme::PaletteEntry::TextDim;
  std::optional<std::string> notice;  // the shell's failure, above a form or job
  FrameBody body = FrameBody::BackupForm;
  friend bool operator==(const FrameLook&, const FrameLook&) = default;
};
FrameLook frame_look(const BackupView& view);

/// The header: four segments ("t-b", "t-r", "t-h", "t-s") and the status.
class FrameHeader : public QWidget {
  Q_OBJECT
 public:
  FrameHeader(BackupView& view, QWidget* parent = nullptr);
  void sync(const FrameLook& look);
  widgets::Button* segment(int i) const { return tabs_[i]; }
  render::Line* shell() const { return shell_; }

 private:
  BackupView& view_;
  widgets::Button* tabs_[4] = {};
  QWidget* shell_icon_ = nullptr;
  render::Box* shell_box_ = nullptr;
  render::Line* shell_ = nullptr;
  std::optional<std::string> icon_shown_;
};

/// The History body: the painted rows, or the empty-state card.
class HistoryBody : public QWidget {
  Q_OBJECT
 public:
  HistoryBody(BackupView& view, FileChecks& files, QWidget* parent = nullptr);
  void sync();
  HistoryList* list() const { return list_; }
  QWidget* empty() const { return empty_; }

 Q_SIGNALS:
  /// A click changed the view.
  void changed();

 private:
  void act(const QString& name, std::size_t position);

  BackupView& view_;
  FileChecks& files_;
  HistoryList* list_;
  QWidget* empty_;
};

}  // namespace tavix::backup
