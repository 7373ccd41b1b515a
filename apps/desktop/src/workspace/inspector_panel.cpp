/*
 * Builds the side panel that lists a row's fields above a value editor, or a hint when there is no
 * row. show_row() is the only way in for data: it compares the new row with the last one and
 * rebuilds the field widgets only on a difference. Clicks go the other way, as signals carrying at
 * most a field index, so the panel never changes data itself. Colours sit in style sheets that are
 * written again whenever the theme notifier fires.
 */
#include "workspace/inspector_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "inspector/inspector.hpp"
#include "tavix/fmt/fmt.hpp"
#include "theme/font_px.hpp"
#include "theme/registry.hpp"
#include "theme/restyle.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome_style.hpp"

namespace tavix::app {

namespace {

using theme::PaletteEntry;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// One clickable field row.
class FieldRow : public QWidget {
 public:
  FieldRow(std::size_t index, const std::string& name, const std::string& type, const std::optional<std::string>& value,
           bool highlighted, QWidget* parent)
      : QWidget(parent), index_(index) {
    // The index makes the object name unique, and restyle() uses that name as its selector so that
    // the background rules apply to this row alone.
    setObjectName(widgets::element_id("insp", index));
    setCursor(Qt::PointingHandCursor);
    // Qt paints a style sheet background on a plain QWidget subclass only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setAttribute(Qt::WA_Hover, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 5, 12, 5);
    col->setSpacing(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* name_label = new QLabel(qs(name), this);
    name_label->setObjectName("insp-name");
    auto* type_label = new QLabel(qs(type), this);
    type_label->setObjectName("insp-type");
    first->addWidget(name_label, 1);
    first->addWidget(type_label);
    col->addLayout(first);
    auto* value_label = new QLabel(this);
    // The name selects the style rule, so a null, an empty string and an ordinary value can be
    // told apart.
    value_label->setObjectName(!value ? "insp-null" : value->empty() ? "insp-empty" : "insp-value");
    // Without this QLabel would guess the format, and a cell holding markup such as "<b>x</b>"
    // would be rendered instead of shown.
    value_label->setTextFormat(Qt::PlainText);
    value_label->setMinimumWidth(0);
    // An ignored horizontal hint keeps a long value from widening the row. It also makes the
    // label's width independent of its text, which the eliding in resizeEvent() relies on.
    value_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    full_ = qs(inspector::preview(value));
    value_label->setText(full_);
    value_ = value_label;
    col->addWidget(value_label);
    highlighted_ = highlighted;
    restyle();
  }
  std::function<void(std::size_t)> clicked;

  void restyle() {
    const bool highlighted = highlighted_;
    const QString mono = qs(theme::ui_installed() ? theme::ui().mono : std::string("monospace"));
    // A highlighted row uses the same colour for rest and hover, so it does not change under the
    // mouse. The multi-argument arg() replaces all markers in one pass, so a percent sign inside
    // an inserted string is not taken for a marker.
    theme::set_style_sheet(
        *this,
        QString("QWidget#%1 { background: %2; }"
                "QWidget#%1:hover { background: %3; }"
                "QLabel#insp-name { color: %4; font-size: 11px; }"
                "QLabel#insp-type { color: %5; font-size: 10px; font-family: '%6'; }"
                "QLabel#insp-value { color: %7; font-size: 12px; font-family: '%6'; }"
                "QLabel#insp-empty { color: %5; font-size: 12px; font-family: '%6'; }"
                "QLabel#insp-null { color: %8; font-size: 12px; font-style: italic; font-family: '%6'; }")
            .arg(objectName(), highlighted ? css(PaletteEntry::BgActive) : QString("transparent"),
                 highlighted ? css(PaletteEntry::BgActive) : css(PaletteEntry::BgHover), css(PaletteEntry::TextMuted),
                 css(PaletteEntry::TextDim), mono, css(PaletteEntry::Text), css(PaletteEntry::CellNull)));
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // `clicked` is assigned after construction, so an empty function is checked before the call.
    if (e->button() == Qt::LeftButton && clicked) clicked(index_);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Eliding starts from the full text and not from what the label shows, so widening the row
    // brings hidden characters back.
    value_->setText(value_->fontMetrics().elidedText(full_, Qt::ElideRight, value_->width()));
  }

 private:
  std::size_t index_;
  bool highlighted_ = false;
  QString full_;
  QLabel* value_ = nullptr;
};

}  // namespace

// Takes over the editor by making it a child of the value section; a null editor leaves that space
// empty. The connections are made once here, while the field rows come and go in show_row().
InspectorPanel::InspectorPanel(widgets::CodeEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName("inspector-panel");
  setFixedWidth(300);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName("insp-header");
  header->setFixedHeight(34);
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(12, 0, 12, 0);
  auto* title = new QLabel("Inspector", header);
  title->setObjectName("insp-title");
  theme::set_font_px(*title, 12.5);
  hrow->addWidget(title);
  hrow->addStretch(1);
  row_label_ = new QLabel(header);
  row_label_->setObjectName("insp-row");
  hrow->addWidget(row_label_);
  root->addWidget(header);

  body_ = new QWidget(this);
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  fields_scroll_ = new QScrollArea(body_);
  fields_scroll_->setObjectName("insp-fields");
  // The field list follows the viewport's width, and with the horizontal bar off, long values are
  // elided instead of scrolled.
  fields_scroll_->setWidgetResizable(true);
  fields_scroll_->setFrameShape(QFrame::NoFrame);
  fields_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fields_scroll_->setMinimumHeight(80);
  fields_ = new QWidget;
  fields_layout_ = new QVBoxLayout(fields_);
  fields_layout_->setContentsMargins(0, 0, 0, 0);
  fields_layout_->setSpacing(0);
  // The stretch keeps rows packed at the top. It must stay the last item, because show_row()
  // inserts in front of it and leaves it in place when clearing.
  fields_layout_->addStretch(1);
  fields_scroll_->setWidget(fields_);
  body->addWidget(fields_scroll_, 1);

  auto* value = new QWidget(body_);
  value->setObjectName("insp-value-section");
  value->setFixedHeight(220);
  auto* vcol = new QVBoxLayout(value);
  vcol->setContentsMargins(0, 0, 0, 0);
  vcol->setSpacing(0);
  auto* vhead = new QWidget(value);
  vhead->setFixedHeight(30);
  auto* vrow = new QHBoxLayout(vhead);
  vrow->setContentsMargins(8, 0, 8, 0);
  vrow->setSpacing(4);
  vrow->addWidget(widgets::section("Value", vhead));
  vrow->addStretch(1);
  auto* copy = widgets::ibtn("insp-copy", "icons/copy.svg", vhead);
  copy->setToolTip("Copy value");
  vrow->addWidget(copy);
  null_ = widgets::tbtn("insp-null", "icons/circle-x.svg", "NULL", PaletteEntry::TextDim, vhead);
  apply_ = widgets::tbtn("insp-apply", "icons/check.svg", "Apply", PaletteEntry::Accent, vhead);
  vrow->addWidget(null_);
  vrow->addWidget(apply_);
  vcol->addWidget(vhead);
  if (editor_) {
    editor_->setParent(value);
    // setParent() hides a widget, so it has to be shown again explicitly.
    editor_->show();
    vcol->addWidget(editor_, 1);
  }
  body->addWidget(value);
  root->addWidget(body_, 1);

  empty_ = new QWidget(this);
  auto* ecol = new QVBoxLayout(empty_);
  ecol->setSpacing(8);
  ecol->addStretch(1);
  auto* icon = widgets::icon("icons/panel-right.svg", PaletteEntry::TextDim, 22, empty_);
  ecol->addWidget(icon, 0, Qt::AlignHCenter);
  auto* hint = new QLabel("Select a row to inspect", empty_);
  hint->setObjectName("insp-empty-text");
  ecol->addWidget(hint, 0, Qt::AlignHCenter);
  ecol->addStretch(1);
  root->addWidget(empty_, 1);

  QObject::connect(copy, &QAbstractButton::clicked, this, &InspectorPanel::copy_clicked);
  QObject::connect(null_, &QAbstractButton::clicked, this, &InspectorPanel::null_clicked);
  QObject::connect(apply_, &QAbstractButton::clicked, this, &InspectorPanel::apply_clicked);
  restyle();
  // With `this` as context the connection ends when the panel is destroyed.
  QObject::connect(&theme::notifier(), &theme::ThemeNotifier::applied, this, [this] { restyle(); });
  // Starts in the empty state. `built_` is still false, so this call is not skipped although the
  // row equals the default one.
  show_row({});
}

void InspectorPanel::restyle() {
  theme::set_style_sheet(
      *this, QString("QWidget#inspector-panel { background: %1; }"
                     "QWidget#insp-header { border-bottom: 1px solid %2; }"
                     "QLabel#insp-title { color: %3; font-weight: 600; }"
                     "QLabel#insp-row { color: %4; font-size: 11px; }"
                     "QWidget#insp-value-section { border-top: 1px solid %2; }"
                     "QLabel#insp-empty-text { color: %4; font-size: 12px; }"
                     "QScrollArea#insp-fields, QScrollArea#insp-fields > QWidget > QWidget { background: %1; }")
                 .arg(css(PaletteEntry::BgPanel), css(PaletteEntry::Border), css(PaletteEntry::Text),
                      css(PaletteEntry::TextDim)));
  // Each row carries its own style sheet and must be refreshed as well. The children include the
  // layout, which the cast filters out; FieldRow declares no Q_OBJECT, so qobject_cast is not an
  // option.
  for (QObject* child : fields_->children())
    if (auto* field = dynamic_cast<FieldRow*>(child)) field->restyle();
}

void InspectorPanel::show_row(const InspectorRow& row) {
  // Rebuilding would delete and recreate every field widget, so an unchanged row returns early.
  if (built_ && row == row_) return;
  built_ = true;
  row_ = row;
  const bool has_row = row.index.has_value();
  body_->setVisible(has_row);
  empty_->setVisible(!has_row);
  row_label_->setVisible(has_row);
  // The index counts from zero and the label from one: index 0 reads "row 1".
  if (has_row) row_label_->setText(qs("row " + tavix_core::fmt::count(*row.index + 1)));
  null_->setVisible(row.editable);
  apply_->setVisible(row.editable);
  // Stops at one item, the trailing stretch. takeAt() hands over only the layout item, so the
  // widget and the item are disposed of separately.
  while (fields_layout_->count() > 1) {
    auto* item = fields_layout_->takeAt(0);
    // Deletion is deferred because a click on a field can lead back here while that row's mouse
    // handler is still running.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const auto& [name, type, value] = row.fields[i];
    // An empty `highlighted` equals no index, so then no row is marked.
    auto* field = new FieldRow(i, name, type, value, row.highlighted == i, fields_);
    field->clicked = [this](std::size_t index) { Q_EMIT field_clicked(index); };
    // Inserting at `i` keeps field order: three fields take places 0 to 2 and the stretch moves to
    // 3.
    fields_layout_->insertWidget(static_cast<int>(i), field);
  }
}

}  // namespace tavix::app
