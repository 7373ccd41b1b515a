#pragma once
// The settings dialog's content: four sections in a navigation column and
// the selected section's body. It draws a SettingsState and calls back
// through SettingsActions; every control acts at once.

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "app/appearance.hpp"

class QVBoxLayout;

namespace tavix::app {

/// What the dialog shows.
struct SettingsState {
  std::size_t section = 0;
  Appearance look;
  float zoom = 1.0f;
  bool hud_open = false;
  std::string data_dir;
  std::size_t profiles = 0;
  friend bool operator==(const SettingsState& a, const SettingsState& b) {
    return a.section == b.section && a.look.mode == b.look.mode && a.look.is_dark == b.look.is_dark &&
           a.look.dark == b.look.dark && a.look.light == b.look.light && a.zoom == b.zoom && a.hud_open == b.hud_open &&
           a.data_dir == b.data_dir && a.profiles == b.profiles;
  }
};

struct SettingsActions {
  std::function<void(std::size_t)> section = [](std::size_t) {};
  /// 0 dark, 1 light, 2 system.
  std::function<void(std::uint8_t)> mode = [](std::uint8_t) {};
  std::function<void(std::size_t)> theme = [](std::size_t) {};
  /// -1 smaller, +1 larger, 0 reset.
  std::function<void(int)> zoom = [](int) {};
  std::function<void(bool)> hud = [](bool) {};
  std::function<void()> manage = [] {};
  std::function<void()> reveal = [] {};
};

struct KeyboardRow {
  std::string_view label;
  std::string_view binding;
};
/// The keyboard section's twenty rows (display text only).
const std::array<KeyboardRow, 20>& keyboard_rows();

/// A theme card: the preview swatch, the name and, on the current theme, the check.
class ThemeCard : public QAbstractButton {
  Q_OBJECT
 public:
  ThemeCard(std::size_t index, bool current, QWidget* parent = nullptr);
  bool current() const { return current_; }
  QSize sizeHint() const override { return {176, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::size_t index_;
  bool current_;
  bool hovered_ = false;
};

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  SettingsView(SettingsActions actions, QWidget* parent = nullptr);
  /// Redraws when the state changed.
  void show_state(const SettingsState& state);
  QWidget* body() const { return body_; }

 private:
  void rebuild();
  void build_appearance(QVBoxLayout* col);
  void build_editor(QVBoxLayout* col);
  void build_keyboard(QVBoxLayout* col);
  void build_general(QVBoxLayout* col);
  QWidget* setting_row(const QString& label, const QString& hint, QWidget* control);

  SettingsActions actions_;
  SettingsState state_;
  bool drawn_ = false;
  QVBoxLayout* nav_;
  QWidget* body_;
  QWidget* content_ = nullptr;
};

}  // namespace tavix::app
