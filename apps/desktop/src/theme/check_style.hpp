#pragma once
// The application style: Fusion, with check box indicators drawn in the
// theme's input colours (Fusion frames them in a darkened window colour,
// which a dark theme hides), and the bars' extension icons read when first
// drawn.

#include <QColor>
#include <QProxyStyle>

class QPainter;
class QRectF;

namespace tavix::theme {

struct CheckColours {
  QColor border;  ///< the frame of an unchecked box
  QColor fill;    ///< the inside of an unchecked box
  QColor on;      ///< a checked or partial box
  QColor mark;    ///< its tick or dash
};

/// Paints a check box into `box` (its side sets the scale; 12 is the
/// designed size): a framed box, or a filled one with a tick, or a dash
/// when `partial`. The caller sets antialiasing.
void paint_check_box(QPainter& painter, const QRectF& box, bool on, bool partial, const CheckColours& colours);

class CheckStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  /// Fusion's icons. Those of the menu bar's and tool bars' extension
  /// buttons are read from their files when first drawn or measured: the
  /// first read of an image of unknown format loads every image plugin, and
  /// a bar seldom overflows (every menu bar asks for its icon when made).
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

}  // namespace tavix::theme
