#pragma once
// The tab strip of the active connection: its tabs, then the new-query
// button. Rebuilds only when the items change.

#include <QHBoxLayout>
#include <QScrollArea>

#include <cstddef>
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

 private:
  void rebuild();
  QHBoxLayout* row_;
  std::vector<TabItem> items_;
  bool built_ = false;
  theme::Palette styled_;  // the palette the items were last built in
};

}  // namespace tavix::app
