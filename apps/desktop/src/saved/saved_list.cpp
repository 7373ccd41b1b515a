/*
 * Paints folder and query rows of two fixed heights and turns mouse and drag events into row
 * indexes. set_rows() stores the rows with their top offsets, and both painting and hit testing
 * read those offsets, so what is drawn and what is hit agree. Press, move and release share
 * `press_` to tell a click from a drag. Results leave through callbacks that may be unset; a drop
 * just reports the query and its folder, and the rows stay as they are until set_rows() is called
 * again.
 */
#include "saved/saved_list.hpp"
#include "saved/dialog_parts.hpp"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "saved/drag.hpp"
#include "saved/library_text.hpp"
#include "theme/ui.hpp"
#include "widgets/elements.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::saved::library {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

constexpr int kPadTop = 4;

QColor color(PaletteEntry e) { return Paint(e).resolve(widgets::palette_now()); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

SavedList::SavedList(QWidget* parent) : QWidget(parent) {
  setObjectName("lib-saved-rows");
  // Without tracking, Qt sends moves only while a button is down and the hover would not follow
  // the mouse.
  setMouseTracking(true);
  setAcceptDrops(true);
  // Fills the list area: a drop below the last row moves to the top level.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void SavedList::set_empty(std::string text) {
  empty_ = std::move(text);
  update();
}

int SavedList::height_of(std::size_t i) const {
  return std::holds_alternative<FolderRow>(rows_[i]) ? kFolderH : kQueryH;
}

// `tops_` must keep one entry per row, as painting and hit testing index both with the same
// number. A folder followed by two queries gets the tops 4, 30 and 70 and a minimum height of 114.
void SavedList::set_rows(std::vector<Row> rows, std::optional<std::string> highlighted, std::string conn_id) {
  rows_ = std::move(rows);
  highlighted_ = std::move(highlighted);
  conn_id_ = std::move(conn_id);
  tops_.clear();
  int top = kPadTop;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    tops_.push_back(top);
    top += height_of(i);
  }
  // The old index could now mean a different row; the next mouse move finds the right one.
  hover_ = -1;
  setMinimumHeight(top + kPadTop);
  update();
}

// Folders and queries share one numbering, so a folder followed by a query gives "sf-0" and
// "sq-1".
QString SavedList::element_id(std::size_t index) const {
  return widgets::element_id(std::holds_alternative<FolderRow>(rows_[index]) ? "sf" : "sq", index);
}

QRect SavedList::rect_of(const QString& id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (element_id(i) == id) return {4, tops_[i], width() - 8, height_of(i)};
  return {};
}

// A row owns its top pixel but not the one below its last, so touching rows can't both match: with
// a folder first, y = 30 is already the second row. The 4 px margins at the sides, the padding and
// the space below the rows give -1.
int SavedList::row_at(QPoint p) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (p.y() >= tops_[i] && p.y() < tops_[i] + height_of(i) && p.x() >= 4 && p.x() < width() - 4)
      return static_cast<int>(i);
  return -1;
}

bool SavedList::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const int i = row_at(static_cast<QHelpEvent*>(e)->pos());
    const auto* q = i < 0 ? nullptr : std::get_if<QueryRow>(&rows_[static_cast<std::size_t>(i)]);
    // Returning here keeps QWidget from showing the text set earlier for another row.
    if (!q) {
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    // Set just before the base class shows it, so the tooltip belongs to the row under the mouse.
    setToolTip(qs(saved_tooltip(q->query)));
  }
  return QWidget::event(e);
}

void SavedList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (drag_over_) {
    QColor back = color(PaletteEntry::Accent);
    back.setAlphaF(0.06F);
    p.fillRect(rect(), back);
  }
  if (rows_.empty() && !empty_.empty()) {
    const QRect icon(width() / 2 - 13, 28, 26, 26);
    widgets::paint_icon(p, icon, "bookmark", color(PaletteEntry::TextDim));
    p.setFont(font_px(12, this));
    p.setPen(color(PaletteEntry::TextDim));
    p.drawText(QRect(18, 28 + 26 + 8, width() - 36, 200), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               qs(empty_));
  }
  const QFont name_font = font_px(12.5F, this);
  const QFont count_font = font_px(11, this);
  const QFont meta_font = font_px(10.5F, this, true);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const QRect box(4, tops_[i], width() - 8, height_of(i));
    if (!box.intersects(e->rect())) continue;
    const bool hovered = static_cast<int>(i) == hover_;
    if (const auto* f = std::get_if<FolderRow>(&rows_[i])) {
      // An invalid color means no background. The drop target wins over the hover.
      QColor back;
      if (static_cast<int>(i) == drag_row_) {
        back = color(PaletteEntry::Accent);
        back.setAlphaF(0.18F);
      } else if (hovered) {
        back = color(PaletteEntry::BgHover);
      }
      if (back.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(box, 5, 5);
      }
      // At depth 1 the chevron starts at x = 26, the folder icon at 43 and the name at 62.
      int x = box.left() + 8 + 14 * static_cast<int>(f->depth);
      const int mid = box.top() + box.height() / 2;
      widgets::paint_icon(p, QRectF(x, mid - 6, 12, 12), f->open ? "chevron-down" : "chevron-right",
                          color(PaletteEntry::TextDim));
      x += 12 + 5;
      widgets::paint_icon(p, QRectF(x, mid - 7, 14, 14), f->open ? "folder-open" : "folder",
                          color(PaletteEntry::Accent));
      x += 14 + 5;
      const QString count = QString::number(f->count);
      p.setFont(count_font);
      // The count is measured first; the name gets the width left over and is elided to fit.
      const int cw = QFontMetrics(count_font).horizontalAdvance(count);
      p.setPen(color(PaletteEntry::TextDim));
      p.drawText(QRect(box.right() - 10 - cw, box.top(), cw + 1, box.height()), Qt::AlignVCenter, count);
      p.setFont(name_font);
      p.setPen(color(PaletteEntry::Text));
      const int nw = box.right() - 10 - cw - 5 - x;
      p.drawText(QRect(x, box.top(), nw, box.height()), Qt::AlignVCenter,
                 QFontMetrics(name_font).elidedText(qs(folder_name(f->path)), Qt::ElideRight, nw));
      continue;
    }
    const auto& q = std::get<QueryRow>(rows_[i]);
    const bool highlighted = highlighted_ && *highlighted_ == q.query.id;
    if (hovered || highlighted) {
      p.setPen(Qt::NoPen);
      // Hover wins over the selection when a row has both.
      p.setBrush(color(hovered ? PaletteEntry::BgHover : PaletteEntry::BgActive));
      p.drawRoundedRect(box, 5, 5);
    }
    // 25 is the folder row's 8 + 12 + 5, so a query's icon lines up with the folder icons of the
    // same depth.
    int x = box.left() + 25 + 14 * static_cast<int>(q.depth);
    const int line1 = box.top() + 4;
    widgets::paint_icon(p, QRectF(x, line1 + 3, 13, 13), q.query.favorite ? "star-fill" : "file-code",
                        color(q.query.favorite ? PaletteEntry::Warning : PaletteEntry::TextMuted));
    const int name_x = x + 13 + 6;
    // The right edge for the name; a badge moves it left by its own width plus a 6 px gap.
    int right = box.right() - 10;
    if (auto badge = badge_for(q.query, conn_id_)) {
      const QFont bf = font_px(10, this);
      const QString text = qs(badge->text);
      const int bw = QFontMetrics(bf).horizontalAdvance(text) + 10;
      QColor tint = color(badge->color);
      QColor back = tint;
      back.setAlphaF(0.16F);
      const QRect br(right - bw, line1 + 2, bw, 15);
      p.setPen(Qt::NoPen);
      p.setBrush(back);
      p.drawRoundedRect(br, 3, 3);
      p.setFont(bf);
      p.setPen(tint);
      p.drawText(br, Qt::AlignCenter, text);
      right -= bw + 6;
    }
    p.setFont(name_font);
    p.setPen(color(PaletteEntry::Text));
    p.drawText(QRect(name_x, line1, right - name_x, 19), Qt::AlignVCenter,
               QFontMetrics(name_font).elidedText(qs(q.query.name), Qt::ElideRight, right - name_x));
    p.setFont(meta_font);
    p.setPen(color(PaletteEntry::TextDim));
    // The second line ignores the badge and runs to the row's full inner width.
    const int mw = box.right() - 10 - name_x;
    p.drawText(QRect(name_x, line1 + 19, mw, 14), Qt::AlignVCenter,
               QFontMetrics(meta_font).elidedText(qs(one_line(saved_meta(q.query, q.flat), 120)), Qt::ElideRight, mw));
  }
}

void SavedList::mousePressEvent(QMouseEvent* e) {
  const int i = row_at(e->position().toPoint());
  // Cleared before the checks, so a press beside the rows or with another button can't end as a
  // click.
  press_ = -1;
  if (i < 0) return;
  // The menu opens on the press itself, while a left press just remembers its row until the
  // release or a drag.
  if (e->button() == Qt::RightButton) {
    if (on_menu) on_menu(static_cast<std::size_t>(i), e->globalPosition().toPoint());
    return;
  }
  if (e->button() == Qt::LeftButton) {
    press_ = i;
    press_at_ = e->position().toPoint();
  }
}

void SavedList::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (press_ >= 0 && (e->buttons() & Qt::LeftButton) &&
      (at - press_at_).manhattanLength() >= QApplication::startDragDistance()) {
    const std::size_t i = static_cast<std::size_t>(press_);
    // Cleared before the drag starts, so the release that ends it is not taken for a click. A
    // folder row dragged this far starts nothing and loses its click too.
    press_ = -1;
    if (const auto* q = std::get_if<QueryRow>(&rows_[i])) {
      auto* drag = new QDrag(this);
      drag->setMimeData(to_mime({q->query.id, q->query.name}).release());
      drag->setPixmap(drag_pixmap(q->query.name));
      // Blocks in a nested event loop until the drop. A drop on this list runs `on_drop`
      // meanwhile, which may replace the rows, so `q` must not be read afterwards.
      drag->exec(Qt::MoveAction);
    }
    return;
  }
  const int i = row_at(at);
  if (i != hover_) {
    hover_ = i;
    update();
  }
}

// A click counts if the button is released on the row where it was pressed. `press_` is reset
// before the callback, which may change the rows.
void SavedList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || press_ < 0) return;
  const int i = row_at(e->position().toPoint());
  const int pressed = press_;
  press_ = -1;
  if (i == pressed && on_click) on_click(static_cast<std::size_t>(i));
}

void SavedList::leaveEvent(QEvent*) {
  hover_ = -1;
  update();
}

void SavedList::dragEnterEvent(QDragEnterEvent* e) {
  if (!e->mimeData()->hasFormat(kDragSavedMime)) return;
  e->acceptProposedAction();
  drag_over_ = true;
  update();
}

void SavedList::dragMoveEvent(QDragMoveEvent* e) {
  if (!e->mimeData()->hasFormat(kDragSavedMime)) return;
  e->acceptProposedAction();
  const int i = row_at(e->position().toPoint());
  // Just folder rows light up as targets. Over a query row, even one inside a folder, the list
  // tint alone remains, since such a drop goes to the top level.
  const int folder = i >= 0 && std::holds_alternative<FolderRow>(rows_[static_cast<std::size_t>(i)]) ? i : -1;
  if (folder != drag_row_) {
    drag_row_ = folder;
    update();
  }
}

void SavedList::dragLeaveEvent(QDragLeaveEvent*) {
  drag_over_ = false;
  drag_row_ = -1;
  update();
}

void SavedList::dropEvent(QDropEvent* e) {
  if (drop(e->mimeData(), e->position().toPoint())) e->acceptProposedAction();
}

// Clears the drag marks itself because Qt sends no leave event after a drop. True means the data
// held a saved query, whether or not `on_drop` is set.
bool SavedList::drop(const QMimeData* mime, QPoint at) {
  drag_over_ = false;
  drag_row_ = -1;
  update();
  auto dragged = from_mime(mime);
  if (!dragged) return false;
  // Over a folder row the query goes into it; anywhere else, to the top level.
  const int i = row_at(at);
  // A copy of the path, so it stays valid if `on_drop` replaces the rows.
  std::string folder;
  if (i >= 0)
    if (const auto* f = std::get_if<FolderRow>(&rows_[static_cast<std::size_t>(i)])) folder = f->path;
  if (on_drop) on_drop(dragged->id, folder);
  return true;
}

}  // namespace tavix::saved::library
