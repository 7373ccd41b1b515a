#pragma once
// The connection editor: the form of one profile per engine, with saving,
// connecting and a test connect that writes nothing. Draws a FormModel.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tavix/config_store/connection_store.hpp"
#include "welcome/model/form_model.hpp"

namespace tavix::widgets {
class Button;
}

namespace tavix::welcome {

class StatusLine;

class ConnectionEditor : public QWidget {
  Q_OBJECT
 public:
  ConnectionEditor(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                   std::optional<tavix_core::config::ConnectionConfig> profile, QWidget* parent = nullptr);

  const FormModel& form() const { return form_; }
  /// Saves the form; false (and the reason shown) when nothing was saved.
  /// A refused password still saves the profile and returns true.
  bool save();
  /// Connects the profile without saving it and shows the outcome.
  void test();
  /// The sentence under the buttons (test outcome, save problems).
  QString status_text() const;

 Q_SIGNALS:
  /// The user is done with the form (saved or cancelled).
  void closed();
  /// Save then Connect: the saved profile to connect.
  void connect_requested(const tavix_core::config::ConnectionConfig& profile);
  /// A test finished (its sentence is in status_text).
  void tested();

 private:
  void build();
  void read();
  void write();
  void set_status(const QString& text, bool bad);
  void sync_engine();

  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  FormModel form_;
  std::map<tavix_core::Driver, widgets::Button*> engines_;
  QLineEdit* url_ = nullptr;
  QLabel* url_error_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* save_password_ = nullptr;
  QLineEdit* database_ = nullptr;
  QCheckBox* tls_ = nullptr;
  QComboBox* ssl_mode_ = nullptr;
  QCheckBox* trust_cert_ = nullptr;
  QLineEdit* instance_ = nullptr;
  QComboBox* group_ = nullptr;
  QLineEdit* color_ = nullptr;
  QComboBox* environment_ = nullptr;
  QLineEdit* limit_ = nullptr;
  QCheckBox* read_only_ = nullptr;
  QCheckBox* safe_mode_ = nullptr;
  QCheckBox* active_ = nullptr;
  QCheckBox* favorite_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  QLabel* last_used_ = nullptr;
  StatusLine* status_ = nullptr;
  std::map<FormField, QWidget*> engine_rows_;
  bool testing_ = false;
  QString applied_url_;
};

}  // namespace tavix::welcome
