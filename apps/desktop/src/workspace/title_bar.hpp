#pragma once
// The title bar: the connection tabs, the connection-list button, search,
// the inspector toggle and the theme switch. Rebuilds its connection row only
// when the items change.

#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>

#include <cstddef>
#include <vector>

#include "theme/palette.hpp"
#include "workspace/chrome.hpp"

namespace tavix::widgets {
class Button;
}

namespace tavix::app {

class TitleBar : public QFrame {
  Q_OBJECT
 public:
  explicit TitleBar(QWidget* parent = nullptr);
  void set_menu_bar(QMenuBar* bar);
  /// Redraws from the items; the connection row is rebuilt only when they changed.
  void sync(const std::vector<ConnTabItem>& items, QMenuBar* bar, bool connection_layout, bool inspector_open);
  /// Takes the colours of the palette in use; the next sync rebuilds.
  void restyle();

 Q_SIGNALS:
  void conn_clicked(std::size_t index);
  void conn_closed(std::size_t index);
  void plus_clicked();
  void search_clicked();
  void inspector_clicked();
  void theme_clicked();

 private:
  void rebuild();
  QHBoxLayout* row_;
  QHBoxLayout* conns_;
  QWidget* menu_slot_;
  QWidget* search_ = nullptr;
  widgets::Button* inspector_ = nullptr;
  widgets::Button* theme_ = nullptr;
  std::vector<ConnTabItem> items_;
  bool built_ = false;
  theme::Palette styled_;  // the palette the items were last built in
  bool inspector_state_ = true;
};

}  // namespace tavix::app
