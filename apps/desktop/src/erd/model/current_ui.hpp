#pragma once
// The installed theme state, or the default one before any is installed
// (tests and tools that draw the diagram without the application).

#include "theme/ui.hpp"

namespace tavix::erd {

inline const theme::Ui& current_ui() {
  static const theme::Ui fallback;
  return theme::ui_installed() ? theme::ui() : fallback;
}

}  // namespace tavix::erd
