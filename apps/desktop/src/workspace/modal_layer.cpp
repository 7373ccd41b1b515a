/*
 * Builds a new dialog box for one modal at a time, keeps it centred over the dimmed parent, and
 * turns clicks and overlay keys into signals. present() begins with dismiss(), fills the box with
 * either a hosted view alone or a title, body and footer, and then places and shows it. Caller
 * widgets are reparented into the box while it is up; those listed in borrowed_ must be handed
 * back before the box is deleted, because deleting a QWidget deletes its children. The gestures
 * themselves change nothing here: the box stays until the owner calls dismiss() or present()
 * again.
 */
#include "workspace/modal_layer.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "tavix/fmt/fmt.hpp"
#include "theme/registry.hpp"
#include "theme/restyle.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"
#include "workspace/modal_rules.hpp"

namespace tavix::app {

using theme::PaletteEntry;
using Kind = Modal::Kind;

namespace {

constexpr theme::Hsla kWhite{0, 0, 1, 1};

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* label(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(style);
  return l;
}

// Uses the generic monospace family until a theme is installed. The colour set here is only a
// default: callers append a second color rule, and the later declaration wins.
QString mono_style(double px) {
  std::string mono = theme::ui_installed() ? theme::ui().mono : "monospace";
  return QString("font-family: '%1'; %2 color: %3; background: transparent; border: none;")
      .arg(qs(mono), font_size(px), css(PaletteEntry::Text));
}

// A scrolling box of one label per line, at most `max_height` high.
QWidget* lines_box(const std::string& text, const char* id, int max_height, bool framed, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(id);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(max_height);
  scroll->setMinimumWidth(0);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  inner->setObjectName(QString(id) + "-lines");
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(framed ? 10 : 0, framed ? 10 : 0, framed ? 10 : 0, framed ? 10 : 0);
  col->setSpacing(0);
  for (const auto& line : body_lines(text)) {
    auto* l = label(qs(line), mono_style(12), inner);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A server's long message wraps inside the box instead of being cut.
    l->setWordWrap(true);
    l->setMinimumWidth(0);
    col->addWidget(l);
  }
  // The stretch takes the spare height, so a short text stays at the top instead of spreading over
  // the box.
  col->addStretch(1);
  scroll->setWidget(inner);
  QString frame = framed ? QString("QScrollArea#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                               .arg(id, css(PaletteEntry::BgInput), css(PaletteEntry::Border))
                         : QString("QScrollArea#%1 { background: transparent; border: none; }").arg(id);
  // The id serves as object name and selector alike, so the frame and background rules reach this
  // box and its inner widget but not the labels.
  scroll->setStyleSheet(frame + QString(" QWidget#%1-lines { background: transparent; }").arg(id));
  // Measured after the labels are added, since the hint depends on them. The extra 2 px cover the
  // frame's top and bottom border: with a cap of 260, a hint of 48 gives a 50 px box, while a hint
  // of 400 gives 260 and scrolls.
  scroll->setMaximumHeight(std::min(max_height, inner->sizeHint().height() + 2));
  return scroll;
}

// A vertical stack without margins filling the widget.
QVBoxLayout* stack(QWidget* widget, int gap) {
  auto* col = new QVBoxLayout(widget);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(gap);
  return col;
}

// Kinds with a fixed heading ignore the modal's own title; the others show it. A hosted view gets
// no header at all, so present() does not ask for its title.
QString title_of(const Modal& m) {
  switch (m.kind) {
    case Kind::Params:
      return "Query parameters";
    case Kind::RunBench:
      return "Run Benchmark";
    case Kind::BenchResults:
      return "Benchmark results";
    case Kind::Settings:
      return "Settings";
    case Kind::Rename:
      return "Rename query tab";
    default:
      return qs(m.title);
  }
}

// No value means that the dialog has nothing to confirm: present() then leaves out the OK button
// and labels the remaining one "Close" instead of "Cancel".
std::optional<QString> ok_label_of(const Modal& m) {
  switch (m.kind) {
    case Kind::Confirm:
      return qs(m.ok_label);
    case Kind::Params:
      return QString("Run");
    case Kind::RunBench:
      return QString("Start");
    case Kind::Rename:
      return QString("Rename");
    default:
      return std::nullopt;
  }
}

QWidget* tile(const QString& name, const QString& value, QWidget* parent) {
  auto* t = new QFrame(parent);
  t->setObjectName("bench-tile");
  t->setMinimumWidth(130);
  // Limited by object name because QLabel is itself a QFrame; a plain QFrame rule would draw a
  // border around the texts inside the tile too.
  t->setStyleSheet(QString("QFrame#bench-tile { background: %1; border: 1px solid %2; border-radius: 8px; }")
                       .arg(css(PaletteEntry::BgPanel), css(PaletteEntry::Border)));
  auto* col = new QVBoxLayout(t);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(2);
  col->addWidget(widgets::section(name, t));
  col->addWidget(label(
      value, QString("font-size: 18px; font-weight: 600; color: %1; border: none;").arg(css(PaletteEntry::Text)), t));
  return t;
}

QWidget* results_body(const tavix_core::perf::BenchRecord& r, QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* col = stack(body, 10);
  std::string summary =
      fmt::format("{} · {} rows × {} cols · app qt · {}", r.table, tavix_core::fmt::count(r.rows), r.cols, r.at);
  col->addWidget(label(qs(summary), QString("font-size: 12px; color: %1;").arg(css(PaletteEntry::TextMuted)), body));
  auto* tiles = new QWidget(body);
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  const std::pair<const char*, std::string> values[] = {
      {"First row", fmt::format("{:.0f} ms", r.first_row_ms)},
      {"Fetch", fmt::format("{:.0f} ms", r.fetch_ms)},
      {"Scroll FPS", fmt::format("{:.1f}", r.scroll_fps_avg)},
      {"Frame p50", fmt::format("{:.2f} ms", r.frame_p50_ms)},
      {"Frame p95", fmt::format("{:.2f} ms", r.frame_p95_ms)},
      {"Dropped", fmt::format("{}", r.dropped_frames)},
      {"RSS", fmt::format("{:.0f} MB", r.rss_mb)},
  };
  int i = 0;
  for (const auto& [name, value] : values) {
    // Fills rows of four from the left: the seven values take four cells in row 0 and three in row
    // 1, so index 5 lands in row 1, column 1.
    grid->addWidget(tile(name, qs(value), tiles), i / 4, i % 4);
    ++i;
  }
  col->addWidget(tiles);
  auto* json = label(qs(r.to_json()), mono_style(10.5), body);
  json->setStyleSheet(json->styleSheet() + QString("color: %1;").arg(css(PaletteEntry::TextDim)));
  json->setWordWrap(true);
  col->addWidget(json);
  return body;
}

// Moves `field` into the new row, which owns it from then on, so it is deleted with the dialog box
// unless someone deletes or reparents it first. `field` must not be null. The explicit show() is
// needed because setParent() hides a widget and the inputs are created hidden.
QWidget* labelled_row(const QString& name, int label_width, const QString& label_style, QWidget* field,
                      QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* l = label(name, label_style, row);
  l->setFixedWidth(label_width);
  h->addWidget(l);
  field->setParent(row);
  field->show();
  h->addWidget(field, 1);
  return row;
}

}  // namespace

// The table is indexed by the numeric value of the kind, so its order must follow the enumerators,
// and a new kind needs an entry at the matching position. View does not read the table; it brings
// its own width.
float modal_width(const Modal& m) {
  static constexpr float kWidths[] = {520, 460, 760, 560, 480, 600, 780, 380};
  auto k = static_cast<std::size_t>(m.kind);
  return m.kind == Kind::View ? m.width : kWidths[k];
}

// The layer stays hidden until present(). The theme connection only restyles the frame of a box
// that is up; colours written into the body widgets' own sheets keep the values from when they
// were built.
ModalLayer::ModalLayer(QWidget* parent) : QWidget(parent) {
  setObjectName("modal-layer");
  hide();
  QObject::connect(&theme::notifier(), &theme::ThemeNotifier::applied, this, [this] { style_box(); });
}

// Reads danger_, so present() must set that flag before the first call. The title rule names an id
// and therefore beats the general label colour, which lets a dangerous confirmation show a red
// title over normal text.
void ModalLayer::style_box() {
  if (!box_) return;
  QString border = danger_ ? css(PaletteEntry::Danger, 0.7f) : css(PaletteEntry::BorderStrong);
  theme::set_style_sheet(*box_,
                         QString("QFrame#modal { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "QFrame#modal QLabel { color: %3; }"
                                 "QFrame#modal QLabel#modal-title { color: %4; }"
                                 "QWidget#modal-footer { border-top: 1px solid %5; background: transparent; }")
                             .arg(css(PaletteEntry::BgElevated), border, css(PaletteEntry::Text),
                                  css(danger_ ? PaletteEntry::Danger : PaletteEntry::Text), css(PaletteEntry::Border)));
}

// Moves the borrowed widgets to the layer's parent so that they outlive the box. An entry whose
// widget was deleted in the meantime has become null and is skipped.
void ModalLayer::give_back() {
  for (auto& w : borrowed_) {
    if (!w) continue;
    w->hide();
    w->setParent(parentWidget());
  }
  borrowed_.clear();
}

// Borrowed widgets leave first, or they would be deleted with the box. The box itself goes through
// deleteLater(), so a button inside it may trigger this call, and its inputs can still be read
// until control returns to the event loop. raw_buttons_ holds plain pointers to children of the
// box and must not outlast it. Calling this without a box just hides the layer.
void ModalLayer::dismiss() {
  give_back();
  raw_buttons_.clear();
  if (box_) box_->deleteLater();
  box_ = nullptr;
  hide();
}

// Returns the widget for the middle of the dialog, parented to box_, which must already exist.
// Depending on the kind it is built here or is one of the caller's widgets moved in; when an
// optional widget is absent, an empty one stands in so that the layout still gets a body.
QWidget* ModalLayer::body_for(const ActiveModal& active, const ModalParts& parts) {
  const Modal& m = active.modal;
  QString muted = QString("font-size: 12px; color: %1;").arg(css(PaletteEntry::TextMuted));
  switch (m.kind) {
    case Kind::Confirm:
      return lines_box(m.body, "confirm-body", 260, true, box_);
    case Kind::Message: {
      auto* row = new QWidget(box_);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(10);
      h->addWidget(widgets::icon("icons/circle-x.svg", PaletteEntry::Danger, 18, row), 0, Qt::AlignTop);
      h->addWidget(lines_box(m.text, "err", 300, false, row), 1);
      return row;
    }
    case Kind::Text: {
      auto* frame = new QFrame(box_);
      frame->setObjectName("text-box");
      frame->setFixedHeight(420);
      frame->setStyleSheet(
          QString("QFrame#text-box { border: 1px solid %1; border-radius: 6px; }").arg(css(PaletteEntry::Border)));
      auto* l = new QVBoxLayout(frame);
      l->setContentsMargins(1, 1, 1, 1);
      if (parts.text_viewer) {
        parts.text_viewer->setParent(frame);
        parts.text_viewer->show();
        l->addWidget(parts.text_viewer);
        // Recorded so that give_back() can rescue the viewer. The settings page and the input
        // fields are reparented without being recorded, so they go down with the box.
        borrowed_.emplace_back(parts.text_viewer);
      }
      return frame;
    }
    case Kind::Params: {
      auto* body = new QWidget(box_);
      auto* col = stack(body, 10);
      QString name_style = mono_style(12.5) + QString("color: %1;").arg(css(PaletteEntry::SqlOperator));
      for (std::size_t i = 0; i < m.params.size(); ++i) {
        QLineEdit* input = i < active.inputs.size() ? active.inputs[i].data() : nullptr;
        // A parameter whose input is absent or already deleted gets no row.
        if (!input) continue;
        auto* row = labelled_row(":" + qs(m.params[i].name), 110, name_style, input, body);
        bool on = i < active.raw.size() && active.raw[i];
        auto* seg = widgets::seg_sized(widgets::element_id("raw", i), "SQL/raw", on, 26, row);
        QObject::connect(seg, &QAbstractButton::clicked, this, [this, i] { Q_EMIT raw_toggled(i); });
        // show_raw() finds a button by its position here, which equals the parameter index because
        // show_modal() creates one input per parameter.
        raw_buttons_.push_back(seg);
        row->layout()->addWidget(seg);
        col->addWidget(row);
      }
      col->addWidget(label("Values are quoted as strings unless SQL/raw is on. Remembered per name.",
                           QString("%1 color: %2;").arg(font_size(11.5), css(PaletteEntry::TextDim)), body));
      return body;
    }
    case Kind::RunBench: {
      auto* body = new QWidget(box_);
      auto* col = stack(body, 10);
      auto* about = label(
          "Runs SELECT * FROM <table> LIMIT <N>, then auto-scrolls the grid top→bottom at ~6,000 rows/s and "
          "across to the last column, sampling frame times. Appends to bench.jsonl.",
          muted, body);
      about->setWordWrap(true);
      // The text contains "<table>", which Qt's automatic format detection could take for markup
      // and swallow.
      about->setTextFormat(Qt::PlainText);
      col->addWidget(about);
      col->addWidget(labelled_row("Table", 70, muted, parts.bench_table, body));
      col->addWidget(labelled_row("Rows (N)", 70, muted, parts.bench_rows, body));
      return body;
    }
    case Kind::BenchResults:
      return results_body(m.bench, box_);
    case Kind::Settings:
      if (parts.settings) {
        parts.settings->setParent(box_);
        return parts.settings;
      }
      return new QWidget(box_);
    case Kind::Rename:
      if (!active.inputs.empty() && active.inputs[0]) {
        active.inputs[0]->setParent(box_);
        active.inputs[0]->show();
        return active.inputs[0].data();
      }
      return new QWidget(box_);
    // present() puts a hosted view straight into the box and asks for no body.
    case Kind::View:
      break;
  }
  return new QWidget(box_);
}

// Dropping the previous box first also frees the text viewer for the new one. hosted_, width_ and
// danger_ are set before style_box() and place_box() because those read them, also later on a
// theme change or a resize.
void ModalLayer::present(const ActiveModal& active, const ModalParts& parts) {
  dismiss();
  const Modal& m = active.modal;
  hosted_ = m.kind == Kind::View;
  width_ = modal_width(m);
  box_ = new QFrame(this);
  box_->setObjectName("modal");
  box_->setAttribute(Qt::WA_StyledBackground);
  keys::declare_context(box_, keys::kOverlay);
  // Bound for hosted views too, whereas MenuConfirm is bound only in the branch for ordinary
  // dialogs.
  keys::on_action(box_, keys::Action::MenuCancel, [this] { Q_EMIT close_requested(); });
  bool danger = m.kind == Kind::Confirm && m.danger;
  danger_ = danger;
  style_box();
  auto* col = new QVBoxLayout(box_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (hosted_) {
    if (auto* view = qobject_cast<QWidget*>(m.view.data())) {
      view->setParent(box_);
      view->show();
      col->addWidget(view);
    }
  } else {
    // Bound even when the footer has no OK button, so a message dialog also emits
    // confirm_requested on this action.
    keys::on_action(box_, keys::Action::MenuConfirm, [this] { Q_EMIT confirm_requested(); });
    if (danger) {
      auto* stripe = new QWidget(box_);
      stripe->setObjectName("danger-stripe");
      stripe->setFixedHeight(3);
      stripe->setAttribute(Qt::WA_StyledBackground);
      // The 10 px radii repeat those of the box's sheet, so the stripe follows the rounded top
      // corners; change them together.
      stripe->setStyleSheet(QString("background: %1; border-top-left-radius: 10px; border-top-right-radius: 10px;")
                                .arg(css(PaletteEntry::Danger)));
      col->addWidget(stripe);
    }
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 16, 18, 10);
    header->setSpacing(8);
    if (danger) header->addWidget(widgets::icon("icons/triangle-alert.svg", PaletteEntry::Danger, 16, box_));
    // Colours come from the box's sheet, which a theme change sets anew.
    auto* title = label(title_of(m), QString("font-size: 14px; font-weight: 600;"), box_);
    title->setObjectName("modal-title");
    title->setMinimumWidth(0);
    title->setWordWrap(true);
    header->addWidget(title, 1);
    col->addLayout(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 0, 18, 14);
    body->addWidget(body_for(active, parts));
    col->addLayout(body);
    auto* footer_box = new QWidget(box_);
    footer_box->setObjectName("modal-footer");
    footer_box->setAttribute(Qt::WA_StyledBackground);
    auto* footer = new QHBoxLayout(footer_box);
    footer->setContentsMargins(18, 12, 18, 12);
    footer->setSpacing(8);
    footer->addStretch(1);
    auto ok = ok_label_of(m);
    auto* cancel = widgets::obtn("m-cancel", ok ? "Cancel" : "Close", footer_box);
    cancel->setFixedHeight(36);
    QObject::connect(cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT close_requested(); });
    footer->addWidget(cancel);
    if (ok) {
      auto* okb = widgets::sbtn("m-ok", *ok, danger ? PaletteEntry::Danger : PaletteEntry::Accent, kWhite, footer_box);
      okb->setFixedHeight(36);
      QObject::connect(okb, &QAbstractButton::clicked, this, [this] { Q_EMIT confirm_requested(); });
      footer->addWidget(okb);
    }
    col->addWidget(footer_box);
  }
  // The layer takes its full size before the box is centred in it. place_box() is called
  // explicitly because a hidden widget receives its resize event only once it is shown.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  place_box();
  box_->installEventFilter(this);
  box_->show();
  show();
  raise();
}

// Only redraws the buttons; the flags live with the caller. A button without a flag is drawn off:
// three buttons with {true, false} show on, off, off.
void ModalLayer::show_raw(const std::vector<bool>& raw) {
  for (std::size_t i = 0; i < raw_buttons_.size(); ++i)
    raw_buttons_[i]->set_look(widgets::seg_look(i < raw.size() && raw[i], 26));
}

// Requests arriving while place_box() runs are ignored, so its own resizing does not schedule
// another round. The event is passed on, as the box still needs it for its layout.
bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::LayoutRequest && !placing_) {
    // After the box's layout has taken the new sizes.
    QTimer::singleShot(0, this, [this] { place_box(); });
  }
  return QWidget::eventFilter(watched, event);
}

// Centres the box within the layer's current size. With width_ 760, a layer 1200 wide keeps 760
// and puts the left edge at 220; a layer 700 wide cuts it to 644 (92 %) with the left edge at 28.
// Returns early without a box, which covers a delayed call that fires after dismiss().
void ModalLayer::place_box() {
  if (!box_) return;
  placing_ = true;
  float cap = hosted_ ? 0.94f : 0.92f;
  int w = static_cast<int>(std::min(width_, cap * static_cast<float>(width())));
  box_->setFixedWidth(std::max(w, 0));
  int max_h = hosted_ ? static_cast<int>(0.92f * static_cast<float>(height())) : height();
  box_->setMaximumHeight(max_h);
  box_->adjustSize();
  // A dialog taller than the layer allows is cut to max_h, so the top edge never gets a negative
  // position.
  int h = std::min(box_->sizeHint().height(), max_h);
  box_->resize(box_->width(), h);
  box_->move((width() - box_->width()) / 2, (height() - h) / 2);
  placing_ = false;
}

void ModalLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_box();
}

// Dims with black at alpha 140 of 255 (about 55 %) in a dark theme and 77 (about 30 %) in a light
// one. Without an installed theme the dark value is used.
void ModalLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  bool dark = !theme::ui_installed() || theme::ui().is_dark;
  p.fillRect(rect(), QColor(0, 0, 0, dark ? 140 : 77));
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
  // Presses inside the box stop at the box; only the dimmed area closes.
  if (event->button() == Qt::LeftButton && !(box_ && box_->geometry().contains(event->position().toPoint())))
    Q_EMIT close_requested();
  // Every press is accepted, whatever the button, so none travels on to the workspace underneath.
  event->accept();
}

}  // namespace tavix::app
