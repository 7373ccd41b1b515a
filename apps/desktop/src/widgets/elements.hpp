#pragma once
// The widget classes behind the builders of widgets.hpp. Each paints itself
// from a Look and the palette in use, so a theme change only needs a repaint.

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

#include "widgets/look.hpp"

namespace tavix::widgets {

/// The font of a look on the widget's screen (pixel sizes may be fractional).
QFont look_font(const Look& look, const QWidget* widget);

/// A button with an optional icon and label, painted from its look; hover and
/// pressed states change the background or the opacity as the look says.
class Button : public QAbstractButton {
  Q_OBJECT
 public:
  Button(Look look, QString icon, const QString& label, QWidget* parent = nullptr);

  const Look& look() const { return look_; }
  /// Replaces the look (a segment that becomes selected) and repaints.
  void set_look(Look look);
  const QString& icon_name() const { return icon_; }
  bool hovered() const { return hovered_; }

  /// The background and opacity painted in the current state.
  QColor current_background() const;
  float current_opacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Look look_;
  QString icon_;
  bool hovered_ = false;
};

/// A static text box painted from its look (key caps, badges, headings).
class Chip : public QLabel {
  Q_OBJECT
 public:
  Chip(Look look, const QString& text, QWidget* parent = nullptr);
  const Look& look() const { return look_; }
  /// Lets the chip shrink below its text: the text elides at the right and
  /// the whole text becomes the tooltip while it is cut.
  void set_elides(bool on);
  /// Whether the text is drawn cut (elided) at the current width.
  bool elided() const;
  /// Lets the chip shrink below its text by wrapping it onto more lines,
  /// centred (for hints that must stay whole).
  void set_wraps(bool on);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return wraps_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  bool elides_ = false;
  bool wraps_ = false;
};

/// One icon of the set, size × size, in one colour.
class IconView : public QWidget {
  Q_OBJECT
 public:
  IconView(QString name, Paint color, int size, QWidget* parent = nullptr);
  const QString& icon_name() const { return name_; }
  const Paint& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  Paint color_;
};

/// A filled circle.
class Dot : public QWidget {
  Q_OBJECT
 public:
  Dot(Paint color, int diameter, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Paint color_;
};

/// The 1 × 16 vertical line with 4 px on each side.
class Separator : public QWidget {
  Q_OBJECT
 public:
  explicit Separator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// The frame of a segmented control; segments go into its row layout.
class Segments : public QFrame {
  Q_OBJECT
 public:
  explicit Segments(QWidget* parent = nullptr);
  /// Appends a segment (or any widget) to the row.
  void add(QWidget* segment);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// An engine's icon, light, on a rounded tile of the engine's colour.
class EngineTile : public QWidget {
  Q_OBJECT
 public:
  EngineTile(Driver engine, int size, QWidget* parent = nullptr);
  const TileLook& tile() const { return tile_; }
  Driver engine() const { return engine_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Driver engine_;
  TileLook tile_;
};

}  // namespace tavix::widgets
