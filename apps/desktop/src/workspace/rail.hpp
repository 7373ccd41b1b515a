#pragma once
// The rail: the icon bar at the window's left edge. `rail_buttons` decides
// which buttons are drawn, their tooltips and the highlight; RailView draws
// them and reports clicks by element id.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "tavix/config/driver.hpp"
#include "workspace/conn.hpp"

class QVBoxLayout;

namespace tavix::app {

/// What the rail is drawn from.
struct RailInput {
  bool connected = false;
  bool sidebar_open = true;
  bool hud_open = false;
  /// The active connection's active tab, if any.
  std::optional<TabKind> active_kind;
  tavix_core::Driver driver = tavix_core::Driver::Mysql;
};

struct RailButton {
  std::string id;
  std::string icon;
  std::string tooltip;
  bool highlighted = false;
  /// Drawn below the spacer, at the bottom.
  bool bottom = false;
  friend bool operator==(const RailButton&, const RailButton&) = default;
};

/// The buttons top to bottom.
std::vector<RailButton> rail_buttons(const RailInput& input);

class RailView : public QWidget {
  Q_OBJECT
 public:
  explicit RailView(QWidget* parent = nullptr);
  /// Redraws when the buttons changed.
  void show_buttons(std::vector<RailButton> buttons);
  const std::vector<RailButton>& buttons() const { return shown_; }

 Q_SIGNALS:
  void clicked(const QString& id);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
  std::vector<RailButton> shown_;
  std::vector<QWidget*> widgets_;
};

}  // namespace tavix::app
