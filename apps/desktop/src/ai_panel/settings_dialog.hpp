#pragma once
// The "AI Assistant" settings dialog: enable switch, provider menu, key,
// model (with the fetched list), base URL, time-out, status line, notice,
// and Test Connection / Cancel / Save. It draws a `SettingsForm`.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "ai_panel/model/settings_form.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tavix::widgets {
class Button;
class CheckRow;
class Spinner;
}  // namespace tavix::widgets

namespace tavix::ai_panel {

class SettingsCache;

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  /// Starts from the cache's settings; Save replaces them there. `services`
  /// is called once with the dialog, whose life bounds the answers.
  SettingsDialog(std::shared_ptr<SettingsCache> cache, const std::function<FormServices(QObject*)>& services,
                 QWidget* parent = nullptr);

  SettingsForm& form() { return *form_; }
  /// Redraws from the form (rows shown per provider, status, key buttons).
  void refresh();
  /// Chooses a provider as its menu item does.
  void choose_provider(ai::Provider p);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void from_fields();
  QWidget* form_row(const QString& label, QWidget* control);

  std::shared_ptr<SettingsCache> cache_;
  std::unique_ptr<SettingsForm> form_;
  QTimer test_poll_;
  widgets::CheckRow* enabled_;
  widgets::Button* provider_;
  QWidget* hint_row_;
  QLabel* hint_;
  QWidget* key_row_;
  QLineEdit* key_;
  widgets::Button* remove_;
  QWidget* note_row_;
  QLabel* note_;
  QLabel* key_url_;
  QLineEdit* model_;
  widgets::Button* models_;
  QLineEdit* base_;
  QLineEdit* timeout_;
  QWidget* status_row_;
  widgets::Spinner* spinner_;
  QLabel* status_;
};

/// The services over the runtime, the streaming client and ai.json.
FormServices live_form_services(QObject* owner);

/// Opens the dialog on the window once the current event is handled,
/// window-modal; Save replaces the cache's settings and redraws the window.
void open_settings(QWidget* window, std::shared_ptr<SettingsCache> cache);

}  // namespace tavix::ai_panel
