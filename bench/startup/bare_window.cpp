// The peer of the start-up benchmark: the smallest Qt Widgets program that
// opens a window like Tavix's and reports it on standard error.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  QApplication app(argc, argv);
  QMainWindow window;
  QTimer::singleShot(0, &app, [&] {
    window.setWindowTitle("Bare");
    window.setMinimumSize(960, 600);
    window.resize(1440, 900);
    if (QScreen* screen = QGuiApplication::primaryScreen())
      window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    window.raise();
    window.activateWindow();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[bare] window opened after %.0f ms\n", ms);
  });
  return QApplication::exec();
}
