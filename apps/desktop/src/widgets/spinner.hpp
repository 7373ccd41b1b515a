#pragma once
// The busy spinner: an arc that turns once per 0.8 s in one colour.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "widgets/look.hpp"

namespace tavix::widgets {

/// Milliseconds for one full turn.
inline constexpr int kSpinnerTurnMs = 800;

/// The arc's start angle in degrees (0..360) after `elapsed_ms`.
double spinner_angle(qint64 elapsed_ms);

class Spinner : public QWidget {
  Q_OBJECT
 public:
  Spinner(Paint color, int size, QWidget* parent = nullptr);
  double angle() const { return spinner_angle(clock_.elapsed()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Paint color_;
  QElapsedTimer clock_;
  QTimer frames_;
};

}  // namespace tavix::widgets
