/*
 * Small widgets that draw themselves from a Look or a Paint rather than a style sheet. Colours
 * stay symbolic in the members and are resolved against the current palette inside paintEvent, so
 * a repaint is enough to pick up another palette. Sizes run the other way: size hints and fixed
 * sizes reach the layout before painting, and painting then repeats the same sums of padding,
 * border, icon and gap. A change to one side of that arithmetic needs the same change on the
 * other, or content is cut off or sits off centre.
 */
#include "widgets/elements.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

namespace {

// The width on one side only, so callers add it to the padding before doubling.
int border_width(const Look& l) { return l.border.is_none() ? 0 : 1; }

QColor background_of(const Paint& paint, const Look& l) {
  const theme::Palette& p = palette_now();
  // An alpha of exactly 1 leaves the paint's own alpha alone, and a none paint never reaches
  // with_alpha.
  if (l.background_alpha == 1.0f || paint.is_none()) return paint.resolve(p);
  return paint.with_alpha(l.background_alpha, p).resolve(p);
}

// Fills the box and draws its 1 px border inside the rectangle.
void paint_box(QPainter& painter, const QRectF& rect, const Look& l, const QColor& background) {
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box = rect;
  if (!l.border.is_none()) {
    // A 1 px pen is centred on its path, so the half pixel keeps the stroke on whole pixels: in a
    // 100 px wide box the path runs from 0.5 to 99.5 and the left edge covers 0 to 1.
    box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(l.border.resolve(palette_now()), 1.0));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(background.alpha() ? QBrush(background) : QBrush(Qt::NoBrush));
  if (background.alpha() || !l.border.is_none()) painter.drawRoundedRect(box, l.radius, l.radius);
}

int text_width(const QFont& font, const QString& text) {
  // Rounded up, since a box of 41 px would cut a text 41.2 px wide.
  return text.isEmpty() ? 0 : static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

// Converts the look's pixels to points at the widget's DPI: 12 px at 96 DPI gives 9 pt. Without a
// widget 96 is assumed, and a font_px of 0 keeps the application font's size.
QFont look_font(const Look& look, const QWidget* widget) {
  QFont f = QApplication::font();
  double dpi = widget && widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96.0;
  if (look.font_px > 0) f.setPointSizeF(look.font_px * 72.0 / dpi);
  f.setWeight(static_cast<QFont::Weight>(look.weight));
  return f;
}

Button::Button(Look look, QString icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), look_(look), icon_(std::move(icon)) {
  setText(label);
  if (look_.pointer) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A click leaves the focus where it was, for example in a text field; Tab still reaches the
  // button.
  setFocusPolicy(Qt::TabFocus);
  if (look_.height > 0) setFixedHeight(look_.height);
  if (look_.width > 0) setFixedWidth(look_.width);
  if (look_.icon_px > 0 && !icon_.isEmpty())
    prefetch_icon_mask(icon_.toStdString(), icon_pixels(look_.icon_px, devicePixelRatioF()));
}

void Button::set_look(Look look) {
  look_ = look;
  if (look_.height > 0) setFixedHeight(look_.height);
  if (look_.width > 0) setFixedWidth(look_.width);
  // The hint depends on the look's font, padding and icon, so the layout must ask again; update
  // alone repaints at the old size.
  updateGeometry();
  update();
}

// Pressed goes before hover, and a state without a background of its own falls through to the
// next, ending at the plain one.
QColor Button::current_background() const {
  if (isDown() && !look_.pressed_background.is_none()) return background_of(look_.pressed_background, look_);
  if (hovered_ && !look_.hover_background.is_none()) return background_of(look_.hover_background, look_);
  return background_of(look_.background, look_);
}

float Button::current_opacity() const {
  // Unlike the background, this has no fall-through: while the button is down, the hover opacity
  // plays no part.
  if (isDown()) return look_.pressed_opacity;
  if (hovered_) return look_.hover_opacity;
  return 1.0f;
}

QSize Button::sizeHint() const {
  QFont font = look_font(look_, this);
  int content = text_width(font, text());
  bool has_icon = look_.icon_px > 0 && !icon_.isEmpty();
  // The gap counts only between an icon and a label. A 14 px icon, a gap of 6 and 40 px of text
  // make 60; with pad_x 10 and a border the hint is 60 + 2 * 11 = 82.
  if (has_icon) content += look_.icon_px + (text().isEmpty() ? 0 : look_.gap);
  int w = look_.width > 0 ? look_.width : content + 2 * (look_.pad_x + border_width(look_));
  int h = look_.height > 0 ? look_.height : static_cast<int>(std::ceil(QFontMetricsF(font).height())) + 2 * look_.pad_y;
  return {w, h};
}

void Button::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(current_opacity());
  paint_box(p, rect(), look_, current_background());

  QFont font = look_font(look_, this);
  bool has_icon = look_.icon_px > 0 && !icon_.isEmpty();
  int content = text_width(font, text());
  if (has_icon) content += look_.icon_px + (text().isEmpty() ? 0 : look_.gap);
  // Centring splits what the content leaves free: 60 px of content in a 100 px button starts at
  // 20.
  double x = look_.centred ? (width() - content) / 2.0 : look_.pad_x + border_width(look_);
  if (has_icon) {
    double y = (height() - look_.icon_px) / 2.0;
    // Rounded to whole pixels: a 14 px icon in a button 27 px high would start at 6.5 and goes to
    // 7.
    paint_icon(p, QRectF(std::round(x), std::round(y), look_.icon_px, look_.icon_px), icon_.toStdString(),
               look_.icon.resolve(palette_now()));
    x += look_.icon_px + look_.gap;
  }
  if (!text().isEmpty()) {
    p.setFont(font);
    p.setPen(look_.text.resolve(palette_now()));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
  // Only the keyboard focuses these buttons; show where it is.
  if (hasFocus()) {
    // Back to full opacity, or the hover and pressed values would dim the focus ring too.
    p.setOpacity(1.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Paint(PaletteEntry::Accent).with_alpha(0.6f, palette_now()).resolve(palette_now()), 1.0));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.radius, look_.radius);
  }
}

void Button::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

Chip::Chip(Look look, const QString& text, QWidget* parent) : QLabel(text, parent), look_(look) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (look_.height > 0) setFixedHeight(look_.height);
}

QSize Chip::sizeHint() const {
  QFont font = look_font(look_, this);
  int w = text_width(font, text()) + 2 * (look_.pad_x + border_width(look_));
  int h = look_.height > 0 ? look_.height : static_cast<int>(std::ceil(QFontMetricsF(font).height()));
  return {w, h};
}

// This and set_wraps each replace the whole size policy, so the later call decides it.
void Chip::set_elides(bool on) {
  elides_ = on;
  // Fixed would hold the chip at its whole text's width.
  setSizePolicy(on ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

void Chip::set_wraps(bool on) {
  wraps_ = on;
  QSizePolicy policy(on ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Layouts call heightForWidth only when the policy carries this flag.
  policy.setHeightForWidth(on);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

int Chip::heightForWidth(int width) const {
  if (!wraps_) return QLabel::heightForWidth(width);
  const int inset = look_.pad_x + border_width(look_);
  const QFontMetrics metrics(look_font(look_, this));
  // Measures the text wrapped between the insets, in a box too tall to limit it: at width 120 with
  // an inset of 9, lines break at 102 px. The width stays at least 1 for a chip narrower than its
  // insets.
  const QRect box = metrics.boundingRect(QRect(0, 0, std::max(width - 2 * inset, 1), 100000),
                                         Qt::AlignHCenter | Qt::TextWordWrap, text());
  return std::max(box.height(), look_.height);
}

QSize Chip::minimumSizeHint() const {
  QSize hint = sizeHint();
  // Lets a layout squeeze the chip to its insets plus 24 px, but asks for no more than the whole
  // text needs: with an inset of 9 the minimum is 42, while a chip 30 px wide stays at 30.
  if (elides_) hint.setWidth(std::min(hint.width(), 2 * (look_.pad_x + border_width(look_)) + 24));
  if (wraps_) hint = {std::min(hint.width(), 2 * (look_.pad_x + border_width(look_)) + 60), heightForWidth(width())};
  return hint;
}

// Measures afresh instead of relying on the last paint, so it also answers before the first one.
// Text that fits exactly is not elided.
bool Chip::elided() const {
  const int inset = look_.pad_x + border_width(look_);
  return elides_ && QFontMetrics(look_font(look_, this)).horizontalAdvance(text()) > width() - 2 * inset;
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint_box(p, rect(), look_, background_of(look_.background, look_));
  const QFont font = look_font(look_, this);
  p.setFont(font);
  p.setPen(look_.text.resolve(palette_now()));
  int inset = look_.pad_x + border_width(look_);
  const QRect box = rect().adjusted(inset, 0, -inset, 0);
  QString shown = text();
  if (elides_) {
    shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, box.width());
    // The tooltip carries the whole text only while it is cut, and is cleared once the chip is
    // wide enough.
    const QString tip = shown == text() ? QString() : text();
    // Setting a tooltip sends the widget a change event, so an unchanged one is not set again at
    // each paint.
    if (toolTip() != tip) setToolTip(tip);
  }
  p.drawText(box, wraps_ ? Qt::AlignCenter | Qt::TextWordWrap : Qt::AlignLeft | Qt::AlignVCenter, shown);
}

IconView::IconView(QString name, Paint color, int size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(color) {
  setFixedSize(size, size);
  // Requested in device pixels, ahead of the first paint: at a ratio of 2 the same logical size
  // needs more of them.
  prefetch_icon_mask(name_.toStdString(), icon_pixels(size, devicePixelRatioF()));
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint_icon(p, rect(), name_.toStdString(), color_.resolve(palette_now()));
}

Dot::Dot(Paint color, int diameter, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(diameter, diameter);
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // An outline would reach half its width past the ellipse, which already touches the widget's
  // edges.
  p.setPen(Qt::NoPen);
  p.setBrush(color_.resolve(palette_now()));
  p.drawEllipse(QRectF(rect()));
}

Separator::Separator(QWidget* parent) : QWidget(parent) {
  // A 1 px line with 4 px of space on either side, 9 px in all; the margins below reduce
  // contentsRect to that line.
  setFixedSize(1 + 2 * 4, 16);
  setContentsMargins(4, 0, 4, 0);
}

void Separator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(contentsRect(), Paint(PaletteEntry::Border).resolve(palette_now()));
}

Segments::Segments(QWidget* parent) : QFrame(parent) {
  Look l = segs_look();
  auto* row = new QHBoxLayout(this);
  int inset = l.pad_x + border_width(l);
  // Keeps the segments clear of the padding and border that paintEvent draws around them.
  row->setContentsMargins(inset, l.pad_y + border_width(l), inset, l.pad_y + border_width(l));
  row->setSpacing(l.gap);
  row->setAlignment(Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Segments line up in the order they are added, and the layout makes this frame their parent,
// which then deletes them.
void Segments::add(QWidget* segment) { layout()->addWidget(segment); }

void Segments::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Look l = segs_look();
  paint_box(p, rect(), l, background_of(l.background, l));
}

EngineTile::EngineTile(Driver engine, int size, QWidget* parent)
    : QWidget(parent), engine_(engine), tile_(db_tile_look(engine, size)) {
  setFixedSize(size, size);
}

void EngineTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const theme::Palette& pal = palette_now();
  p.setBrush(Paint(tile_.background).resolve(pal));
  p.drawRoundedRect(QRectF(rect()), tile_.radius, tile_.radius);
  // One offset serves both axes because the tile is fixed square: a 16 px icon in a 28 px tile
  // starts at 6, 6.
  double offset = (width() - tile_.icon_px) / 2.0;
  paint_icon(p, QRectF(std::round(offset), std::round(offset), tile_.icon_px, tile_.icon_px), engine_icon(engine_),
             Paint(tile_.icon).resolve(pal));
}

}  // namespace tavix::widgets
