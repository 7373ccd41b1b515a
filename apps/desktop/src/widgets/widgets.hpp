#pragma once
// The small widgets every view is built from. Each builder returns a new
// widget (owned by `parent` when given) with the fixed look of look.hpp; the
// caller adds behaviour (clicked, tool tips) and places it. Interactive
// widgets carry the element id as objectName and the pointing-hand cursor.
// Colours given as palette entries follow theme changes. UI thread.

#include <QString>

#include <cstddef>
#include <string_view>

#include "widgets/elements.hpp"
#include "widgets/look.hpp"

class QWidget;

namespace tavix::widgets {

/// The element id of a widget repeated in a list: "name-index".
QString element_id(std::string_view name, std::size_t index);

/// A key cap showing a key or shortcut text (already rendered, e.g. "⇧⌘D").
Chip* kbd(const QString& text, QWidget* parent = nullptr);

/// A 30 × 30 icon-only button.
Button* ibtn(const QString& id, std::string_view icon, QWidget* parent = nullptr);

/// An outlined button.
Button* obtn(const QString& id, const QString& label, QWidget* parent = nullptr);

/// A filled button in the caller's colours; hover and press change its opacity.
Button* sbtn(const QString& id, const QString& label, Paint background, Paint text, QWidget* parent = nullptr);

/// A toolbar button with an icon in the given colour and a label.
Button* tbtn(const QString& id, std::string_view icon, const QString& label, Paint icon_color,
             QWidget* parent = nullptr);

/// A small label tinted by the colour (its text) and the colour at 16 % behind.
Chip* badge(const QString& text, Paint color, QWidget* parent = nullptr);

/// One segment of a segmented control `height` high; `set_look(seg_look(...))`
/// changes its selection.
Button* seg_sized(const QString& id, const QString& label, bool selected, int height, QWidget* parent = nullptr);

/// The frame of a segmented control; add segments to its layout.
Segments* segs(QWidget* parent = nullptr);

/// A section heading: the title in upper case (full Unicode mapping).
Chip* section(const QString& title, QWidget* parent = nullptr);

/// A vertical separator line.
Separator* vsep(QWidget* parent = nullptr);

/// A filled circle of the diameter.
Dot* dot(Paint color, int diameter, QWidget* parent = nullptr);

/// An icon of the set, size × size, in the colour.
IconView* icon(std::string_view name, Paint color, int size, QWidget* parent = nullptr);

/// The engine's icon in the engine's colour.
IconView* db_icon(Driver engine, int size, QWidget* parent = nullptr);

/// The engine's icon, light, on a rounded tile of the engine's colour.
EngineTile* db_tile(Driver engine, int size, QWidget* parent = nullptr);

}  // namespace tavix::widgets
