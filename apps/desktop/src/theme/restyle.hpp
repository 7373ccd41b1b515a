#pragma once
// Restyling single widgets on a theme change without re-polishing whole
// subtrees.

class QString;
class QWidget;

namespace tavix::theme {

/// Sets the widget's own style sheet unless it already has this text
/// (setting even an equal text re-polishes the widget and every descendant).
/// UI thread.
void set_style_sheet(QWidget& widget, const QString& sheet);

/// Polishes the widget alone again, so the `palette(...)` values of the rules
/// that style it are read from the application palette now; its children are
/// left as they are. UI thread.
void repolish(QWidget& widget);

}  // namespace tavix::theme
