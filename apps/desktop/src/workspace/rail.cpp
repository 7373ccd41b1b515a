/*
 * Computes the rail's buttons from a plain snapshot of the workspace and draws them as a column of
 * icons. rail_buttons has no side effects; its result goes to RailView::show_buttons, which
 * rebuilds the widgets only when the list differs from the one shown. The rail itself paints the
 * accent bars beside highlighted buttons, pairing `shown_` and `widgets_` by index, so the two
 * must stay the same length and order. Clicks leave as the button's id.
 */
#include "workspace/rail.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "keys/label.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::app {

using theme::PaletteEntry;

std::vector<RailButton> rail_buttons(const RailInput& in) {
  // Without a connection no tab button lights up, whatever active_kind holds.
  auto kind_is = [&](TabKind k) { return in.connected && in.active_kind == k; };
  std::vector<RailButton> out;
  if (in.connected && !in.sidebar_open)
    out.push_back({"rail-open-sidebar", "icons/panel-left-open.svg", "Show sidebar  " + keys::label("cmd-b"), false});
  out.push_back({"rail-explorer", "icons/database.svg", "Explorer", in.connected && in.sidebar_open});
  out.push_back({"rail-search", "icons/search.svg", "Search  " + keys::label("cmd-k"), false});
  out.push_back({"rail-diagram", "icons/network.svg", "ER diagram of this database", kind_is(TabKind::Erd)});
  // Being disconnected counts as MySQL, so the tooltip limits the feature only once another engine
  // is known to be in use.
  bool mysql = !in.connected || in.driver == tavix_core::Driver::Mysql;
  out.push_back({"rail-backup", "icons/hard-drive.svg",
                 mysql ? "Backups & Restore" : "Backups & Restore: MySQL only for now", kind_is(TabKind::Backup)});
  out.push_back({"rail-server", "icons/server.svg", "Server: processes & dashboard", kind_is(TabKind::Server)});
  // The final true marks a bottom button. These must come last, because show_buttons places its
  // one spacer before the first of them.
  out.push_back({"rail-hud", "icons/gauge.svg", "Perf HUD  " + keys::label("alt-cmd-p"), in.hud_open, true});
  out.push_back({"rail-settings", "icons/settings.svg", "Settings  " + keys::label("cmd-,"), false, true});
  return out;
}

namespace {

widgets::Look rail_look(bool highlighted) {
  widgets::Look l;
  l.width = 36;
  l.height = 36;
  l.radius = 8;
  l.background = highlighted ? widgets::Paint(PaletteEntry::BgActive) : widgets::Paint();
  l.hover_background = PaletteEntry::BgHover;
  l.icon_px = 18;
  l.icon = highlighted ? PaletteEntry::Text : PaletteEntry::TextDim;
  l.centred = true;
  l.pointer = true;
  return l;
}

}  // namespace

RailView::RailView(QWidget* parent) : QWidget(parent) {
  setObjectName("rail");
  setAttribute(Qt::WA_StyledBackground);
  setFixedWidth(48);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 8, 0, 8);
  column_->setSpacing(4);
  column_->setAlignment(Qt::AlignHCenter);
}

void RailView::show_buttons(std::vector<RailButton> buttons) {
  if (buttons == shown_ && !widgets_.empty()) return;
  shown_ = std::move(buttons);
  // Deleting a widget also takes its entry out of the layout, so the loop further down is left
  // with the spacer.
  for (QWidget* w : widgets_) delete w;
  widgets_.clear();
  while (QLayoutItem* item = column_->takeAt(0)) delete item;
  bool spaced = false;
  for (const RailButton& b : shown_) {
    if (b.bottom && !spaced) {
      column_->addStretch(1);
      spaced = true;
    }
    auto* w = new widgets::Button(rail_look(b.highlighted), QString::fromStdString(b.icon), QString(), this);
    w->setObjectName(QString::fromStdString(b.id));
    w->setToolTip(QString::fromStdString(b.tooltip));
    w->setProperty("highlighted", b.highlighted);
    // The id is captured as a copy, because `b` refers into `shown_`, which the next rebuild
    // replaces.
    QObject::connect(w, &QAbstractButton::clicked, this,
                     [this, id = QString::fromStdString(b.id)] { Q_EMIT clicked(id); });
    column_->addWidget(w, 0, Qt::AlignHCenter);
    widgets_.push_back(w);
  }
  // With no bottom button the spacer goes last and keeps the column at the top.
  if (!spaced) column_->addStretch(1);
  update();
}

void RailView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = widgets::Paint(PaletteEntry::Accent).resolve(widgets::palette_now());
  // Widgets are indexed like `shown_`, and the double bound keeps both accesses in range.
  for (std::size_t i = 0; i < widgets_.size() && i < shown_.size(); ++i) {
    if (!shown_[i].highlighted) continue;
    QRect g = widgets_[i]->geometry();
    QPainterPath bar;
    // A 36 px button centred in the 48 px rail starts at x = 6, so the bar sits on the rail's left
    // edge. Its 18 px height with 9 px above centres it on the button.
    bar.addRoundedRect(QRectF(g.left() - 6, g.top() + 9, 3, 18), 2, 2);
    p.fillPath(bar, accent);
  }
}

}  // namespace tavix::app
