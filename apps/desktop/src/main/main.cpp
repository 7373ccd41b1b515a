// Process entry: the headless scheduled-backup run, or the windowed application.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>

#include "app/entry.hpp"
#include "main/startup.hpp"

int main(int argc, char** argv) {
  // init_tls runs with its first users (the runtime's build, before any
  // connection; the HTTPS client): OpenSSL loads then, not at start.
  // No Qt object may exist on the headless path.
  if (tavix::app::is_backup_run_due(argc, argv)) return tavix::app::run_backup_due();

  const auto start = std::chrono::steady_clock::now();
  std::promise<void> app_made;
  tavix::startup::FontWarmUp fonts = tavix::startup::warm_up_fonts(app_made.get_future().share());
  QApplication app(argc, argv);
  app_made.set_value();
  QApplication::setApplicationName("Tavix");
  std::unique_ptr<QMainWindow> window;
  QTimer::singleShot(0, &app, [&] { window = tavix::startup::run(start, fonts.ready); });
  QApplication::exec();
  window.reset();
  return 0;
}
