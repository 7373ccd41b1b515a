#pragma once
// The toolkit's on/off switch: a 30 × 18 px pill with a round knob, filled
// with the accent colour when on. Checkable; a click flips it and emits
// `clicked(bool)` with the new state.

#include <QAbstractButton>

namespace tavix::widgets {

class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(const QString& id, bool on = false, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {30, 18}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  /// The track's colour in the current state.
  QColor track() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavix::widgets
