/*
 * Lays out the pager row and keeps it in step with the shared TableTab. Clicks go straight to the
 * tab's paging and counting methods; the new state shows when sync runs, which rewrites the texts,
 * the spinner and the menu's check mark and then calls fit. The fit step also runs on each resize
 * and decides whether the page-size button has room.
 */
#include "table/pager.hpp"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include "app/foreground.hpp"
#include "table/model/texts.hpp"
#include "tavix/fmt/fmt.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::table {

using theme::PaletteEntry;

namespace {

widgets::Look text_look(PaletteEntry color, int pad) {
  widgets::Look l;
  l.text = color;
  l.font_px = 11.5F;
  l.pad_x = pad;
  return l;
}

// The Count link: accent text, underlined while hovered.
class Link : public widgets::Button {
 public:
  Link(widgets::Look look, QWidget* parent) : widgets::Button(look, QString(), "Count", parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    widgets::Button::paintEvent(event);
    if (!hovered()) return;
    QPainter p(this);
    const QFontMetrics fm(widgets::look_font(look(), this));
    // Half of height plus ascent is about the baseline of vertically centred text, and 2 more
    // pixels put the line under it: height 24 and ascent 10 give y = 19.
    const int y = (height() + fm.ascent()) / 2 + 2;
    p.fillRect(QRect(look().pad_x, y, fm.horizontalAdvance(text()), 1),
               widgets::Paint(PaletteEntry::Accent).resolve(widgets::palette_now()));
  }
  // Hover changes what paintEvent draws, so entering and leaving each ask for a repaint.
  void enterEvent(QEnterEvent* event) override {
    widgets::Button::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    widgets::Button::leaveEvent(event);
    update();
  }
};

}  // namespace

Pager::Pager(std::shared_ptr<TableTab> tab, ui::Foreground& fg, QWidget* parent)
    : Band(Edge::Top, parent), tab_(std::move(tab)), fg_(fg) {
  setObjectName("pager");
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  auto button = [&](const char* id, const char* icon, void (TableTab::*step)()) {
    auto* b = widgets::ibtn(id, icon, this);
    connect(b, &QAbstractButton::clicked, this, [this, step] { ((*tab_).*step)(); });
    row->addWidget(b);
  };
  button("pg-first", "chevrons-left", &TableTab::go_first);
  button("pg-prev", "chevron-left", &TableTab::go_prev);
  range_ = new widgets::Chip(text_look(PaletteEntry::Text, 4), QString(), this);
  range_->setObjectName("pg-range");
  row->addWidget(range_);
  total_ = new widgets::Chip(text_look(PaletteEntry::TextMuted, 0), QString(), this);
  total_->setObjectName("pg-total");
  row->addWidget(total_);
  button("pg-next", "chevron-right", &TableTab::go_next);
  button("pg-last", "chevrons-right", &TableTab::go_last);
  widgets::Look link = text_look(PaletteEntry::Accent, 4);
  link.pointer = true;
  count_ = new Link(link, this);
  count_->setObjectName("count");
  connect(count_, &QAbstractButton::clicked, this, [this] { tab_->count_exact(); });
  row->addWidget(count_);
  spinner_ = new widgets::Spinner(PaletteEntry::Accent, 12, this);
  spinner_->setObjectName("pg-spinner");
  row->addWidget(spinner_);
  row->addStretch(1);
  elapsed_ = new widgets::Chip(text_look(PaletteEntry::TextDim, 4), QString(), this);
  elapsed_->setObjectName("pg-elapsed");
  elapsed_->set_elides(true);
  row->addWidget(elapsed_);
  size_ = widgets::obtn("pagesize", QString(), this);
  menu_ = new QMenu(this);
  menu_->setObjectName("pagesize-menu");
  auto* group = new QActionGroup(menu_);
  for (const auto size : kPageSizes) {
    auto* action = menu_->addAction(QString::fromStdString(tavix_core::fmt::count(size)));
    action->setCheckable(true);
    action->setData(QVariant::fromValue<qulonglong>(size));
    group->addAction(action);
    std::weak_ptr<TableTab> weak = tab_;
    connect(action, &QAction::triggered, this, [this, weak, size] {
      if (auto t = weak.lock()) t->set_page_size(size);
      // The click has already moved the check mark; this sync puts it back on the size the tab
      // really holds, whatever set_page_size did with the request.
      sync();
    });
  }
  connect(size_, &QAbstractButton::clicked, this,
          [this] { menu_->popup(size_->mapToGlobal(QPoint(0, size_->height()))); });
  // A fixed policy makes the layout's minimum count the button at its full size hint, which is the
  // width fit subtracts.
  size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(size_);
  sync();
}

void Pager::sync() {
  const TableTab& t = *tab_;
  range_->setText(QString::fromStdString(range_text(t)));
  total_->setText(QString::fromStdString(total_text(t)));
  count_->setText(QString::fromStdString(count_label(t)));
  count_->updateGeometry();
  spinner_->setVisible(loading(t));
  elapsed_->setText(QString::fromStdString(elapsed_text(t, fg_.now())));
  size_->setText(QString::fromStdString(page_size_label(t.page_size)));
  size_->updateGeometry();
  for (auto* action : menu_->actions()) action->setChecked(action->data().toULongLong() == t.page_size);
  // Comes last, because it measures the row with the texts set above.
  fit();
}

void Pager::resizeEvent(QResizeEvent* event) {
  Band::resizeEvent(event);
  fit();
}

void Pager::fit() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  const int chip = size_->sizeHint().width() + row->spacing();
  // A hidden widget takes no part in the layout's minimum, so the button's width and one spacing
  // are removed just while it is shown. With a minimum of 400 and a chip of 84, rest is 316 in
  // both states, so the button hides below a width of 400 and returns at 400 without flickering.
  const int rest = row->minimumSize().width() - (size_->isHidden() ? 0 : chip);
  const bool fits = rest + chip <= width();
  // Acts on a change alone. isHidden reads the button's own flag, so the test also works before
  // the pager itself is on screen.
  if (size_->isHidden() == fits) size_->setVisible(fits);
}

}  // namespace tavix::table
