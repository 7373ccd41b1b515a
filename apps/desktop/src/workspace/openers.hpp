#pragma once
// The factories of the views the workspace opens for a connection: backup
// tab, server tab, SQL dump dialog and export dialog. Each is filled by the
// module that builds its view; an empty factory makes the opener stop after
// its checks. Tests replace them with recorders.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/pages.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/export/request.hpp"

namespace tavix_core {
class Session;
}
namespace tavix_core::config {
class ConnectionStore;
}

namespace tavix::app {

/// What a backup view is built with.
struct BackupViewInit {
  std::shared_ptr<tavix_core::config::ConnectionStore> store;
  std::shared_ptr<tavix_core::Session> session;
  BackupPage page = BackupPage::BackUp;
  /// "Open restored database": (profile id, database).
  std::function<void(std::string, std::string)> open_restored;
  /// A BackupEvent's text, shown as a notification.
  std::function<void(std::string)> notify;
  /// A dump folder the Restore form opens at once (a developer hook).
  std::optional<std::string> dump;
};

/// A backup preset: a whole database, or one table of it.
struct BackupPreset {
  std::string profile_id;
  std::string database;
  std::optional<std::string> table;
};

struct ViewFactories {
  /// make_backup_view: the backup tab's view (empty until the backup view lands).
  std::function<QWidget*(BackupViewInit, QWidget* parent)> backup_view;
  /// BackupView::set_tab on a view the factory made.
  std::function<void(QWidget* view, BackupPage page)> backup_page = [](QWidget*, BackupPage) {};
  /// BackupView::backup_schema, or the table preset, on a view the factory made.
  std::function<void(QWidget* view, const BackupPreset&)> backup_preset = [](QWidget*, const BackupPreset&) {};
  /// make_server_tab: the server tab's view, its first refresh started.
  std::function<QWidget*(std::shared_ptr<tavix_core::Session>, QWidget* parent)> server_tab;
  /// make_dump_dialog, with its focus widget.
  std::function<QWidget*(std::shared_ptr<tavix_core::Session>, std::string database, std::optional<std::string> table,
                         QWidget* parent)>
      dump_dialog;
  /// make_export_dialog; the modal takes the returned width.
  std::function<QWidget*(tavix_core::export_::ExportRequest, QWidget* parent, int* width)> export_dialog;
};

/// The application's own factories.
ViewFactories default_view_factories();
/// The factories in use; UI thread. Starts with the application's own.
ViewFactories& view_factories();

/// "Backup & restore run through MySQL Shell: …" for an engine other than
/// MySQL; none for MySQL.
std::optional<std::string> backup_refusal(tavix_core::Driver driver);

}  // namespace tavix::app
