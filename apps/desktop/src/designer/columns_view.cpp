// The Columns section: header, the list of rows in view, the detail panel,
// the dropped columns and the footer.

#include "designer/columns_view.hpp"
#include "designer/bits.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "designer/model/column_rules.hpp"
#include "designer/model/frame.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using F = ddl::IssueField;

namespace {

constexpr int kRow = 36;
constexpr int kDropped = 32;
// Rows kept beyond the viewport on each side.
constexpr int kMargin = 6 * kRow;

// Plain text format makes a name such as <b>id</b> show as typed instead of being read as markup.
QLabel* text(const QString& s, int px, PaletteEntry c, QWidget* parent, bool strike = false) {
  auto* l = new QLabel(s, parent);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setStrikeOut(strike);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color(c));
  l->setPalette(pal);
  return l;
}

// Paints a flat fill with a stripe down its left edge. A stripe width of 0 gives an empty
// rectangle, so the header and the border line show the fill alone.
class Painted : public QWidget {
 public:
  Painted(QColor fill, QColor edge, int edge_width, QWidget* parent)
      : QWidget(parent), fill_(fill), edge_(edge), edge_width_(edge_width) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    p.fillRect(QRect(0, 0, edge_width_, height()), edge_);
  }

 private:
  QColor fill_, edge_;
  int edge_width_;
};

}  // namespace

// Starts from the narrowest cells and hands out the width above kGridMinWidth, first to Default
// (80 px at most), then to Name (50 at most). At 964 px there are 100 to share: Default takes 80
// and reaches 250, Name takes the other 20 and becomes 140. Both are full from 994 px on; what is
// left over goes to neither.
GridWidths grid_widths(int width) {
  GridWidths w{120, 170};
  int extra = std::max(0, width - kGridMinWidth);
  const int def = std::min(extra, 250 - w.def);
  w.def += def;
  w.name += std::min(extra - def, 170 - w.name);
  return w;
}

void ColumnList::set_widths(GridWidths widths) {
  if (widths == widths_) return;
  widths_ = widths;
  relayout();
}

ColumnList::ColumnList(DesignerView* view, QWidget* parent) : QAbstractScrollArea(parent), view_(view) {
  setObjectName("d-col-scroll");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(kRow);
}

ColumnRow* ColumnList::row(std::uint32_t id) const {
  auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second;
}

// The base class is not asked to shift the viewport: relayout sets each child's place from the
// scroll bar's value, so moving them here too would count the offset twice.
void ColumnList::scrollContentsBy(int, int) { relayout(); }

void ColumnList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void ColumnList::sync_detail() {
  const Designer& d = view_->model();
  const ddl::ColumnDef* selected = d.selected_column ? d.column(*d.selected_column) : nullptr;
  if (!selected) {
    // The inputs inside the panel belong to the view. Deleting the panel first would delete them
    // with it, as they are its children at that point.
    if (detail_) view_->reclaim_from(detail_);
    delete detail_;
    detail_ = nullptr;
    detail_for_.reset();
    return;
  }
  // Rebuilt when what it shows changes; its inputs are the view's and kept.
  const QString signature = detail_ ? detail_->property("signature").toString() : QString();
  // Joins what decides the panel's make-up into one string, the messages of this column's issues
  // included, so a new or changed message forces a rebuild. A value that is not part of the
  // string, such as the column's name, does not rebuild the panel by itself.
  const QString now = [&] {
    std::string s = fmt::format(
        "{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", selected->id, selected->ty.name, selected->charset, selected->collation,
        selected->on_update_now, selected->ty.zerofill, selected->invisible, selected->generated.has_value(),
        selected->generated ? static_cast<int>(selected->generated->kind) : -1, d.draft.options.charset);
    for (const auto& i : d.issues)
      if (i.target == ddl::IssueTarget{ddl::IssueTarget::Kind::Column, selected->id}) s += "|" + i.message;
    return qs(s);
  }();
  if (detail_ && signature == now && detail_for_ == selected->id) return;
  // An input being typed into keeps focus and caret through the rebuild.
  QPointer<QLineEdit> focused;
  int caret = 0;
  // Focus and caret are read before the panel is taken apart, because reclaiming hides the input
  // and hiding drops its focus.
  if (auto* f = qobject_cast<QLineEdit*>(QApplication::focusWidget()); f && detail_ && detail_->isAncestorOf(f)) {
    focused = f;
    caret = f->cursorPosition();
  }
  if (detail_) {
    view_->reclaim_from(detail_);
    detail_->hide();
    // Detaching takes the old panel out of the viewport at once, while deleteLater keeps it alive
    // until control is back in the event loop, in case one of its own controls started this sync.
    detail_->setParent(nullptr);
    detail_->deleteLater();
  }
  detail_ = column_detail(view_, *selected, viewport());
  detail_->setProperty("signature", now);
  detail_for_ = selected->id;
  detail_->show();
  // The input gets its focus back only if the new panel took in the same object; an input the new
  // panel does not use stays hidden with the view.
  if (focused && detail_->isAncestorOf(focused)) {
    focused->setFocus();
    focused->setCursorPosition(caret);
  }
}

void ColumnList::sync_dropped() {
  for (auto* w : dropped_) {
    // A click on Restore ends up here through the view's sync while that button's signal is still
    // running, so the row holding it must not be deleted on the spot.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
  }
  dropped_.clear();
  const Designer& d = view_->model();
  for (const ddl::ColumnDef* c : dropped_columns(d)) {
    auto* row = new Painted(color(PaletteEntry::EditDeleted), color(PaletteEntry::Danger), 2, viewport());
    row->setObjectName(QStringLiteral("d-dropped-%1").arg(qs(c->name)));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(10, 0, 10, 0);
    l->setSpacing(6);
    auto* minus = widgets::icon("minus", PaletteEntry::Danger, 13, row);
    auto* cell = new QWidget(row);
    cell->setFixedWidth(20);
    auto* cl = new QHBoxLayout(cell);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(minus, 0, Qt::AlignCenter);
    l->addWidget(cell);
    auto* name = text(qs(c->name), 13, PaletteEntry::TextMuted, row, true);
    name->setFixedWidth(170);
    l->addWidget(name);
    l->addWidget(text(qs(d.dialect->type_sql(c->ty) + " \xC2\xB7 will be dropped"), 12, PaletteEntry::TextDim, row));
    l->addStretch(1);
    auto* restore = widgets::tbtn(QStringLiteral("d-restore-%1").arg(qs(c->name)), "undo-2", "Restore",
                                  PaletteEntry::TextMuted, row);
    // The name is copied because the loop's column pointer does not outlive this call, and a
    // restore changes the model it came from.
    connect(restore, &QAbstractButton::clicked, view_, [view = view_, name = c->name] {
      if (restore_column(view->model(), name)) view->sync();
    });
    l->addWidget(restore);
    row->show();
    dropped_.push_back(row);
  }
}

// Walks the columns from top to bottom with y in content coordinates and subtracts the scroll
// position when placing. The detail panel's height is inserted after its row, and the dropped rows
// follow the last column.
void ColumnList::relayout() {
  const Designer& d = view_->model();
  const auto& cols = d.draft.columns;
  sync_detail();
  const int detail_h = detail_ ? detail_->sizeHint().height() : 0;
  // With 20 columns, no panel and 2 dropped rows this is 720 + 64 = 784 px; in a viewport 300 px
  // high the bar then runs from 0 to 484.
  int total = static_cast<int>(cols.size()) * kRow + detail_h + static_cast<int>(dropped_.size()) * kDropped;
  const int h = viewport()->height();
  const int w = viewport()->width();
  verticalScrollBar()->setPageStep(h);
  // A shorter range can clamp the scroll value, which calls scrollContentsBy and runs a nested
  // relayout. It must stay ahead of the read of the value and of any work on rows_, so that this
  // pass starts from what the nested one left.
  verticalScrollBar()->setRange(0, std::max(0, total - h));
  const int top = verticalScrollBar()->value();
  const int from = top - kMargin;
  const int to = top + h + kMargin;

  const auto states = row_states(d);
  std::map<std::uint32_t, ColumnRow*> kept;
  int y = 0;
  std::optional<int> detail_y;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const auto& c = cols[i];
    // Scrolled to 720 in a viewport 360 px high, the window is 504 to 1296. Without a panel that
    // keeps the rows at index 13 (468 to 504) through 36 (starting at 1296).
    if (y + kRow >= from && y <= to) {
      ColumnRow* row = nullptr;
      if (auto it = rows_.find(c.id); it != rows_.end()) {
        row = it->second;
        // A row in use is moved out of rows_, so after the loop rows_ holds just those that
        // scrolled away or whose column is gone.
        rows_.erase(it);
      } else {
        row = new ColumnRow(view_, c.id, viewport());
      }
      // row_states must have an entry for each draft column, since at() throws on an unknown id.
      row->update_from(c, i, cols.size(), states.at(c.id), widths_);
      row->setGeometry(0, y - top, w, kRow);
      row->show();
      kept[c.id] = row;
    }
    y += kRow;
    if (detail_ && detail_for_ == c.id) {
      // Recorded even when the row itself lies outside the window, so a tall panel keeps its place
      // while its row is scrolled off.
      detail_y = y;
      y += detail_h;
    }
  }
  // Rows that left the view hand their inputs back as they go.
  for (auto& [id, row] : rows_) delete row;
  // The old map holds deleted pointers at this point and must be replaced before row() is called
  // again.
  rows_ = std::move(kept);
  if (detail_ && detail_y) detail_->setGeometry(0, *detail_y - top, w, detail_h);
  for (auto* r : dropped_) {
    r->setGeometry(0, y - top, w, kDropped);
    y += kDropped;
  }
}

ColumnsSection::ColumnsSection(DesignerView* view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("d-columns");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new Painted(color(PaletteEntry::GridHeader), Qt::transparent, 0, this);
  header->setFixedHeight(28);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(10, 0, 10, 0);
  hl->setSpacing(6);
  // This blank cell takes the place of the 20 px icon cell at the left of a row, so the labels
  // line up with the cells below.
  auto* grip = new QWidget(header);
  grip->setFixedWidth(20);
  hl->addWidget(grip);
  const std::pair<const char*, int> cells[] = {{"Name", 170}, {"Type", 128}, {"Length / values", 118}, {"Unsig.", 40},
                                               {"Null", 32},  {"AI", 26},    {"Default", 250}};
  for (const auto& [label, width] : cells) {
    QLabel* cell = hdr(label, width, header);
    // string_view compares the characters, where == on the bare pointers would compare addresses.
    // Both labels have to stay in the table: the header pointers they set are used without a null
    // check.
    if (label == std::string_view("Name")) name_header_ = cell;
    if (label == std::string_view("Default")) default_header_ = cell;
    hl->addWidget(cell);
  }
  default_header_->setObjectName("d-hdr-default");
  hl->addWidget(hdr("Comment", std::nullopt, header), 1);
  auto* actions = new QWidget(header);
  actions->setFixedWidth(56);
  hl->addWidget(actions);
  column->addWidget(header);
  auto* line = new Painted(color(PaletteEntry::Border), Qt::transparent, 0, this);
  line->setFixedHeight(1);
  column->addWidget(line);
  list_ = new ColumnList(view, this);
  column->addWidget(list_, 1);
  auto* footer = new QWidget(this);
  footer->setFixedHeight(34);
  auto* fl = new QHBoxLayout(footer);
  fl->setContentsMargins(10, 0, 10, 0);
  auto* add = widgets::tbtn("d-add-col2", "plus", "Add column", PaletteEntry::Success, footer);
  connect(add, &QAbstractButton::clicked, this, [this] {
    view_->model().add_column();
    view_->sync();
  });
  fl->addWidget(add);
  fl->addStretch(1);
  column->addWidget(footer);
  // The least width adds up from this header: margins 20, grip 20, Name 120, the five fixed cells
  // 344, Default 170, Comment 80, actions 56 and nine gaps of 6 make 864. A change to any of these
  // needs kGridMinWidth changed too.
  setMinimumWidth(kGridMinWidth);
}

void ColumnsSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Header and rows take their widths from the same result; setting one without the other would
  // put the labels out of line.
  const GridWidths w = grid_widths(width());
  name_header_->setFixedWidth(w.name);
  default_header_->setFixedWidth(w.def);
  list_->set_widths(w);
}

void ColumnsSection::sync() { list_->sync(); }

void ColumnList::sync() {
  // Goes first because relayout counts the dropped rows for the scroll range and places them.
  sync_dropped();
  relayout();
}

}  // namespace tavix::designer
