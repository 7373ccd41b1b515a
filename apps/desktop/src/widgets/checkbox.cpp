/*
 * Draws a small checkbox and a labelled row around it. The row turns a left-button release into
 * `clicked` but leaves the box as it is, so the receiver has to call `set_checked` for the mark to
 * change.
 */
#include "widgets/checkbox.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "theme/check_style.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

Checkbox::Checkbox(bool checked, QWidget* parent) : QWidget(parent), checked_(checked) {
  setFixedSize(13, 13);
  // Lets mouse events through to the parent, so a click on the box counts as a click on the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Checkbox::set_checked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  update();
}

void Checkbox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = palette_now();
  theme::paint_check_box(
      p, QRectF(0.5, 0.5, 12, 12), checked_, false,
      {Paint(theme::PaletteEntry::BorderStrong).resolve(palette), Paint(theme::PaletteEntry::BgInput).resolve(palette),
       Paint(theme::PaletteEntry::Accent).resolve(palette), Qt::white});
}

CheckRow::CheckRow(const QString& id, const QString& label, const QString& hint, bool checked, bool enabled,
                   QWidget* parent)
    : QWidget(parent), box_(new Checkbox(checked, this)), enabled_(enabled) {
  setObjectName(id);
  setFixedHeight(30);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(box_);
  const auto& palette = palette_now();
  auto* text = new QLabel(label, this);
  text->setObjectName(id + "-label");
  QFont f = text->font();
  f.setPixelSize(12);
  text->setFont(f);
  QPalette p = text->palette();
  // Label colours are resolved once, here, whereas the box looks up the palette at every paint.
  p.setColor(QPalette::WindowText, Paint(theme::PaletteEntry::Text).resolve(palette));
  text->setPalette(p);
  row->addWidget(text);
  if (!hint.isEmpty()) {
    auto* dim = new QLabel(hint, this);
    QFont hf = dim->font();
    hf.setPixelSize(11);
    dim->setFont(hf);
    QPalette hp = dim->palette();
    hp.setColor(QPalette::WindowText, Paint(theme::PaletteEntry::TextDim).resolve(palette));
    dim->setPalette(hp);
    row->addWidget(dim);
  }
  row->addStretch(1);
  if (enabled) {
    setCursor(Qt::PointingHandCursor);
  } else {
    // The effect fades the whole row with its children. The widget isn't disabled in Qt's sense;
    // `enabled_` is what stops the clicks.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.5);
    setGraphicsEffect(fade);
  }
}

void CheckRow::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the row, so dragging off it before letting go cancels the click.
  if (enabled_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

}  // namespace tavix::widgets
