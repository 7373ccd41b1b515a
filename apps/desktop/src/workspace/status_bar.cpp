/*
 * Draws a StatusInfo as a row of labels, icons and separators on a painted panel. show_info is the
 * way in: it stores the info and the palette, and rebuild then replaces the row's whole content
 * from these two. paintEvent fills the background from the same stored palette. The zoom chip is
 * the one clickable part, watched through eventFilter, which turns a click into
 * zoom_reset_clicked.
 */
#include "workspace/status_bar.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "keys/label.hpp"
#include "theme/color.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"

namespace tavix::app {

using E = theme::PaletteEntry;

namespace {

// The components are passed on unscaled, so they must already be in Qt's 0 to 1 range, hue
// included.
QColor qcolor(const theme::Hsla& c) { return QColor::fromHslF(c.h, c.s, c.l, c.a); }

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName("status-bar");
  setFixedHeight(24);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(10);
}

// `info_` is empty before the first call, so that call builds the row whatever it is given. Later
// calls with equal values return early, which also keeps a running spinner instead of starting a
// new one. Both members must be set before rebuild, which dereferences `info_`.
void StatusBar::show_info(const StatusInfo& info, const theme::Palette& palette) {
  if (info_ && *info_ == info && palette_ == palette) return;
  info_ = info;
  palette_ = palette;
  rebuild();
  update();
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), qcolor(palette_[E::BgPanel]));
  // Drawn after the panel fill, or the fill would cover this one-pixel top line.
  p.fillRect(QRect(0, 0, width(), 1), qcolor(palette_[E::Border]));
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  // Comparing with `chip_` leaves out chips of earlier rebuilds that still await deletion.
  if (watched == chip_) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      Q_EMIT zoom_reset_clicked();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void StatusBar::rebuild() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // takeAt hands over ownership of the item but not of its widget, so both are disposed of. Groups
  // are nested one level deep, which the inner loop covers; for a group, `item` is the layout
  // itself. Widgets go through deleteLater because a listener of zoom_reset_clicked may cause a
  // rebuild while the chip is still handling its click.
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  chip_ = nullptr;
  const StatusInfo& info = *info_;
  const theme::Palette& p = palette_;
  auto text = [&](const QString& t, E colour, const char* id = nullptr, int weight = 400) {
    auto* l = new QLabel(t, this);
    if (id) l->setObjectName(id);
    l->setStyleSheet(QString("color: %1; %2 font-weight: %3; background: transparent;")
                         .arg(css(p[colour]), font_size(11.5))
                         .arg(weight));
    return l;
  };
  auto sep = [&] {
    auto* s = new QWidget(this);
    s->setObjectName("status-sep");
    s->setFixedSize(1, 12);
    s->setAttribute(Qt::WA_StyledBackground);
    s->setStyleSheet(QString("background: %1;").arg(css(p[E::BorderStrong])));
    row->addWidget(s);
  };
  // The group joins the row while still empty, so calls to group and sep must come in
  // left-to-right order; its widgets may follow later.
  auto group = [&](int gap) {
    auto* g = new QHBoxLayout;
    g->setSpacing(gap);
    g->setContentsMargins(0, 0, 0, 0);
    row->addLayout(g);
    return g;
  };
  if (info.production) {
    auto* g = group(5);
    g->addWidget(widgets::icon("icons/triangle-alert.svg", p[E::Text], 11, this));
    g->addWidget(text("PRODUCTION", E::Text, "status-production", 700));
  }
  if (!info.connected) {
    row->addWidget(text("Not connected", E::TextMuted, "status-conn"));
  } else {
    auto* g = group(6);
    if (!info.production) {
      g->addWidget(widgets::dot(theme::parse_hex(info.color), 7, this));
      g->addWidget(widgets::db_icon(info.driver, 12, this));
    }
    g->addWidget(text(QString::fromStdString(info.name), E::Text, "status-conn"));
    g->addWidget(text(QString::fromStdString(info.version), E::TextDim, "status-version"));
    sep();
    auto* d = group(5);
    d->addWidget(widgets::icon("icons/database.svg", p[E::TextDim], 11, this));
    d->addWidget(text(QString::fromStdString(info.database), E::TextMuted, "status-database"));
    if (info.selection) {
      sep();
      row->addWidget(text(QString::fromStdString(*info.selection), E::Text, "status-selection"));
    }
  }
  // The stretch takes the spare width, which pushes the run state, zoom chip and memory text to
  // the right edge.
  row->addStretch(1);
  if (info.run) {
    auto* g = group(6);
    g->addWidget(new widgets::Spinner(p[E::Accent], 11, this));
    g->addWidget(text(QString::fromStdString(*info.run), E::TextMuted, "status-run"));
  }
  if (info.zoom) {
    sep();
    chip_ = new QWidget(this);
    chip_->setObjectName("status-zoom");
    chip_->setCursor(Qt::PointingHandCursor);
    chip_->setToolTip(QString::fromStdString("Code text size · click to reset  " + keys::label("cmd-0")));
    chip_->installEventFilter(this);
    auto* c = new QHBoxLayout(chip_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    c->addWidget(widgets::icon("icons/a-large-small.svg", p[E::TextDim], 11, chip_));
    auto* pct = text(QString("%1%").arg(*info.zoom), E::TextMuted, "status-zoom-text");
    // text() makes labels as children of the bar; this one moves to the chip so that it is deleted
    // along with it.
    pct->setParent(chip_);
    c->addWidget(pct);
    row->addWidget(chip_);
  }
  sep();
  auto* m = group(5);
  m->addWidget(widgets::icon("icons/memory-stick.svg", p[E::TextDim], 11, this));
  m->addWidget(text(QString::fromStdString(info.memory), E::TextMuted, "status-memory"));
}

}  // namespace tavix::app
