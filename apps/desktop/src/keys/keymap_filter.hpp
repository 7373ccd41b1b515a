#pragma once
// The application event filter that turns key presses into actions through
// the key map, before Qt's own shortcuts and the focused widget see them.

#include <QObject>

#include "keys/dispatch.hpp"
#include "keys/keymap.hpp"

class QWidget;

namespace tavix::keys {

/// Which kind of Qt widget with keys of its own a widget is.
enum class InputKind { None, SingleLine, MultiLine, List };

/// QLineEdit and spin boxes are single-line inputs; QTextEdit, QPlainTextEdit
/// and QScintilla editors multi-line ones; item views and combo boxes lists.
/// A widget may say so itself with the int property "tavixInputKind" (0 to 3).
InputKind input_kind(const QWidget* widget);

/// Whether a focused widget of that kind keeps `stroke` for itself ahead of
/// the key map, as a deeper context would: text inputs their editing keys (the
/// clipboard, undo and redo, select all, caret movement and deletion; multi-line
/// ones also up, down, paging, enter and tab), lists their movement keys.
bool input_keeps(InputKind kind, const Keystroke& stroke);

/// Resolves each key press on the focused widget's context path and offers
/// the actions in order until one is handled; the press is then consumed.
/// Keys that the focused widget keeps (see input_keeps), and inside an open
/// popup (menu, combo box list) every key without cmd or ctrl, go to the
/// widget; inside one of Qt's own dialogs (a file dialog, a message box ...)
/// every key does. In a focused text input, a cmd/ctrl keystroke that the key map
/// binds on the path is consumed even when no handler takes it, so the input's
/// own shortcut on that key (Ctrl+Y, Ctrl+T, Ctrl+/, Ctrl+Alt+letter ...)
/// never runs in its place.
class KeymapFilter : public QObject {
 public:
  KeymapFilter(const Keymap& map, const Dispatcher& dispatcher, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Keymap& map_;
  const Dispatcher& dispatcher_;
};

/// Installs one filter with the process-wide key map and dispatcher on the
/// application. Start-up, once, after the QApplication exists.
void install_keymap_filter();

}  // namespace tavix::keys
