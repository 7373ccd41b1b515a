/*
 * Builds the popover's widgets from the designer's open popover state and builds them again after
 * a rule or checkbox changes. The constructor sets up the frame and calls build(), which drops the
 * old content and lays out a new one. Clicks on rules and checkboxes write to the state first,
 * then call build() and refresh the tab's view, so the state, not the widgets, holds the choices.
 * Typing in the name field writes to the state without a rebuild. Handlers look the state up again
 * when they run and do nothing if it is gone.
 */
#include "erd/fk_popover.hpp"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include <array>

#include "erd/canvas/qt_surface.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/designer/state.hpp"
#include "erd/model/erd_tab.hpp"
#include "tavix/text/ascii.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/elements.hpp"
#include "widgets/widgets.hpp"

namespace tavix::erd {

namespace {

using PE = theme::PaletteEntry;

// These spellings are stored in the state as they stand; only the segment captions are lowered.
// Being literals, they outlive the widgets, so the click handlers can keep the bare pointers.
constexpr std::array<const char*, 4> kRules{"RESTRICT", "CASCADE", "SET NULL", "NO ACTION"};

QString css(PE e) { return canvas::qcolor(current_ui().palette[e]).name(QColor::HexArgb); }

// The plain text format keeps names literal: a column called "<b>" shows those three characters
// instead of being read as markup.
QLabel* label(const QString& text, PE colour, int px, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QString("color: %1; font-size: %2px; background: transparent;").arg(css(colour)).arg(px));
  return l;
}

QHBoxLayout* h_row(QVBoxLayout* into, int gap = 8) {
  auto* l = new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(gap);
  into->addLayout(l);
  return l;
}

// Null when the tab has no designer or one of another type, so callers test the result before
// using it.
designer::State* state_of(ErdTab& tab) { return dynamic_cast<designer::State*>(tab.designer.get()); }

// Cuts by measured pixels, not by characters, so `font` has to be the one the text is drawn with.
QString elided(const std::string& text, int width, const QFont& font) {
  return QFontMetrics(font).elidedText(QString::fromStdString(text), Qt::ElideRight, width);
}

}  // namespace

FkPopover::FkPopover(ErdTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
  setObjectName("erd-fk-pop");
  setFixedWidth(380);
  // A QWidget subclass paints a style sheet background only with this attribute. The id selector
  // below keeps the fill and border off the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QString("#erd-fk-pop { background: %1; border: 1px solid %2; border-radius: 10px; }")
                    .arg(css(PE::BgElevated), css(PE::BorderStrong)));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(32);
  shadow->setOffset(0, 8);
  shadow->setColor(QColor(0, 0, 0, 110));
  setGraphicsEffect(shadow);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  build();
}

void FkPopover::sync() {
  // The state changes only through this widget's own handlers, which rebuild it.
}

// Leaves the popover without content, and name_ null, when no popover state is open. A handler
// must store its change before calling this, since the new widgets take their values from the
// state.
void FkPopover::build() {
  auto* s = state_of(tab_);
  designer::FkPop* pop = s ? s->pop() : nullptr;
  // Deletion is deferred because a rebuild can start in the click handler of a button inside
  // content_, which is still emitting its signal; deleting it at once would pull it away mid-call.
  if (content_) content_->deleteLater();
  content_ = nullptr;
  name_ = nullptr;
  if (!pop) return;
  content_ = new QWidget(this);
  layout()->addWidget(content_);
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(14, 12, 14, 14);
  v->setSpacing(10);
  // Every handler re-reads the state: designer mode may have ended meanwhile.
  auto act = [this](auto fn) {
    // `fn` receives references fetched at click time. Capturing the `pop` seen while building
    // could leave a dangling pointer once the popover state has closed.
    return [this, fn] {
      auto* st = state_of(tab_);
      if (!st || !st->pop()) return;
      fn(*st, *st->pop());
    };
  };
  auto close = act([this](designer::State& st, designer::FkPop&) {
    st.close_popover();
    tab_.refresh_view();
  });

  auto* head = h_row(v);
  head->addWidget(widgets::icon("link", PE::Accent, 15, content_));
  auto* title = label("New relationship", PE::Text, 13, content_);
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  head->addWidget(title, 1);
  auto* x = widgets::ibtn("erd-fk-x", "x", content_);
  QObject::connect(x, &QAbstractButton::clicked, this, close);
  head->addWidget(x);

  auto* summary = h_row(v, 10);
  // One end of the link: "table.column" above a dim line. The 150 px limit fits the fixed width:
  // 380 less 28 of side margins, a 14 px arrow and two 10 px gaps leaves about 159 px a side.
  auto side = [&](const std::string& table, const std::string& column, const std::string& under) {
    auto* box = new QWidget(content_);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(2);
    auto* name = label("", PE::Text, 12, box);
    name->setText(elided(table + "." + column, 150, name->font()));
    bl->addWidget(name);
    bl->addWidget(label(QString::fromStdString(under), PE::TextDim, 11, box));
    return box;
  };
  // A child column that is still to be added has no type of its own, so its line shows "new
  // column" with the parent's type. The escaped bytes are a UTF-8 middle dot.
  summary->addWidget(side(pop->child_table, pop->child_column,
                          pop->column_to_add ? "new column \xC2\xB7 " + pop->parent_type : pop->child_type),
                     1);
  summary->addWidget(widgets::icon("arrow-right", PE::TextDim, 14, content_));
  summary->addWidget(side(pop->parent_table, pop->parent_column, pop->parent_type), 1);

  v->addWidget(label("Constraint name", PE::TextMuted, 11, content_));
  name_ = new QLineEdit(QString::fromStdString(pop->name), content_);
  name_->setObjectName("erd-fk-name");
  name_->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                               " padding: 4px 8px; font-size: 12px; }")
                           .arg(css(PE::BgInput), css(PE::Text), css(PE::Border)));
  // textEdited fires for the user's typing only, not for setText. Skipping build() here keeps the
  // field, its focus and its caret alive, while the stored name survives later rebuilds.
  QObject::connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (auto* st = state_of(tab_); st && st->pop()) st->pop()->name = text.toStdString();
  });
  v->addWidget(name_);

  // Index 0 is the delete rule and 1 the update rule; the click handler uses the same index to
  // pick the field it writes.
  for (int index = 0; index < 2; ++index) {
    auto* row = h_row(v, 0);
    auto* l = label(index == 0 ? "On delete" : "On update", PE::TextMuted, 11, content_);
    l->setFixedWidth(80);
    row->addWidget(l);
    auto* segs = widgets::segs(content_);
    const std::string& field = index == 0 ? pop->on_delete : pop->on_update;
    for (const char* rule : kRules) {
      // The match ignores case: a stored "set null" highlights the SET NULL segment, captioned
      // "set null". A value outside the four rules highlights none.
      auto* seg = widgets::seg_sized(QString("erd-rule-%1-%2").arg(index).arg(rule),
                                     QString::fromStdString(tavix_core::chars::lowered(rule)),
                                     tavix_core::chars::iequals(field, rule), 22, segs);
      QObject::connect(seg, &QAbstractButton::clicked, this,
                       act([this, index, rule](designer::State&, designer::FkPop& p) {
                         (index == 0 ? p.on_delete : p.on_update) = rule;
                         build();
                         tab_.refresh_view();
                       }));
      segs->add(seg);
    }
    row->addWidget(segs);
    row->addStretch(1);
  }

  // The member pointer lets one helper serve different flags. The handler flips the flag in the
  // state, and the rebuild then draws the new tick.
  auto check = [&](const char* id, const std::string& text, bool on, bool designer::FkPop::*field) {
    auto* r = new widgets::CheckRow(id, QString::fromStdString(text), QString(), on, true, content_);
    QObject::connect(r, &widgets::CheckRow::clicked, this, act([this, field](designer::State&, designer::FkPop& p) {
                       p.*field = !(p.*field);
                       build();
                       tab_.refresh_view();
                     }));
    return r;
  };
  v->addWidget(
      check("erd-fk-idx", "Add an index on " + pop->child_column, pop->add_index, &designer::FkPop::add_index));

  if (pop->mismatch) {
    auto* warn = new QWidget(content_);
    warn->setObjectName("erd-fk-mismatch");
    warn->setAttribute(Qt::WA_StyledBackground);
    // Both tints scale the palette colour's own alpha: an opaque warning colour gives a 10% fill
    // and a 50% border.
    const auto& w = current_ui().palette.warning();
    warn->setStyleSheet(QString("#erd-fk-mismatch { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(canvas::qcolor(theme::with_alpha(w, w.a * 0.1f)).name(QColor::HexArgb),
                                 canvas::qcolor(theme::with_alpha(w, w.a * 0.5f)).name(QColor::HexArgb)));
    auto* wl = new QVBoxLayout(warn);
    wl->setContentsMargins(10, 8, 10, 8);
    wl->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(widgets::icon("triangle-alert", PE::Warning, 13, warn), 0, Qt::AlignTop);
    auto* message = label(QString::fromStdString(*pop->mismatch), PE::Text, 12, warn);
    message->setObjectName("erd-fk-message");
    message->setWordWrap(true);
    line->addWidget(message, 1);
    wl->addLayout(line);
    // The fix is offered only inside the warning, so a type_fix without a mismatch shows nothing.
    if (pop->type_fix) {
      auto* fix = check("erd-fk-fix", "Change " + pop->child_column + " to " + *pop->type_fix, pop->apply_fix,
                        &designer::FkPop::apply_fix);
      fix->setParent(warn);
      wl->addWidget(fix);
    }
    v->addWidget(warn);
  }

  auto* buttons = h_row(v);
  buttons->addStretch(1);
  auto* cancel = widgets::obtn("erd-fk-cancel", "Cancel", content_);
  QObject::connect(cancel, &QAbstractButton::clicked, this, close);
  buttons->addWidget(cancel);
  auto* ok = widgets::sbtn("erd-fk-ok", "Add relationship", PE::Accent, theme::Hsla{0, 0, 1, 1}, content_);
  // This changes the look only: the button stays enabled, and a click still runs confirm_link.
  if (!pop->can_add()) {
    auto* fx = new QGraphicsOpacityEffect(ok);
    fx->setOpacity(0.6);
    ok->setGraphicsEffect(fx);
    ok->setCursor(Qt::ForbiddenCursor);
  }
  // Unlike the other click handlers, this one does not refresh the view itself; it passes the tab
  // to confirm_link.
  QObject::connect(ok, &QAbstractButton::clicked, this,
                   act([this](designer::State& st, designer::FkPop&) { st.confirm_link(tab_); }));
  buttons->addWidget(ok);
  adjustSize();
}

}  // namespace tavix::erd
