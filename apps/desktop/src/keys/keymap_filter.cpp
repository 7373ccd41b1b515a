/*
 * Two passes turn a keystroke into an action. Qt first sends a ShortcutOverride event, then a
 * KeyPress, and eventFilter puts both through the same tests: the target widget, Qt dialogs, keys
 * the input keeps, open popups. What remains is resolved against the widget's context path into a
 * list of actions. The first pass merely claims the key, the second dispatches the actions in
 * order. A false result hands the event on to Qt and the widget.
 */
#include "keys/keymap_filter.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include <array>

#include "keys/qt_keys.hpp"

namespace tavix::keys {
namespace {

// Editing keys of every text input.
constexpr std::array<std::string_view, 26> kSingleLineKeys = {
    "cmd-a",          "cmd-c",           "cmd-x",     "cmd-v",     "cmd-z",          "shift-cmd-z",
    "left",           "right",           "home",      "end",       "shift-left",     "shift-right",
    "shift-home",     "shift-end",       "backspace", "delete",    "cmd-left",       "cmd-right",
    "shift-cmd-left", "shift-cmd-right", "alt-left",  "alt-right", "alt-shift-left", "alt-shift-right",
    "alt-backspace",  "alt-delete",
};

// Further keys of multi-line inputs.
constexpr std::array<std::string_view, 20> kMultiLineKeys = {
    "up",
    "down",
    "pageup",
    "pagedown",
    "shift-up",
    "shift-down",
    "shift-pageup",
    "shift-pagedown",
    "enter",
    "shift-enter",
    "tab",
    "shift-tab",
    "cmd-up",
    "cmd-down",
    "shift-cmd-up",
    "shift-cmd-down",
    "cmd-home",
    "cmd-end",
    "shift-cmd-home",
    "shift-cmd-end",
};

// Movement keys of lists.
constexpr std::array<std::string_view, 17> kListKeys = {
    "up",          "down",         "left",           "right",      "pageup",     "pagedown",
    "home",        "end",          "space",          "shift-up",   "shift-down", "shift-left",
    "shift-right", "shift-pageup", "shift-pagedown", "shift-home", "shift-end",
};

bool in_popup(const QWidget* widget) {
  QWidget* popup = QApplication::activePopupWidget();
  // isAncestorOf is false for the popup itself, hence the separate comparison.
  return popup && (widget == popup || popup->isAncestorOf(widget));
}

// The widget a key event is meant for; Qt re-sends an ignored key event to
// each parent, and only the first delivery counts here.
bool is_key_target(QObject* watched) {
  QWidget* target = focus_target();
  // With no focus target, a top-level widget counts instead, so the key is still handled once and
  // not again for its children.
  return target ? watched == target : watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
}

// Qt's own dialogs (file, colour, font, message and input boxes) handle their
// keys themselves; the contexts of the window they were opened over never
// see them.
bool in_qt_dialog(const QWidget* widget) {
  const QWidget* window = widget->window();
  // inherits also matches subclasses, so a class derived from QMessageBox is covered too.
  for (const char* name : {"QFileDialog", "QColorDialog", "QFontDialog", "QMessageBox", "QInputDialog"})
    if (window->inherits(name)) return true;
  return false;
}

}  // namespace

InputKind input_kind(const QWidget* widget) {
  if (!widget) return InputKind::None;
  // The property is read before the class tests, so it overrides them: a QLineEdit that declares 0
  // is None and keeps no keys.
  QVariant declared = widget->property("tavixInputKind");
  if (declared.isValid()) return static_cast<InputKind>(declared.toInt());
  if (widget->inherits("QLineEdit") || widget->inherits("QAbstractSpinBox")) return InputKind::SingleLine;
  if (widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit") || widget->inherits("QsciScintillaBase"))
    return InputKind::MultiLine;
  if (widget->inherits("QAbstractItemView") || widget->inherits("QComboBox")) return InputKind::List;
  return InputKind::None;
}

bool input_keeps(InputKind kind, const Keystroke& stroke) {
  // The comparison is on canonical text, so table entries must list modifiers in the order ctrl,
  // alt, shift, cmd. "alt-shift-left" can match; "shift-alt-left" never would.
  auto listed = [text = stroke.text()](const auto& keys) {
    for (std::string_view k : keys)
      if (k == text) return true;
    return false;
  };
  switch (kind) {
    case InputKind::None:
      return false;
    case InputKind::SingleLine:
      return listed(kSingleLineKeys);
    case InputKind::MultiLine:
      return listed(kSingleLineKeys) || listed(kMultiLineKeys);
    case InputKind::List:
      return listed(kListKeys);
  }
  // Reached when the declared property holds a number outside the enum, such as 7; such a widget
  // keeps nothing.
  return false;
}

KeymapFilter::KeymapFilter(const Keymap& map, const Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), map_(map), dispatcher_(dispatcher) {}

bool KeymapFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  if (!watched->isWidgetType() || !is_key_target(watched)) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (in_qt_dialog(widget)) return false;
  auto* key_event = static_cast<QKeyEvent*>(event);
  auto stroke = keystroke_of(*key_event);
  if (!stroke) return false;

  InputKind input = input_kind(widget);
  if (input_keeps(input, *stroke)) return false;
  // Alt and Shift do not lift a key out of the popup: "alt-x" still goes to an open menu, while
  // "cmd-x" continues to the key map.
  if (in_popup(widget) && !stroke->cmd && !stroke->ctrl) return false;
  std::vector<std::string> path = context_path(widget);
  std::vector<Action> actions = map_.resolve(*stroke, path);
  if (actions.empty()) return false;

  // No dispatch in this pass: the key press follows, and the action would run twice for one
  // keystroke.
  if (event->type() == QEvent::ShortcutOverride) {
    // Claim the key so that it arrives as a key press here, not as a Qt shortcut.
    event->accept();
    return true;
  }
  for (Action action : actions)
    if (dispatcher_.dispatch(action, widget)) return true;
  // If "cmd-y" is bound but unhandled, a text input never sees it, whereas a list gets false here
  // and receives the press.
  bool text = input == InputKind::SingleLine || input == InputKind::MultiLine;
  return text && (stroke->cmd || stroke->ctrl);
}

void install_keymap_filter() {
  // The static pointer makes a second call do nothing; a second filter would offer unhandled keys
  // to the dispatcher again. qApp becomes the owner, so it must exist by now.
  static KeymapFilter* filter = nullptr;
  if (filter) return;
  filter = new KeymapFilter(keymap(), dispatcher(), qApp);
  qApp->installEventFilter(filter);
}

}  // namespace tavix::keys
