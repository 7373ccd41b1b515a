/*
 * Draws the palette overlay and turns keys and clicks into signals, changing no palette state
 * itself. PaletteView lays out the query input, the list and the footer, and show_palette copies
 * the query and count into them while handing the list a pointer to the Palette. PaletteList
 * paints rows straight from that pointer, so the Palette must stay alive until dismiss clears it.
 * Edits, moves, clicks and Enter leave as signals, and the outcome comes back through the next
 * show_palette. Row numbers in signals are positions in `filtered`, not in `items`.
 */
#include "workspace/palette_view.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "keys/label.hpp"
#include "widgets/elements.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"

namespace tavix::app {

using theme::PaletteEntry;

namespace {

// Resolved against the current theme on each call, so a repaint after a theme change picks up the
// new colours.
QColor entry_color(PaletteEntry e) {
  widgets::Paint paint(e);
  return paint.resolve(widgets::palette_now());
}

// Pixel sizes are whole numbers in Qt, so halves round up: 11.5 becomes 12 and 10.5 becomes 11.
// The floor of 1 keeps the size valid, as Qt rejects zero and less.
QFont sized_font(const QWidget* w, double px, int weight = 400) {
  QFont f = w->font();
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QWidget* hint_group(const QString& cap, const QString& word, QWidget* parent) {
  auto* g = new QWidget(parent);
  auto* h = new QHBoxLayout(g);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  h->addWidget(widgets::kbd(cap, g));
  h->addWidget(new QLabel(word, g));
  return g;
}

}  // namespace

// Clamped before the cast, so a huge count can't overflow the int. 0 entries give 34, 5 give 170,
// and 12 or more give 408.
int palette_list_height(std::size_t entries) {
  return kPaletteRow * static_cast<int>(std::clamp<std::size_t>(entries, 1, kPaletteVisibleRows));
}

// The callers' count is the filtered list after its cut, so it stays at 400 however many items
// matched.
std::string palette_count_text(PaletteMode mode, std::size_t entries) {
  return fmt::format("{} · {} results", palette_title(mode), entries);
}

PaletteList::PaletteList(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("palette-list");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events arrive only while a button is held, and the hover row would not
  // follow the mouse.
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::PointingHandCursor);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kPaletteRow);
}

// The pointer is kept and read again by later paints and hit tests. Call this again after each
// refilter, since the scroll range depends on the number of rows.
void PaletteList::show_palette(const Palette* palette) {
  palette_ = palette;
  update_range();
  viewport()->update();
}

// The range ends where the last row touches the bottom edge: 20 rows in a 408 px viewport give 680
// - 408 = 272. A list that fits gets 0 and can't scroll.
void PaletteList::update_range() {
  int rows = palette_ ? static_cast<int>(palette_->filtered.size()) : 0;
  int total = rows * kPaletteRow;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

// Scrolls by the least amount that shows the whole row. With a 408 px viewport at offset 0, row 12
// spans 408 to 442, so the offset becomes 34. A row already in view only causes the repaint that
// moves the highlight.
void PaletteList::reveal_selection() {
  if (!palette_ || palette_->filtered.empty()) return;
  int top = static_cast<int>(palette_->selection) * kPaletteRow;
  int bottom = top + kPaletteRow;
  QScrollBar* bar = verticalScrollBar();
  if (top < bar->value())
    bar->setValue(top);
  else if (bottom > bar->value() + viewport()->height())
    bar->setValue(bottom - viewport()->height());
  viewport()->update();
}

int PaletteList::row_at(const QPoint& p) const {
  if (!palette_) return -1;
  int row = (p.y() + verticalScrollBar()->value()) / kPaletteRow;
  // The test on p.y() is needed because integer division rounds towards zero: at offset 0, y = -5
  // would count as row 0.
  if (p.y() < 0 || row < 0 || row >= static_cast<int>(palette_->filtered.size())) return -1;
  return row;
}

// The range depends on the viewport's height, so it is computed again here, also after
// show_palette has set a new fixed height.
void PaletteList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_range();
}

void PaletteList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  int row = row_at(event->position().toPoint());
  if (row >= 0) Q_EMIT row_clicked(row);
  event->accept();
}

void PaletteList::mouseMoveEvent(QMouseEvent* event) {
  int row = row_at(event->position().toPoint());
  // Repaints only when the pointer crosses into another row, not on every move.
  if (row != hover_) {
    hover_ = row;
    viewport()->update();
  }
}

void PaletteList::leaveEvent(QEvent*) {
  hover_ = -1;
  viewport()->update();
}

void PaletteList::paintEvent(QPaintEvent*) {
  if (!palette_) return;
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  int offset = verticalScrollBar()->value();
  int first = offset / kPaletteRow;
  // An empty list makes this -1 and the loop doesn't run. At offset 50 with a 408 px viewport,
  // rows 1 to 13 are painted, row 1 starting at y = -16 and partly cut off.
  int last =
      std::min<int>(static_cast<int>(palette_->filtered.size()) - 1, (offset + viewport()->height()) / kPaletteRow);
  const theme::Palette& colors = widgets::palette_now();
  QColor text = entry_color(PaletteEntry::Text), dim = entry_color(PaletteEntry::TextDim);
  QColor accent = entry_color(PaletteEntry::Accent);
  QFont label_font = sized_font(this, 13), detail_font = sized_font(this, 11.5), cap_font = sized_font(this, 10.5);
  int w = viewport()->width();
  for (int row = first; row <= last; ++row) {
    const PItem& item = palette_->items[palette_->filtered[static_cast<std::size_t>(row)]];
    QRectF box(0, row * kPaletteRow - offset, w, kPaletteRow);
    bool selected = static_cast<std::size_t>(row) == palette_->selection;
    // The selected colour wins when the pointer is on the selected row.
    if (selected || row == hover_) {
      QPainterPath path;
      path.addRoundedRect(box, 6, 6);
      p.fillPath(path, entry_color(selected ? PaletteEntry::BgActive : PaletteEntry::BgHover));
    }
    double x = 12, right = w - 12;
    QColor tint = item.color ? widgets::Paint(*item.color).resolve(colors) : accent;
    widgets::paint_icon(p, QRectF(x, box.top() + 10, 14, 14), item.icon, tint);
    x += 14 + 10;
    // Right to left: the key cap, then the detail; the label takes what is left.
    if (item.key) {
      // The binding text is turned into its display label first, because the cap's width is
      // measured from what is drawn.
      QString cap = QString::fromStdString(keys::label(*item.key));
      QFontMetricsF fm(cap_font);
      double cw = fm.horizontalAdvance(cap) + 10;
      QRectF r(right - cw, box.top() + 8, cw, 18);
      QPainterPath path;
      path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      p.fillPath(path, entry_color(PaletteEntry::BgInput));
      p.setPen(entry_color(PaletteEntry::BorderStrong));
      p.drawPath(path);
      p.setFont(cap_font);
      p.setPen(entry_color(PaletteEntry::TextMuted));
      p.drawText(r, Qt::AlignCenter, cap);
      // `right` is the free edge that moves left as parts are placed; the detail and then the
      // label are fitted against it.
      right = r.left() - 10;
    }
    QString detail = QString::fromStdString(item.detail);
    QFontMetricsF dm(detail_font);
    double dw = dm.horizontalAdvance(detail);
    p.setFont(detail_font);
    p.setPen(dim);
    // The extra pixel keeps a fractional text width from clipping the last glyph.
    p.drawText(QRectF(right - dw, box.top(), dw + 1, kPaletteRow), Qt::AlignVCenter | Qt::AlignLeft, detail);
    right -= dw + 10;
    p.setFont(label_font);
    p.setPen(text);
    QFontMetricsF lm(label_font);
    // A long detail can push `right` past `x`, so the width is held at 0 or more; otherwise the
    // label is shortened with an ellipsis.
    QString label = lm.elidedText(QString::fromStdString(item.label), Qt::ElideRight, std::max(0.0, right - x));
    p.drawText(QRectF(x, box.top(), std::max(0.0, right - x), kPaletteRow), Qt::AlignVCenter | Qt::AlignLeft, label);
  }
}

// The layer is meant to cover its parent, with the panel centred 90 px below the top and the
// stretch taking the rest. It starts hidden, which makes the first show_palette take the branch
// that styles and shows it.
PaletteView::PaletteView(QWidget* parent) : QWidget(parent) {
  setObjectName("palette-layer");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 90, 0, 0);
  outer->setSpacing(0);
  panel_ = new QFrame(this);
  panel_->setObjectName("palette");
  panel_->setFixedWidth(640);
  panel_->setMaximumHeight(520);
  panel_->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(panel_, 0, Qt::AlignHCenter | Qt::AlignTop);
  outer->addStretch(1);
  auto* col = new QVBoxLayout(panel_);
  col->setContentsMargins(1, 1, 1, 1);
  col->setSpacing(0);

  auto* header = new QFrame(panel_);
  header->setObjectName("palette-header");
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(8, 8, 8, 8);
  input_ = new QLineEdit(header);
  input_->setObjectName("palette-input");
  input_->addAction(widgets::tinted_icon("icons/search.svg", PaletteEntry::TextDim), QLineEdit::LeadingPosition);
  hl->addWidget(input_);
  col->addWidget(header);

  auto* body = new QWidget(panel_);
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(6, 6, 6, 6);
  bl->setSpacing(0);
  list_ = new PaletteList(body);
  bl->addWidget(list_);
  empty_ = new QLabel("No matches", body);
  empty_->setObjectName("palette-empty");
  empty_->setContentsMargins(16, 16, 16, 16);
  bl->addWidget(empty_);
  col->addWidget(body);

  auto* footer = new QFrame(panel_);
  footer->setObjectName("palette-footer");
  auto* fl = new QHBoxLayout(footer);
  fl->setContentsMargins(12, 6, 12, 6);
  fl->setSpacing(12);
  fl->addWidget(hint_group("↑↓", "navigate", footer));
  fl->addWidget(hint_group(QString::fromStdString(keys::label("enter")), "open", footer));
  fl->addWidget(hint_group("esc", "close", footer));
  fl->addStretch(1);
  count_ = new QLabel(footer);
  count_->setObjectName("palette-count");
  fl->addWidget(count_);
  col->addWidget(footer);

  // Up, Down and Escape are caught before the input handles them, so typing and moving through the
  // list work without a change of focus. Enter is left to the input's returnPressed.
  input_->installEventFilter(this);
  panel_->installEventFilter(this);
  // textEdited fires for the user's typing but not for setText, so show_palette can write the
  // query back without starting another filter round.
  QObject::connect(input_, &QLineEdit::textEdited, this, [this](const QString& t) { Q_EMIT query_changed(t); });
  QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { Q_EMIT confirm_requested(); });
  QObject::connect(list_, &PaletteList::row_clicked, this, [this](int row) { Q_EMIT row_clicked(row); });
  restyle();
  hide();
}

// The colours are written into the sheet as text, so it must be rebuilt to follow a theme change.
// The single arg call fills all places at once, so a substituted value is never scanned for
// further place markers.
void PaletteView::restyle() {
  setStyleSheet(QString("QFrame#palette { background: %1; border: 1px solid %2; border-radius: 10px; }"
                        "QFrame#palette-header { border-bottom: 1px solid %3; }"
                        "QFrame#palette-footer { border-top: 1px solid %3; }"
                        "QFrame#palette-footer QLabel { color: %4; %5 }"
                        "QLabel#palette-empty { color: %4; %6 }"
                        "QLineEdit#palette-input { background: transparent; border: none; color: %7; %8 }")
                    .arg(css(PaletteEntry::BgElevated), css(PaletteEntry::BorderStrong), css(PaletteEntry::Border),
                         css(PaletteEntry::TextDim), font_size(11), font_size(12.5), css(PaletteEntry::Text),
                         font_size(14)));
}

void PaletteView::show_palette(const Palette& palette) {
  // The placeholder is a string_view, which need not end in a null byte, so its length is passed
  // along.
  QString placeholder = QString::fromUtf8(palette_placeholder(palette.mode).data(),
                                          static_cast<qsizetype>(palette_placeholder(palette.mode).size()));
  if (input_->placeholderText() != placeholder) input_->setPlaceholderText(placeholder);
  QString query = QString::fromStdString(palette.query);
  // Written only when different, because setText moves the cursor to the end and would disturb an
  // edit in the middle of the query.
  if (input_->text() != query) input_->setText(query);
  list_->setFixedHeight(palette_list_height(palette.filtered.size()));
  list_->show_palette(&palette);
  // Comes after the list has its new palette and range. Without the flag, the offset is left alone
  // so that moving the selection doesn't jump to the top.
  if (palette.scroll_reset) list_->verticalScrollBar()->setValue(0);
  empty_->setVisible(palette.filtered.empty());
  count_->setText(QString::fromStdString(palette_count_text(palette.mode, palette.filtered.size())));
  // No layout places the layer, so each call fits it to the parent's current size.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  // Styling is renewed only on the way from hidden to visible, not on each keystroke.
  if (isHidden()) {
    restyle();
    show();
  }
  raise();
}

// The list lets go of the palette before hiding, so a late paint or mouse event can't read a state
// that has been destroyed.
void PaletteView::dismiss() {
  list_->show_palette(nullptr);
  hide();
}

// Returning true swallows the event; other keys go on to the widget that was being watched.
bool PaletteView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == input_ || watched == panel_)) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        Q_EMIT close_requested();
        return true;
      case Qt::Key_Up:
        Q_EMIT move_requested(-1);
        return true;
      case Qt::Key_Down:
        Q_EMIT move_requested(1);
        return true;
      default:
        break;
    }
  }
  if (event->type() == QEvent::MouseButtonPress && watched == panel_) {
    // A press inside the panel stops there.
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The panel is a direct child, so its geometry and the event's position share the layer's
// coordinates.
void PaletteView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !panel_->geometry().contains(event->position().toPoint()))
    Q_EMIT close_requested();
  event->accept();
}

void PaletteView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black at alpha 64 of 255 darkens the workspace by about a quarter; child widgets paint on top
  // of it and stay undimmed.
  p.fillRect(rect(), QColor(0, 0, 0, 64));
}

}  // namespace tavix::app
