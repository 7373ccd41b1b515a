/*
 * Shows the diagram search hits as a popup list that paints its rows straight from the tab. The
 * tab owns the hits, the current index and the tables; the model keeps only a copy of the hits to
 * notice changes, and the delegate looks each row up again when it paints. After the tab's search
 * state changes, sync has to run so that row count, height, scroll position and highlight follow.
 * A left press reports the row number through the callback and changes nothing in the list itself.
 */
#include "erd/search_list.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "erd/canvas/qt_surface.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/erd_tab.hpp"
#include "theme/ui.hpp"

namespace tavix::erd {

/// The hits as rows; the data is read from the tab when painted.
class SearchList::Rows : public QAbstractListModel {
 public:
  explicit Rows(const ErdTab& tab, QObject* parent) : QAbstractListModel(parent), tab_(tab) {}
  // A flat list: only the invisible root has rows. The count is the one taken at the last sync,
  // not the tab's live size, so the view never sees rows change without a reset.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(count_); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    auto k = static_cast<std::size_t>(index.row());
    // The tab may have changed since the last sync, so both the hit position and the table index
    // it holds are checked against the live data.
    if (k >= tab_.search_hits.size() || tab_.search_hits[k] >= tab_.model->tables.size()) return {};
    return QString::fromStdString(tab_.model->tables[tab_.search_hits[k]].name);
  }
  /// Resets the rows when the hits changed.
  void sync() {
    // The same hit indexes can name other tables once the tab has a new model, so the model's
    // address is compared as well. The pointer serves for that comparison only and is never
    // dereferenced.
    if (hits_ == tab_.search_hits && model_ == tab_.model.get()) return;
    beginResetModel();
    hits_ = tab_.search_hits;
    model_ = tab_.model.get();
    count_ = hits_.size();
    endResetModel();
  }

 private:
  const ErdTab& tab_;
  std::vector<std::size_t> hits_;
  const void* model_ = nullptr;
  std::size_t count_ = 0;
};

/// One hit row: the card colour's dot, the name cut with an ellipsis, and
/// "{} cols".
class SearchList::Painter : public QStyledItemDelegate {
 public:
  explicit Painter(const ErdTab& tab, QObject* parent) : QStyledItemDelegate(parent), tab_(tab) {}
  // The height of 28 is also used by SearchList::sync to compute the list's height; the two must
  // change together.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {272, 28}; }
  // Reads the tab directly instead of going through data(), and skips rows that no longer match a
  // hit or a table. The current hit's background wins over the hover one when both apply.
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    auto k = static_cast<std::size_t>(index.row());
    if (k >= tab_.search_hits.size()) return;
    std::size_t t = tab_.search_hits[k];
    if (t >= tab_.model->tables.size()) return;
    const auto& pal = current_ui().palette;
    const auto& table = tab_.model->tables[t];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QRectF r = opt.rect;
    bool hovered = opt.state & QStyle::State_MouseOver;
    if (k == tab_.search_index || hovered) {
      p->setPen(Qt::NoPen);
      p->setBrush(canvas::qcolor(k == tab_.search_index ? pal.bg_active() : pal.bg_hover()));
      p->drawRoundedRect(r, 5, 5);
    }
    // Falls back to the accent colour when the table has no geometry entry yet.
    theme::Hsla dot = t < tab_.geoms->size() ? (*tab_.geoms)[t].color : pal.accent();
    p->setPen(Qt::NoPen);
    p->setBrush(canvas::qcolor(dot));
    p->drawEllipse(QRectF(r.x() + 8, r.center().y() - 4, 8, 8));
    QFont small = opt.font;
    small.setPixelSize(11);
    QString cols = QString("%1 cols").arg(table.columns.size());
    qreal cols_w = QFontMetricsF(small).horizontalAdvance(cols);
    QFont name = opt.font;
    name.setPixelSize(13);
    // The name gets what is left after the 24 pixels for the dot, the column count, its 8 pixel
    // margin and an 8 pixel gap. In a row 272 wide with a count 40 wide that is 272 - 24 - 8 - 40
    // - 8 = 192. The lower bound of 0 covers a row too narrow for both.
    QRectF name_r(r.x() + 24, r.y(), std::max<qreal>(r.width() - 24 - 8 - cols_w - 8, 0), r.height());
    p->setFont(name);
    p->setPen(canvas::qcolor(pal.text()));
    QString text = QFontMetricsF(name).elidedText(QString::fromStdString(table.name), Qt::ElideRight, name_r.width());
    p->drawText(name_r, Qt::AlignVCenter | Qt::AlignLeft, text);
    p->setFont(small);
    p->setPen(canvas::qcolor(pal.text_dim()));
    p->drawText(QRectF(r.right() - 8 - cols_w, r.y(), cols_w, r.height()), Qt::AlignVCenter | Qt::AlignRight, cols);
    p->restore();
  }

 private:
  const ErdTab& tab_;
};

SearchList::SearchList(const ErdTab& tab, std::function<void(std::size_t)> chosen, QWidget* parent)
    : QListView(parent), tab_(tab), chosen_(std::move(chosen)), rows_(new Rows(tab, this)) {
  setObjectName("erd-search-hits");
  // Neither the model nor the delegate becomes the view's property by being set; both are freed
  // because they have the list as parent.
  setModel(rows_);
  setItemDelegate(new Painter(tab, this));
  setUniformItemSizes(true);
  setMouseTracking(true);
  // Clicking a hit must not pull the keyboard focus out of the field the user is typing in.
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFixedWidth(280);
  const auto& pal = current_ui().palette;
  setStyleSheet(QString("#erd-search-hits { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px; }")
                    .arg(canvas::qcolor(pal.bg_elevated()).name(QColor::HexArgb),
                         canvas::qcolor(pal.border_strong()).name(QColor::HexArgb)));
  hide();
}

void SearchList::sync(int max_height) {
  // Has to run before scrollTo, because an index for the current hit is only valid once the model
  // reports that many rows.
  rows_->sync();
  if (tab_.search_hits.empty()) {
    hide();
    return;
  }
  // The 10 extra pixels are the 4 pixel padding and 1 pixel border at top and bottom. Three hits
  // want 3 * 28 + 10 = 94; with a max_height of 60 the list is 60 high and scrolls, and it never
  // gets lower than 38, which is one row. The cap on the count keeps the product well within int.
  int want = static_cast<int>(std::min<std::size_t>(tab_.search_hits.size(), 10000)) * 28 + 10;
  setFixedHeight(std::max(std::min(want, max_height), 38));
  if (tab_.search_index < tab_.search_hits.size()) scrollTo(rows_->index(static_cast<int>(tab_.search_index)));
  // Moving the current hit does not reset the model, so the repaint for the highlight is requested
  // here.
  viewport()->update();
  show();
  raise();
}

// The base handler is not called, so Qt's own selection and drag handling does not start. A press
// on the padding or under the last row gives an invalid index and is swallowed without a callback.
void SearchList::mousePressEvent(QMouseEvent* event) {
  // The press is taken here: it never reaches the canvas below.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && chosen_) chosen_(static_cast<std::size_t>(index.row()));
}

}  // namespace tavix::erd
