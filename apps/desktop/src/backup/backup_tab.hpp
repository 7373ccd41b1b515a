#pragma once
// The Backup tab: the frame's header and tab bar over `BackupView`, and the
// shown body: a form, a job view, the History list or the Schedules page.
// Typed text lives in the model; the widgets are synced from it every 150 ms
// refresh and after each change.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "backup/model/backup_view.hpp"
#include "tavix/session/session.hpp"

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace tavix::backup {

class BackupFormView;
class FileChecks;
class FrameHeader;
class HistoryBody;
class JobView;
class RestoreFormView;
class SchedulesPage;

class BackupTabView : public QWidget {
  Q_OBJECT
 public:
  /// The tab with a view for `opened` (the connection it was opened from)
  /// and the real runtime, platform and timers.
  BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                std::optional<tavix_core::config::ConnectionConfig> opened, QWidget* parent = nullptr);
  /// The tab of a workspace connection: its session's profile and password.
  BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                std::shared_ptr<tavix_core::Session> session, QWidget* parent = nullptr);
  ~BackupTabView() override;

  BackupView& view() { return *view_; }
  /// Brings the widgets up to date with the model.
  void sync();
  /// Asks for one sync on the next turn of the event loop.
  void request_sync();
  /// One turn of the 150 ms refresh: the view's loop, then the frame and
  /// the shown body (everything when the loop says so).
  void tick();

 Q_SIGNALS:
  /// A BackupEvent: the workspace shows it as a toast.
  void backup_event(const QString& text);

 private:
  BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                std::optional<tavix_core::config::ConnectionConfig> opened,
                std::shared_ptr<tavix_core::Session> session, QWidget* parent);
  void build();
  /// The frame and the shown body; what every tick redraws.
  void sync_frame();

  std::unique_ptr<BackupView> view_;
  std::unique_ptr<FileChecks> files_;
  QTimer* refresh_ = nullptr;
  bool sync_pending_ = false;
  FrameHeader* header_ = nullptr;
  QScrollArea* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* notice_ = nullptr;
  std::optional<std::string> notice_shown_;
  QWidget* bodies_[6] = {};
  JobView* backup_job_view_ = nullptr;
  JobView* restore_job_view_ = nullptr;
  BackupFormView* form_ = nullptr;
  RestoreFormView* restore_form_ = nullptr;
  HistoryBody* history_ = nullptr;
  SchedulesPage* schedules_page_ = nullptr;
  bool syncing_ = false;
};

/// The workspace's factory of the Backup tab's view for a MySQL session's
/// connection (or none); the tab is `parent`'s child.
BackupTabView* make_backup_view(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                                std::shared_ptr<tavix_core::Session> session, QWidget* parent);

}  // namespace tavix::backup
