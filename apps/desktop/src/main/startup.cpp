#include "main/startup.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include <fmt/format.h>

#include "ai_panel/registry.hpp"
#include "ai_panel/settings_cache.hpp"
#include "join_builder/open.hpp"
#include "keys/defaults.hpp"
#include "keys/keymap_filter.hpp"
#include "menus/menus.hpp"
#include "perf/frame_clock.hpp"
#include "query/core/query_tab.hpp"
#include "query/query_tab.hpp"
#include "saved/links.hpp"
#include "saved/save_dialog.hpp"
#include "saved/tabs_registry.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "welcome/welcome.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/workspace.hpp"
#ifdef TAVIX_DEV_HOOKS
#include "dev/runner.hpp"
#endif

namespace tavix::startup {

std::string startup_line(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now) {
  double ms = now < start ? 0.0 : std::chrono::duration<double, std::milli>(now - start).count();
  return ::fmt::format("[tavix] window opened after {:.0f} ms\n", ms);
}

std::unique_ptr<QMainWindow> run(std::chrono::steady_clock::time_point start) {
  // The SQL highlighting compiles meanwhile, ready for the first query tab.
  widgets::CodeEditor::prepare("sql");
  // Appearance: the monospace family, ui.json, TAVIX_DEV_THEME, then the theme applied.
  theme::install_app_theme();
  ai_panel::wire_app_hooks();
  ai_panel::wire_query_hooks();
  // The query toolbar's Save, Library and Join buttons.
  query::model::QueryTab::save_hook = [](query::model::QueryTab& m) {
    if (auto* w = query::QueryTab::showing(m)) saved::save_dialog(w->window(), w);
  };
  query::model::QueryTab::library_hook = [](query::model::QueryTab& m) {
    if (auto* w = query::QueryTab::showing(m)) saved::toggle_library(saved::ref_of(w), w->window());
  };
  query::model::QueryTab::join_hook = [](query::model::QueryTab& m) {
    if (auto* w = query::QueryTab::showing(m)) join_builder::open_for_tab(w);
  };

  // The frame clock exists before the window: every repaint finds it.
  perf::frame_clock();

  keys::bind();
  keys::install_keymap_filter();
  keys::keymap().add(keys::saved_bindings());
  saved::tabs::start_autosave();
  keys::keymap().add(keys::ai_bindings());
  menus::init();
  // Appearance changes rebuild the menus from now on.
  theme::set_menus_refresh(menus::refresh);

  // The window icon; About shows it too. Painted once the window is up:
  // nothing in the first frame shows it.
  QTimer::singleShot(0, [] { QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(welcome::app_icon()))); });
  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle("Tavix");
  window->setMinimumSize(960, 600);
  window->resize(1440, 900);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    window->move(area.center() - window->rect().center());
  }
  perf::install_frame_clock(window.get());
  app::WorkspaceOptions options;
#ifdef TAVIX_DEV_HOOKS
  // Only a developer build links the dev module.
  options.dev_runner = app::dev::make_runner;
#endif
  auto* root = new app::Workspace(window.get(), std::move(options));
  window->setCentralWidget(root);
  menus::attach_platform_bar(window->menuBar());
  window->show();
  window->raise();
  window->activateWindow();
  root->setFocus();

  std::string line = startup_line(start, std::chrono::steady_clock::now());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return window;
}

}  // namespace tavix::startup
