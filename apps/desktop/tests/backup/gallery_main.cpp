// Saves the backup tab's four tabs in a fixture state as PNG files.
// Usage: tavix_backup_gallery OUT_DIR [THEME_NAME] (default: Tavix Dark)
#include <QApplication>

#include <cstdio>

#include "../widgets/gallery.hpp"
#include "gallery.hpp"
#include "theme/ui.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [THEME_NAME]\n", argv[0]);
    return 2;
  }
  const auto index = tavix::theme::theme_index(argc > 2 ? argv[2] : "Tavix Dark");
  if (!index) {
    std::fprintf(stderr, "no built-in theme named %s\n", argv[2]);
    return 1;
  }
  tavix::widgets::use_theme(*index);
  const QStringList files = tavix::backup::save_backup_gallery(QString::fromLocal8Bit(argv[1]));
  for (const QString& f : files) std::printf("%s\n", f.toUtf8().constData());
  return files.size() == 4 ? 0 : 1;
}
