/*
 * Keeps a line edit, an error line and a suggestion list in step with the tab's open inline edit.
 * Typed text goes into the tab's model, and sync() then reads back the position, the error and the
 * suggestions. Return, loss of focus and a click on a suggestion all go through
 * commit_if_current(), while Escape is passed to the tab as a key. The serial taken at
 * construction ties the widget to one edit, so late signals cannot change or commit a newer one.
 */
#include "erd/inline_view.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "erd/canvas/qt_surface.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/erd_tab.hpp"
#include "erd/pressable.hpp"
#include "theme/font_px.hpp"

namespace tavix::erd {

namespace {

QString hex(const theme::Hsla& c) { return canvas::qcolor(c).name(QColor::HexArgb); }

}  // namespace

// The tab must have an open inline edit here, as it is dereferenced unchecked, and must outlive
// this widget, which keeps a reference. The box gets its position only when sync() first runs.
InlineView::InlineView(ErdTab& tab, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), tab_(tab), changed_(std::move(changed)), serial_(tab.inline_edit->serial) {
  setObjectName("erd-inline-box");
  const auto& ui = current_ui();
  const auto& p = ui.palette;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  field_ = new QLineEdit(this);
  field_->setObjectName("erd-inline");
  field_->setPlaceholderText(QString::fromStdString(tab.inline_edit->placeholder));
  field_->setText(QString::fromStdString(tab.inline_edit->text));
  field_->setStyleSheet(
      QString("QLineEdit { font-family: '%1'; padding: 0 6px; border-radius: 6px; "
              "background: %2; color: %3; border: 1px solid %4; }")
          .arg(QString::fromStdString(ui.mono), hex(p.bg_elevated()), hex(p.text()), hex(p.accent())));
  theme::set_font_px(*field_, 12.5);
  field_->installEventFilter(this);
  col->addWidget(field_);
  error_ = new QLabel(this);
  error_->setObjectName("erd-inline-error");
  error_->setTextFormat(Qt::PlainText);
  error_->setStyleSheet(QString("QLabel { padding: 4px 8px; border-radius: 5px; background: %1; border: 1px solid %2; "
                                "color: %2; }")
                            .arg(hex(p.bg_elevated()), hex(p.danger())));
  theme::set_font_px(*error_, 11.5);
  error_->hide();
  col->addWidget(error_);
  list_ = new QWidget(this);
  list_->setObjectName("erd-inline-types");
  list_->setAttribute(Qt::WA_StyledBackground);
  list_->setStyleSheet(
      QString("#erd-inline-types { padding: 3px; border-radius: 6px; background: %1; border: 1px solid %2; }")
          .arg(hex(p.bg_elevated()), hex(p.border_strong())));
  new QVBoxLayout(list_);
  list_->layout()->setContentsMargins(3, 3, 3, 3);
  list_->layout()->setSpacing(0);
  list_->hide();
  col->addWidget(list_);
  // Writes only while the serials match: a view made for serial 7 leaves the text of edit 8 alone.
  // Typing leads to sync() but not to changed_, which runs after commits and Escape.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!tab_.inline_edit || tab_.inline_edit->serial != serial_) return;
    tab_.inline_edit->text = text.toStdString();
    sync();
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] { commit_if_current(); });
  // With the old text selected, the first typed character replaces it.
  field_->selectAll();
}

// One edit can arrive here twice, for example by Return and then by the focus loss that follows.
// Once the first call has closed the edit, the second finds no match and stops.
void InlineView::commit_if_current() {
  // Replacement and Escape have already taken this editor out of the tab:
  // then nothing commits.
  if (!tab_.inline_edit || tab_.inline_edit->serial != serial_) return;
  tab_.commit_inline();
  if (changed_) changed_();
}

bool InlineView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == field_) {
    // The event is not consumed, so the line edit still does its own focus-out work.
    if (e->type() == QEvent::FocusOut) commit_if_current();
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      // The tab handles Escape before changed_ runs, so the callback sees the result. Returning
      // true keeps the key from the line edit.
      tab_.on_key(KeyPress{"escape"}, KeyPlace::Editor);
      if (changed_) changed_();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// An unaccepted press would travel on to the parent widget; accepting it makes clicks on the box's
// own surface stop here.
void InlineView::mousePressEvent(QMouseEvent* e) { e->accept(); }

// Without a place the box only hides, and a later call can show it again. Fractions are dropped
// from the geometry, so a width of 120.9 becomes 120. The height applies to the field alone; the
// error line and list extend below it.
void InlineView::sync() {
  auto place = tab_.inline_place();
  if (!place) {
    hide();
    return;
  }
  const auto& p = current_ui().palette;
  setFixedWidth(static_cast<int>(place->w));
  field_->setFixedHeight(static_cast<int>(place->h));
  move(static_cast<int>(place->x), static_cast<int>(place->y));
  auto message = tab_.inline_type_error();
  error_->setVisible(message.has_value());
  if (message) error_->setText(QString::fromStdString(*message));
  auto suggestions = tab_.type_suggestions();
  // Rows are rebuilt only when the suggestions differ from those shown, so other syncs leave the
  // existing rows in place.
  if (suggestions != shown_) {
    shown_ = suggestions;
    // takeAt hands over the layout item but does not delete its widget, so both are freed here. It
    // returns null once the layout is empty, which ends the loop.
    while (auto* item = list_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (std::size_t k = 0; k < shown_.size(); ++k) {
      // The click handler keeps its own copy of the name, because shown_ is replaced when the
      // suggestions change.
      std::string name = shown_[k].first;
      auto* row = new Pressable(list_, [this, name] {
        if (!tab_.inline_edit || tab_.inline_edit->serial != serial_) return;
        // The completed text goes straight into the model, not through the field, and is committed
        // at once.
        tab_.inline_edit->text = tab_.type_completion(name);
        commit_if_current();
      });
      row->setObjectName(QString("erd-ty-%1").arg(k));
      row->setFixedHeight(24);
      // The first arg fills every %1, so row 2 gets "#erd-ty-2" in both selectors; the second
      // supplies the hover colour.
      row->setStyleSheet(QString("#erd-ty-%1 { border-radius: 4px; } #erd-ty-%1:hover { background: %2; }")
                             .arg(k)
                             .arg(hex(p.bg_hover())));
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(8, 0, 8, 0);
      rl->setSpacing(8);
      auto* n = new QLabel(QString::fromStdString(name).toLower(), row);
      n->setFixedWidth(110);
      n->setStyleSheet(QString("font-family: '%1'; font-size: 12px; color: %2; background: transparent;")
                           .arg(QString::fromStdString(current_ui().mono), hex(p.sql_keyword())));
      auto* d = new QLabel(row);
      d->setStyleSheet(QString("font-size: 11px; color: %1; background: transparent;").arg(hex(p.text_dim())));
      d->setText(d->fontMetrics().elidedText(QString::fromStdString(shown_[k].second), Qt::ElideRight, 200));
      for (auto* l : {n, d}) {
        l->setTextFormat(Qt::PlainText);
        // Presses pass through the labels to the row beneath, which makes its whole area
        // clickable.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
      }
      rl->addWidget(n);
      rl->addWidget(d, 1);
      list_->layout()->addWidget(row);
    }
  }
  list_->setVisible(!shown_.empty());
  // The error line and list may just have appeared or gone, so the box is resized before it is
  // shown above its siblings.
  adjustSize();
  show();
  raise();
}

}  // namespace tavix::erd
