#pragma once
// A thin progress bar: a rounded track filled from the left.

#include <QWidget>

#include "widgets/look.hpp"

namespace tavix::widgets {

class ProgressTrack : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressTrack(QWidget* parent = nullptr);
  /// The fill's fraction (clamped to 0..1) and colour.
  void set(double fraction, Paint fill);
  double fraction() const { return fraction_; }
  const Paint& fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  Paint fill_;
};

}  // namespace tavix::widgets
