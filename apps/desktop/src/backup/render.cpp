/*
 * Draws the backup tab's widgets from Look values. A Box applies its look twice: set_look turns it
 * into margins, sizes and cursor, and paintEvent into colours, chosen by the hover and press
 * flags. The composite widgets derive from Box, build their children once, and on a state change
 * pass a fresh or edited Look back through set_look. Clicking changes none of their state; they
 * emit clicked and wait for a setter. Widgets made without a parent get one when Box::add takes
 * them in.
 */
#include "backup/render.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "theme/registry.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup::render {

using theme::PaletteEntry;
using E = theme::PaletteEntry;

namespace {

const Paint kWhite = theme::Hsla{0, 0, 1, 1};

// An alpha of 1 keeps whatever alpha the palette colour has; a lower one replaces it. A colour at
// 0.5 asked for 0.3 ends at 0.3, not 0.15.
QColor with_alpha(const Paint& paint, float alpha) {
  QColor c = paint.resolve(widgets::palette_now());
  if (alpha < 1) c.setAlphaF(alpha);
  return c;
}

QFont font_of(float px, int weight, const QWidget* w) {
  Look l;
  l.font_px = px;
  l.weight = weight;
  return widgets::look_font(l, w);
}

// A text label in a palette colour and a look's font; the colour follows
// theme changes.
QLabel* text_label(const QString& text, float px, int weight, Paint colour, bool wrap, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font_of(px, weight, l));
  follow_theme(*l, colour);
  l->setWordWrap(wrap);
  return l;
}

Look row_look(int gap, int height = 0) {
  Look l;
  l.gap = gap;
  l.height = height;
  return l;
}

}  // namespace

void follow_theme(QLabel& label, Paint colour) {
  const auto apply = [&label, colour] {
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, colour.resolve(widgets::palette_now()));
    label.setPalette(p);
  };
  apply();
  // With the label as context object the connection ends when the label is destroyed, so the
  // captured reference is not used after that. A second call on the same label adds a connection,
  // and the later one has the last word.
  QObject::connect(&theme::notifier(), &theme::ThemeNotifier::applied, &label, apply);
}

Box::Box(bool row, Look look, QWidget* parent) : QFrame(parent), look_(look) {
  layout_ = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  // Needs layout_ to exist, so the layout is created first.
  set_look(look);
}

void Box::set_look(Look look) {
  look_ = look;
  // The border lies inside the widget, so its pixel is added to the padding: pad_x 18 with a
  // border puts the content 19 px from the edge.
  const int border = look_.border.is_none() ? 0 : 1;
  layout_->setContentsMargins(look_.pad_x + border, look_.pad_y + border, look_.pad_x + border, look_.pad_y + border);
  layout_->setSpacing(look_.gap);
  // Zero means no fixed size. It does not release a size fixed by an earlier look.
  if (look_.height) setFixedHeight(look_.height);
  if (look_.width) setFixedWidth(look_.width);
  if (layout_->direction() == QBoxLayout::LeftToRight && look_.centred) layout_->setAlignment(Qt::AlignCenter);
  setCursor(look_.pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void Box::add(QWidget* child, bool fill) {
  child->setParent(this);
  layout_->addWidget(child, fill ? 1 : 0);
  // In a row, a child that doesn't fill is held at its preferred width, so the spare length goes
  // to the filling ones. This replaces any horizontal policy the child had before.
  if (!fill && layout_->direction() == QBoxLayout::LeftToRight)
    child->setSizePolicy(QSizePolicy::Fixed, child->sizePolicy().verticalPolicy());
}

void Box::set_border_alpha(float alpha) {
  border_alpha_ = alpha;
  update();
}

// Pressed wins over hovered, and hovered over the plain background; a state without its own paint
// falls through to the next. background_alpha applies to the plain background only, so hover and
// pressed paints must carry their own alpha.
QColor Box::current_background() const {
  if (pressed_ && !look_.pressed_background.is_none()) return with_alpha(look_.pressed_background, 1);
  if (hovered_ && !look_.hover_background.is_none()) return with_alpha(look_.hover_background, 1);
  if (look_.background.is_none()) return QColor(Qt::transparent);
  return with_alpha(look_.background, look_.background_alpha);
}

void Box::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = current_background();
  QRectF box = rect();
  if (!look_.border.is_none()) {
    // A 1 px pen is centred on its path. Moving the path in by half a pixel makes the stroke cover
    // one whole pixel instead of blurring over two.
    box = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(with_alpha(look_.border, border_alpha_), 1.0));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(bg.alpha() ? QBrush(bg) : QBrush(Qt::NoBrush));
  if (bg.alpha() || !look_.border.is_none()) {
    // The radius is capped at half the shorter side, so an oversized one gives a round shape: 9999
    // on a 22 px badge becomes 11, a circle.
    const qreal r = std::min<qreal>(look_.radius, std::min(box.width(), box.height()) / 2);
    p.drawRoundedRect(box, r, r);
  }
}

void Box::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void Box::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void Box::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  // The base handler ignores the event, which lets it travel on to the parent. That is how a press
  // on a CheckBox's inner box reaches the CheckBox itself.
  QFrame::mousePressEvent(event);
}

void Box::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_ && event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
  }
  // Letting go outside the box cancels the click. The base handler still runs after the signal, so
  // a slot must not delete this box directly; deleteLater is fine.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
  QFrame::mouseReleaseEvent(event);
}

Line::Line(QString text, float size, Paint color, int weight, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), size_(size), color_(color), weight_(weight) {
  // The height is fixed to one line, while the width may shrink down to the zero in
  // minimumSizeHint.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont Line::font() const { return font_of(size_, weight_, this); }

void Line::set_text(QString text) {
  // Syncs set the same text every tick; only a change lays the row out again.
  if (text == text_) return;
  text_ = std::move(text);
  // The preferred width depends on the text, so the layout has to ask for it again.
  updateGeometry();
  update();
}

void Line::set_color(Paint color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QString Line::shown() const { return QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()); }

QSize Line::sizeHint() const {
  // Fractional pixel sizes: the rounded advance can be narrower than the
  // text, which would then be elided at its own preferred width.
  const QFontMetricsF m(font());
  // Rounded up: an advance of 80.2 px asks for 81, not 80.
  return {static_cast<int>(std::ceil(m.horizontalAdvance(text_))), static_cast<int>(std::ceil(m.height()))};
}

// The zero width lets a layout squeeze the line below its text, which shown() then elides.
QSize Line::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void Line::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(color_.resolve(widgets::palette_now()));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
}

CheckBox::CheckBox(const QString& id, const QString& label, bool checked, bool enabled, QWidget* parent)
    : Box(true, row_look(8, 26), parent), checked_(checked), enabled_(enabled) {
  setObjectName(id);
  Look box_look;
  box_look.width = 16;
  box_look.height = 16;
  box_look.radius = 4;
  box_look.centred = true;
  box_ = new Box(true, box_look, this);
  mark_ = widgets::icon("check", kWhite, 12);
  box_->add(mark_);
  label_ = new Line(label, 12.5f, E::Text);
  add(box_);
  add(label_, true);
  restyle();
}

void CheckBox::set_checked(bool on) {
  checked_ = on;
  restyle();
}

void CheckBox::set_enabled(bool on) {
  enabled_ = on;
  restyle();
}

// The row's look is built afresh, so disabling also drops the hover background left by the enabled
// state.
void CheckBox::restyle() {
  Look l = row_look(8, 26);
  l.pad_x = 4;
  l.radius = 5;
  l.pointer = enabled_;
  if (enabled_) l.hover_background = E::BgHover;
  set_look(l);
  // Starts from the present look to keep the size, radius and centring, changing colours only. The
  // border takes 1 px on each side, leaving 14 of the 16 px for the 12 px mark.
  Look b = box_->look();
  b.background = checked_ ? Paint(E::Accent) : Paint(E::BgInput);
  b.border = checked_ ? Paint(E::Accent) : Paint(E::BorderStrong);
  box_->set_look(b);
  mark_->setVisible(checked_);
  label_->set_color(enabled_ ? Paint(E::Text) : Paint(E::TextDim));
}

Disclosure::Disclosure(const QString& id, const QString& title, const QString& summary, bool open, QWidget* parent)
    : Box(true, row_look(8, 30), parent), open_(open) {
  setObjectName(id);
  Look l = row_look(8, 30);
  l.pad_x = 6;
  l.radius = 6;
  l.pointer = true;
  l.hover_background = E::BgHover;
  set_look(l);
  add(text_label(title, 12.5f, 500, E::Text, false, this));
  summary_ = new Line(summary, 12, E::TextDim);
  add(summary_, true);
  set_open(open);
}

QString Disclosure::chevron() const { return open_ ? "chevron-down" : "chevron-right"; }

void Disclosure::set_open(bool open) {
  // The constructor has already set open_, so the null chevron_ is what lets its first call
  // through to create the icon.
  if (chevron_ && open == open_) return;
  open_ = open;
  // Deleting the old icon also takes it out of the layout; on the first call this is a null
  // pointer and does nothing. The new icon then goes in at index 0, ahead of the title.
  delete chevron_;
  chevron_ = widgets::icon(chevron().toStdString(), E::Text, 14);
  chevron_->setParent(this);
  box_layout()->insertWidget(0, chevron_);
}

void Disclosure::set_summary(const QString& summary) { summary_->set_text(summary); }

ReadyLine::ReadyLine(const QString& text, bool checking, QWidget* parent)
    : Box(true, row_look(8, 30), parent), text_(text), checking_(checking) {
  spinner_ = new widgets::Spinner(E::TextMuted, 15);
  icon_ = widgets::icon("circle-check", E::Success, 15);
  label_ = new Line(QString(), 12.5f, E::Success);
  add(spinner_);
  add(icon_);
  add(label_, true);
  set_checking(checking);
}

// Text set during a check is only stored; the label goes on saying "Checking…" until
// set_checking(false) shows it.
void ReadyLine::set_text(const QString& text) {
  text_ = text;
  set_checking(checking_);
}

void ReadyLine::set_checking(bool checking) {
  checking_ = checking;
  spinner_->setVisible(checking);
  icon_->setVisible(!checking);
  label_->set_text(checking ? QString("Checking\u2026") : text_);
  label_->set_color(checking ? Paint(E::TextMuted) : Paint(E::Success));
}

Step::Step(unsigned number, const QString& label, bool done, QWidget* parent)
    : Box(true, row_look(10), parent), done_(done) {
  Look b;
  b.width = 22;
  b.height = 22;
  b.radius = 9999;
  b.centred = true;
  badge_ = new Box(true, b, this);
  // The badge holds a single digit: step 3 shows 3, step 12 shows 2 and step 10 shows 0.
  digit_ = text_label(QString::number(number % 10), 11.5f, 600, E::Accent, false, badge_);
  digit_->setAlignment(Qt::AlignCenter);
  mark_ = widgets::icon("check", kWhite, 12);
  badge_->add(digit_);
  badge_->add(mark_);
  add(badge_);
  add(text_label(label, 14, 600, E::Text, false, this), true);
  set_done(done);
}

// Digit and check mark both stay in the badge and only their visibility is swapped. The accent is
// solid when done and a 0.14 tint otherwise, where the accent-coloured digit stands out against
// it.
void Step::set_done(bool done) {
  done_ = done;
  Look b = badge_->look();
  b.background = E::Accent;
  b.background_alpha = done ? 1.0f : 0.14f;
  badge_->set_look(b);
  digit_->setVisible(!done);
  mark_->setVisible(done);
}

// Goes by done_ rather than the label's visibility, which would also read as hidden while a parent
// is not shown.
QString Step::digit() const { return done_ ? QString() : digit_->text(); }

Primary::Primary(const QString& id, const QString& label, std::string_view icon, bool enabled, Paint colour,
                 QWidget* parent)
    : Box(true, Look{}, parent), enabled_(enabled), colour_(colour) {
  setObjectName(id);
  add(widgets::icon(icon, kWhite, 15));
  add(text_label(label, 13.5f, 600, kWhite, false, this));
  restyle();
}

void Primary::set_enabled(bool on) {
  enabled_ = on;
  restyle();
}

void Primary::restyle() {
  Look l;
  l.height = 36;
  l.pad_x = 20;
  l.gap = 8;
  l.radius = 7;
  l.centred = true;
  l.pointer = enabled_;
  // Opacity folded into the colour: 0.55 when disabled.
  l.background = enabled_ ? colour_ : Paint(E::BorderStrong);
  l.background_alpha = enabled_ ? 1.0f : 0.55f;
  if (enabled_) {
    // Hover and pressed paints are drawn without background_alpha, so their fading is put into the
    // colour itself. Disabled, neither is set and the grey background stays.
    l.hover_background = colour_.with_alpha(0.9f, widgets::palette_now());
    l.pressed_background = colour_.with_alpha(0.8f, widgets::palette_now());
  }
  set_look(l);
  // Qt sends no mouse events to a disabled widget, so a user's click then emits nothing.
  setEnabled(enabled_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Box* hrow(QWidget* parent) { return new Box(true, Look{}, parent); }

Box* vcol(QWidget* parent) { return new Box(false, Look{}, parent); }

Box* card(QWidget* parent) {
  Look l;
  l.pad_x = 18;
  l.pad_y = 18;
  l.gap = 14;
  l.radius = 10;
  l.background = E::BgPanel;
  l.border = E::Border;
  return new Box(false, l, parent);
}

QLabel* hint(const QString& text, QWidget* parent) { return text_label(text, 12, 400, E::TextDim, true, parent); }

Line* line(const QString& text, float size, Paint colour, QWidget* parent) {
  return new Line(text, size, colour, 400, parent);
}

Box* notice(Paint colour, std::string_view icon, const QString& text, QWidget* parent) {
  Look l;
  l.gap = 8;
  l.pad_x = 12;
  l.pad_y = 9;
  l.radius = 7;
  l.background = colour;
  l.background_alpha = 0.09f;
  l.border = colour;
  auto* box = new Box(true, l, parent);
  box->set_border_alpha(0.3f);
  box->box_layout()->setAlignment(Qt::AlignTop);
  auto* wrap = new Box(false, Look{});
  // Lowers the icon by 1 px beside the text. This overrides the margins set_look made, and a later
  // set_look on the wrapper would undo it.
  wrap->box_layout()->setContentsMargins(0, 1, 0, 0);
  wrap->add(widgets::icon(icon, colour, 14));
  box->add(wrap);
  auto* t = text_label(text, 12.5f, 400, E::Text, true, box);
  t->setMinimumWidth(0);
  box->add(t, true);
  return box;
}

CheckBox* check_box(const QString& id, const QString& label, bool checked, bool enabled, QWidget* parent) {
  return new CheckBox(id, label, checked, enabled, parent);
}

Disclosure* disclosure(const QString& id, const QString& title, const QString& summary, bool open, QWidget* parent) {
  return new Disclosure(id, title, summary, open, parent);
}

ReadyLine* ready_line(const QString& text, bool checking, QWidget* parent) {
  return new ReadyLine(text, checking, parent);
}

std::string time_short(std::string_view text) {
  if (text.empty()) return {};
  // Byte 16 is the first one dropped, and one of the form 10xxxxxx continues a UTF-8 character
  // that the cut would split. "2024-05-01T09:30:15" has ':' there and becomes "2024-05-01 09:30".
  // The text is not checked to be a date, and each 'T' among the 16 bytes turns into a space.
  const bool cut = text.size() == 16 || (text.size() > 16 && (static_cast<unsigned char>(text[16]) & 0xC0) != 0x80);
  if (!cut) return std::string(text);
  std::string out(text.substr(0, 16));
  for (char& c : out)
    if (c == 'T') c = ' ';
  return out;
}

Box* stat(const QString& label, const QString& value, QWidget* parent) {
  Look l;
  l.gap = 3;
  auto* col = new Box(false, l, parent);
  col->setMinimumWidth(100);
  // Expanding lets figures share a row's width, but only when they are added with fill; otherwise
  // Box::add makes the width fixed.
  col->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  col->add(widgets::section(label));
  col->add(new Line(value, 15, E::Text, 600));
  return col;
}

Step* step(unsigned number, const QString& label, bool done, QWidget* parent) {
  return new Step(number, label, done, parent);
}

Box* field_row(QWidget* parent) {
  Look l;
  l.height = 30;
  l.pad_x = 10;
  l.gap = 8;
  l.radius = 6;
  l.background = E::BgInput;
  l.border = E::Border;
  return new Box(true, l, parent);
}

Box* opt_row(const QString& label, QWidget* parent) {
  Look l = row_look(12);
  auto* row = new Box(true, l, parent);
  // A minimum rather than a fixed height, so a taller control can stretch the row.
  row->setMinimumHeight(30);
  auto* cell = text_label(label, 12.5f, 400, E::TextMuted, false, row);
  // The same cell width in every row lines the controls up under each other, whatever the label
  // lengths.
  cell->setFixedWidth(110);
  row->add(cell);
  return row;
}

Primary* primary(const QString& id, const QString& label, std::string_view icon, bool enabled, Paint colour,
                 QWidget* parent) {
  return new Primary(id, label, icon, enabled, colour, parent);
}

}  // namespace tavix::backup::render
