#pragma once
// A window with one of every shared widget, the palette's swatches and a
// styled editor: used by the rendering tests and by scripts/screenshots.

#include <QWidget>

#include <cstddef>

namespace tavix::widgets {

/// Installs the appearance state for a built-in theme (its kind decides the
/// mode) with the given monospace family, and applies it to the application.
void use_theme(std::size_t index, const char* mono = "DejaVu Sans Mono");

/// Builds the gallery window for the theme in use (not shown). The caller
/// owns it. Element ids: "g-ibtn", "g-obtn", "g-sbtn", "g-tbtn", "g-seg-0"...
QWidget* build_gallery();

}  // namespace tavix::widgets
