/*
 * Renders SVG icons into square alpha masks, keeps them by path and pixel size, and colours a copy
 * at each draw, so one mask serves every colour. prefetch_icon_mask can start a render on a small
 * thread pool and leaves a future that icon_mask later collects; without one, icon_mask renders on
 * the spot. The two hashes have no lock and belong to the UI thread, while a worker gets only its
 * promise, path and size.
 */
#include "widgets/icons.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>

#include <cmath>
#include <cstdio>
#include <future>
#include <memory>

#include "widgets/palette_now.hpp"

// Outside any namespace, as Qt requires.
static void init_icon_resources() { Q_INIT_RESOURCE(icons); }

namespace tavix::widgets {

namespace {

void ensure_resources() {
  static bool done = (init_icon_resources(), true);
  (void)done;
}

class TintedIconEngine : public QIconEngine {
 public:
  TintedIconEngine(QString name, Paint paint) : name_(std::move(name)), paint_(paint) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    paint_icon(*painter, rect, name_.toStdString(), paint_.resolve(palette_now()));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    // A new QPixmap has undefined contents, and the icon only blends over them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new TintedIconEngine(name_, paint_); }

 private:
  QString name_;
  Paint paint_;
};

}  // namespace

QString icon_path(std::string_view name) {
  QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  if (n.startsWith(QLatin1String("icons/"))) n.remove(0, 6);
  if (n.endsWith(QLatin1String(".svg"))) n.chop(4);
  return QStringLiteral(":/icons/") + n + QStringLiteral(".svg");
}

bool has_icon(std::string_view name) {
  ensure_resources();
  return QFile::exists(icon_path(name));
}

namespace {

// Must touch no shared state, because it runs on pool threads as well as the UI thread. An invalid
// SVG leaves the image transparent, and icon_mask caches that too, so the message is not repeated
// for the key.
QImage render_mask(const QString& path, int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  if (renderer.isValid()) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
  } else {
    std::fprintf(stderr, "[tavix] no icon %s\n", path.toUtf8().constData());
  }
  return image;
}

QString mask_key(const QString& path, int pixels) { return path + QLatin1Char('@') + QString::number(pixels); }

QHash<QString, QImage>& masks() {
  static QHash<QString, QImage> cache;
  return cache;
}

// Masks under way on the pool's threads, by key.
QHash<QString, std::shared_future<QImage>>& pending_masks() {
  static QHash<QString, std::shared_future<QImage>> pending;
  return pending;
}

QThreadPool& mask_pool() {
  static QThreadPool pool;
  static const bool ready = [] {
    pool.setMaxThreadCount(2);
    // A mask is drawn with Qt's painter, which needs the application: the
    // workers finish when it starts to close, before it is gone.
    qAddPostRoutine([] { pool.waitForDone(); });
    return true;
  }();
  (void)ready;
  return pool;
}

}  // namespace

QImage icon_mask(std::string_view name, int pixels) {
  ensure_resources();
  QString path = icon_path(name);
  QString key = mask_key(path, pixels);
  if (auto it = masks().constFind(key); it != masks().constEnd()) return *it;
  QImage image;
  if (auto pending = pending_masks().constFind(key); pending != pending_masks().constEnd()) {
    // Blocks until the worker has set the value. The image is copied out before erase drops the
    // future that holds it.
    image = pending->get();
    pending_masks().erase(pending);
  } else {
    image = render_mask(path, pixels);
  }
  masks().insert(key, image);
  return image;
}

void prefetch_icon_mask(std::string_view name, int pixels) {
  if (pixels <= 0) return;
  ensure_resources();
  QString path = icon_path(name);
  QString key = mask_key(path, pixels);
  if (masks().contains(key) || pending_masks().contains(key)) return;
  // A std::promise cannot be copied; the shared pointer lets the task hold it by copy and keeps it
  // alive until the render is done.
  auto promise = std::make_shared<std::promise<QImage>>();
  pending_masks().insert(key, promise->get_future().share());
  mask_pool().start([promise, path, pixels] { promise->set_value(render_mask(path, pixels)); });
}

// 15 logical pixels at ratio 1.5 are 22.5, rounded to 23. A prefetch helps only if it asks for
// this same number, as the size is part of the key.
int icon_pixels(qreal logical, qreal dpr) { return std::max(1, static_cast<int>(std::lround(logical * dpr))); }

void paint_icon(QPainter& painter, const QRectF& target, std::string_view name, const QColor& color) {
  qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage tinted = icon_mask(name, icon_pixels(target.width(), dpr));
  {
    // Painting detaches this image from the cached one, which stays uncoloured. SourceIn then
    // takes the colour from the fill and keeps the mask's alpha, multiplied by the colour's own.
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), color);
  }
  tinted.setDevicePixelRatio(dpr);
  painter.drawImage(target, tinted);
}

QIcon tinted_icon(std::string_view name, Paint paint) {
  return QIcon(new TintedIconEngine(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), paint));
}

}  // namespace tavix::widgets
