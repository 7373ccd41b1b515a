#pragma once
// The connection list: the saved profiles under their groups, searchable,
// with the marks the workspace keeps (the profile being connected, the open
// ones, the last error), and the connection editor shown in its place.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "welcome/model/list_model.hpp"

namespace tavix::welcome {

class ConnectionEditor;

/// A request to connect a profile with its password (empty when none).
struct WelcomeEvent {
  tavix_core::config::ConnectionConfig profile;
  std::string password;
};

/// The application icon, made on first use and shared.
const QImage& app_icon();
/// The same picture as an icon drawn at each size when that size is first
/// asked for: nothing is drawn until a window system or view wants it.
QIcon app_window_icon();

class Welcome : public QWidget {
  Q_OBJECT
 public:
  /// `color` names the palette's colours (app::AppServices::color); none:
  /// the application palette's.
  explicit Welcome(std::shared_ptr<tavix_core::config::ConnectionStore> store, QWidget* parent = nullptr,
                   std::function<QColor(std::string_view name)> color = {});

  /// Members the workspace writes, then calls `sync`.
  std::optional<std::string> connecting_id;
  std::optional<std::string> error;
  std::set<std::string> open_ids;

  /// Brings the list and its marks up to date with the store and the members.
  void sync();
  /// Shows the editor of a profile (none: a new one) in place of the list.
  void open_form(std::optional<tavix_core::config::ConnectionConfig> profile = std::nullopt);
  /// Back from the editor to the list.
  void close_form();
  /// Whether the editor is shown.
  bool form_open() const { return form_ != nullptr; }
  ConnectionEditor* form() const { return form_; }

  /// Asks to connect the profile: its password is read off the UI thread
  /// (a locked keyring may prompt), then `connect_requested` is emitted.
  void request(const std::string& profile_id);
  /// Row actions.
  void duplicate(const std::string& profile_id);
  /// Asks first: the row shows the question until `confirm_delete`.
  void ask_delete(const std::string& profile_id);
  void confirm_delete(bool yes);

  QLineEdit* search() const { return search_; }
  /// The profile list: made when the first row is drawn, null before.
  QListWidget* list() const { return list_; }
  /// The rows drawn by the last sync.
  const std::vector<ListRow>& rows() const { return rows_; }

 Q_SIGNALS:
  void connect_requested(const tavix::welcome::WelcomeEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void make_list();
  QWidget* row_widget(const ListRow& row, std::size_t index);
  void toggle_group(const std::string& name);

  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  std::function<QColor(std::string_view)> color_;
  QStackedWidget* stack_;
  QWidget* page_;
  QLineEdit* search_;
  QListWidget* list_ = nullptr;
  QLabel* error_;
  QWidget* empty_;
  QLabel* empty_text_;
  ConnectionEditor* form_ = nullptr;
  std::vector<ListRow> rows_;
  std::optional<std::string> pending_delete_;
  std::optional<std::string> status_;
};

}  // namespace tavix::welcome
