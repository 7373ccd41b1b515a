/*
 * Paints a scrolling list of rows on one viewport and wraps it in a popup frame with an optional
 * search field. Replacing the rows makes relayout compute the offsets in tops_, and painting, hit
 * testing and scrolling to a row work from those offsets, so rows_ and tops_ must keep the same
 * length and order. A click travels from the mouse release through the clicked signal to the
 * popup, which hides and emits chosen. Typed text only goes out as query_changed: nothing here
 * filters, so a listener has to supply the new rows.
 */
#include "widgets/popup_list.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

namespace {
constexpr int kPadX = 8;
constexpr int kIcon = 13;
constexpr int kGap = 8;
constexpr int kDetailMax = 200;

QFont sized(QFont font, double px) {
  font.setPixelSize(static_cast<int>(std::lround(px)));
  return font;
}
}  // namespace

PopupRows::PopupRows(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("pick-list");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, move events arrive only while a button is held, and the hover row would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::PointingHandCursor);
}

void PopupRows::set_rows(std::vector<PopupRow> rows) {
  rows_ = std::move(rows);
  // Both are indexes into the old rows, so they are dropped before the new ones are laid out.
  hover_ = -1;
  current_ = -1;
  relayout();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void PopupRows::set_empty_text(QString text) {
  empty_text_ = std::move(text);
  viewport()->update();
}

void PopupRows::set_max_height(int pixels) {
  max_height_ = pixels;
  relayout();
}

// An index outside the rows clears the current row and leaves the scroll position alone. Otherwise
// the list scrolls just far enough: with a 90 px viewport at value 0, a row at top 95 ends at 125,
// so the value becomes 35.
void PopupRows::set_current(int index) {
  current_ = index >= 0 && static_cast<std::size_t>(index) < rows_.size() ? index : -1;
  if (current_ >= 0) {
    const int top = tops_[static_cast<std::size_t>(current_)];
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) bar->setValue(top);
    if (top + kRowHeight > bar->value() + viewport()->height()) bar->setValue(top + kRowHeight - viewport()->height());
  }
  viewport()->update();
}

// Stores the top of each row in content coordinates, with the separator space placed before the
// row it belongs to. Three rows with a separator above the second get tops 0, 35 and 65, and a
// content height of 95. Must run after each change to rows_ or max_height_.
void PopupRows::relayout() {
  tops_.clear();
  tops_.reserve(rows_.size());
  int y = 0;
  for (const auto& row : rows_) {
    if (row.separator_above) y += kSeparator;
    tops_.push_back(y);
    y += kRowHeight;
  }
  // At least one row high, which leaves room for the empty text, but max_height_ wins if it is
  // smaller still.
  setFixedHeight(std::min(std::max(content_height(), kRowHeight), max_height_));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(kRowHeight);
  verticalScrollBar()->setRange(0, std::max(0, content_height() - viewport()->height()));
}

void PopupRows::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  verticalScrollBar()->setPageStep(viewport()->height());
  // The range depends on the viewport's height, so the one set in relayout has to be worked out
  // again for the new size.
  verticalScrollBar()->setRange(0, std::max(0, content_height() - viewport()->height()));
}

int PopupRows::content_height() const { return tops_.empty() ? 0 : tops_.back() + kRowHeight; }

QSize PopupRows::sizeHint() const { return {280, std::min(std::max(content_height(), kRowHeight), max_height_)}; }

// The rectangle may lie partly or wholly outside the viewport when the row is scrolled away; an
// index past the end gives a null rectangle.
QRect PopupRows::row_rect(std::size_t index) const {
  if (index >= tops_.size()) return {};
  return {0, tops_[index] - verticalScrollBar()->value(), viewport()->width(), kRowHeight};
}

int PopupRows::row_with_id(const QString& id) const {
  // With duplicate ids the first row wins, and an empty id matches nothing, even though rows
  // without an id hold an empty one.
  for (std::size_t k = 0; k < rows_.size(); ++k)
    if (!id.isEmpty() && rows_[k].id == id) return static_cast<int>(k);
  return -1;
}

// Finds the last row that starts at or above the point, then checks that the point is inside it.
// With tops 0, 35 and 65, y 40 gives row 1, while y 32 falls in the separator space after row 0
// and gives -1.
int PopupRows::row_at(QPoint point) const {
  const int y = point.y() + verticalScrollBar()->value();
  auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  if (it == tops_.begin()) return -1;
  const auto index = static_cast<int>(it - tops_.begin()) - 1;
  return y < tops_[static_cast<std::size_t>(index)] + kRowHeight ? index : -1;
}

void PopupRows::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const theme::Palette& palette = palette_now();
  const QFont base = font();
  painter.fillRect(viewport()->rect(), Paint(theme::PaletteEntry::BgElevated).resolve(palette));
  if (rows_.empty()) {
    painter.setFont(sized(base, 12));
    painter.setPen(Paint(theme::PaletteEntry::TextDim).resolve(palette));
    painter.drawText(QRect(kPadX, 6, viewport()->width() - 2 * kPadX, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     empty_text_);
    return;
  }
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  // Only the rows in view are painted.
  auto first = std::upper_bound(tops_.begin(), tops_.end(), top - kRowHeight - kSeparator);
  // Tops ascend, so the loop can start at a binary search result and stop at the first row below
  // the view. At scroll value 100 with a 60 px viewport and plain rows, it paints those with tops
  // 90, 120 and 150.
  for (auto i = static_cast<std::size_t>(first - tops_.begin()); i < rows_.size() && tops_[i] < bottom; ++i) {
    const PopupRow& row = rows_[i];
    const QRect r = row_rect(i);
    if (row.separator_above) {
      painter.setPen(Paint(theme::PaletteEntry::Border).resolve(palette));
      // The middle of the 5 px gap: for a row at y 35 the gap is 30 to 34 and the line sits at 32.
      const int line = r.top() - kSeparator + 2;
      painter.drawLine(QPoint(0, line), QPoint(r.right(), line));
    }
    if (row.heading) {
      painter.setFont(sized(base, 11));
      painter.setPen(Paint(theme::PaletteEntry::TextDim).resolve(palette));
      painter.drawText(r.adjusted(kPadX, 0, -kPadX, 0), Qt::AlignLeft | Qt::AlignVCenter, row.label);
      continue;
    }
    // Headings have already left the loop body, so they get no highlight even when set as current.
    // On a row that is both current and hovered, the current colour wins.
    if (static_cast<int>(i) == current_ || static_cast<int>(i) == hover_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(
          Paint(static_cast<int>(i) == current_ ? theme::PaletteEntry::Selection : theme::PaletteEntry::BgHover)
              .resolve(palette));
      painter.drawRoundedRect(r, 5, 5);
    }
    int x = r.left() + kPadX;
    int right = r.right() - kPadX;
    if (!row.icon.empty()) {
      paint_icon(painter, QRectF(x, r.center().y() - kIcon / 2.0, kIcon, kIcon), row.icon,
                 row.icon_color.resolve(palette));
      x += kIcon + kGap;
    }
    // The detail goes first because the label gets the width that remains. In a 280 px viewport,
    // right starts at 271; a 50 px detail moves it to 213, and with an icon the label starts at
    // 29, leaving it 184 px.
    if (!row.detail.isEmpty()) {
      const QFont detail_font = sized(base, 11);
      const QFontMetrics fm(detail_font);
      const QString text = fm.elidedText(row.detail, Qt::ElideRight, kDetailMax);
      const int w = fm.horizontalAdvance(text);
      painter.setFont(detail_font);
      painter.setPen(row.detail_color.resolve(palette));
      painter.drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, text);
      right -= w + kGap;
    }
    const QFont label_font = sized(base, 12.5);
    painter.setFont(label_font);
    painter.setPen(Paint(theme::PaletteEntry::Text).resolve(palette));
    painter.drawText(QRect(x, r.top(), std::max(0, right - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(label_font).elidedText(row.label, Qt::ElideRight, std::max(0, right - x)));
  }
}

void PopupRows::mouseMoveEvent(QMouseEvent* event) {
  int row = row_at(event->position().toPoint());
  // Headings count as no row, so moving onto one clears the hover.
  if (row >= 0 && rows_[static_cast<std::size_t>(row)].heading) row = -1;
  if (row != hover_) {
    hover_ = row;
    viewport()->update();
  }
}

void PopupRows::leaveEvent(QEvent*) {
  hover_ = -1;
  viewport()->update();
}

void PopupRows::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = row_at(event->position().toPoint());
  if (row >= 0 && !rows_[static_cast<std::size_t>(row)].heading) Q_EMIT clicked(row);
}

PopupList::PopupList(Options options, QWidget* parent) : QFrame(parent, Qt::Popup) {
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(std::max(options.width, 1));
  QPalette pal = palette();
  // Resolved once at construction, whereas the rows resolve their colours on each paint.
  pal.setColor(QPalette::Window, Paint(theme::PaletteEntry::BgElevated).resolve(palette_now()));
  setPalette(pal);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  if (options.search) {
    search_ = new QLineEdit(this);
    search_->setObjectName("pick-search");
    search_->setPlaceholderText(options.placeholder);
    search_->setMinimumHeight(30);
    search_->setTextMargins(4, 0, 4, 0);
    search_->addAction(tinted_icon("search", theme::PaletteEntry::TextDim), QLineEdit::LeadingPosition);
    QFont f = search_->font();
    f.setPixelSize(13);  // 12.5 px rounded
    search_->setFont(f);
    layout->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, &PopupList::query_changed);
  }
  list_ = new PopupRows(this);
  list_->set_max_height(options.max_height);
  layout->addWidget(list_);
  connect(list_, &PopupRows::clicked, this, [this](int index) {
    // Hidden before the signal, so a slot that opens another window does not do so under an open
    // popup.
    if (isVisible()) hide();
    Q_EMIT chosen(index);
  });
}

void PopupList::set_rows(std::vector<PopupRow> rows) {
  list_->set_rows(std::move(rows));
  // The list fixes its own height from its rows, so the frame has to be resized to match.
  adjustSize();
}

void PopupList::open_below(QWidget* anchor) {
  // Without an anchor the popup keeps its present position.
  if (anchor) move(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
  adjustSize();
  show();
  if (search_) search_->setFocus(Qt::PopupFocusReason);
}

}  // namespace tavix::widgets
