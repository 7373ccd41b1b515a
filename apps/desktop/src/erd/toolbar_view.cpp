/*
 * Builds the diagram toolbar once and lets sync push the tab's state into it. Most clicks go
 * through clicked(), which runs the button's action on the tab and then the after_ callback, so
 * the owner can bring the rest of the view up to date; the buttons never restyle themselves.
 * Widgets live in the strip of an overflow row, and each button is registered with track so that
 * it can still be reached when a narrow window cuts it off. What is visible, and whether labels
 * are shortened to icons, depends on the canvas width, the designer and the focus.
 */
#include "erd/toolbar_view.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "erd/canvas/qt_surface.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/erd_tab.hpp"
#include "erd/model/toolbar.hpp"
#include "theme/font_px.hpp"
#include "widgets/icons.hpp"
#include "widgets/overflow_row.hpp"
#include "widgets/widgets.hpp"

namespace tavix::erd {

namespace {

using theme::PaletteEntry;
using widgets::Button;
using widgets::Look;
using widgets::Paint;

/// A text button of the toolbar: height 30, padding 10, radius 6, a border.
Look text_look(Paint icon) {
  Look l = widgets::tbtn_look(icon);
  l.height = 30;
  l.pad_x = 10;
  l.gap = 6;
  l.radius = 6;
  l.border = PaletteEntry::Border;
  l.font_px = 12.5f;
  l.hover_background = PaletteEntry::BgHover;
  l.pointer = true;
  return l;
}

}  // namespace

// The action runs first so that after_ sees the changed tab. It also runs when an action returns
// early, as the designer button does on a read-only connection. The toolbar is the context object,
// so the connection ends with it.
void ErdToolbar::clicked(Button* b, std::function<void()> action) {
  connect(b, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
    action();
    if (after_) after_();
  });
}

// The given width is the maximum; the field may shrink to 80 when space is short.
QLineEdit* ErdToolbar::field(const char* id, const char* placeholder, const char* icon, int width) {
  const auto& p = current_ui().palette;
  auto* f = new QLineEdit(bar_->strip());
  f->setObjectName(id);
  f->setPlaceholderText(placeholder);
  f->setFixedHeight(30);
  f->setMinimumWidth(80);
  f->setMaximumWidth(width);
  f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // 28 device pixels at a ratio of 2 make a 14 by 14 icon in logical units, which is why the
  // painter below draws into a 14 pixel rectangle.
  QImage img(28, 28, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2);
  img.fill(Qt::transparent);
  QPainter ip(&img);
  widgets::paint_icon(ip, QRectF(0, 0, 14, 14), icon, canvas::qcolor(p.text_dim()));
  // The painter must let go of the image before it is converted to a pixmap.
  ip.end();
  f->addAction(QIcon(QPixmap::fromImage(img)), QLineEdit::LeadingPosition);
  f->setStyleSheet("QLineEdit { padding: 0 8px; }");
  theme::set_font_px(*f, 12.5);
  return f;
}

Button* ErdToolbar::icon_button(const char* id, const char* icon, const char* tip, std::function<void()> click) {
  Button* b = widgets::ibtn(id, icon, bar_->strip());
  b->setFixedSize(24, 24);
  b->setToolTip(QString::fromUtf8(tip));
  clicked(b, std::move(click));
  // Registered here, so buttons made through this helper are left out of the track loop at the end
  // of the constructor.
  bar_->track(b);
  return b;
}

ErdToolbar::ErdToolbar(ErdTab& tab, bool read_only, std::function<void()> after, QWidget* parent)
    : QWidget(parent), tab_(tab), read_only_(read_only), after_(std::move(after)) {
  setObjectName("erd-toolbar");
  setFixedHeight(44);
  setAttribute(Qt::WA_StyledBackground);
  const auto& p = current_ui().palette;
  setStyleSheet(
      QString("#erd-toolbar { background: %1; border-bottom: 1px solid %2; }")
          .arg(canvas::qcolor(p.bg_panel()).name(QColor::HexArgb), canvas::qcolor(p.border()).name(QColor::HexArgb)));
  // A narrow diagram cuts the row at its right end; "erd-more" lists the
  // buttons cut off.
  bar_ = new widgets::OverflowRow("erd-more", this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 6, 0);
  outer->addWidget(bar_);
  QWidget* strip = bar_->strip();
  QHBoxLayout* l = bar_->row();
  l->setContentsMargins(10, 0, 10, 0);
  l->setSpacing(6);
  // Collects the separators so that sync can hide them together when the bar is compact.
  auto sep = [&] {
    auto* s = widgets::vsep(strip);
    seps_.push_back(s);
    l->addWidget(s);
    return s;
  };
  search_ = field("erd-search", "Find table", "search", 170);
  filter_ = field("erd-filter", "Filter (order*)", "list-filter", 150);
  // The stretch factors equal the maximum widths, so the two fields share the available space in
  // the ratio 170 to 150.
  l->addWidget(search_, 170);
  l->addWidget(filter_, 150);
  sep();

  auto* detail = widgets::segs(strip);
  const char* ids[] = {"erd-d-all", "erd-d-keys", "erd-d-names"};
  const char* labels[] = {"All", "Keys", "Names"};
  // The position of a segment is the value stored in tab_.detail: 0 for All, 1 for Keys, 2 for
  // Names. Reordering the labels would change what the numbers mean. Changing the detail asks for
  // a new layout.
  for (int i = 0; i < 3; ++i) {
    detail_[i] = widgets::seg_sized(ids[i], labels[i], false, 30, detail);
    detail->add(detail_[i]);
    clicked(detail_[i], [this, i] {
      tab_.detail = static_cast<std::uint8_t>(i);
      tab_.needs_layout = true;
    });
  }
  l->addWidget(detail);
  sep();

  auto* view = widgets::segs(strip);
  // Only raises three flags on the tab; the layout itself is not done in the click.
  view->add(icon_button("erd-layout", "wand-sparkles", "Auto layout  L",
                        [this] { tab_.needs_layout = tab_.force_layout = tab_.fit_pending = true; }));
  auto* divider = new QWidget(view);
  divider->setFixedSize(1, 14);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(QString("background: %1;").arg(canvas::qcolor(p.border()).name(QColor::HexArgb)));
  view->add(divider);
  // The factors 0.8 and 1.25 are reciprocals, so one step out and one step in end at the same
  // zoom.
  view->add(
      icon_button("erd-zoom-out", "zoom-out", "Zoom out  \xE2\x88\x92", [this] { tab_.zoom_at(std::nullopt, 0.8f); }));
  pct_ = widgets::obtn("erd-zoom-pct", "100%", view);
  pct_->setFixedSize(44, 24);
  pct_->setToolTip(QString::fromUtf8("Reset to 100 %  0"));
  // The factor is relative to the current zoom: at 0.5 it is 2, which leads back to 100 %.
  clicked(pct_, [this] { tab_.zoom_at(std::nullopt, 1 / tab_.zoom); });
  view->add(pct_);
  view->add(icon_button("erd-zoom-in", "zoom-in", "Zoom in  +", [this] { tab_.zoom_at(std::nullopt, 1.25f); }));
  view->add(icon_button("erd-fit", "maximize", "Zoom to fit  F", [this] { tab_.fit(); }));
  l->addWidget(view);

  // Kept out of seps_ because its visibility depends on the focus as well as on the compact state.
  focus_sep_ = widgets::vsep(strip);
  l->addWidget(focus_sep_);
  auto* focus = widgets::segs(strip);
  focus_area_ = focus;
  auto* chip = new QWidget(focus);
  auto* cl = new QHBoxLayout(chip);
  cl->setContentsMargins(6, 0, 6, 0);
  cl->setSpacing(6);
  cl->addWidget(widgets::icon("focus", PaletteEntry::Accent, 14, chip));
  focus_name_ = new QLabel(chip);
  focus_name_->setTextFormat(Qt::PlainText);
  focus_name_->setMaximumWidth(120);
  focus_name_->setStyleSheet(
      QString("font-size: 12px; color: %1;").arg(canvas::qcolor(p.text()).name(QColor::HexArgb)));
  cl->addWidget(focus_name_);
  focus->add(chip);
  for (int d = 1; d <= 2; ++d) {
    depth_[d - 1] = widgets::seg_sized(widgets::element_id("erd-depth", static_cast<std::size_t>(d)),
                                       d == 1 ? "1 hop" : "2 hops", false, 24, focus);
    focus->add(depth_[d - 1]);
    clicked(depth_[d - 1], [this, d] {
      tab_.depth = static_cast<unsigned>(d);
      // Setting the same focus again makes the new depth take effect at once. Without a focus the
      // depth is just stored for later.
      if (tab_.focus) tab_.set_focus(tab_.focus);
    });
  }
  focus->add(icon_button("erd-focus-x", "x", "Leave focus  Esc", [this] { tab_.set_focus(std::nullopt); }));
  l->addWidget(focus);

  l->addStretch(1);
  export_ = widgets::tbtn("erd-export", "share-2", "Export", PaletteEntry::TextMuted, strip);
  export_->setFixedHeight(30);
  export_->setToolTip("Export the diagram");
  // Connected directly and not through clicked(), since opening the menu changes nothing; after_
  // runs for the chosen entry instead.
  connect(export_, &QAbstractButton::clicked, this, [this] {
    auto* menu = new QMenu(this);
    menu->setObjectName("erd-export-menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(210);
    QPointer<ErdToolbar> self(this);
    auto add = [&](const char* label, std::function<void()> act) {
      // popup returns at once, so an entry fires after this handler has ended. The inner lambda
      // therefore holds copies of the action and a guarded pointer, and tests the pointer before
      // an action that uses the toolbar.
      connect(menu->addAction(QString::fromUtf8(label)), &QAction::triggered, this, [self, act] {
        if (!self) return;
        act();
        if (self->after_) self->after_();
      });
    };
    add("PNG Image\xE2\x80\xA6", [this] { tab_.export_file(true); });
    add("SVG Vector\xE2\x80\xA6", [this] { tab_.export_file(false); });
    menu->addSeparator();
    add("Copy as Mermaid", [this] { tab_.copy_text(true); });
    add("Copy as DBML", [this] { tab_.copy_text(false); });
    // The Export button may be cut off in a narrow row, so the menu's position comes from the
    // widget the row names as its anchor, 4 pixels below it.
    QWidget* anchor = bar_->anchor_for(export_);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
  });
  l->addWidget(export_);
  sep();
  add_table_ = new Button(text_look(PaletteEntry::Success), "square-plus", "Table", strip);
  add_table_->setObjectName("erd-add-table");
  add_table_->setToolTip("New table (or double-click the canvas)");
  clicked(add_table_,
          [this] { tab_.designer_new_table(new_table_point(tab_.pan_x, tab_.pan_y, tab_.zoom, *tab_.canvas_bounds)); });
  l->addWidget(add_table_);
  review_ = new Button(text_look(PaletteEntry::TextMuted), "list-checks", "Review & Apply", strip);
  review_->setObjectName("erd-review");
  clicked(review_, [this] {
    if (tab_.designer) tab_.designer->toggle_review();
  });
  l->addWidget(review_);
  designer_ = new Button(text_look(PaletteEntry::TextMuted), "pencil-ruler", "Designer", strip);
  designer_->setObjectName("erd-designer");
  clicked(designer_, [this] {
    // The button stays enabled on a read-only connection so that a click can explain why nothing
    // happens.
    if (read_only_) {
      tab_.toast("This connection is read-only, so designer mode is unavailable.");
      return;
    }
    tab_.toggle_designer();
  });
  l->addWidget(designer_);
  for (Button* b :
       {detail_[0], detail_[1], detail_[2], pct_, depth_[0], depth_[1], export_, add_table_, review_, designer_})
    bar_->track(b);
  // Gives the freshly built widgets their first state; it needs all of them to exist.
  sync();
}

// Safe to repeat at any time, since it derives everything from the tab and keeps no state of its
// own. The tab's canvas_bounds must be set, as it is read without a check.
void ErdToolbar::sync() {
  float w = tab_.canvas_bounds->w;
  bool on = tab_.designer != nullptr;
  // Two separate width decisions: roomy only affects the wording of the review label, while
  // compact hides separators and reduces Export and Designer to their icons.
  bool roomy = toolbar_roomy(w, on);
  bool compact = toolbar_compact(w, on, tab_.focus.has_value());
  for (auto* s : seps_) s->setVisible(!compact);
  for (int i = 0; i < 3; ++i) detail_[i]->set_look(widgets::seg_look(tab_.detail == i, 30));
  pct_->setText(QString::fromStdString(zoom_percent(tab_.zoom)));
  focus_area_->setVisible(tab_.focus.has_value());
  focus_sep_->setVisible(tab_.focus.has_value() && !compact);
  if (tab_.focus) {
    QString name = QString::fromStdString(*tab_.focus);
    // 120 is the label's maximum width, so a longer name ends in an ellipsis instead of being
    // clipped.
    focus_name_->setText(focus_name_->fontMetrics().elidedText(name, Qt::ElideRight, 120));
  }
  // The stored depth starts at 1 and the array at 0, hence the offset.
  for (int d = 0; d < 2; ++d) depth_[d]->set_look(widgets::seg_look(tab_.depth == static_cast<unsigned>(d + 1), 24));
  export_->setText(compact ? QString() : QString("Export"));
  add_table_->setVisible(on);
  review_->setVisible(on);
  if (on) {
    std::size_t n = tab_.designer->statements().size();
    review_->setText(QString::fromStdString(review_label(n, roomy)));
    // With pending statements the button turns into a filled accent button with white icon and
    // text; with none it looks like its neighbours.
    Look look = text_look(n > 0 ? Paint(theme::Hsla{0, 0, 1, 1}) : Paint(PaletteEntry::TextMuted));
    if (n > 0) {
      look.background = PaletteEntry::Accent;
      look.border = PaletteEntry::Accent;
      look.text = theme::Hsla{0, 0, 1, 1};
      look.weight = 500;
      // An empty paint removes the hover background text_look sets, so hovering fades the accent
      // fill slightly instead of covering it.
      look.hover_background = Paint();
      look.hover_opacity = 0.9f;
    }
    review_->set_look(look);
  }
  Look dl = text_look(on ? Paint(PaletteEntry::Success) : Paint(PaletteEntry::TextMuted));
  if (on) {
    const auto& p = current_ui().palette;
    dl.background = theme::with_alpha(p.success(), 0.14f);
    dl.border = theme::with_alpha(p.success(), 0.5f);
  }
  // Comes after the look is chosen, as it takes back the hover and pointer that text_look switched
  // on.
  if (read_only_) {
    dl.hover_background = Paint();
    dl.pointer = false;
  }
  designer_->set_look(dl);
  designer_->setText(compact ? QString() : QString("Designer"));
  designer_->setCursor(read_only_ ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
  designer_->setToolTip(QString::fromStdString(designer_tip(read_only_, on)));
  // read_only_ is set in the constructor and does not change, so the fade is never undone; the
  // effect is created once and found again on later calls.
  if (read_only_) {
    auto* fx = qobject_cast<QGraphicsOpacityEffect*>(designer_->graphicsEffect());
    if (!fx) designer_->setGraphicsEffect(fx = new QGraphicsOpacityEffect(designer_));
    fx->setOpacity(0.45);
  }
}

}  // namespace tavix::erd
