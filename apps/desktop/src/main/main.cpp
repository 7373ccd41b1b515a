// Process entry of the desktop application.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include <chrono>
#include <cstdio>

namespace {
const auto kProcessStart = std::chrono::steady_clock::now();
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tavix");

  QMainWindow window;
  window.setWindowTitle("Tavix");
  window.setMinimumSize(960, 600);
  window.resize(1440, 900);
  if (auto* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    window.move(area.center() - window.rect().center());
  }
  window.show();

  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProcessStart);
  std::fprintf(stderr, "[tavix] window opened after %lld ms\n", static_cast<long long>(ms.count()));
  return QApplication::exec();
}
