#pragma once
// The status bar widget: draws a StatusInfo in its palette. Rebuilds its
// children only when the info or the palette changed.

#include <QWidget>

#include <optional>

#include "theme/palette.hpp"
#include "workspace/status.hpp"

namespace tavix::app {

class StatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  void show_info(const StatusInfo& info, const theme::Palette& palette);
  const std::optional<StatusInfo>& info() const { return info_; }

 Q_SIGNALS:
  /// The zoom chip was clicked.
  void zoom_reset_clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  std::optional<StatusInfo> info_;
  theme::Palette palette_;
  QWidget* chip_ = nullptr;
};

}  // namespace tavix::app
