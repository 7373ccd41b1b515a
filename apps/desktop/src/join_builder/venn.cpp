/*
 * Draws a join kind as two overlapping circles with the kept regions filled, or as dots and
 * connecting lines for a cross join, and supplies a few small widgets for the builder's layout.
 * The shapes, label positions and the set of filled regions come from the geometry model; the code
 * here turns them into painter calls. A repaint draws the picture first and the labels over it.
 * Colours pass through one HSLA conversion, so palette entries with alpha stay translucent on
 * whatever lies behind them.
 */
#include "join_builder/venn.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavix::join_builder {

namespace {

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A polygon as a path; empty (skipped) when it has no points.
QPainterPath path_of(const std::vector<QPointF>& points, bool closed) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  if (closed) path.closeSubpath();
  return path;
}

}  // namespace

// The hue counts in turns and wraps instead of clamping: 1.25 becomes 0.25 and -0.25 becomes 0.75.
// The other parts are clamped because fromHslF rejects values outside 0 to 1.
QColor hsla_color(const theme::Hsla& c, float alpha) {
  return QColor::fromHslF(unit(c.h - std::floor(c.h)), unit(c.s), unit(c.l), unit(c.a * alpha));
}

void paint_venn(QPainter& painter, const QRectF& bounds, JoinKind kind, bool names, const theme::Palette& palette) {
  painter.setRenderHint(QPainter::Antialiasing);
  const theme::Hsla& accent = palette.accent();
  if (kind == JoinKind::Cross) {
    const CrossPicture cross = cross_picture(bounds, names);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hsla_color(accent, 0.7f), cross.line_width));
    for (const auto& [a, b] : cross.lines) painter.drawPath(path_of({a, b}, false));
    painter.setPen(Qt::NoPen);
    painter.setBrush(hsla_color(accent));
    for (const auto& dot : cross.dots) painter.drawPath(path_of(dot, true));
    return;
  }
  const VennSizes s = venn_sizes(bounds.width(), bounds.height(), names);
  const auto fill = filled(kind);
  painter.setPen(Qt::NoPen);
  painter.setBrush(hsla_color(accent, 0.42f));
  // The region's numeric value is its index in `fill`. Fills go down before the outlines, so the
  // circle lines stay crisp over the tinted areas.
  for (Region r : {Region::AOnly, Region::Middle, Region::BOnly})
    if (fill[static_cast<std::size_t>(r)]) painter.drawPath(path_of(region(s, r, bounds.topLeft()), true));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(hsla_color(palette.text_muted(), 0.75f), names ? 1.5 : 1.0));
  for (double cx : {s.lx, s.rx})
    painter.drawPath(path_of(circle(QPointF(bounds.x() + cx, bounds.y() + s.cy), s.r, 96), true));
}

// The palette is kept as a member of its own, so a theme change shows once a new widget is built
// with the new palette.
Venn::Venn(JoinKind kind, std::optional<std::pair<std::string, std::string>> names, std::optional<RegionCounts> counts,
           const theme::Palette& palette, int w, int h, QWidget* parent)
    : QWidget(parent), kind_(kind), names_(std::move(names)), counts_(counts), palette_(palette) {
  setFixedSize(w, h);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Venn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds(rect());
  paint_venn(painter, bounds, kind_, names_.has_value(), palette_);
  const double font_px = names_ ? 12 : 10;
  for (const VennLabel& label : venn_labels(kind_, names_, counts_, bounds.width(), bounds.height())) {
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(font_px));
    font.setWeight(static_cast<QFont::Weight>(label.weight));
    painter.setFont(font);
    painter.setPen(hsla_color(palette_[label.color]));
    // The label's x and y are the centre of its box. At 12 px the box starts 9 px above y and is
    // 18 px high; text wider than the box is elided instead of spilling into the next region.
    const QRectF box(label.x - label.width / 2, label.y - 0.75 * font_px, label.width, font_px * 1.5);
    const QString text = QFontMetrics(font).elidedText(QString::fromStdString(label.text), Qt::ElideRight,
                                                       static_cast<int>(box.width()));
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
  }
}

Venn* venn(JoinKind kind, std::optional<std::pair<std::string, std::string>> names, std::optional<RegionCounts> counts,
           const theme::Palette& palette, int w, int h) {
  return new Venn(kind, std::move(names), counts, palette, w, h);
}

QWidget* letter(const QString& text, const theme::Palette& palette, QWidget* parent) {
  auto* badge = new QLabel(text, parent);
  badge->setObjectName("jb-letter");
  badge->setFixedSize(20, 20);
  badge->setAlignment(Qt::AlignCenter);
  const QColor bg = hsla_color(palette.bg_active());
  const QColor fg = hsla_color(palette.text_muted());
  // HexArgb keeps the alpha in the style sheet; the plain colour name would drop it. The 10 px
  // radius is half of the 20 px side, which makes the badge round.
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; font-size: 11px; "
                                      "font-weight: 600; }")
                           .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
  return badge;
}

namespace {

QWidget* flex_gap(QBoxLayout::Direction direction, int gap, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QBoxLayout(direction, box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(gap);
  if (direction == QBoxLayout::LeftToRight) layout->setAlignment(Qt::AlignVCenter);
  return box;
}

}  // namespace

QWidget* h_flex_gap(int gap, QWidget* parent) { return flex_gap(QBoxLayout::LeftToRight, gap, parent); }

QWidget* v_flex_gap(int gap, QWidget* parent) { return flex_gap(QBoxLayout::TopToBottom, gap, parent); }

}  // namespace tavix::join_builder
