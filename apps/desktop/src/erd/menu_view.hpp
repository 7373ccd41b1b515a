#pragma once
// The open context menu drawn over the canvas: separators, action rows and
// the colour row with its swatches. It only draws the tab's menu; a press
// on a row runs the entry through the tab.

#include <QWidget>

#include <functional>

#include "erd/model/menu.hpp"

namespace tavix::erd {

class MenuView : public QWidget {
  Q_OBJECT
 public:
  /// `chosen` runs an entry's action with a chosen swatch, if any.
  MenuView(const Menu& menu, std::function<void(const MenuAct&, std::optional<std::string>)> chosen, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavix::erd
