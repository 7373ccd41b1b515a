#pragma once
// The connection picker and the password row of the Back Up and Restore
// forms. Each is built once and synced from the view on every redraw; the
// password answers come from the view's cache, never from the store.

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "backup/model/backup_view.hpp"
#include "backup/render.hpp"
#include "widgets/elements.hpp"

class QLineEdit;

namespace tavix::backup {

class Dropdown;

/// A menu item: "{name}  ·  {user}@{host}:{port}" and "  · read-only" for
/// read-only profiles.
QString conn_menu_label(const tavix_core::config::ConnectionConfig& profile);

/// The environment badge's text and colour.
struct EnvBadge {
  QString text;
  theme::PaletteEntry colour;
  friend bool operator==(const EnvBadge&, const EnvBadge&) = default;
};
EnvBadge env_badge(tavix_core::config::Environment environment);

/// Whether the password row shows for the chosen profile: when there are no
/// credentials for a listed profile, or while the input holds the only
/// password (the store has none for the id).
bool password_needed(const BackupView& view, const std::optional<std::string>& id);

/// The picker: a button with the chosen profile's name opening the menu of
/// MySQL profiles, its environment, "READ-ONLY" and its address.
class ConnPicker : public QWidget {
  Q_OBJECT
 public:
  /// `restore_side` picks the restore target, else the backup connection.
  ConnPicker(BackupView& view, const QString& id, bool restore_side, QWidget* parent = nullptr);
  void sync(const std::optional<std::string>& chosen);

  Dropdown* button() const { return button_; }
  widgets::Chip* environment() const { return env_; }
  widgets::Chip* read_only() const { return read_only_; }
  render::Line* address() const { return address_; }

 private:
  void pick(const std::string& id);

  BackupView& view_;
  bool restore_side_;
  Dropdown* button_;
  widgets::Chip* env_ = nullptr;
  std::optional<EnvBadge> env_shown_;
  widgets::Chip* read_only_;
  render::Line* address_;
};

ConnPicker* conn_picker(BackupView& view, const QString& id, bool restore_side, QWidget* parent = nullptr);

/// The password input with its hint; hidden while no password is needed.
/// Both forms' rows edit the view's one `password_input`.
class PasswordRow : public QWidget {
  Q_OBJECT
 public:
  PasswordRow(BackupView& view, const QString& id, QWidget* parent = nullptr);
  void sync(const std::optional<std::string>& chosen);
  QLineEdit* input() const { return input_; }

 private:
  BackupView& view_;
  QLineEdit* input_;
};

PasswordRow* password_row(BackupView& view, const QString& id, QWidget* parent = nullptr);

}  // namespace tavix::backup
