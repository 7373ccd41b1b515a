/*
 * Shows the open tabs as a sideways scrolling row with a new-query button behind them. sync takes
 * the list of tabs and, when it differs from the last one, rebuild makes every tab widget anew;
 * restyle does the same when the palette changes. Each tab and its close box carry their position
 * as a property, which eventFilter reads to report clicks as signals with an index. The strip
 * changes no tab itself: it waits for the next sync.
 */
#include "workspace/tab_strip.hpp"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "keys/label.hpp"
#include "theme/font_px.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"

namespace tavix::app {

using theme::PaletteEntry;

namespace {

// The switch has no default case, so compilers that check enum switches can report a newly added
// kind. The last return covers values outside the enumerators.
PaletteEntry icon_colour(TabKind kind) {
  switch (kind) {
    case TabKind::Query:
      return PaletteEntry::SqlFunction;
    case TabKind::Table:
      return PaletteEntry::Accent;
    case TabKind::Server:
      return PaletteEntry::Success;
    case TabKind::Backup:
      return PaletteEntry::Warning;
    case TabKind::Erd:
      return PaletteEntry::SqlKeyword;
  }
  return PaletteEntry::Accent;
}

/// A label that ends in an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
 public:
  // The text is moved into `full_`, so the body must read it from there; `text` is used up by
  // then.
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setText(full_);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Elides from `full_` rather than the shown text, so a label that grows again gets its
    // characters back. Both size hints also measure `full_`, so the shortened text does not feed
    // back into the layout.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }
  // At least the first eight characters stay readable; the strip scrolls instead.
  QSize minimumSizeHint() const override {
    constexpr qsizetype kReadable = 8;
    const QFontMetrics fm = fontMetrics();
    // "orders" has six characters and is measured whole; "customers" has nine and is measured as
    // "customer…".
    const QString shown = full_.size() <= kReadable ? full_ : full_.left(kReadable) + QChar(0x2026);
    return {fm.horizontalAdvance(shown) + 2, QLabel::minimumSizeHint().height()};
  }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()}; }

 private:
  QString full_;
};

// Empties the row; its widgets leave it at once and are deleted later.
void drop_items(QHBoxLayout& row) {
  // Removing the parent takes the old widgets out of findChild's reach, which matters because the
  // new tabs reuse the same object names. Deletion is deferred since a rebuild may be set off by a
  // signal sent while a dropped tab is still handling its click. Spacers have no widget, so just
  // their item is deleted.
  while (QLayoutItem* item = row.takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

TabStrip::TabStrip(QWidget* parent) : QScrollArea(parent) {
  setObjectName("tabstrip");
  setFixedHeight(34);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  horizontalScrollBar()->setFixedHeight(3);
  setWidgetResizable(true);
  auto* inner = new QWidget;
  inner->setObjectName("tabstrip-row");
  inner->setAttribute(Qt::WA_StyledBackground);
  row_ = new QHBoxLayout(inner);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  setWidget(inner);
  // Needs `row_` and the inner widget in place. Nothing has been synced yet, so this sets the
  // row's sheet without building tabs.
  restyle();
}

void TabStrip::restyle() {
  // A zoom step keeps the colours: the tabs stay as they are.
  if (built_ && styled_ == widgets::palette_now()) return;
  styled_ = widgets::palette_now();
  // The tabs bake their colours in: they are built again, and the old ones
  // leave the row first so that its new sheet does not polish them again.
  drop_items(*row_);
  widget()->setStyleSheet(QString("QWidget#tabstrip-row { background: %1; border-bottom: 1px solid %2; }")
                              .arg(css(PaletteEntry::BgPanel), css(PaletteEntry::Border)));
  if (built_) rebuild();
}

void TabStrip::sync(const std::vector<TabItem>& items) {
  // `built_` makes a first, empty list count as a change; otherwise the new-query button would not
  // appear until a tab existed.
  if (built_ && items == items_) return;
  items_ = items;
  built_ = true;
  rebuild();
}

void TabStrip::rebuild() {
  drop_items(*row_);
  QWidget* inner = widget();
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const TabItem& it = items_[k];
    auto* tab = new QFrame(inner);
    tab->setObjectName(widgets::element_id("tab", k));
    // The position stays valid because any change of the list rebuilds all tabs.
    tab->setProperty("tab_index", static_cast<qulonglong>(k));
    tab->setProperty("active", it.active);
    tab->setMaximumWidth(220);
    tab->setFixedHeight(34);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setAttribute(Qt::WA_Hover);
    QString bg = it.active ? css(PaletteEntry::BgApp) : QString("transparent");
    QString text = it.active ? css(PaletteEntry::Text) : css(PaletteEntry::TextMuted);
    QString top = it.active ? QString("border-top: 2px solid %1;").arg(css(PaletteEntry::Accent)) : QString();
    QString hover =
        it.active ? QString()
                  : QString("QFrame#%1:hover { background: %2; }").arg(tab->objectName(), css(PaletteEntry::BgHover));
    // The frame rules name the tab's own id so that they do not reach the close box, a QFrame too.
    // The QLabel rule has no id and colours the label inside.
    tab->setStyleSheet(QString("QFrame#%1 { background: %2; border-right: 1px solid %3; %4 } %5"
                               "QLabel { color: %6; background: transparent; }")
                           .arg(tab->objectName(), bg, css(PaletteEntry::Border), top, hover, text));
    auto* l = new QHBoxLayout(tab);
    l->setContentsMargins(12, 0, 6, 0);
    l->setSpacing(7);
    if (it.busy)
      l->addWidget(new widgets::Spinner(PaletteEntry::Accent, 13, tab));
    else
      l->addWidget(widgets::icon(tab_icon(it), icon_colour(it.kind), 13, tab));
    auto* label = new ElidedLabel(QString::fromStdString(it.label), tab);
    label->setObjectName("tab-label");
    theme::set_font_px(*label, 12.5);
    l->addWidget(label, 1);
    auto* close = new QFrame(tab);
    close->setObjectName(widgets::element_id("tab-x", k));
    close->setFixedSize(18, 18);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QString("QFrame#%1 { border-radius: 4px; } QFrame#%1:hover { background: %2; }")
                             .arg(close->objectName(), css(PaletteEntry::BgActive)));
    auto* cl = new QHBoxLayout(close);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setAlignment(Qt::AlignCenter);
    // The dot takes the place of the cross, but the box around it still closes the tab when
    // pressed.
    if (it.unsaved)
      cl->addWidget(widgets::dot(PaletteEntry::Warning, 7, close));
    else
      cl->addWidget(
          widgets::icon("icons/x.svg", it.active ? PaletteEntry::TextMuted : PaletteEntry::TextDim, 11, close));
    close->setProperty("tab_close", static_cast<qulonglong>(k));
    close->installEventFilter(this);
    l->addWidget(close);
    tab->installEventFilter(this);
    row_->addWidget(tab);
  }
  auto* plus_box = new QWidget(inner);
  auto* pl = new QHBoxLayout(plus_box);
  pl->setContentsMargins(4, 0, 4, 0);
  auto* plus = widgets::ibtn("tab-plus", "icons/plus.svg", plus_box);
  plus->setToolTip(QString::fromStdString("New query  " + keys::label("cmd-t")));
  QObject::connect(plus, &QAbstractButton::clicked, this, &TabStrip::plus_clicked);
  pl->addWidget(plus);
  row_->addWidget(plus_box);
  row_->addStretch(1);
  auto active = std::find_if(items_.begin(), items_.end(), [](const TabItem& it) { return it.active; });
  const std::optional<std::size_t> now =
      active == items_.end() ? std::nullopt : std::optional<std::size_t>(active - items_.begin());
  // Scrolls only when the active position or the number of tabs changed. If tab 1 of three merely
  // turns busy, the row is rebuilt but stays where the user scrolled it.
  if (now != shown_active_ || items_.size() != shown_count_) {
    shown_active_ = now;
    shown_count_ = items_.size();
    if (now) scroll_to_active();
  }
}

// Relies on `shown_active_` having been set by rebuild. Passing `this` as the timer's context
// drops the pending call if the strip is destroyed first.
void TabStrip::scroll_to_active() {
  // On the next turn the row's new tabs are in place; the row takes its new
  // width now (as the resizable scroll area would later), so the range fits.
  QTimer::singleShot(0, this, [this] {
    // Read when the timer fires, not when it was set, as a later sync may have left no tab active.
    if (!shown_active_) return;
    QWidget* inner = widget();
    row_->activate();
    // With a viewport 600 wide and a row needing at least 900, the row becomes 900 wide and can
    // scroll by 300. A row that needs less fills the viewport.
    const QSize fit = viewport()->size().expandedTo(inner->minimumSizeHint());
    if (inner->size() != fit) inner->resize(fit);
    if (auto* tab = inner->findChild<QWidget*>(widgets::element_id("tab", *shown_active_)))
      ensureWidgetVisible(tab, 0, 0);
    // The last tab brings the new-query button after it along.
    if (*shown_active_ + 1 == items_.size())
      if (auto* plus = inner->findChild<QWidget*>("tab-plus")) ensureWidgetVisible(plus->parentWidget(), 0, 0);
  });
}

void TabStrip::wheelEvent(QWheelEvent* event) {
  // A vertical wheel scrolls the strip sideways.
  const QPoint delta = event->angleDelta();
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  QScrollBar* bar = horizontalScrollBar();
  // Without a scroll range the event is ignored, so a parent widget can use it.
  if (step == 0 || bar->maximum() == 0) {
    event->ignore();
    return;
  }
  // A usual wheel notch of 120 moves the strip by 60 pixels; a positive step, the wheel turned
  // away from the user, goes left.
  bar->setValue(bar->value() - step / 2);
  event->accept();
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
  // Other events must reach the base class, because QScrollArea watches its inner widget through
  // this same function.
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
    return QScrollArea::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  QVariant close = watched->property("tab_close");
  // The close box is tested before the tab, and returning true stops the press from reaching the
  // tab beneath as a click. The second press of a double click arrives as MouseButtonDblClick and
  // is swallowed, so it does not close another tab that has moved under the pointer.
  if (close.isValid()) {
    if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress)
      Q_EMIT tab_closed(static_cast<std::size_t>(close.toULongLong()));
    return true;
  }
  QVariant index = watched->property("tab_index");
  if (!index.isValid()) return QScrollArea::eventFilter(watched, event);
  auto k = static_cast<std::size_t>(index.toULongLong());
  // Both event types count here, so two quick middle clicks ask for two closes.
  if (mouse->button() == Qt::MiddleButton) {
    Q_EMIT tab_closed(k);
  } else if (mouse->button() == Qt::LeftButton) {
    // Qt sends a plain press before the double click, so tab_clicked has already gone out when
    // tab_renamed follows. Only query tabs can be renamed.
    if (event->type() == QEvent::MouseButtonDblClick) {
      if (k < items_.size() && items_[k].kind == TabKind::Query) Q_EMIT tab_renamed(k);
    } else {
      Q_EMIT tab_clicked(k);
    }
  }
  return true;
}

}  // namespace tavix::app
