#include "erd/canvas/qt_surface.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QSemaphore>
#include <QStaticText>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "erd/model/canvas/frame.hpp"
#include "widgets/icons.hpp"

namespace tavix::erd::canvas {

namespace {

constexpr std::size_t kTextCacheCap = 50000;

QRectF qrect(RectF r) { return QRectF(r.x, r.y, r.w, r.h); }

QPainterPath rounded_path(const Quad& q) {
  QRectF r = qrect(q.r);
  float lim = static_cast<float>(std::min(r.width(), r.height()) / 2);
  float tl = std::min(q.tl, lim), tr = std::min(q.tr, lim), br = std::min(q.br, lim), bl = std::min(q.bl, lim);
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  if (tr > 0) path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
  path.closeSubpath();
  return path;
}

/// A shadow tile: a blurred rounded square of side 2 (radius + blur) + 1,
/// its middle row and column stretched to any size.
const QImage& shadow_tile(int radius, int blur, int alpha) {
  static std::unordered_map<std::uint64_t, QImage> tiles;
  std::uint64_t key = (static_cast<std::uint64_t>(radius) << 40) | (static_cast<std::uint64_t>(blur) << 20) |
                      static_cast<std::uint64_t>(alpha);
  auto it = tiles.find(key);
  if (it != tiles.end()) return it->second;
  int edge = radius + blur;
  int side = 2 * edge + 1;
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // A box blur of the rounded shape, approximated by stacked translucent outlines.
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  int steps = std::max(blur, 1);
  for (int k = steps; k >= 0; --k) {
    float grow = static_cast<float>(k) * static_cast<float>(blur) / static_cast<float>(steps) / 2;
    QColor c(0, 0, 0, std::max(1, alpha / (steps + 1)));
    p.setBrush(c);
    QRectF r(blur / 2.0 - grow, blur / 2.0 - grow, side - blur + 2 * grow, side - blur + 2 * grow);
    p.drawRoundedRect(r, radius + grow, radius + grow);
  }
  p.end();
  return tiles.emplace(key, std::move(img)).first->second;
}

const QPixmap& tinted(std::string_view name, int px, QRgb rgba) {
  static std::unordered_map<std::string, QPixmap> icons;
  std::string key = std::string(name) + ":" + std::to_string(px) + ":" + std::to_string(rgba);
  auto it = icons.find(key);
  if (it != icons.end()) return it->second;
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  widgets::paint_icon(p, QRectF(0, 0, px, px), name, QColor::fromRgba(rgba));
  p.end();
  if (icons.size() > 4096) icons.clear();
  return icons.emplace(std::move(key), QPixmap::fromImage(img)).first->second;
}

QStaticText& static_text(const std::string& text, const QFont& font, int size_key, Face face) {
  static std::unordered_map<std::string, QStaticText> cache;
  std::string key;
  key.reserve(text.size() + 8);
  key.push_back(static_cast<char>(face));
  key += std::to_string(size_key);
  key.push_back('\0');
  key += text;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  if (cache.size() > kTextCacheCap) cache.clear();
  QStaticText st(QString::fromStdString(text));
  st.setTextFormat(Qt::PlainText);
  st.setPerformanceHint(QStaticText::AggressiveCaching);
  st.prepare(QTransform(), font);
  return cache.emplace(std::move(key), std::move(st)).first->second;
}

const QFont& font_for(Face face, int key, const std::string& mono) {
  static std::unordered_map<std::string, QFont> fonts;
  std::string k = std::to_string(static_cast<int>(face)) + ":" + std::to_string(key) + ":" + mono;
  auto it = fonts.find(k);
  if (it != fonts.end()) return it->second;
  return fonts.emplace(std::move(k), card_font(face, static_cast<float>(key) / 10, mono)).first->second;
}

// A large stroke batch (the relationship lines) drawn once into a layer of
// the device's size and then copied while the same batch comes again: Qt's
// raster engine hands every 255 spans of a long stroke to its thread pool,
// and the wake-ups cost more than the lines. A batch is kept only when it
// repeats, so frames of a pan or zoom stroke as before.
class StrokeLayers {
 public:
  static constexpr int kMinElements = 512;

  /// Draws the batch from its layer; false when the caller should stroke it.
  bool draw(QPainter& p, const QPainterPath& path, const QPen& pen) {
    if (path.elementCount() < kMinElements || p.hasClipping()) return false;
    const std::uint64_t key = key_of(p, path, pen);
    for (auto& l : layers_)
      if (l.key == key && !l.image.isNull()) {
        blit(p, l.image);
        l.used = ++tick_;
        return true;
      }
    if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) {
      seen_[next_seen_++ % seen_.size()] = key;
      return false;
    }
    Layer& l = *std::min_element(layers_.begin(), layers_.end(),
                                 [](const Layer& a, const Layer& b) { return a.used < b.used; });
    const qreal dpr = p.device()->devicePixelRatioF();
    l.image = QImage(static_cast<int>(std::ceil(p.device()->width() * dpr)),
                     static_cast<int>(std::ceil(p.device()->height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    l.image.setDevicePixelRatio(dpr);
    l.image.fill(Qt::transparent);
    {
      QPainter lp(&l.image);
      lp.setRenderHints(p.renderHints());
      lp.setTransform(p.worldTransform());
      lp.setPen(pen);
      lp.setBrush(Qt::NoBrush);
      lp.drawPath(path);
    }
    l.key = key;
    l.used = ++tick_;
    blit(p, l.image);
    return true;
  }

 private:
  struct Layer {
    std::uint64_t key = 0;
    std::uint64_t used = 0;
    QImage image;
  };

  static void mix(std::uint64_t& h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDULL;
  }
  static std::uint64_t bits(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
  }

  static std::uint64_t key_of(QPainter& p, const QPainterPath& path, const QPen& pen) {
    std::uint64_t h = static_cast<std::uint64_t>(path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      mix(h, bits(e.x));
      mix(h, bits(e.y) ^ static_cast<std::uint64_t>(e.type));
    }
    mix(h, pen.color().rgba64());
    mix(h, bits(pen.widthF()) ^ (pen.isCosmetic() ? 1U : 0U) ^ (static_cast<std::uint64_t>(pen.capStyle()) << 8));
    for (qreal d : pen.dashPattern()) mix(h, bits(d));
    const QTransform t = p.worldTransform();
    for (qreal v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(), p.device()->devicePixelRatioF()})
      mix(h, bits(v));
    mix(h, (static_cast<std::uint64_t>(p.device()->width()) << 32) ^ static_cast<std::uint64_t>(p.device()->height()));
    mix(h, static_cast<std::uint64_t>(p.renderHints()));
    return h;
  }

  static void blit(QPainter& p, const QImage& image) {
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(0, 0), image);
    p.restore();
  }

  std::array<Layer, 2> layers_;
  std::array<std::uint64_t, 4> seen_{};
  std::size_t next_seen_ = 0;
  std::uint64_t tick_ = 0;
};

StrokeLayers& stroke_layers() {
  static StrokeLayers layers;
  return layers;
}

}  // namespace

QColor qcolor(const Hsla& c) {
  return QColor::fromHslF(std::clamp(c.h, 0.0f, 1.0f), std::clamp(c.s, 0.0f, 1.0f), std::clamp(c.l, 0.0f, 1.0f),
                          std::clamp(c.a, 0.0f, 1.0f));
}

QFont card_font(Face face, float px, const std::string& mono) {
  QFont f =
      face == Face::Mono ? QFont(QString::fromStdString(mono)) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (face == Face::Mono) f.setStyleHint(QFont::Monospace);
  f.setWeight(face == Face::Semibold ? QFont::DemiBold : QFont::Normal);
  // Sizes are pixels at 96 dpi, fractional when zoomed.
  f.setPointSizeF(std::max(0.5, static_cast<double>(px) * 0.75));
  return f;
}

float measure_kind(const std::string& text, std::uint8_t kind, const std::string& mono) {
  static const std::string* last_mono = nullptr;
  static QFont fonts[4];
  static std::string mono_name;
  if (!last_mono || mono_name != mono) {
    mono_name = mono;
    last_mono = &mono_name;
    fonts[0] = card_font(Face::Regular, 12, mono);
    fonts[1] = card_font(Face::Semibold, 12, mono);
    fonts[2] = card_font(Face::Semibold, 13, mono);
    fonts[3] = card_font(Face::Mono, 11, mono);
  }
  return static_cast<float>(
      QFontMetricsF(fonts[std::min<std::uint8_t>(kind, 3)]).horizontalAdvance(QString::fromStdString(text)));
}

namespace {

// Pictures of the last frames, dropped whole when they outgrow the cap.
std::unordered_map<std::uint64_t, QImage>& pictures() {
  static std::unordered_map<std::uint64_t, QImage> images;
  return images;
}
constexpr qsizetype kPictureBytes = 96LL << 20;
qsizetype picture_bytes = 0;
// Keys asked for in the last frame and in this one: a picture is recorded
// only when its key comes a second frame running, so frames of a zoom or
// pan draw as before.
std::unordered_set<std::uint64_t> seen_before, seen_now;

void end_frame_pictures() {
  seen_before.swap(seen_now);
  seen_now.clear();
}

}  // namespace

QtSurface::QtSurface(QPainter& painter, std::string mono) : p_(&painter), mono_(std::move(mono)) {
  p_->setRenderHint(QPainter::Antialiasing);
  p_->setRenderHint(QPainter::SmoothPixmapTransform);
}

void QtSurface::quad(const Quad& q) {
  flush();
  bool border = q.border_w > 0 && q.border.a > 0;
  float rmax = std::max({q.tl, q.tr, q.br, q.bl});
  // Corners under half a pixel and tiny quads draw as plain rectangles.
  if (rmax < 0.5f || q.r.w < 2 || q.r.h < 2) {
    if (q.fill.a > 0) p_->fillRect(qrect(q.r), qcolor(q.fill));
    if (border) {
      p_->setPen(QPen(qcolor(q.border), q.border_w));
      p_->setBrush(Qt::NoBrush);
      p_->drawRect(qrect(q.r));
    }
    return;
  }
  QPen pen = Qt::NoPen;
  if (border) {
    pen = QPen(qcolor(q.border), q.border_w);
    if (q.dashed) pen.setDashPattern({4.0 / q.border_w, 3.0 / q.border_w});
  }
  p_->setPen(pen);
  p_->setBrush(q.fill.a > 0 ? QBrush(qcolor(q.fill)) : QBrush(Qt::NoBrush));
  if (q.tl == q.tr && q.tr == q.br && q.br == q.bl) {
    p_->drawRoundedRect(qrect(q.r), q.tl, q.tl);
    return;
  }
  p_->drawPath(rounded_path(q));
}

void QtSurface::dots(float x0, float y0, float step, int nx, int ny, float d, Hsla color) {
  flush();
  // Dots of one or two pixels: small filled squares read as dots and cost a
  // fraction of stroked points.
  QColor c = qcolor(color);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      p_->fillRect(QRectF(x0 + static_cast<float>(i) * step - d / 2, y0 + static_cast<float>(j) * step - d / 2, d, d),
                   c);
}

void QtSurface::shadow(RectF r, float radius, Hsla color, float dy, float blur) {
  flush();
  int rad = std::max(0, static_cast<int>(std::lround(radius)));
  int bl = std::max(1, static_cast<int>(std::lround(blur)));
  int alpha = std::clamp(static_cast<int>(std::lround(color.a * 255)), 0, 255);
  const QImage& tile = shadow_tile(rad, bl, alpha);
  int edge = rad + bl;
  QRectF out(r.x - bl / 2.0, r.y + dy - bl / 2.0, r.w + bl, r.h + bl);
  if (out.width() < 2 * edge || out.height() < 2 * edge) {
    p_->drawImage(out, tile);
    return;
  }
  double e = edge;
  double mx = out.width() - 2 * e, my = out.height() - 2 * e;
  auto part = [&](double dx, double dyy, double w, double h, int sx, int sy, int sw, int sh) {
    p_->drawImage(QRectF(out.x() + dx, out.y() + dyy, w, h), tile, QRectF(sx, sy, sw, sh));
  };
  part(0, 0, e, e, 0, 0, edge, edge);
  part(e, 0, mx, e, edge, 0, 1, edge);
  part(e + mx, 0, e, e, edge + 1, 0, edge, edge);
  part(0, e, e, my, 0, edge, edge, 1);
  part(e, e, mx, my, edge, edge, 1, 1);
  part(e + mx, e, e, my, edge + 1, edge, edge, 1);
  part(0, e + my, e, e, 0, edge + 1, edge, edge);
  part(e, e + my, mx, e, edge, edge + 1, 1, edge);
  part(e + mx, e + my, e, e, edge + 1, edge + 1, edge, edge);
}

void QtSurface::stroke(const Path& p, Hsla color, float width, bool dashed) {
  // Lines up to 1.3 px go through Qt's cosmetic stroker (one pixel wide, a
  // thinner line drawn lighter): the filled outline of a wide pen is the
  // painter's most expensive primitive on a diagram of hundreds of lines.
  bool thin = width <= 1.3f;
  if (thin && width < 1) color.a *= width;
  QPen pen(qcolor(color), thin ? 1.0 : static_cast<double>(width));
  pen.setCosmetic(thin);
  pen.setCapStyle(Qt::FlatCap);
  if (dashed) pen.setDashPattern({5.0 / pen.widthF(), 4.0 / pen.widthF()});
  // Consecutive strokes with one pen become one path: Qt hands every long
  // primitive's spans to its thread pool, so fewer calls cost much less.
  if (!batching_ || !(pen == batch_pen_)) {
    flush();
    batch_pen_ = pen;
    batching_ = true;
  }
  batch_.moveTo(p.x0, p.y0);
  for (const auto& s : p.segs) {
    if (s.cubic)
      batch_.cubicTo(s.cx, s.cy, s.c2x, s.c2y, s.x, s.y);
    else if (s.curve)
      batch_.quadTo(s.cx, s.cy, s.x, s.y);
    else
      batch_.lineTo(s.x, s.y);
  }
}

void QtSurface::flush() {
  if (!batching_) return;
  batching_ = false;
  if (!stroke_layers().draw(*p_, batch_, batch_pen_)) {
    p_->setPen(batch_pen_);
    p_->setBrush(Qt::NoBrush);
    p_->drawPath(batch_);
  }
  batch_.clear();
}

QtSurface::~QtSurface() {
  while (!open_.empty()) end_picture();
  flush();
  end_frame_pictures();
}

float QtSurface::text_width(const std::string& text, Font font) {
  int key = static_cast<int>(std::lround(font.px * 10));
  const QFont& f = font_for(font.face, key, mono_);
  return static_cast<float>(static_text(text, f, key, font.face).size().width());
}

void QtSurface::text(const std::string& text, Font font, Hsla color, float x, float y, float line_h) {
  flush();
  int key = static_cast<int>(std::lround(font.px * 10));
  const QFont& f = font_for(font.face, key, mono_);
  QStaticText& st = static_text(text, f, key, font.face);
  p_->setFont(f);
  p_->setPen(qcolor(color));
  double top = y + (line_h - st.size().height()) / 2;
  p_->drawStaticText(QPointF(x, top), st);
}

void QtSurface::icon(std::string_view name, RectF r, Hsla color) {
  flush();
  int px = std::max(1, static_cast<int>(std::ceil(r.w * p_->device()->devicePixelRatioF())));
  const QPixmap& pm = tinted(name, px, qcolor(color).rgba());
  p_->drawPixmap(qrect(r), pm, QRectF(0, 0, pm.width(), pm.height()));
}

void QtSurface::push_clip(RectF r) {
  flush();
  p_->save();
  p_->setClipRect(qrect(r), Qt::IntersectClip);
}

void QtSurface::pop_clip() {
  flush();
  p_->restore();
}

bool QtSurface::begin_picture(std::uint64_t key, RectF r) {
  flush();
  const QTransform t = p_->worldTransform();
  if (outer_ || t.type() > QTransform::TxTranslate || r.w <= 0 || r.h <= 0) {
    open_.push_back(false);
    return false;
  }
  const qreal dpr = p_->device()->devicePixelRatioF();
  mix_key(key, static_cast<std::uint64_t>(std::llround(dpr * 1000)));
  mix_key(key, static_cast<std::uint64_t>(p_->renderHints()));
  const QPointF at(std::floor(r.x), std::floor(r.y));
  // The picture is drawn from whole pixels: its fraction and size belong to it.
  for (float v : {r.x - static_cast<float>(at.x()), r.y - static_cast<float>(at.y()), r.w, r.h}) mix_key(key, v);
  auto& images = pictures();
  if (auto it = images.find(key); it != images.end()) {
    p_->drawImage(at, it->second);
    return true;
  }
  seen_now.insert(key);
  if (!seen_before.count(key)) {
    open_.push_back(false);
    return false;
  }
  open_.push_back(true);
  const int w = static_cast<int>(std::ceil((r.x + r.w - at.x()) * dpr)) + 1;
  const int h = static_cast<int>(std::ceil((r.y + r.h - at.y()) * dpr)) + 1;
  picture_image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  picture_image_.setDevicePixelRatio(dpr);
  picture_image_.fill(Qt::transparent);
  picture_ = std::make_unique<QPainter>(&picture_image_);
  picture_->setRenderHints(p_->renderHints());
  picture_->translate(-at);
  picture_key_ = key;
  picture_at_ = at;
  outer_ = p_;
  p_ = picture_.get();
  return false;
}

void QtSurface::end_picture() {
  if (open_.empty()) return;
  const bool recording = open_.back();
  open_.pop_back();
  if (!recording) return;
  flush();
  picture_->end();
  picture_.reset();
  p_ = outer_;
  outer_ = nullptr;
  auto& images = pictures();
  if (picture_bytes + picture_image_.sizeInBytes() > kPictureBytes) {
    images.clear();
    picture_bytes = 0;
  }
  picture_bytes += picture_image_.sizeInBytes();
  const QImage& stored = images.insert_or_assign(picture_key_, std::move(picture_image_)).first->second;
  p_->drawImage(picture_at_, stored);
}

}  // namespace tavix::erd::canvas

namespace tavix::erd::canvas {

void paint_offscreen(QPainter& painter, RectF bounds, const Frame& frame, const std::string& mono) {
  const qreal dpr = painter.device()->devicePixelRatioF();
  const int w = static_cast<int>(std::ceil(static_cast<double>(bounds.w) * dpr));
  const int h = static_cast<int>(std::ceil(static_cast<double>(bounds.h) * dpr));
  if (w <= 0 || h <= 0) return;
  // Kept between frames (UI thread only, and the pool thread it waits for).
  static QImage image;
  if (image.width() != w || image.height() != h || image.devicePixelRatio() != dpr) {
    image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
  }
  auto draw = [&] {
    // An opaque background covers the image whole.
    if (frame.palette.bg_app().a < 1) image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-static_cast<double>(bounds.x), -static_cast<double>(bounds.y));
    {
      QtSurface surface(p, mono);
      paint(surface, bounds, frame);
    }
    p.end();
  };
  QSemaphore done;
  if (!QThreadPool::globalInstance()->tryStart([&] {
        draw();
        done.release();
      })) {
    draw();
    done.release();
  }
  done.acquire();
  painter.drawImage(QPointF(bounds.x, bounds.y), image);
}

}  // namespace tavix::erd::canvas
