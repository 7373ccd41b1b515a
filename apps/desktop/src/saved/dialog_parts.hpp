#pragma once
// The pieces the library's small dialogs share: the fixed-width window-modal
// frame, text in a palette colour, and a single-line input that reports
// Enter (with or without a modifier) once per press.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

#include "widgets/elements.hpp"

namespace tavix::saved {

/// A window-modal dialog of a fixed width on the window, deleted when it
/// closes. Show it with `open()`.
QDialog* modal_dialog(QWidget* window, const std::string& title, int width, const QString& id);

/// The dialog's own background and border from the palette.
void style_dialog(QDialog* dialog);

/// The font of a pixel size (fractional sizes too), in the theme's
/// monospace family when `mono`.
QFont font_px(float px, const QWidget* widget, bool mono = false);

/// A label's text size and palette colour.
void color_label(QLabel* label, theme::PaletteEntry color, int px);

/// A vertical box without margins or spacing on the widget.
QVBoxLayout* plain_column(QWidget* widget);

/// A text in a palette colour at a pixel size.
widgets::Chip* text_in(const std::string& text, float px, theme::PaletteEntry color, QWidget* parent);

/// A single-line input with an element id, a placeholder and a first text.
QLineEdit* line_input(const QString& id, const QString& placeholder, const std::string& text, QWidget* parent);

/// The input's text as UTF-8.
std::string text_of(const QLineEdit* input);

}  // namespace tavix::saved
