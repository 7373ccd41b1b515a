#pragma once
// The Backup tab: the inner tab bar over `BackupView`, the Back Up form or
// the job view of its backup, and the plain lists of the other tabs until
// their drawn screens replace them. Typed text lives in the model; the widgets are synced
// from it every 150 ms refresh and after each change.

#include <QWidget>

#include <memory>
#include <vector>

#include "backup/backup_view.hpp"
#include "tavix/session/session.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tavix::backup {

class BackupFormView;
class JobView;
class SchedulesPage;

class BackupTabView : public QWidget {
  Q_OBJECT
 public:
  /// The tab with a view for `opened` (the connection it was opened from)
  /// and the real runtime, platform and timers.
  BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                std::optional<tavix_core::config::ConnectionConfig> opened, QWidget* parent = nullptr);
  ~BackupTabView() override;

  BackupView& view() { return *view_; }
  /// Brings the widgets up to date with the model.
  void sync();
  /// Asks for one sync on the next turn of the event loop.
  void request_sync();

 Q_SIGNALS:
  /// A BackupEvent: the workspace shows it as a toast.
  void backup_event(const QString& text);

 private:
  void build();
  void build_restore();
  void sync_backup_page();
  void sync_restore();

  std::unique_ptr<BackupView> view_;
  QTimer* refresh_ = nullptr;
  bool sync_pending_ = false;
  QLabel* shell_ = nullptr;
  QPushButton* tabs_[4] = {};
  QStackedWidget* pages_ = nullptr;
  QVBoxLayout* backup_page_ = nullptr;
  BackupFormView* form_ = nullptr;
  JobView* job_view_ = nullptr;
  const tavix_core::backup::job::Job* shown_job_ = nullptr;
  QLabel* dump_ = nullptr;
  QListWidget* restore_dbs_ = nullptr;
  QComboBox* restore_conn_ = nullptr;
  QLineEdit* restore_name_ = nullptr;
  QCheckBox* restore_switches_[8] = {};
  QPushButton* defer_[3] = {};
  QCheckBox* incomplete_ = nullptr;
  QCheckBox* restore_override_ = nullptr;
  QWidget* restore_problems_ = nullptr;
  std::vector<preflight::Check> shown_restore_checks_;
  bool shown_fixing_ = false;
  QLineEdit* restore_confirm_ = nullptr;
  QLineEdit* restore_unlock_ = nullptr;
  QLabel* restore_why_ = nullptr;
  QPushButton* restore_start_ = nullptr;
  QListWidget* history_ = nullptr;
  SchedulesPage* schedules_page_ = nullptr;
  bool syncing_ = false;
};

/// The workspace's factory of the Backup tab's view for a MySQL session's
/// connection (or none); the tab is `parent`'s child.
BackupTabView* make_backup_view(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                                std::shared_ptr<tavix_core::Session> session, QWidget* parent);

}  // namespace tavix::backup
