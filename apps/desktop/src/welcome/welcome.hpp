#pragma once
// The connection list: the saved profiles to connect, with the marks the
// workspace keeps (the profile being connected, the open ones, the last
// error). This form lists the profiles; the full list and its editor build
// on the same members and event.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tavix/config/connection_config.hpp"
#include "tavix/config/connection_store.hpp"

namespace tavix::welcome {

/// A request to connect a profile with its password (empty when none).
struct WelcomeEvent {
  tavix_core::config::ConnectionConfig profile;
  std::string password;
};

class Welcome : public QWidget {
  Q_OBJECT
 public:
  explicit Welcome(std::shared_ptr<tavix_core::config::ConnectionStore> store, QWidget* parent = nullptr);

  /// Members the workspace writes, then calls `sync`.
  std::optional<std::string> connecting_id;
  std::optional<std::string> error;
  std::set<std::string> open_ids;

  /// Brings the list and its marks up to date with the store and the members.
  void sync();
  /// Opens the editor of a profile (none: a new one).
  void open_form(std::optional<tavix_core::config::ConnectionConfig> profile = std::nullopt);
  /// Whether the editor was asked for.
  bool form_open() const { return form_open_; }

  QLineEdit* search() const { return search_; }

 Q_SIGNALS:
  void connect_requested(const tavix::welcome::WelcomeEvent& event);

 private:
  void request(int row);
  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* error_;
  QLabel* empty_;
  bool form_open_ = false;
};

}  // namespace tavix::welcome
