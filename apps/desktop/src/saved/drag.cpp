/*
 * Packs a saved query's id and name into a private MIME type, reads them back on a drop, and
 * paints the ghost shown while dragging. The stream carries no field names, so to_mime and
 * from_mime must keep the same fields in the same order.
 */
#include "saved/drag.hpp"

#include "saved/dialog_parts.hpp"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>

#include "widgets/elements.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::saved {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

QFont ghost_font(const QWidget* w) { return font_px(12, w); }

constexpr int kHeight = 26;
constexpr int kPad = 10;
constexpr int kGap = 6;
constexpr int kIcon = 13;

}  // namespace

std::unique_ptr<QMimeData> to_mime(const DragSaved& drag) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << QString::fromStdString(drag.id) << QString::fromStdString(drag.name);
  auto mime = std::make_unique<QMimeData>();
  mime->setData(kDragSavedMime, bytes);
  return mime;
}

std::optional<DragSaved> from_mime(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(kDragSavedMime)) return std::nullopt;
  QByteArray bytes = mime->data(kDragSavedMime);
  QDataStream in(&bytes, QIODevice::ReadOnly);
  QString id;
  QString name;
  in >> id >> name;
  // A truncated payload leaves the stream in an error state. An empty id is refused as well, since
  // drop targets work by id; an empty name is let through.
  if (in.status() != QDataStream::Ok || id.isEmpty()) return std::nullopt;
  return DragSaved{id.toStdString(), name.toStdString()};
}

DragPreview::DragPreview(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
  setObjectName("drag-preview");
  // Keeps the corners outside the rounded frame transparent in the grabbed pixmap.
  setAttribute(Qt::WA_TranslucentBackground);
  resize(sizeHint());
}

QSize DragPreview::sizeHint() const {
  // Must add up the same offsets as paintEvent: a name 80 px wide gives 10 + 13 + 6 + 80 + 10 =
  // 119.
  return {kPad + kIcon + kGap + QFontMetrics(ghost_font(this)).horizontalAdvance(name_) + kPad, kHeight};
}

void DragPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = widgets::palette_now();
  const QColor accent = Paint(PaletteEntry::Accent).resolve(palette);
  p.setPen(QPen(accent, 1));
  p.setBrush(Paint(PaletteEntry::BgElevated).resolve(palette));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  widgets::paint_icon(p, QRectF(kPad, (kHeight - kIcon) / 2.0, kIcon, kIcon), "file-code", accent);
  p.setFont(ghost_font(this));
  p.setPen(Paint(PaletteEntry::Text).resolve(palette));
  p.drawText(QRectF(kPad + kIcon + kGap, 0, width() - kPad - kIcon - kGap, kHeight), Qt::AlignVCenter, name_);
}

QPixmap drag_pixmap(const std::string& name) {
  // The ghost is never shown: grab renders it off screen, and the widget ends with this call while
  // the pixmap lives on.
  DragPreview ghost(QString::fromStdString(name));
  ghost.resize(ghost.sizeHint());
  return ghost.grab();
}

}  // namespace tavix::saved
