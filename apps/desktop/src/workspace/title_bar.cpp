/*
 * Builds the window's top bar once and then keeps it in step with the state handed to sync. The
 * constructor lays out the fixed parts; sync swaps the two buttons whose icon depends on state and
 * calls rebuild for the connection tabs when the items differ or built_ is false. restyle clears
 * built_ when the palette has changed, so the tabs take new colours with the next sync and not at
 * once. Clicks leave as signals, those of the connection tabs with their position in items_, and
 * the owner changes its state and syncs again.
 */
#include "workspace/title_bar.hpp"

#include <functional>

#include <QLabel>
#include <QMouseEvent>

#include "keys/label.hpp"
#include "theme/font_px.hpp"
#include "theme/restyle.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"

namespace tavix::app {

using tavix_core::config::Environment;
using theme::PaletteEntry;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// A clickable box: press emits `pressed` unless a child took the click.
class Clickable : public QFrame {
 public:
  using QFrame::QFrame;
  // Called for any mouse button, so a handler that wants left clicks has to test for them. Left
  // empty, presses do nothing.
  std::function<void(QMouseEvent*)> on_press;

 protected:
  // The base handler is not called: it would ignore the event and pass the press on to the parent
  // widget.
  void mousePressEvent(QMouseEvent* event) override {
    if (on_press) on_press(event);
  }
  // Qt sends the second press of a fast pair as a double click and not as a press. Without this
  // override every other click of a quick series would be lost.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (on_press) on_press(event);
  }
};

}  // namespace

TitleBar::TitleBar(QWidget* parent) : QFrame(parent) {
  setObjectName("title-bar");
  setFixedHeight(38);
  setAttribute(Qt::WA_StyledBackground);
  // search_ is still null at this point, so this call styles the bar alone; the one further down
  // styles the search box.
  restyle();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  menu_slot_ = new QWidget(this);
  menu_slot_->setObjectName("title-menu");
  auto* menu_layout = new QHBoxLayout(menu_slot_);
  menu_layout->setContentsMargins(0, 0, 0, 0);
  // Stays hidden, and so takes no room in the layout, until set_menu_bar puts a bar in it.
  menu_slot_->hide();
  outer->addWidget(menu_slot_);
  row_ = new QHBoxLayout;
  row_->setContentsMargins(6, 0, 10, 0);
  row_->setSpacing(4);
  outer->addLayout(row_, 1);
  // The connection tabs have a layout of their own, so rebuild can empty it without touching the
  // plus button beside it.
  conns_ = new QHBoxLayout;
  conns_->setContentsMargins(0, 0, 0, 0);
  conns_->setSpacing(4);
  row_->addLayout(conns_);
  auto* plus = widgets::ibtn("conn-plus", "icons/plus.svg", this);
  plus->setToolTip("Connections");
  QObject::connect(plus, &QAbstractButton::clicked, this, &TitleBar::plus_clicked);
  row_->addWidget(plus);
  // Takes up the free width, which pushes the search box and the two buttons to the right edge.
  row_->addStretch(1);

  auto* search = new Clickable(this);
  search->setObjectName("search-btn");
  search->setFixedSize(240, 30);
  search->setCursor(Qt::PointingHandCursor);
  search_ = search;
  restyle();
  auto* sl = new QHBoxLayout(search);
  sl->setContentsMargins(8, 0, 8, 0);
  sl->setSpacing(6);
  sl->addWidget(widgets::icon("icons/search.svg", PaletteEntry::TextDim, 13, search));
  sl->addWidget(new QLabel(QString::fromUtf8("Search…"), search), 1);
  sl->addWidget(widgets::kbd(qs(keys::label("cmd-k")), search));
  search->on_press = [this](QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Q_EMIT search_clicked();
  };
  row_->addWidget(search);

  inspector_ = widgets::ibtn("toggle-inspector", "icons/panel-right-close.svg", this);
  QObject::connect(inspector_, &QAbstractButton::clicked, this, &TitleBar::inspector_clicked);
  row_->addWidget(inspector_);
  theme_ = widgets::ibtn("theme", "icons/sun.svg", this);
  theme_->setToolTip("Toggle theme");
  QObject::connect(theme_, &QAbstractButton::clicked, this, &TitleBar::theme_clicked);
  row_->addWidget(theme_);
}

void TitleBar::restyle() {
  // A zoom step keeps the colours: nothing to polish or build again.
  if (styled_ != widgets::palette_now()) built_ = false;
  // Stored after the comparison above, which needs the palette of the previous call.
  styled_ = widgets::palette_now();
  theme::set_style_sheet(*this, QString("QFrame#title-bar { background: %1; border-bottom: 1px solid %2; }")
                                    .arg(css(PaletteEntry::BgPanel), css(PaletteEntry::Border)));
  if (search_)
    theme::set_style_sheet(
        *search_, QString("QFrame#search-btn { background: %1; border: 1px solid %2; border-radius: 6px; }"
                          "QFrame#search-btn:hover { border-color: %3; } QLabel { color: %4; font-size: 12px; }")
                      .arg(css(PaletteEntry::BgInput), css(PaletteEntry::Border), css(PaletteEntry::BorderStrong),
                           css(PaletteEntry::TextDim)));
}

// A null bar leaves the slot hidden, so callers may pass whatever they have.
void TitleBar::set_menu_bar(QMenuBar* bar) {
  if (!bar) return;
  bar->setParent(menu_slot_);
  menu_slot_->layout()->addWidget(bar);
  menu_slot_->show();
}

// Brings the bar up to date and can be called often: each part is compared with what it shows now
// and replaced only on a difference.
void TitleBar::sync(const std::vector<ConnTabItem>& items, QMenuBar* bar, bool connection_layout, bool inspector_open) {
  // Once the bar sits in the slot its parent matches, so later calls do not add it again.
  if (bar && bar->parentWidget() != menu_slot_) set_menu_bar(bar);
  inspector_->setVisible(connection_layout);
  // built_ is also false on the first call and after a palette change, so the button is then made
  // anew even if the inspector has not moved.
  if (!built_ || inspector_open != inspector_state_) {
    inspector_state_ = inspector_open;
    // The icon is fixed at construction; a new button shows the other one.
    auto* next = widgets::ibtn("toggle-inspector",
                               inspector_open ? "icons/panel-right-close.svg" : "icons/panel-right-open.svg", this);
    next->setToolTip(qs((inspector_open ? "Hide" : "Show") + std::string(" inspector  ") + keys::label("alt-cmd-i")));
    QObject::connect(next, &QAbstractButton::clicked, this, &TitleBar::inspector_clicked);
    row_->replaceWidget(inspector_, next);
    // The layout no longer holds the old button, but it is still a child of the bar; it goes when
    // the event loop next runs.
    inspector_->deleteLater();
    inspector_ = next;
    // The visibility set further up went to the old button, so the new one needs it again.
    inspector_->setVisible(connection_layout);
  }
  bool dark = widgets::palette_now_is_dark();
  // The icon shows the theme a click leads to: a sun while dark, a moon while light. The
  // constructor starts with the sun, so a dark start swaps nothing.
  if (theme_->icon_name() != (dark ? "icons/sun.svg" : "icons/moon.svg")) {
    auto* next = widgets::ibtn("theme", dark ? "icons/sun.svg" : "icons/moon.svg", this);
    next->setToolTip("Toggle theme");
    QObject::connect(next, &QAbstractButton::clicked, this, &TitleBar::theme_clicked);
    row_->replaceWidget(theme_, next);
    theme_->deleteLater();
    theme_ = next;
  }
  // Equal items are not enough to stop here, since restyle clears built_ to have the same items
  // drawn in new colours.
  if (built_ && items == items_) return;
  // Stored before rebuild, which takes no arguments and reads items_.
  items_ = items;
  built_ = true;
  rebuild();
}

void TitleBar::rebuild() {
  // Taking the first item until none is left empties the layout. A layout item does not own its
  // widget, so the two are deleted apart: the item now, the widget once control is back in the
  // event loop.
  while (QLayoutItem* item = conns_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const ConnTabItem& it = items_[i];
    auto* tab = new Clickable(this);
    // The name carries the index, and the sheet below selects by it. A bare QFrame selector would
    // also match the labels inside, as QLabel derives from QFrame, and draw a border round each.
    tab->setObjectName(widgets::element_id("conn-tab", i));
    tab->setFixedHeight(30);
    tab->setCursor(Qt::PointingHandCursor);
    // hover stays empty for an active tab, so its sheet has no hover rule and the background does
    // not change under the mouse.
    QString bg = "transparent", border = "transparent", text = css(PaletteEntry::TextMuted), hover;
    bool production = it.environment == Environment::Production;
    // Tested before the plain active case, so that an active production connection gets its tint
    // and border. An inactive one looks like any other tab apart from its badge.
    if (it.active && production) {
      bg = css(PaletteEntry::EnvProduction, 0.14f);
      border = css(PaletteEntry::EnvProduction, 0.6f);
      text = css(PaletteEntry::Text);
    } else if (it.active) {
      bg = css(PaletteEntry::BgActive);
      text = css(PaletteEntry::Text);
    } else {
      hover = QString("QFrame#%1:hover { background: %2; }").arg(tab->objectName(), css(PaletteEntry::BgHover));
    }
    tab->setProperty("active", it.active);
    tab->setStyleSheet(QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; } %4"
                               "QLabel { color: %5; font-weight: %6; background: transparent; }")
                           .arg(tab->objectName(), bg, border, hover, text, it.active ? "500" : "400"));
    auto* l = new QHBoxLayout(tab);
    l->setContentsMargins(10, 0, 4, 0);
    l->setSpacing(7);
    l->addWidget(widgets::dot(it.color, 8, tab));
    l->addWidget(widgets::db_icon(it.driver, 13, tab));
    auto* name = new QLabel(qs(it.name), tab);
    name->setObjectName("conn-name");
    theme::set_font_px(*name, 12.5);
    l->addWidget(name);
    // An environment without a badge text gets no chip at all, not an empty one.
    if (std::string badge = environment_badge(it.environment); !badge.empty()) {
      auto* chip = widgets::badge(qs(badge), widgets::env_entry(it.environment), tab);
      chip->setObjectName("conn-env");
      l->addWidget(chip);
    }
    if (it.read_only) {
      auto* lock = widgets::icon("icons/lock.svg", PaletteEntry::TextDim, 11, tab);
      lock->setObjectName("conn-lock");
      l->addWidget(lock);
    }
    auto* close = widgets::ibtn(widgets::element_id("conn-x", i), "icons/x.svg", tab);
    close->setFixedSize(18, 18);
    // The index is the position in items_ when the row was built. It stays right because a change
    // of the items makes a new row with new handlers.
    QObject::connect(close, &QAbstractButton::clicked, this, [this, i] { Q_EMIT conn_closed(i); });
    l->addWidget(close);
    tab->on_press = [this, i](QMouseEvent* e) {
      if (e->button() == Qt::LeftButton) Q_EMIT conn_clicked(i);
    };
    conns_->addWidget(tab);
  }
}

}  // namespace tavix::app
