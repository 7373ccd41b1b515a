/*
 * Draws the small controls of the designer and carries a column's id through a drag. Pick and
 * Check report what the user did but do not change their own value: the owner updates its model
 * and pushes the result back with set_choices or set_state. Pick builds a new popup from its
 * stored choices each time it opens. Ring copies what it needs from an issue and keeps a frame
 * stacked above whichever control it holds, so each change of child, issue or size has to restore
 * that stacking.
 */
#include "designer/controls.hpp"
#include "designer/bits.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "widgets/elements.hpp"
#include "widgets/icons.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using widgets::Paint;

namespace {}  // namespace

void Pick::set_menu_size(int min_width, int max_height) {
  menu_min_width_ = min_width;
  menu_max_height_ = max_height;
}

Pick::Pick(const QString& id, const std::string& label, std::vector<std::string> options, std::string current,
           QPointer<QObject> guard, std::function<void(const std::string&)> on_pick, int width, QWidget* parent)
    : QToolButton(parent),
      wanted_width_(width),
      options_(std::move(options)),
      current_(std::move(current)),
      guard_(std::move(guard)),
      on_pick_(std::move(on_pick)) {
  setObjectName(id);
  // The caption is fixed here, so a later set_empty_label shows on the button only once
  // set_choices runs; the menu picks it up the next time it opens.
  setText(label.empty() ? QStringLiteral("default") : qs(label));
  setFixedSize(width, 30);
  setCursor(Qt::PointingHandCursor);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(this, &QToolButton::clicked, this, [this] { open_menu(); });
}

// Loosens the fixed width set by the constructor and leaves the height at 30. A Pick 128 px wide
// with a least width of 60 may range from 60 to 128; the min() keeps a larger request from passing
// the maximum.
void Pick::set_shrinks(int min_width) {
  setMinimumWidth(std::min(min_width, wanted_width_));
  setMaximumWidth(wanted_width_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  updateGeometry();
}

// Independent of the caption, so a long choice does not widen the row.
QSize Pick::sizeHint() const { return {wanted_width_, 30}; }

int Pick::caption_room() const {
  // The tool button's own hint is its text plus the frame's margins.
  const int chrome = QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
  return std::max(0, width() - chrome);
}

bool Pick::caption_elided() const { return fontMetrics().horizontalAdvance(text()) > caption_room(); }

void Pick::update_tip() {
  const QString tip = caption_elided() ? text() : QString();
  if (toolTip() != tip) setToolTip(tip);
}

void Pick::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  update_tip();
}

void Pick::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The cut text goes into the style option alone. Calling setText with it would lose the full
  // caption that caption_elided, the tooltip and the next resize measure.
  option.text = fontMetrics().elidedText(text(), Qt::ElideRight, caption_room());
  p.drawComplexControl(QStyle::CC_ToolButton, option);
}

// Replaces all choices together; leaving out the headings clears the earlier ones. A menu already
// open keeps the rows it was opened with.
void Pick::set_choices(const std::string& label, std::vector<std::string> options, std::string current,
                       std::vector<bool> headings) {
  const QString caption = label.empty() ? empty_ : qs(label);
  if (text() != caption) {
    setText(caption);
    update_tip();
  }
  options_ = std::move(options);
  current_ = std::move(current);
  headings_ = std::move(headings);
}

widgets::PopupList* Pick::open_menu() {
  widgets::PopupList::Options o;
  o.search = false;
  o.width = std::max(width(), menu_min_width_);
  o.max_height = menu_max_height_;
  auto* popup = new widgets::PopupList(o, this);
  popup->setObjectName(QStringLiteral("dropdown-menu:%1").arg(objectName()));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  std::vector<widgets::PopupRow> rows;
  for (std::size_t k = 0; k < options_.size(); ++k) {
    const auto& option = options_[k];
    widgets::PopupRow row;
    row.label = option.empty() ? empty_ : qs(option);
    // A headings list shorter than the options is fine: the rest count as plain choices.
    row.heading = k < headings_.size() && headings_[k];
    if (!row.heading && option == current_) {
      row.icon = "check";
      row.icon_color = PaletteEntry::Accent;
    }
    rows.push_back(std::move(row));
  }
  popup->set_rows(std::move(rows));
  // The option text is copied: the button may be rebuilt by the choice.
  connect(popup, &widgets::PopupList::chosen, this, [options = options_, guard = guard_, cb = on_pick_](int index) {
    // The guard is tested at the moment of choice, since its object may have gone while the menu
    // was open.
    if (!guard || index < 0 || static_cast<std::size_t>(index) >= options.size()) return;
    cb(options[static_cast<std::size_t>(index)]);
  });
  // A QPointer, so menu() gives null again once the popup has closed and deleted itself.
  menu_ = popup;
  popup->open_below(this);
  return popup;
}

namespace {

class RingFrame : public QWidget {
 public:
  // The frame covers the whole control, so clicks have to pass through it to reach the child.
  explicit RingFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    // Moving in by half a pixel centres the 1 px pen on pixel centres, which keeps the straight
    // edges sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
};

}  // namespace

// The frame is made after the child is in the layout, which stacks it on top, and before
// set_issue, which uses it.
Ring::Ring(const QString& id, QWidget* child, const ddl::Issue* issue, QWidget* parent)
    : QWidget(parent), child_(child) {
  setObjectName(id);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  frame_ = new RingFrame(this);
  set_issue(issue);
}

void Ring::set_child(QWidget* child) {
  if (child == child_) return;
  if (child_) layout()->removeWidget(child_);
  child_ = child;
  static_cast<QHBoxLayout*>(layout())->addWidget(child);
  // An input handed back to the view was hidden there, and joining a layout does not undo an
  // explicit hide. A new child also lands on top of its siblings, hence the raise after it.
  child->show();
  frame_->raise();
}

// Severity and message are copied, so the issue may be a temporary that ends after the call. Null
// clears the mark.
void Ring::set_issue(const ddl::Issue* issue) {
  if (!issue) {
    severity_.reset();
    setToolTip({});
    frame_->hide();
    return;
  }
  severity_ = issue->severity;
  setToolTip(qs(issue->message));
  // frame_color has a value here because severity_ was set just above.
  static_cast<RingFrame*>(frame_)->color = *frame_color();
  frame_->setGeometry(rect());
  frame_->show();
  frame_->raise();
  frame_->update();
}

std::optional<QColor> Ring::frame_color() const {
  if (!severity_) return std::nullopt;
  return color(*severity_ == ddl::Severity::Error ? PaletteEntry::Danger : PaletteEntry::Warning);
}

void Ring::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The frame is not in the layout, so nothing else makes it follow the ring's size.
  frame_->setGeometry(rect());
  frame_->raise();
}

Check::Check(const QString& id, bool checked, bool enabled, QWidget* parent)
    : QWidget(parent), checked_(checked), enabled_(enabled) {
  setObjectName(id);
  setFixedSize(16, 16);
  set_state(checked, enabled);
}

void Check::set_state(bool checked, bool enabled) {
  checked_ = checked;
  enabled_ = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void Check::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(enabled_ ? 1.0 : 0.35);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(color(checked_ ? PaletteEntry::Accent : PaletteEntry::BorderStrong), 1));
  p.setBrush(color(checked_ ? PaletteEntry::Accent : PaletteEntry::BgInput));
  p.drawRoundedRect(box, 4, 4);
  if (checked_) widgets::paint_icon(p, QRectF(2.5, 2.5, 11, 11), "check", Qt::white);
}

void Check::mouseReleaseEvent(QMouseEvent* event) {
  // The box does not flip itself; it waits for set_state. A release outside the box cancels the
  // click. The event stays accepted in each case, so it does not travel on to the parent.
  if (event->button() == Qt::LeftButton && enabled_ && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

QLabel* hdr(const QString& label, std::optional<int> width, QWidget* parent) {
  auto* cell = new QLabel(label.toUpper(), parent);
  cell->setTextFormat(Qt::PlainText);
  widgets::Look look;
  look.font_px = 10.5f;
  look.weight = 600;
  cell->setFont(widgets::look_font(look, cell));
  QPalette pal = cell->palette();
  pal.setColor(QPalette::WindowText, color(PaletteEntry::TextDim));
  cell->setPalette(pal);
  if (width) {
    cell->setFixedWidth(*width);
    cell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  } else {
    cell->setMinimumWidth(80);
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  return cell;
}

QMimeData* DragCol::mime() const {
  auto* data = new QMimeData;
  // The id travels as decimal text, so column 42 is sent as "42".
  data->setData(kMime, QByteArray::number(id));
  return data;
}

std::optional<DragCol> DragCol::from(const QMimeData* data) {
  if (!data || !data->hasFormat(kMime)) return std::nullopt;
  bool ok = false;
  // Empty or non-numeric data such as "4x" fails the parse and gives none. Whether a column with
  // that id exists is left to the caller.
  const auto id = data->data(kMime).toUInt(&ok);
  if (!ok) return std::nullopt;
  return DragCol{id};
}

DragPreview::DragPreview(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
  widgets::Look look;
  look.font_px = 12;
  setFont(widgets::look_font(look, this));
  // Must follow setFont, as the size is measured with the widget's font.
  resize(sizeHint());
}

// Left margin, icon, gap, name and right margin: a name 60 px wide gives 99. paintEvent relies on
// the same sums, with the text starting at 29 and 39 px taken off the width.
QSize DragPreview::sizeHint() const { return {10 + 13 + 6 + fontMetrics().horizontalAdvance(name_) + 10, 26}; }

QPixmap DragPreview::picture() {
  resize(sizeHint());
  return grab();
}

void DragPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(PaletteEntry::Accent), 1));
  p.setBrush(color(PaletteEntry::BgElevated));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  widgets::paint_icon(p, QRectF(10, (height() - 13) / 2.0, 13, 13), "grip-vertical", color(PaletteEntry::TextDim));
  p.setPen(color(PaletteEntry::Text));
  p.drawText(QRect(29, 0, width() - 39, height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
}

}  // namespace tavix::designer
