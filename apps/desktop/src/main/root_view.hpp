#pragma once
// The main window's root view until the workspace takes its place: it
// declares the "Workspace" key context and handles the window-level actions
// that need no workspace state.

#include <QWidget>

namespace tavix::startup {

class RootView : public QWidget {
 public:
  explicit RootView(QWidget* parent = nullptr);

  /// Shows the About window in a modal ("Overlay" context) over the window.
  void show_about();
};

}  // namespace tavix::startup
