#pragma once
// Styles of the QScintilla editors from the active theme configuration.
//
// Editors are styled without a QsciLexer: the highlighter sets Scintilla
// styles itself, numbered by `editor_style`. `refresh_windows` restyles every
// QsciScintilla, so editors follow theme and zoom changes.

#include <string_view>

class QsciScintilla;

namespace tavix::theme {

/// Scintilla style of plain text.
inline constexpr int kPlainStyle = 0;

/// The Scintilla style number of a syntax capture name ("keyword",
/// "function.call", "string.special.symbol"): the longest dotted prefix that
/// is one of the theme's 27 syntax styles; kPlainStyle when none is.
int editor_style(std::string_view capture);

/// Applies the active configuration to one editor: mono font at the zoomed
/// size rounded to whole pixels (the grid's cell size), text and background, the syntax styles, caret, current line,
/// selection, whitespace and line-number margin. Does nothing without an
/// active configuration. UI thread.
void style_editor(QsciScintilla& editor);

}  // namespace tavix::theme
