#pragma once
// Key set-up of QScintilla editors next to the key map. Header-only, so that
// only the modules that build editors link QScintilla.

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

namespace tavix::keys {

/// Gives the editor shift-cmd-z for redo. Its own redo key, Ctrl+Y, is the
/// query tab's library toggle, which the key map takes in a query tab; the
/// editor's other Ctrl keys that the key map binds never reach it (see
/// KeymapFilter). Call once per editor.
inline void adapt_editor_keys(QsciScintilla& editor) {
  if (QsciCommand* redo = editor.standardCommands()->find(QsciCommand::Redo))
    redo->setAlternateKey(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z).toCombined());
}

}  // namespace tavix::keys
