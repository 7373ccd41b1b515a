// Saves the widget gallery of built-in themes as PNG files, for the docs.
// Usage: tavix_widget_gallery OUT_DIR [THEME_NAME...] (default: Tavix Dark, Tavix Light)
#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

#include "gallery.hpp"
#include "theme/ui.hpp"

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
  // before that. With "offscreen" no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [THEME_NAME...]\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath(".") creates the folder itself along with missing parents, and also succeeds when it
  // already exists.
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  QStringList names;
  for (int i = 2; i < argc; ++i) names << QString::fromLocal8Bit(argv[i]);
  if (names.isEmpty()) names << QStringLiteral("Tavix Dark") << QStringLiteral("Tavix Light");
  for (const QString& name : names) {
    auto index = tavix::theme::theme_index(name.toStdString());
    // An unknown name ends the run with 1; pictures saved for earlier names stay on disk.
    if (!index) {
      std::fprintf(stderr, "no built-in theme named %s\n", name.toUtf8().constData());
      return 1;
    }
    tavix::widgets::use_theme(*index);
    QWidget* window = tavix::widgets::build_gallery();
    window->show();
    QApplication::processEvents();
    // "Tavix Dark" becomes widgets-tavix-dark.png.
    QString file = out.filePath(QStringLiteral("widgets-") + name.toLower().replace(' ', '-') + QStringLiteral(".png"));
    if (!window->grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.toUtf8().constData());
      return 1;
    }
    std::printf("%s\n", file.toUtf8().constData());
    // The window has no parent, so it is freed here before the next theme builds its own.
    delete window;
  }
  return 0;
}
