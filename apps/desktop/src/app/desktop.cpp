#include "app/desktop.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavix::app {
namespace {

class PlatformDesktop : public Desktop {
 public:
  void open_url(const std::string& url) override { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

  void reveal(const std::filesystem::path& path) override {
    QString file = QString::fromStdString(path.string());
#ifdef __APPLE__
    // Finder selects the file itself.
    if (QProcess::startDetached("open", {"-R", file})) return;
#endif
    QFileInfo info(file);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }
};

Desktop* replacement = nullptr;

}  // namespace

Desktop& desktop() {
  static PlatformDesktop platform;
  return replacement ? *replacement : platform;
}

void set_desktop(Desktop* desktop) { replacement = desktop; }

}  // namespace tavix::app
