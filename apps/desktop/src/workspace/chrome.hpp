#pragma once
// The title bar and the tab strip: what they show as plain items built from
// the workspace state, and the widgets that draw them. The widgets rebuild
// their rows only when the items change.

#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>

#include <cstddef>
#include <string>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "theme/color.hpp"
#include "workspace/conn.hpp"

namespace tavix::widgets {
class Button;
}

namespace tavix::app {

struct WorkspaceState;

/// One connection tab of the title bar.
struct ConnTabItem {
  std::string name;
  theme::Hsla color;
  tavix_core::Driver driver = tavix_core::Driver::Mysql;
  tavix_core::config::Environment environment = tavix_core::config::Environment::Local;
  bool read_only = false;
  bool active = false;
  friend bool operator==(const ConnTabItem&, const ConnTabItem&) = default;
};

/// One tab of the tab strip.
struct TabItem {
  TabKind kind = TabKind::Query;
  std::string label;
  bool busy = false;
  bool unsaved = false;
  bool active = false;
  friend bool operator==(const TabItem&, const TabItem&) = default;
};

/// The title bar's connection tabs, one per connection in order; a tab is
/// active when its connection is and the connection list is not shown.
std::vector<ConnTabItem> title_items(const WorkspaceState& state);

/// The environment badge text ("DEV", "STAGING", "PRODUCTION"); empty for local.
std::string environment_badge(tavix_core::config::Environment environment);

/// The tab strip's tabs of the active connection; empty without one.
std::vector<TabItem> tab_items(const WorkspaceState& state);

/// The icon of a tab kind ("icons/file-code.svg", ...).
std::string_view tab_icon(TabKind kind);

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
  bool inspector_state_ = true;
};

class TabStrip : public QScrollArea {
  Q_OBJECT
 public:
  explicit TabStrip(QWidget* parent = nullptr);
  void sync(const std::vector<TabItem>& items);
  /// Takes the colours of the palette in use; the next sync rebuilds.
  void restyle();

 Q_SIGNALS:
  void tab_clicked(std::size_t index);
  void tab_closed(std::size_t index);
  void tab_renamed(std::size_t index);
  void plus_clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  QHBoxLayout* row_;
  std::vector<TabItem> items_;
  bool built_ = false;
};

}  // namespace tavix::app
