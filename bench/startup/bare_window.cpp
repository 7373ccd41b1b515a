// The peer of the start-up benchmark: the smallest Qt Widgets program that
// opens a window like Tavix's and reports it on standard error. With
// "--label" the window shows one line of text, so it also loads the font
// configuration and one font, as any window with text must.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  QApplication app(argc, argv);
  QMainWindow window;
  const bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
  QTimer::singleShot(0, &app, [&] {
    window.setWindowTitle("Bare");
    if (label) window.setCentralWidget(new QLabel("No saved connections"));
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
