#pragma once
// The About window: the product's identity, version and build, links, and
// "Copy System Info", which puts diagnostics for bug reports on the clipboard.

#include <QLabel>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

#include "app/services.hpp"
#include "tavix/backup/shell.hpp"

namespace tavix::about {

struct AboutOptions {
  /// Limit of the MySQL Shell probe.
  std::chrono::milliseconds probe_timeout = tavix_core::backup::shell::kProbeTimeout;
  /// How long the copy button reads "Copied".
  std::chrono::milliseconds copied_for{2000};
};

/// The About view (element "about", key context "About"). Starts the MySQL
/// Shell probe on the runtime when created; its Close button dispatches
/// `MenuCancel`, which the hosting modal handles. Its colours and AI line
/// come from `services`. UI thread.
class About : public QWidget {
 public:
  explicit About(QWidget* parent = nullptr, AboutOptions options = {}, app::AppServices services = {});

  /// "Checking…" until the probe ends, then its version text or "Not installed".
  const std::string& mysqlsh() const { return mysqlsh_; }
  bool copied() const { return copied_; }

  /// Writes the system information to the clipboard and shows "Copied" for a while.
  void copy_info();

  /// The text `copy_info` writes (runs sw_vers where it exists).
  std::string system_info() const;

 private:
  void show_copied();

  AboutOptions options_;
  app::AppServices services_;
  std::string mysqlsh_ = "Checking\u2026";
  bool copied_ = false;
  QLabel* copy_ = nullptr;
};

/// A clickable text (element id `id`) that opens `address` through the desktop
/// seam: pointing-hand cursor, underlined on hover.
QLabel* link(const QString& id, const QString& label, const QString& address, const QColor& color, QWidget* parent);

}  // namespace tavix::about
