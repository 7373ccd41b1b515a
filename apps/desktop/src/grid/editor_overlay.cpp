/*
 * Keeps two editing widgets in step with the editor state held by a shared DataGrid. Typing,
 * clicks and loss of focus become calls on the grid. State comes back through sync(), which hides
 * the widget when the grid has no open editor and otherwise fills, styles and places it. A
 * revision number guards the text, so a sync in mid-typing leaves input and caret alone while the
 * revision is unchanged. CellEditorOverlay commits when the focus leaves it; ValueEditorPanel
 * leaves applying to its button and key action.
 */
#include "grid/editor_overlay.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>

#include "grid/model/data_grid.hpp"
#include "grid/paint.hpp"
#include "keys/action.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/label.hpp"
#include "tavix/result/result_set.hpp"
#include "theme/font_px.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::grid {

namespace {

using theme::PaletteEntry;

QString css(PaletteEntry e, float alpha = 1) { return qcolor(widgets::palette_now()[e], alpha).name(QColor::HexArgb); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

float zoom() { return theme::ui_installed() ? theme::ui().zoom : 1.0F; }

QString mono() { return qs(theme::ui_installed() ? theme::ui().mono : std::string("monospace")); }

// A clickable row of a drop-down list.
class Item : public QLabel {
 public:
  Item(const QString& id, const QString& text, std::function<void()> on_press, QWidget* parent)
      : QLabel(text, parent), on_press_(std::move(on_press)) {
    setObjectName(id);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
  }

 protected:
  // Acts on the press, not the release. Presses of other buttons are accepted too, so they do not
  // travel on to the parent widgets.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && on_press_) on_press_();
    e->accept();
  }

 private:
  std::function<void()> on_press_;
};

}  // namespace

CellEditorOverlay::CellEditorOverlay(std::shared_ptr<DataGrid> grid, QWidget* grid_view)
    : QWidget(grid_view), grid_(std::move(grid)), view_(grid_view) {
  setObjectName("cell-editor");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  input_ = new QLineEdit(this);
  input_->setObjectName("cell-input");
  input_->installEventFilter(this);
  col->addWidget(input_);
  // A press anywhere on the overlay keeps the focus in the input instead of
  // handing it to the grid (which would commit the editor first).
  setFocusPolicy(Qt::ClickFocus);
  setFocusProxy(input_);
  message_ = new QLabel(this);
  message_->setObjectName("cell-message");
  message_->setWordWrap(true);
  col->addWidget(message_);
  panel_ = new QWidget(this);
  panel_->setObjectName("cell-panel");
  panel_->setAttribute(Qt::WA_StyledBackground, true);
  panel_layout_ = new QVBoxLayout(panel_);
  panel_layout_->setContentsMargins(0, 4, 0, 4);
  panel_layout_->setSpacing(0);
  col->addWidget(panel_);
  col->addStretch(1);
  // textEdited fires for the user's typing but not for setText(), so the text filled in by sync()
  // does not come back as an edit.
  QObject::connect(input_, &QLineEdit::textEdited, this, [this](const QString& t) {
    grid_->editor_typed(t.toStdString(), static_cast<std::size_t>(input_->cursorPosition()));
    rebuild_list();
  });
  QObject::connect(input_, &QLineEdit::returnPressed, this, [this] {
    // On false the input keeps the focus and the cursor stays on its cell; on true the cursor goes
    // one row down, ready for the next value.
    if (grid_->commit_editor()) {
      view_->setFocus();
      grid_->move_by(1, 0, false);
    }
  });
  hide();
}

bool CellEditorOverlay::eventFilter(QObject* watched, QEvent* event) {
  // syncing_ mutes the filter while sync() shows, hides and restyles children, so a focus change
  // made by the overlay itself does not commit a half-updated editor.
  if (watched == input_ && event->type() == QEvent::FocusOut && !syncing_) {
    // A press inside the overlay (a list item, "Now") keeps the editor.
    auto* next = QApplication::focusWidget();
    // Qt has already switched focusWidget() when FocusOut arrives, so next is the widget gaining
    // the focus. None at all, as when the window is deactivated, commits as well.
    if (!next || !isAncestorOf(next)) grid_->commit_editor();
  }
  return QWidget::eventFilter(watched, event);
}

// Accepted here, a press does not propagate to the grid view, which would take the focus and treat
// it as a click on the cell below.
void CellEditorOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CellEditorOverlay::rebuild_list() {
  const auto& e = grid_->cell_editor();
  if (!e) return;
  const auto cls = e->rules.cls();
  // The key holds the class number, the text and one digit per check: class n, text a,b and checks
  // on, on, off give n|a,b|110. An equal key keeps the rows as they are. Members, nullability,
  // colours and zoom are not in it, so sync() clears it to force a rebuild.
  std::string key = std::to_string(static_cast<int>(cls)) + "|" + e->text + "|";
  for (bool b : e->set_checks) key += b ? '1' : '0';
  if (key == list_key_) return;
  list_key_ = key;
  // takeAt() hands over the layout item but not its widget, so both are freed here. The widget
  // goes by deleteLater() because a row's press may lead back to this function, and deleting it at
  // once would destroy the handler being executed.
  while (auto* item = panel_layout_->takeAt(0)) {
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  const int font_px = static_cast<int>(std::lround(12 * zoom()));
  bool any = false;
  if (!class_hint(cls).empty()) {
    auto* row = new QWidget(panel_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(8);
    auto* hint = new QLabel(qs(class_hint(cls)), row);
    hint->setObjectName("cell-hint");
    h->addWidget(hint, 1);
    auto* now = new Item(
        "ed-now", "Now", [this] { grid_->editor_now(); }, row);
    h->addWidget(now);
    panel_layout_->addWidget(row);
    any = true;
  } else if (cls == ValueClass::Enum && !e->rules.members.empty()) {
    const auto choices = enum_choices(e->rules.members, e->text);
    std::size_t i = 0;
    for (const auto& m : choices) {
      const QString label = (m == e->text ? QString::fromUtf8("✓ ") : QString("   ")) + qs(m);
      // The handler copies m, since choices is gone by the time the row is pressed.
      panel_layout_->addWidget(new Item(
          widgets::element_id("enum", i++), label,
          [this, m] {
            // The pick comes before the focus change. The other way round, losing the focus would
            // commit the typed text instead of the picked member.
            grid_->editor_pick(m);
            view_->setFocus();
          },
          panel_));
    }
    // i has moved past the last choice, so NULL gets the next id: 3 after choices 0 to 2. It is
    // passed as nullopt, which keeps it apart from a member spelled NULL.
    if (e->rules.nullable) {
      auto* null_item = new Item(
          widgets::element_id("enum", i), "   NULL",
          [this] {
            grid_->editor_pick(std::nullopt);
            view_->setFocus();
          },
          panel_);
      null_item->setProperty("dim", true);
      panel_layout_->addWidget(null_item);
    }
    any = true;
  } else if (cls == ValueClass::Set && !e->rules.members.empty()) {
    for (std::size_t i = 0; i < e->rules.members.size(); ++i) {
      // set_checks may be shorter than the members; those beyond its end count as off. With three
      // members and checks on, off, the third row shows an empty box.
      const bool on = i < e->set_checks.size() && e->set_checks[i];
      const QString label = (on ? QString::fromUtf8("☑ ") : QString::fromUtf8("☐ ")) + qs(e->rules.members[i]);
      panel_layout_->addWidget(new Item(
          widgets::element_id("set", i), label, [this, i] { grid_->editor_toggle_member(i); }, panel_));
    }
    auto* apply = new Item(
        "set-apply", "Apply",
        [this] {
          if (grid_->commit_editor()) view_->setFocus();
        },
        panel_);
    apply->setAlignment(Qt::AlignCenter);
    panel_layout_->addWidget(apply);
    any = true;
  }
  panel_->setVisible(any);
  panel_->setStyleSheet(QString("QWidget#cell-panel { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                "QLabel { color: %3; font-size: %4px; padding: 3px 8px; }"
                                "QLabel:hover { background: %5; }"
                                "QLabel#cell-hint { color: %6; font-family: '%7'; }"
                                "QLabel#ed-now { color: %8; background: %9; border-radius: 4px; padding: 2px 8px; }"
                                "QLabel#set-apply { color: white; background: %8; border-radius: 4px; }")
                            .arg(css(PaletteEntry::BgElevated), css(PaletteEntry::BorderStrong),
                                 css(PaletteEntry::Text), QString::number(font_px), css(PaletteEntry::BgHover),
                                 css(PaletteEntry::TextDim), mono(), css(PaletteEntry::Accent),
                                 css(PaletteEntry::Accent, 0.15F)));
  adjustSize();
}

void CellEditorOverlay::sync() {
  const auto& e = grid_->cell_editor();
  if (!e) {
    if (open_) {
      // Cleared before hide(), so a sync() started by the focus change finds the overlay already
      // closed. had_focus is read first too, since hiding takes the focus away; focus held by
      // another widget stays there.
      open_ = false;
      const bool had_focus = isAncestorOf(QApplication::focusWidget());
      hide();
      if (had_focus) view_->setFocus();
    }
    return;
  }
  syncing_ = true;
  const Geom& g = *grid_->geom();
  const std::size_t c = e->col;
  // For edges 0, 80, 200 column 1 starts at 80 and is 120 wide. Without a right edge the width
  // falls back to 100, without a left one the start falls back to 0.
  const float edge = c < g.edges.size() ? g.edges[c] : 0;
  const float cell_w = c + 1 < g.edges.size() ? g.edges[c + 1] - edge : 100;
  // Turns cell coordinates into view coordinates. With a gutter of 40, an edge of 120 and a scroll
  // of 50.4, left is 40 + 120 - 50 = 110; top works the same from the header and row heights.
  const float left = g.gutter_width + edge - std::round(grid_->scroll.first);
  const float top = g.header_height + static_cast<float>(e->row) * g.row_height - std::round(grid_->scroll.second);
  const int w = static_cast<int>(editor_width(cell_w, e->rules.cls()));
  // The text is written only on opening or for a new revision. Doing it on each sync would reset
  // the selection and the undo history while the user types.
  if (!open_ || e->revision != revision_) {
    revision_ = e->revision;
    input_->setPlaceholderText(qs(e->placeholder));
    input_->setText(qs(e->text));
    input_->setCursorPosition(static_cast<int>(e->caret));
    input_->deselect();
  }
  message_->setVisible(e->error.has_value());
  if (e->error) message_->setText(qs(*e->error));
  const int font_px = static_cast<int>(std::lround(12 * zoom()));
  const QString frame = e->error ? css(PaletteEntry::Danger) : css(PaletteEntry::SelectionBorder);
  input_->setFixedHeight(static_cast<int>(g.row_height));
  input_->setStyleSheet(
      QString("QLineEdit { background: %1; color: %2; border: 2px solid %3; padding: 0 8px;"
              " font-family: '%4'; font-size: %5px; }")
          .arg(css(PaletteEntry::BgInput), css(PaletteEntry::Text), frame, mono(), QString::number(font_px)));
  message_->setStyleSheet(QString("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
                                  " padding: 4px 8px; font-size: %4px; }")
                              .arg(css(PaletteEntry::BgElevated), css(PaletteEntry::Danger),
                                   css(PaletteEntry::Danger, 0.6F), QString::number(11.5 * zoom(), 'f', 0)));
  list_key_.clear();
  rebuild_list();
  // The width is fixed before adjustSize(), since the height of the word-wrapped message depends
  // on it.
  setFixedWidth(w);
  adjustSize();
  move(static_cast<int>(left), static_cast<int>(top));
  if (!open_) {
    open_ = true;
    // A hidden widget cannot take the focus, so show() comes before setFocus().
    show();
    raise();
    input_->setFocus();
  }
  syncing_ = false;
}

ValueEditorPanel::ValueEditorPanel(std::shared_ptr<DataGrid> grid, QWidget* grid_view)
    : QWidget(grid_view), grid_(std::move(grid)), view_(grid_view) {
  setObjectName("value-editor-layer");
  // A QWidget subclass paints a style sheet background only with this attribute; the id selector
  // below keeps the tint off the children.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("QWidget#value-editor-layer { background: rgba(0, 0, 0, 64); }");
  build();
  hide();
}

// Runs once; sync() later fills, sizes and places the panel. The Apply and Cancel buttons and the
// two key actions end in the same grid calls, so mouse and keyboard act alike.
void ValueEditorPanel::build() {
  panel_ = new QWidget(this);
  panel_->setObjectName("value-editor");
  panel_->setAttribute(Qt::WA_StyledBackground, true);
  keys::declare_context(panel_, keys::kGridValueEditor);
  auto* col = new QVBoxLayout(panel_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QWidget(panel_);
  header->setObjectName("ve-header");
  header->setFixedHeight(36);
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(12, 0, 12, 0);
  h->setSpacing(8);
  json_icon_ = widgets::icon("icons/braces.svg", PaletteEntry::TextMuted, 13, header);
  json_icon_->setObjectName("ve-icon-json");
  text_icon_ = widgets::icon("icons/pencil.svg", PaletteEntry::TextMuted, 13, header);
  text_icon_->setObjectName("ve-icon-text");
  h->addWidget(json_icon_);
  h->addWidget(text_icon_);
  title_ = new QLabel(header);
  title_->setObjectName("ve-title");
  theme::set_font_px(*title_, 12.5);
  h->addWidget(title_, 1);
  auto* fmt_btn = widgets::obtn("ve-fmt", "Format", header);
  auto* min_btn = widgets::obtn("ve-min", "Minify", header);
  format_ = fmt_btn;
  minify_ = min_btn;
  h->addWidget(fmt_btn);
  h->addWidget(min_btn);
  col->addWidget(header);
  editor_ = new widgets::CodeEditor("", panel_);
  editor_->setObjectName("ve-editor");
  setFocusPolicy(Qt::ClickFocus);
  setFocusProxy(editor_);
  col->addWidget(editor_, 1);
  auto* footer = new QWidget(panel_);
  footer->setObjectName("ve-footer");
  auto* f = new QHBoxLayout(footer);
  f->setContentsMargins(12, 8, 12, 8);
  f->setSpacing(8);
  auto* null_btn = widgets::obtn("ve-null", "Set NULL", footer);
  null_ = null_btn;
  f->addWidget(null_btn);
  footer_ = new QLabel(footer);
  footer_->setObjectName("ve-message");
  theme::set_font_px(*footer_, 11.5);
  f->addWidget(footer_, 1);
  auto* cancel = widgets::obtn("ve-cancel", "Cancel", footer);
  auto* apply = widgets::sbtn("ve-apply", "Apply", PaletteEntry::Accent, theme::Hsla{0, 0, 1, 1}, footer);
  f->addWidget(cancel);
  f->addWidget(apply);
  col->addWidget(footer);
  QObject::connect(fmt_btn, &QAbstractButton::clicked, this, [this] { grid_->reformat_value_editor(true); });
  QObject::connect(min_btn, &QAbstractButton::clicked, this, [this] { grid_->reformat_value_editor(false); });
  QObject::connect(null_btn, &QAbstractButton::clicked, this, [this] { grid_->value_editor_set_null(); });
  QObject::connect(cancel, &QAbstractButton::clicked, this, [this] { grid_->close_value_editor(); });
  QObject::connect(apply, &QAbstractButton::clicked, this, [this] { grid_->apply_value_editor(); });
  QObject::connect(editor_, &QsciScintilla::textChanged, this,
                   [this] { grid_->value_editor_typed(editor_->text_utf8()); });
  keys::on_action(panel_, keys::Action::ValueApply, [this] { grid_->apply_value_editor(); });
  keys::on_action(panel_, keys::Action::ValueCancel, [this] { grid_->close_value_editor(); });
}

void ValueEditorPanel::mousePressEvent(QMouseEvent* event) {
  // The backdrop closes; a press inside the panel stays there.
  if (event->button() == Qt::LeftButton && !panel_->geometry().contains(event->position().toPoint()))
    grid_->close_value_editor();
  event->accept();
}

void ValueEditorPanel::sync() {
  const auto& e = grid_->value_editor();
  if (!e) {
    if (open_) {
      open_ = false;
      hide();
      view_->setFocus();
    }
    return;
  }
  // Taken from the view's current size on each sync, so the layer follows a resize. The panel is
  // centred in it: 800 by 500 in a view of 1000 by 600 starts at 100,50.
  setGeometry(0, 0, view_->width(), view_->height());
  const auto [w, h] = value_panel_size(static_cast<float>(view_->width()), static_cast<float>(view_->height()));
  panel_->setGeometry(static_cast<int>((static_cast<float>(view_->width()) - w) / 2),
                      static_cast<int>((static_cast<float>(view_->height()) - h) / 2), static_cast<int>(w),
                      static_cast<int>(h));
  title_->setText(qs(e->title()));
  json_icon_->setVisible(e->json());
  text_icon_->setVisible(!e->json());
  format_->setVisible(e->json());
  minify_->setVisible(e->json());
  if (!open_ || e->revision != revision_) {
    revision_ = e->revision;
    editor_->set_language(e->json() ? "json" : "");
    // textChanged also fires when the text is set from code. Without the blocker this filling
    // would reach value_editor_typed() as if the user had typed it.
    const QSignalBlocker block(editor_);
    editor_->set_text_utf8(e->text);
  }
  if (e->error) {
    footer_->setText(qs(*e->error));
    footer_->setStyleSheet(QString("color: %1;").arg(css(PaletteEntry::Danger)));
  } else {
    footer_->setText(qs(fmt::format("{} apply · Esc cancel", keys::label("cmd-enter"))));
    footer_->setStyleSheet(QString("color: %1;").arg(css(PaletteEntry::TextDim)));
  }
  null_->setProperty("dimmed", !e->rules.nullable);
  null_->setWindowOpacity(e->rules.nullable ? 1.0 : 0.5);
  panel_->setStyleSheet(QString("QWidget#value-editor { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                "QWidget#ve-header { border-bottom: 1px solid %3; }"
                                "QLabel#ve-title { color: %4; font-weight: 600; }"
                                "QWidget#ve-footer { border-top: 1px solid %3; }")
                            .arg(css(PaletteEntry::BgElevated), css(PaletteEntry::BorderStrong),
                                 css(PaletteEntry::Border), css(PaletteEntry::Text)));
  if (!open_) {
    open_ = true;
    show();
    raise();
    editor_->setFocus();
  }
}

}  // namespace tavix::grid
