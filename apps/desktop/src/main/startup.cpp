#include "main/startup.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>

#include <fmt/format.h>

#include "app/first_input.hpp"
#include "keys/defaults.hpp"
#include "keys/keymap_filter.hpp"
#include "menus/menus.hpp"
#include "perf/frame_clock.hpp"
#include "saved/saved.hpp"
#include "tavix/lib/library.hpp"
#include "tavix/platform/os.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "welcome/welcome.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/window_bounds.hpp"
#include "workspace/workspace.hpp"
#ifdef TAVIX_DEV_HOOKS
#include "dev/runner.hpp"
#endif

namespace tavix::startup {

std::string startup_line(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now) {
  double ms = now < start ? 0.0 : std::chrono::duration<double, std::milli>(now - start).count();
  return ::fmt::format("[tavix] window opened after {:.0f} ms\n", ms);
}

FontWarmUp warm_up_fonts(std::shared_future<void> app_made) {
  std::packaged_task<void()> task([app_made = std::move(app_made)] {
    // Qt's font database asks fontconfig first; its initialisation is
    // thread-safe, and a second caller finds the result.
    int (*init)() = nullptr;
    if (!tavix_core::bind_function(tavix_core::open_library("fontconfig", "1"), "FcInit", init)) return;
    init();
    // Qt fills its font list (every family fontconfig knows) on its first
    // query, under the font database's lock: here, while the UI thread
    // builds the style sheet, instead of after it.
    app_made.wait();
    (void)QFontDatabase::families();
  });
  FontWarmUp out;
  out.ready = task.get_future();
  out.thread = std::jthread(std::move(task));
  // Before its first turn: queued on this core, it would take turns with
  // the UI thread for a tick or more.
  tavix_core::platform::keep_off_this_core(out.thread.native_handle());
  return out;
}

std::unique_ptr<QMainWindow> run(std::chrono::steady_clock::time_point start, std::future<void>& fonts) {
  // Appearance: the monospace family, ui.json, TAVIX_DEV_THEME, then the
  // theme applied; its first font query waits for fontconfig.
  theme::install_app_theme([&fonts] {
    if (fonts.valid()) fonts.wait();
  });

  // The frame clock exists before the window: every repaint finds it.
  perf::frame_clock();

  keys::bind();
  keys::install_keymap_filter();
  keys::keymap().add(keys::saved_bindings());
  keys::keymap().add(keys::ai_bindings());

  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle("Tavix");
  window->setMinimumSize(app::kWindowMinimum);
  app::place_window(*window);
  perf::install_frame_clock(window.get());
  // Appearance changes rebuild the menus.
  app::WorkspaceOptions options;
  theme::fill_appearance(options.services, menus::refresh);
#ifdef TAVIX_DEV_HOOKS
  // Only a developer build links the dev module.
  options.dev_runner = app::dev::make_runner;
#endif
  auto* root = new app::Workspace(window.get(), std::move(options));
  // The window icon; About shows it too. Nothing in the first frame shows
  // it: set after the window shows, drawn only at the sizes asked for.
  QTimer::singleShot(0, [] { QGuiApplication::setWindowIcon(welcome::app_window_icon()); });
  // The menus' handlers reach the workspace (New Connection) and the appearance.
  menus::init(root->services());
  // The open tabs' autosave works on the workspace's saved side.
  root->saved().tabs.start_autosave();
  window->setCentralWidget(root);
  menus::attach_platform_bar(window->menuBar());
  // The workspace's first sync before the window shows: the first frame is
  // complete, with no second layout and paint after it.
  root->sync_pending();
  window->show();
  // Showing posts each widget's repaint; taken now, they join the first
  // frame, which the platform may draw before the event loop would reach them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  // The window system's frame is known once the window is shown.
  QTimer::singleShot(0, window.get(), [w = window.get()] { app::keep_frame_on_screen(*w); });
  window->raise();
  window->activateWindow();
  root->setFocus();

  std::string line = startup_line(start, std::chrono::steady_clock::now());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // The SQL highlighting compiles on its own thread (tens of milliseconds),
  // ready for the first query tab, from the user's first act: no editor
  // exists before one, and the window stays idle until then. Connecting
  // starts it too.
  app::on_first_input([] { widgets::CodeEditor::prepare("sql"); });
  return window;
}

}  // namespace tavix::startup
