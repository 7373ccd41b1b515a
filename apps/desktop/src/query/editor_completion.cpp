/*
 * Runs completion for one editor, from typing to the applied edit. A typed character or a later
 * text change leads to request(), which asks the provider, fills the menu and places the popup;
 * the event filter then steers the menu with keys taken from the editor. The menu's open state
 * decides whether events are intercepted, so close() resets menu, pending refresh and popup
 * together.
 */
#include "query/editor_completion.hpp"

#include <QKeyEvent>
#include <QTimer>

#include <limits>

#include "query/completion_popup.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::query {

using Key = model::CompletionMenu::Key;

namespace {

// Only the keypad modifier is let through, so keypad Enter accepts, while Shift+Tab or Ctrl+Up
// give no menu key and stay with the editor.
std::optional<Key> menu_key(const QKeyEvent& e) {
  if (e.modifiers() & ~(Qt::KeypadModifier)) return std::nullopt;
  switch (e.key()) {
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    case Qt::Key_PageUp:
      return Key::PageUp;
    case Qt::Key_PageDown:
      return Key::PageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      return Key::Accept;
    case Qt::Key_Escape:
      return Key::Close;
    default:
      return std::nullopt;
  }
}

}  // namespace

EditorCompletion::EditorCompletion(widgets::CodeEditor* editor, model::SqlCompletion provider)
    : QObject(editor), editor_(editor), provider_(std::move(provider)) {
  menu_.set_page_rows(CompletionPopup::kRows);
  // Both are watched: keys are handled only from the editor itself, while mouse presses in the
  // text arrive at its viewport.
  editor_->installEventFilter(this);
  editor_->viewport()->installEventFilter(this);
  connect(editor_, &QsciScintillaBase::SCN_CHARADDED, this, [this](int) { char_added(); });
  connect(editor_, &QsciScintilla::textChanged, this, [this] { text_changed(); });
}

// The popup is a child of the window, not of this object, so it needs deleting here. If the window
// destroyed it first, the QPointer is null and the delete does nothing.
EditorCompletion::~EditorCompletion() { delete popup_.data(); }

CompletionPopup* EditorCompletion::popup() const { return popup_; }

void EditorCompletion::char_added() {
  // This keystroke's own decision; the refresh its text change asked for is moot.
  refresh_pending_ = false;
  const std::size_t cursor = editor_->cursor_byte();
  // Steps back one whole character, not one byte: after a two-byte character ending at byte 6 this
  // gives 4, and both bytes are tested as the trigger.
  const long before = editor_->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, static_cast<unsigned long>(cursor));
  const std::string inserted = editor_->bytes(before < 0 ? 0 : static_cast<std::size_t>(before), cursor);
  if (model::SqlCompletion::is_completion_trigger(cursor, inserted)) {
    request();
  } else {
    close();
  }
}

void EditorCompletion::text_changed() {
  if (!menu_.open() || refresh_pending_) return;
  refresh_pending_ = true;
  // Waits for the event loop, so several changes in one turn cause one request. char_added() or
  // close() may clear the flag meanwhile, and the timer then does nothing.
  QTimer::singleShot(0, this, [this] {
    if (!refresh_pending_) return;
    refresh_pending_ = false;
    if (!menu_.open()) return;
    // With the word starting at byte 7, deleting back to 7 closes the list, while a caret at 8
    // asks again.
    if (editor_->cursor_byte() <= word_start_) {
      close();
    } else {
      request();
    }
  });
}

void EditorCompletion::request() {
  const std::size_t cursor = editor_->cursor_byte();
  std::vector<model::CompletionItem> items =
      provider_.completions(editor_->bytes(0, std::numeric_limits<std::size_t>::max()), cursor);
  if (items.empty()) {
    close();
    return;
  }
  // The first item's edit start stands for the whole list. Its line and character are converted to
  // a byte offset, used to place the popup and to notice when the word is deleted.
  const model::Position start = items.front().edit.start;
  word_start_ = editor_->line_start(start.line) + model::byte_in_line(editor_->line_utf8(start.line), start.character);
  menu_.show(std::move(items));
  show_popup();
}

void EditorCompletion::show_popup() {
  QWidget* window = editor_->window();
  if (!popup_) {
    popup_ = new CompletionPopup(window);
    connect(popup_, &CompletionPopup::clicked, this, [this](int index) {
      if (auto item = menu_.choose(static_cast<std::size_t>(index))) apply(*item);
      close();
    });
  } else if (popup_->parentWidget() != window) {
    // The editor may now be in another window. setParent hides the popup, so it is shown again
    // below.
    popup_->setParent(window);
  }
  popup_->sync(menu_);
  const QPoint caret = editor_->point_of(word_start_);
  QPoint at = editor_->viewport()->mapTo(window, QPoint(caret.x() - 4, caret.y() + editor_->line_pixels()));
  // Flips above the line when there is no room below. With a 600-pixel window, 20-pixel lines, a
  // 200-pixel popup and the line's top at 500, y = 520 would end at 720, so it becomes 300 and the
  // popup ends at 500.
  if (at.y() + popup_->height() > window->height())
    at.setY(std::max(0, at.y() - editor_->line_pixels() - popup_->height()));
  at.setX(std::max(0, std::min(at.x(), window->width() - popup_->width())));
  popup_->move(at);
  popup_->show();
  popup_->raise();
}

void EditorCompletion::apply(const model::CompletionItem& item) {
  auto offset = [this](const model::Position& p) {
    return editor_->line_start(p.line) + model::byte_in_line(editor_->line_utf8(p.line), p.character);
  };
  // Both ends are computed before the replacement, as they refer to the text the items were made
  // for.
  const std::size_t from = offset(item.edit.start), to = offset(item.edit.end);
  // Closed before the edit, so the textChanged it causes finds no open menu and queues no refresh.
  menu_.close();
  editor_->replace_bytes(from, std::max(from, to), item.edit.new_text);
  close();
}

void EditorCompletion::close() {
  menu_.close();
  refresh_pending_ = false;
  if (popup_) popup_->hide();
}

bool EditorCompletion::eventFilter(QObject* watched, QEvent* event) {
  if (!menu_.open()) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      if (watched != editor_) return false;
      auto* key_event = static_cast<QKeyEvent*>(event);
      const auto key = menu_key(*key_event);
      if (!key) {
        // Moving the caret sideways leaves the word.
        const int k = key_event->key();
        if (event->type() == QEvent::KeyPress &&
            (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home || k == Qt::Key_End))
          close();
        return false;
      }
      // Accepting the override makes Qt deliver the key as a KeyPress instead of running a
      // shortcut bound to it; the menu acts on that second event.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
      }
      // An item means accept. Otherwise an open menu only needs its highlight moved, and a menu
      // closed by the key still needs the popup hidden.
      if (auto item = menu_.key(*key)) {
        apply(*item);
      } else if (menu_.open()) {
        popup_->rows()->set_current(static_cast<int>(menu_.current()));
      } else {
        close();
      }
      return true;
    }
    // Returning false lets the event go on, so a click still places the caret.
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut:
    case QEvent::Hide:
      close();
      return false;
    default:
      return false;
  }
}

}  // namespace tavix::query
