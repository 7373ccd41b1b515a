/*
 * Handles window-level actions on a widget that declares the workspace key context, and opens the
 * About dialog. The handlers are registered once in the constructor and look up the window or the
 * hooks when they run, so the widget may be placed in its window later.
 */
#include "main/root_view.hpp"

#include <QDialog>
#include <QVBoxLayout>

#include "about/about.hpp"
#include "app/build_info.hpp"
#include "app/desktop.hpp"
#include "app/hooks.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"

namespace tavix::startup {

using keys::Action;

RootView::RootView(QWidget* parent) : QWidget(parent) {
  setObjectName("root");
  keys::declare_context(this, keys::kWorkspace);
  // Lets the bare view take focus by click or Tab, which puts its context on the focus path.
  setFocusPolicy(Qt::StrongFocus);
  keys::on_action(this, Action::About, [this] { show_about(); });
  keys::on_action(this, Action::Minimize, [this] { window()->showMinimized(); });
  keys::on_action(this, Action::Zoom, [this] {
    QWidget* w = window();
    w->isMaximized() ? w->showNormal() : w->showMaximized();
  });
  keys::on_action(this, Action::OpenWebsite, [] { app::desktop().open_url(std::string(app::kWebsite)); });
  keys::on_action(this, Action::ZoomIn, [] { app::hooks().zoom_in(); });
  keys::on_action(this, Action::ZoomOut, [] { app::hooks().zoom_out(); });
  keys::on_action(this, Action::ZoomReset, [] { app::hooks().zoom_reset(); });
}

void RootView::show_about() {
  auto* modal = new QDialog(this);
  modal->setObjectName("about-modal");
  // Closing frees the dialog, so each call builds a new one; the parent frees it if the window
  // goes first.
  modal->setAttribute(Qt::WA_DeleteOnClose);
  modal->setWindowTitle("About Tavix");
  modal->setFixedWidth(340);
  keys::declare_context(modal, keys::kOverlay);
  keys::on_action(modal, Action::MenuCancel, [modal] { modal->close(); });
  keys::on_action(modal, Action::MenuConfirm, [modal] { modal->close(); });
  auto* layout = new QVBoxLayout(modal);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new about::About(modal);
  layout->addWidget(view);
  // open() returns at once and leaves the dialog modal to its window, so the code after it runs
  // while the dialog is showing.
  modal->open();
  view->setFocus();
}

}  // namespace tavix::startup
