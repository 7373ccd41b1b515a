/*
 * Draws the settings dialog from a SettingsState and reports each click through SettingsActions,
 * without changing the state itself. The constructor lays out only the empty navigation column and
 * scroll area; show_state stores a state and rebuild creates the navigation buttons and the
 * selected section's body. Changes are drawn by building the widgets anew, not by updating them,
 * so a control shows its new value once the owner passes in a changed state. Since colours are
 * written into style sheets, an applied theme also causes a rebuild. Theme cards differ: they
 * paint themselves and look up colours on each paint.
 */
#include "workspace/settings_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>

#include "keys/hints.hpp"
#include "keys/label.hpp"
#include "theme/registry.hpp"
#include "theme/restyle.hpp"
#include "theme/themes.hpp"
#include "welcome/welcome.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"
#include "workspace/state.hpp"

namespace tavix::app {

using theme::PaletteEntry;

namespace {

// The header declares the same array type, so a new row means raising the count in both places.
// With a count larger than the list, the remaining rows would be empty strings.
constexpr std::array<KeyboardRow, 20> kKeys{{
    {"Run statement", "cmd-enter"},
    {"Run all", "shift-cmd-enter"},
    {"Stop", "cmd-."},
    {"Format SQL", "shift-cmd-f"},
    {"Explain", "cmd-e"},
    {"Toggle comment", "cmd-/"},
    {"New query tab", "cmd-t"},
    {"Close tab", "cmd-w"},
    {"Command palette", "cmd-k"},
    {"Open table", "cmd-p"},
    {"Switch database", "shift-cmd-d"},
    {"Connections", "alt-cmd-c"},
    {"Save changes", "cmd-s"},
    {"Refresh", "cmd-r"},
    {"Find", "cmd-f"},
    {"Sidebar", "cmd-b"},
    {"Inspector", "alt-cmd-i"},
    {"Text size +", "cmd-="},
    {"Text size −", "cmd--"},
    {"Settings", "cmd-,"},
}};

// The position is the section number used by SettingsState::section, the section action and the
// switch in rebuild, so reordering entries means reordering the cases too.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSections{{
    {"Appearance", "icons/palette.svg"},
    {"Editor & Results", "icons/square-terminal.svg"},
    {"Keyboard", "icons/keyboard.svg"},
    {"General", "icons/settings.svg"},
}};

// Resolves against the palette at the time of the call, so code that paints with it picks up a new
// theme on the next repaint.
QColor now(PaletteEntry e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

// A string_view need not end in a null character, so the length is passed along.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Plain text is forced because QLabel otherwise guesses the format, and a data folder path or hint
// containing tags would be rendered as rich text. The colour is fixed when the label is made; a
// theme change needs a new label.
QLabel* text(const QString& t, double px, PaletteEntry color, QWidget* parent, int weight = 400) {
  auto* l = new QLabel(t, parent);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QString("%1 color: %2; font-weight: %3;").arg(font_size(px), css(color)).arg(weight));
  return l;
}

widgets::Look nav_look(bool selected) {
  widgets::Look l;
  l.height = 30;
  l.pad_x = 10;
  l.gap = 8;
  l.radius = 6;
  l.font_px = 12.5f;
  l.weight = selected ? 500 : 400;
  l.text = selected ? PaletteEntry::Text : PaletteEntry::TextMuted;
  l.background = selected ? widgets::Paint(PaletteEntry::BgActive) : widgets::Paint();
  // The selected entry gets no hover colour, so its active background stays put under the pointer.
  if (!selected) l.hover_background = PaletteEntry::BgHover;
  l.icon_px = 14;
  l.icon = selected ? PaletteEntry::Accent : PaletteEntry::TextDim;
  l.pointer = true;
  return l;
}

QWidget* heading(const QString& t, QWidget* parent) {
  auto* l = text(t, 10.5, PaletteEntry::TextDim, parent, 600);
  l->setContentsMargins(0, 4, 0, 2);
  return l;
}

}  // namespace

const std::array<KeyboardRow, 20>& keyboard_rows() { return kKeys; }

// The index is used unchecked on theme::THEMES here and in paintEvent, so the caller must keep it
// below the table's size, as build_appearance does.
ThemeCard::ThemeCard(std::size_t index, bool current, QWidget* parent)
    : QAbstractButton(parent), index_(index), current_(current) {
  setObjectName(QString("theme-%1").arg(index));
  setFixedSize(176, 34);
  setCursor(Qt::PointingHandCursor);
  setText(qs(theme::THEMES[index].name));
}

void ThemeCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ThemeCard::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// Paints from back to front: background, frame, swatch, check, name. The frame, check and name use
// the active theme's colours, while the swatch uses those of the theme the card stands for.
void ThemeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the one-pixel outline on pixel centres; on the edge itself half of
  // the line would fall outside the widget.
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath frame;
  frame.addRoundedRect(box, 7, 7);
  // Hover wins over the current theme's tint, so a current card under the pointer is told apart by
  // its accent frame and check.
  if (hovered_)
    p.fillPath(frame, now(PaletteEntry::BgHover));
  else if (current_) {
    QColor a = now(PaletteEntry::Accent);
    // Scales the alpha the colour already has: an opaque accent ends at 10%, a half-transparent
    // one at 5%.
    a.setAlphaF(a.alphaF() * 0.1f);
    p.fillPath(frame, a);
  }
  p.setPen(now(current_ ? PaletteEntry::Accent : PaletteEntry::Border));
  p.drawPath(frame);
  // The swatch in the card theme's own colours.
  const theme::Palette own = theme::THEMES[index_].palette();
  // Both the lookup and the resolving use the card's own palette; resolving against the active one
  // could mix two themes in the swatch.
  auto col = [&](PaletteEntry e) { return widgets::Paint(own[e]).resolve(own); };
  // A 22-pixel square, 6 pixels from the top and bottom of the 34-pixel card.
  QRectF sw(8, 6, 22, 22);
  QPainterPath clip;
  clip.addRoundedRect(sw, 5, 5);
  p.save();
  // The clip rounds the corners of the plain rectangles filled below. The save and restore pair
  // confines it to the swatch; otherwise the check and name would be cut away.
  p.setClipPath(clip);
  p.fillRect(QRectF(sw.left(), sw.top(), 7, sw.height()), col(PaletteEntry::BgPanel));
  QRectF rest(sw.left() + 7, sw.top(), sw.width() - 7, sw.height());
  p.fillRect(rest, col(PaletteEntry::BgApp));
  // Two bars of 2 pixels with a gap of 2 make a block 6 high, so it starts 3 above the centre:
  // centre 17, bars at 14 to 16 and 18 to 20.
  double bars_top = rest.center().y() - 3;
  QPainterPath kw, ac;
  kw.addRoundedRect(QRectF(rest.left() + 2, bars_top, rest.width() - 4, 2), 1, 1);
  ac.addRoundedRect(QRectF(rest.left() + 2, bars_top + 4, 7, 2), 1, 1);
  p.fillPath(kw, col(PaletteEntry::SqlKeyword));
  p.fillPath(ac, col(PaletteEntry::Accent));
  p.restore();
  // The swatch outline is drawn after the restore, because the clip would remove the outer half of
  // a line that runs along its own path.
  QColor edge = now(PaletteEntry::TextDim);
  edge.setAlphaF(edge.alphaF() * 0.3f);
  p.setPen(edge);
  p.drawPath(clip);
  double right = width() - 8;
  if (current_) {
    widgets::paint_icon(p, QRectF(right - 13, 10.5, 13, 13), "icons/check.svg", now(PaletteEntry::Accent));
    // Reserves room for the check and a gap, so the name ends earlier on the current card: right
    // goes from 168 to 147, which leaves 109 pixels instead of 130 from x = 38.
    right -= 13 + 8;
  }
  QFont f = font();
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(now(PaletteEntry::Text));
  double x = sw.right() + 8;
  // Inside the class, text() is the button's own text set in the constructor, not the label helper
  // above.
  QString name = QFontMetricsF(f).elidedText(text(), Qt::ElideRight, right - x);
  p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}

// Builds the parts that survive a rebuild. The navigation and body stay empty until the first
// show_state.
SettingsView::SettingsView(SettingsActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("settings");
  setFixedHeight(460);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  auto* nav = new QWidget(this);
  nav->setObjectName("settings-nav");
  // A plain QWidget draws a style-sheet border only with this attribute set; the rows and key
  // items below need it for the same reason.
  nav->setAttribute(Qt::WA_StyledBackground);
  nav->setFixedWidth(184);
  const auto style_nav = [nav] {
    theme::set_style_sheet(
        *nav, QString("QWidget#settings-nav { border-right: 1px solid %1; }").arg(css(PaletteEntry::Border)));
  };
  style_nav();
  // Every colour here is baked into the widgets: a new theme rebuilds them.
  QObject::connect(&theme::notifier(), &theme::ThemeNotifier::applied, this, [this, style_nav] {
    style_nav();
    if (drawn_) rebuild();
  });
  nav_ = new QVBoxLayout(nav);
  // The 12 pixels on the right leave 172 of the column's 184, which is the width given to each
  // button in rebuild.
  nav_->setContentsMargins(0, 0, 12, 0);
  nav_->setSpacing(2);
  nav_->setAlignment(Qt::AlignTop);
  row->addWidget(nav);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("settings-body");
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, which lets hints wrap and cards flow while
  // horizontal scrolling is off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumWidth(0);
  scroll->setStyleSheet("QScrollArea#settings-body, QWidget#settings-content { background: transparent; }");
  scroll->viewport()->setAutoFillBackground(false);
  body_ = scroll;
  row->addWidget(scroll, 1);
}

// The drawn_ test makes the first call draw even when the state equals the default one. Later
// calls with an equal state keep the existing widgets and the scroll position.
void SettingsView::show_state(const SettingsState& state) {
  if (drawn_ && state == state_) return;
  state_ = state;
  drawn_ = true;
  rebuild();
}

// Puts label and hint on the left and the control on the right. It parents the row to content_, so
// it may be called only once rebuild has created the new content. The control is reparented to the
// row and is deleted with it.
QWidget* SettingsView::setting_row(const QString& label, const QString& hint, QWidget* control) {
  auto* row = new QWidget(content_);
  row->setObjectName("set-row");
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(QString("QWidget#set-row { border-bottom: 1px solid %1; }").arg(css(PaletteEntry::Border)));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 8, 0, 8);
  h->setSpacing(12);
  auto* left = new QWidget(row);
  left->setMinimumWidth(0);
  auto* v = new QVBoxLayout(left);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(text(label, 12.5, PaletteEntry::Text, left));
  auto* h2 = text(hint, 11, PaletteEntry::TextDim, left);
  // A long hint wraps in the space left over by the control instead of demanding a wider row.
  h2->setWordWrap(true);
  h2->setObjectName("set-hint");
  v->addWidget(h2);
  h->addWidget(left, 1);
  control->setParent(row);
  h->addWidget(control, 0, Qt::AlignVCenter);
  return row;
}

// Replaces the navigation buttons and the whole body according to state_. The builders only fill
// the column they are given, so content_ and its layout must exist before one of them runs.
void SettingsView::rebuild() {
  // takeAt hands over the layout item but not the widget, which still belongs to the navigation
  // column, so both are deleted.
  while (QLayoutItem* item = nav_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    auto* entry = new widgets::Button(nav_look(i == state_.section), qs(kSections[i].second), qs(kSections[i].first),
                                      nav_->parentWidget());
    entry->setObjectName(widgets::element_id("set-nav", i));
    entry->setFixedWidth(172);
    QObject::connect(entry, &QAbstractButton::clicked, this, [this, i] { actions_.section(i); });
    nav_->addWidget(entry);
  }
  auto* scroll = static_cast<QScrollArea*>(body_);
  // Created without a parent; setWidget at the end makes the scroll area its owner. Until then the
  // builders use it as the parent of their widgets.
  content_ = new QWidget;
  content_->setObjectName("settings-content");
  content_->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  switch (state_.section) {
    case 0:
      build_appearance(col);
      break;
    case 1:
      build_editor(col);
      break;
    case 2:
      build_keyboard(col);
      break;
    // Section 3 and any larger number show General, though for a larger one no navigation button
    // is highlighted.
    default:
      build_general(col);
      break;
  }
  // Takes up the spare height, so short sections stay at the top.
  col->addStretch(1);
  scroll->setWidget(content_);  // deletes the previous content
}

// The segment number doubles as the mode value passed to the action: 0 dark, 1 light, 2 system.
void SettingsView::build_appearance(QVBoxLayout* col) {
  auto* segs = widgets::segs(content_);
  const char* ids[] = {"th-dark", "th-light", "th-sys"};
  const char* labels[] = {"Dark", "Light", "System"};
  for (std::uint8_t m = 0; m < 3; ++m) {
    auto* s = widgets::seg_sized(ids[m], labels[m], state_.look.mode == m, 30, segs);
    QObject::connect(s, &QAbstractButton::clicked, this, [this, m] { actions_.mode(m); });
    segs->add(s);
  }
  col->addWidget(setting_row("Mode", "System follows macOS / Windows / Linux appearance.", segs));
  // Positions in look.themes serve for the check, the card's index and the theme action alike, so
  // both groups walk the full list and skip the other kind instead of numbering their own cards.
  std::size_t current = state_.look.theme_in_use();
  for (bool dark : {true, false}) {
    col->addWidget(heading(dark ? "DARK THEMES" : "LIGHT THEMES", content_));
    auto* cards = new QWidget(content_);
    cards->setObjectName(dark ? "dark-themes" : "light-themes");
    auto* flow = new widgets::FlowLayout(6, 6, cards);
    // Two bounds, because the dark flag is read from look.themes while the card reads
    // theme::THEMES at the same index.
    for (std::size_t i = 0; i < state_.look.themes.size() && i < theme::kThemeCount; ++i) {
      if (state_.look.themes[i].dark != dark) continue;
      auto* card = new ThemeCard(i, i == current, cards);
      QObject::connect(card, &QAbstractButton::clicked, this, [this, i] { actions_.theme(i); });
      flow->addWidget(card);
    }
    col->addWidget(cards);
  }
}

// The zoom buttons send a direction, not a size. The percentage is a plain label and changes with
// the next rebuild.
void SettingsView::build_editor(QVBoxLayout* col) {
  auto* zoom = new QWidget(content_);
  auto* zl = new QHBoxLayout(zoom);
  zl->setContentsMargins(0, 0, 0, 0);
  zl->setSpacing(6);
  auto* minus = widgets::obtn("z-", "−", zoom);
  minus->setFixedWidth(30);
  // Only %1 is a placeholder; the second percent sign stays as text, so a zoom of 1.1 reads 110%.
  auto* pct = text(QString("%1%").arg(zoom_percent(state_.zoom)), 12.5, PaletteEntry::Text, zoom);
  pct->setObjectName("zoom-value");
  pct->setFixedWidth(48);
  pct->setAlignment(Qt::AlignCenter);
  auto* plus = widgets::obtn("z+", "+", zoom);
  plus->setFixedWidth(30);
  auto* reset = widgets::obtn("z0", "Reset", zoom);
  QObject::connect(minus, &QAbstractButton::clicked, this, [this] { actions_.zoom(-1); });
  QObject::connect(plus, &QAbstractButton::clicked, this, [this] { actions_.zoom(1); });
  QObject::connect(reset, &QAbstractButton::clicked, this, [this] { actions_.zoom(0); });
  // The casts give the list a single element type; the buttons and the label are different classes
  // and nothing could be deduced from them.
  for (QWidget* w : {static_cast<QWidget*>(minus), static_cast<QWidget*>(pct), static_cast<QWidget*>(plus),
                     static_cast<QWidget*>(reset)})
    zl->addWidget(w);
  col->addWidget(setting_row("Code text size", QString::fromStdString(keys::zoom_hint()), zoom));
  auto* hud = widgets::segs(content_);
  auto* off = widgets::seg_sized("hud-off", "Off", !state_.hud_open, 30, hud);
  auto* on = widgets::seg_sized("hud-on", "On", state_.hud_open, 30, hud);
  QObject::connect(off, &QAbstractButton::clicked, this, [this] { actions_.hud(false); });
  QObject::connect(on, &QAbstractButton::clicked, this, [this] { actions_.hud(true); });
  hud->add(off);
  hud->add(on);
  col->addWidget(setting_row("Performance HUD", "Frame rate, frame times, memory and rows held — bottom right.", hud));
  auto* conns = widgets::obtn("open-conns", "Open Connections", content_);
  QObject::connect(conns, &QAbstractButton::clicked, this, [this] { actions_.manage(); });
  col->addWidget(
      setting_row("Safe mode, read-only, auto-LIMIT", QString::fromStdString(keys::connections_hint()), conns));
}

// Each item has a fixed size, so the flow layout can form even columns. The binding goes through
// keys::label for display, and no shortcut is registered here.
void SettingsView::build_keyboard(QVBoxLayout* col) {
  auto* keys_box = new QWidget(content_);
  keys_box->setObjectName("settings-keys");
  auto* flow = new widgets::FlowLayout(24, 0, keys_box);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    auto* item = new QWidget(keys_box);
    item->setObjectName(widgets::element_id("key-item", i));
    item->setFixedSize(250, 28);
    item->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one item, which keeps the border off the label and key cap inside
    // it.
    item->setStyleSheet(
        QString("QWidget#%1 { border-bottom: 1px solid %2; }").arg(item->objectName(), css(PaletteEntry::Border)));
    auto* h = new QHBoxLayout(item);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(text(qs(kKeys[i].label), 12, PaletteEntry::TextMuted, item), 1);
    h->addWidget(widgets::kbd(QString::fromStdString(keys::label(kKeys[i].binding)), item));
    flow->addWidget(item);
  }
  col->addWidget(keys_box);
}

// The data folder's path is shown as the hint of its row. Manage here and Open Connections in the
// editor section call the same action.
void SettingsView::build_general(QVBoxLayout* col) {
  auto* head = new QWidget(content_);
  head->setObjectName("settings-about");
  head->setAttribute(Qt::WA_StyledBackground);
  head->setStyleSheet(
      QString("QWidget#settings-about { border-bottom: 1px solid %1; }").arg(css(PaletteEntry::Border)));
  auto* h = new QHBoxLayout(head);
  h->setContentsMargins(0, 0, 0, 10);
  h->setSpacing(12);
  auto* icon = new QLabel(head);
  icon->setFixedSize(40, 40);
  icon->setPixmap(
      QPixmap::fromImage(welcome::app_icon()).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  h->addWidget(icon);
  auto* names = new QWidget(head);
  auto* v = new QVBoxLayout(names);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(text("Tavix", 14, PaletteEntry::Text, names, 600));
  auto* version = text("Version 0.3.0 · Qt · MySQL", 11.5, PaletteEntry::TextDim, names);
  version->setObjectName("settings-version");
  v->addWidget(version);
  h->addWidget(names, 1);
  col->addWidget(head);
  auto* reveal = widgets::obtn("reveal-data", "Reveal", content_);
  QObject::connect(reveal, &QAbstractButton::clicked, this, [this] { actions_.reveal(); });
  col->addWidget(setting_row("Data folder", QString::fromStdString(state_.data_dir), reveal));
  auto* manage = widgets::obtn("manage-conns", "Manage", content_);
  QObject::connect(manage, &QAbstractButton::clicked, this, [this] { actions_.manage(); });
  // With three profiles the hint begins "3 saved".
  col->addWidget(setting_row(
      "Connections",
      QString::fromStdString(fmt::format("{} saved · passwords in the system keychain", state_.profiles)), manage));
}

}  // namespace tavix::app
