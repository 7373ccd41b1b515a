#pragma once
// The tab strip of the active connection: its tabs, then the new-query
// button. Rebuilds only when the items change. Tabs keep eight characters of
// their name; when they do not fit, the strip scrolls sideways.

#include <QHBoxLayout>
#include <QScrollArea>

#include <cstddef>
#include <optional>
#include <vector>

#include "theme/palette.hpp"
#include "workspace/chrome.hpp"

namespace tavix::app {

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
  void wheelEvent(QWheelEvent* event) override;

 private:
  void rebuild();
  /// Scrolls the active tab into view once the row has its new layout.
  void scroll_to_active();
  QHBoxLayout* row_;
  std::vector<TabItem> items_;
  bool built_ = false;
  // The active tab and tab count the strip last scrolled for.
  std::optional<std::size_t> shown_active_;
  std::size_t shown_count_ = 0;
  theme::Palette styled_;  // the palette the items were last built in
};

}  // namespace tavix::app
