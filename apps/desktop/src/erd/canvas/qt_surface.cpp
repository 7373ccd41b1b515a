#include "erd/canvas/qt_surface.hpp"

#include "erd/canvas/kept_layer.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QSemaphore>
#include <QStaticText>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "erd/model/canvas/frame.hpp"
#include "erd/model/canvas/paint_ctx.hpp"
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

// The card fonts met lately, by face and size key, each with the texts
// prepared in it: a text is looked up by its own string, without a key
// made for it.
class CardTexts {
 public:
  struct Font {
    QFont font;
    std::unordered_map<std::string, QStaticText> texts;
  };

  static CardTexts& instance() {
    static CardTexts texts;
    return texts;
  }

  Font& font(Face face, int key, const std::string& mono) {
    if (mono != mono_) {
      fonts_.clear();
      mono_ = mono;
      last_ = nullptr;
      count_ = 0;
    }
    const std::pair<int, int> k{static_cast<int>(face), key};
    if (last_ && last_key_ == k) return *last_;
    auto it = fonts_.find(k);
    if (it == fonts_.end()) it = fonts_.emplace(k, Font{card_font(face, static_cast<float>(key) / 10, mono), {}}).first;
    last_key_ = k;
    return *(last_ = &it->second);
  }

  QStaticText& text(Font& f, const std::string& text) {
    if (auto it = f.texts.find(text); it != f.texts.end()) return it->second;
    if (++count_ > kTextCacheCap) {
      for (auto& [k, other] : fonts_) other.texts.clear();
      count_ = 1;
    }
    QStaticText st(QString::fromStdString(text));
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), f.font);
    return f.texts.emplace(text, std::move(st)).first->second;
  }

 private:
  std::map<std::pair<int, int>, Font> fonts_;
  std::string mono_;
  Font* last_ = nullptr;
  std::pair<int, int> last_key_{-1, -1};
  std::size_t count_ = 0;
};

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
// Pixels recorded into new pictures this frame: past the budget the other
// cards draw directly and are recorded in later frames, so that a zoom that
// ends does not record every card in one frame.
constexpr qsizetype kPicturePixelsPerFrame = 400000;
qsizetype picture_pixels_now = 0;

// Cards missed in the last frame that this one will record: such a frame
// has no time left for more.
bool pictures_pending() {
  const auto& images = pictures();
  return std::any_of(seen_before.begin(), seen_before.end(), [&](std::uint64_t k) { return !images.count(k); });
}

void end_frame_pictures() {
  seen_before.swap(seen_now);
  seen_now.clear();
  picture_pixels_now = 0;
}

// Makes room for `bytes` more under the cap: first drops the pictures that
// neither this frame nor the last asked for, then all of them.
void make_room(qsizetype bytes) {
  auto& images = pictures();
  if (picture_bytes + bytes <= kPictureBytes) return;
  for (auto it = images.begin(); it != images.end();) {
    if (seen_now.count(it->first) || seen_before.count(it->first)) {
      ++it;
      continue;
    }
    picture_bytes -= it->second.sizeInBytes();
    it = images.erase(it);
  }
  if (picture_bytes + bytes > kPictureBytes) {
    images.clear();
    picture_bytes = 0;
  }
}

}  // namespace

// The painter's pixels, for fills at whole pixels: its device is a 32-bit
// premultiplied image, drawn under a plain translation without a clip.
struct QtSurface::Pixels {
  std::uint32_t* bits = nullptr;
  qsizetype stride = 0;  // in pixels
  int w = 0, h = 0;
  double dx = 0, dy = 0, dpr = 1;
  /// The last blend: a colour over a destination pixel, and its result
  /// (far-zoom fills mostly cover one background).
  mutable std::uint32_t blend_color = 0, blend_dst = 0, blend_out = 0;

  static std::optional<Pixels> of(QPainter& p) {
    if (p.device()->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(p.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
      return std::nullopt;
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxTranslate) return std::nullopt;
    Pixels px;
    px.bits = reinterpret_cast<std::uint32_t*>(image->bits());
    px.stride = image->bytesPerLine() / 4;
    px.w = image->width();
    px.h = image->height();
    px.dx = t.dx();
    px.dy = t.dy();
    px.dpr = image->devicePixelRatio();
    return px;
  }

  /// The device pixel of a logical coordinate.
  int at_x(double x) const { return static_cast<int>(std::floor((x + dx) * dpr)); }
  int at_y(double y) const { return static_cast<int>(std::floor((y + dy) * dpr)); }

  /// Blends a premultiplied colour over the device pixels [x0, x1) × [y0, y1).
  void fill(int x0, int y0, int x1, int y1, QRgb color) const {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    const std::uint32_t a = qAlpha(color), ia = 255 - a;
    if (x0 >= x1 || y0 >= y1 || a == 0) return;
    if (ia == 0) {
      for (int y = y0; y < y1; ++y) fill_row(bits + y * stride + x0, x1 - x0, color);
      return;
    }
    // Held in locals: the rows' stores could otherwise change them.
    bool known = blend_color == color;
    std::uint32_t last_dst = blend_dst, last_out = blend_out;
    for (int y = y0; y < y1; ++y) {
      std::uint32_t* row = bits + y * stride;
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t d = row[x];
        if (!known || d != last_dst) {
          // Qt's byte-wise multiply of the destination by 255 - alpha.
          std::uint32_t rb = (d & 0xff00ff) * ia, ag = ((d >> 8) & 0xff00ff) * ia;
          rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
          ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
          last_dst = d, last_out = color + (rb | ag), known = true;
        }
        row[x] = last_out;
      }
    }
    blend_color = color, blend_dst = last_dst, blend_out = last_out;
  }

  /// Sets `n` pixels from `row` to `color`.
  static void fill_row(std::uint32_t* row, int n, std::uint32_t color) {
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
    // The library's wide fill stores many pixels at once.
    if (n >= 8)
      std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(color), static_cast<std::size_t>(n));
    else
      std::fill(row, row + n, color);
  }
};

const QtSurface::Pixels* QtSurface::pixels() {
  if (!pixels_known_) {
    pixels_known_ = true;
    auto px = Pixels::of(*p_);
    pixels_ = px ? std::make_unique<Pixels>(*px) : nullptr;
  }
  return pixels_.get();
}

template <class Change>
void QtSurface::change_painter(Change&& change) {
  flush();
  change();
  pixels_known_ = false;
}

QtSurface::QtSurface(QPainter& painter, std::string mono) : p_(&painter), mono_(std::move(mono)) {
  p_->setRenderHint(QPainter::Antialiasing);
  p_->setRenderHint(QPainter::SmoothPixmapTransform);
}

QtSurface::QtSurface(QPainter& painter, std::string mono, PartTag, QRect clip) : QtSurface(painter, std::move(mono)) {
  part_ = true;
  clip_painter_ = &painter;
  rect_clip_ = clip;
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
  p_->setBrush(q.fill.a > 0 ? QBrush(qcolor(q.fill)) : QBrush(Qt::NoBrush));
  if (q.tl == q.tr && q.tr == q.br && q.br == q.bl) {
    // A border one pixel wide is Qt's cosmetic stroke of the outline, after the fill.
    auto thin = border && q.border_w == 1 && !q.dashed ? thin_stroker(pen.color()) : std::nullopt;
    p_->setPen(thin ? QPen(Qt::NoPen) : pen);
    if (q.fill.a > 0 || !thin) p_->drawRoundedRect(qrect(q.r), q.tl, q.tl);
    if (thin) thin->first.rounded_rect(qrect(q.r), q.tl, thin->second.x(), thin->second.y());
    return;
  }
  p_->setPen(pen);
  p_->drawPath(rounded_path(q));
}

void QtSurface::dots(float x0, float y0, float step, int nx, int ny, float d, Hsla color) {
  flush();
  // Dots of one or two pixels: small filled squares read as dots and cost a
  // fraction of stroked points.
  const QColor c = qcolor(color);
  auto at = [&](float v0, int k) { return v0 + static_cast<float>(k) * step - d / 2; };
  auto row_of_dots = [&](QPainter& p, double dx, double y) {
    for (int i = 0; i < nx; ++i) p.fillRect(QRectF(at(x0, i) - dx, y, d, d), c);
  };
  // Rows whose dots lie at one fraction of a pixel look alike: each such
  // row is drawn once into an image and copied to the others at whole
  // pixels (the fractions differ only by the rounding of the floats).
  // Device pixels keep the fraction under a whole translation and a ratio
  // of 1 or 2.
  const QTransform t = p_->worldTransform();
  const qreal dpr = p_->device()->devicePixelRatioF();
  if (nx < 8 || ny < 2 || (dpr != 1 && dpr != 2) || t.type() > QTransform::TxTranslate ||
      t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())) {
    for (int j = 0; j < ny; ++j) row_of_dots(*p_, 0, at(y0, j));
    return;
  }
  const double left = std::floor(static_cast<double>(at(x0, 0)));
  const int w = static_cast<int>(std::ceil(at(x0, nx - 1) + d - left)) + 1;
  std::vector<std::pair<double, QImage>> rows;
  for (int j = 0; j < ny; ++j) {
    const double y = at(y0, j), fy = y - std::floor(y);
    auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == fy; });
    if (it == rows.end()) {
      if (rows.size() == 4) {
        row_of_dots(*p_, 0, y);
        continue;
      }
      QImage image(QSize(w, static_cast<int>(std::ceil(fy + d)) + 1) * dpr, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(Qt::transparent);
      QPainter rp(&image);
      rp.setRenderHints(p_->renderHints());
      row_of_dots(rp, left, fy);
      rp.end();
      it = rows.insert(rows.end(), {fy, std::move(image)});
    }
    p_->drawImage(QPointF(left, y - fy), it->second);
  }
}

void QtSurface::shadow(RectF r, float radius, Hsla color, float dy, float blur, bool covered) {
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
  // Under a cover the parts are drawn only where it does not fill whole
  // pixels: outside its straight bands, a pixel in from its edges. Whole
  // clips keep to whole device pixels under a whole translation and ratio.
  QRegion hidden;
  const QTransform t = p_->worldTransform();
  const qreal dpr = p_->device()->devicePixelRatioF();
  if (covered && t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) &&
      dpr == std::round(dpr)) {
    const double rr = std::max(static_cast<double>(radius), 0.0);
    auto lo = [](double v) { return static_cast<int>(std::ceil(v)) + 1; };
    auto hi = [](double v) { return static_cast<int>(std::floor(v)) - 2; };
    const double x0 = r.x, y0 = r.y, x1 = static_cast<double>(r.x) + r.w, y1 = static_cast<double>(r.y) + r.h;
    hidden = QRegion(QRect(QPoint(lo(x0), lo(y0 + rr)), QPoint(hi(x1), hi(y1 - rr)))) +
             QRegion(QRect(QPoint(lo(x0 + rr), lo(y0)), QPoint(hi(x1 - rr), hi(y1))));
  }
  auto part = [&](double dx, double dyy, double w, double h, int sx, int sy, int sw, int sh) {
    const QRectF to(out.x() + dx, out.y() + dyy, w, h), from(sx, sy, sw, sh);
    const QRect whole = to.toAlignedRect();
    // A clip costs more than drawing a small part whole.
    const bool small = whole.width() * whole.height() < 2048;
    const QRegion shown = hidden.isEmpty() || small ? QRegion(whole) : QRegion(whole) - hidden;
    if (shown.rectCount() == 1 && shown.boundingRect() == whole) {
      p_->drawImage(to, tile, from);
      return;
    }
    for (const QRect& piece : shown) {
      change_painter([&] {
        p_->save();
        p_->setClipRect(piece, Qt::IntersectClip);
      });
      p_->drawImage(to, tile, from);
      change_painter([&] { p_->restore(); });
    }
  };
  part(0, 0, e, e, 0, 0, edge, edge);
  part(e, 0, mx, e, edge, 0, 1, edge);
  part(e + mx, 0, e, e, edge + 1, 0, edge, edge);
  part(0, e, e, my, 0, edge, edge, 1);
  // The middle lies the radius and half the blur, less the offset, inside
  // the rectangle: at a pixel or more, a cover hides every pixel it touches.
  if (!covered || rad + bl / 2.0 - std::abs(static_cast<double>(dy)) < 1) part(e, e, mx, my, edge, edge, 1, 1);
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

namespace {

QRgb premultiplied(const Hsla& c) { return qPremultiply(qcolor(c).rgba()); }

}  // namespace

void QtSurface::block(RectF r, Hsla fill) {
  flush();
  if (const Pixels* px = pixels()) {
    // Far-zoom cards repeat a few colours thousands of times.
    auto& slot = block_colors_[static_cast<std::size_t>(std::hash<float>()(fill.h + 3 * fill.a + 7 * fill.l)) %
                               block_colors_.size()];
    if (!(slot.first == fill)) slot = {fill, premultiplied(fill)};
    px->fill(px->at_x(std::round(r.x)), px->at_y(std::round(r.y)), px->at_x(std::round(r.x + r.w)),
             px->at_y(std::round(r.y + r.h)), slot.second);
    return;
  }
  const float x = std::round(r.x), y = std::round(r.y);
  p_->fillRect(QRectF(x, y, std::round(r.x + r.w) - x, std::round(r.y + r.h) - y), qcolor(fill));
}

void QtSurface::hairlines(const Path& p, Hsla color) {
  if (batching_) flush();
  double x = p.x0, y = p.y0;
  bool slanted = false;
  for (const auto& s : p.segs) {
    slanted = slanted || (std::floor(s.x) != std::floor(x) && std::floor(s.y) != std::floor(y));
    x = s.x, y = s.y;
  }
  if (slanted || (!mask_.bits.empty() && mask_.colors.size() == 255)) draw_mask();
  const Pixels* px = pixels();
  if (mask_.bits.empty() && !slanted && px) {
    mask_.w = px->w;
    mask_.h = px->h;
    mask_.bits.assign(static_cast<std::size_t>(px->w) * static_cast<std::size_t>(px->h), 0);
    mask_.y0 = px->h;
    mask_.y1 = 0;
  }
  // Far-zoom lines come in a few colours, thousands of times each.
  if (!hair_color_ || !(hair_color_->first == color)) {
    const QColor c = qcolor(color);
    hair_color_ = {color, c};
    hair_rgb_ = qPremultiply(c.rgba());
  }
  const QColor& c = hair_color_->second;
  const QRgb pc = hair_rgb_;
  std::uint8_t k = 0;
  if (px && !mask_.bits.empty() && !slanted) {
    auto it = std::find(mask_.colors.begin(), mask_.colors.end(), pc);
    if (it == mask_.colors.end()) it = mask_.colors.insert(it, pc);
    k = static_cast<std::uint8_t>(it - mask_.colors.begin() + 1);
  }
  x = p.x0, y = p.y0;
  for (const auto& s : p.segs) {
    const double nx = s.x, ny = s.y;
    // Whole logical pixels; each segment leaves out its end pixel, so that
    // corners are not drawn twice.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    int x1 = static_cast<int>(std::floor(nx)), y1 = static_cast<int>(std::floor(ny));
    const bool down = y1 != y0;
    if (x1 != x0 && down) {
      p_->save();
      p_->setRenderHint(QPainter::Antialiasing, false);
      p_->setPen(QPen(c, 0));
      p_->drawLine(QPointF(x, y), QPointF(nx, ny));
      p_->restore();
      x = nx, y = ny;
      continue;
    }
    if (x1 < x0) std::swap(x0, x1), ++x0, ++x1;
    if (y1 < y0) std::swap(y0, y1), ++y0, ++y1;
    x1 = std::max(x1, x0 + 1), y1 = std::max(y1, y0 + 1);
    if (k)
      mask_.mark(px->at_x(x0), px->at_y(y0), px->at_x(x1), px->at_y(y1), k, down);
    else
      p_->fillRect(QRect(x0, y0, x1 - x0, y1 - y0), c);
    x = nx, y = ny;
  }
}

void QtSurface::Mask::mark(int ax, int ay, int bx, int by, std::uint8_t k, bool vertical) {
  ax = std::max(ax, 0), ay = std::max(ay, 0), bx = std::min(bx, w), by = std::min(by, h);
  if (ax >= bx || ay >= by) return;
  y0 = std::min(y0, ay), y1 = std::max(y1, by);
  if (vertical) {
    // Kept per band of rows and written band by band, while the band's
    // rows stay in the cache.
    const auto n = static_cast<std::size_t>((h + kBand - 1) / kBand);
    if (bands.empty()) bands.resize(n), columns.assign(n * static_cast<std::size_t>(w), {});
    for (int band = ay / kBand; band * kBand < by; ++band) {
      const int lo = std::max(ay, band * kBand), hi = std::min(by, (band + 1) * kBand);
      const std::uint32_t rows = (hi - lo == kBand ? ~0u : (1u << (hi - lo)) - 1) << (lo - band * kBand);
      Column* line = columns.data() + static_cast<std::size_t>(band) * static_cast<std::size_t>(w);
      for (int x = ax; x < bx; ++x) {
        Column& col = line[x];
        if (!col.rows || col.k == k)
          col.rows |= rows, col.k = k;
        else
          bands[static_cast<std::size_t>(band)].push_back({x, lo, hi, k});
      }
    }
    return;
  }
  for (int y = ay; y < by; ++y) {
    auto* row = bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    std::fill(row + ax, row + bx, k);
  }
}

void QtSurface::draw_mask() {
  if (mask_.bits.empty()) return;
  if (const Pixels* px = pixels(); px && px->w == mask_.w && px->h == mask_.h) {
    const std::size_t w = static_cast<std::size_t>(mask_.w);
    for (int y = mask_.y0; y < mask_.y1; ++y) {
      if (y % Mask::kBand == 0 || y == mask_.y0) {
        const auto band = static_cast<std::size_t>(y / Mask::kBand);
        if (band < mask_.bands.size()) {
          const Mask::Column* line = mask_.columns.data() + band * w;
          for (std::size_t x = 0; x < w; ++x)
            for (std::uint32_t rows = line[x].rows; rows; rows &= rows - 1) {
              const auto ry = band * Mask::kBand + static_cast<std::size_t>(std::countr_zero(rows));
              auto& b = mask_.bits[ry * w + x];
              b = std::max(b, line[x].k);
            }
          for (const auto& r : mask_.bands[band])
            for (int ry = std::max(r.y0, y); ry < r.y1; ++ry) {
              auto& b = mask_.bits[static_cast<std::size_t>(ry) * w + static_cast<std::size_t>(r.x)];
              b = std::max(b, r.k);
            }
        }
      }
      const auto* row = mask_.bits.data() + static_cast<std::size_t>(y) * w;
      for (std::size_t x = 0; x < w;) {
        // Eight unmarked pixels at a time.
        if (x + 8 <= w) {
          std::uint64_t eight = 0;
          std::memcpy(&eight, row + x, 8);
          if (!eight) {
            x += 8;
            continue;
          }
        }
        if (!row[x]) {
          ++x;
          continue;
        }
        const std::uint8_t k = row[x];
        std::size_t end = x + 1;
        const std::uint64_t ks = 0x0101010101010101ULL * k;
        for (std::uint64_t eight = 0; end + 8 <= w && (std::memcpy(&eight, row + end, 8), eight == ks);) end += 8;
        while (end < w && row[end] == k) ++end;
        px->fill(static_cast<int>(x), y, static_cast<int>(end), y + 1, mask_.colors[k - 1]);
        x = end;
      }
    }
  }
  mask_.bits.clear();
  mask_.bands.clear();
  mask_.columns.clear();
  mask_.colors.clear();
}

void QtSurface::flush() {
  draw_mask();
  if (!batching_) return;
  batching_ = false;
  if (!stroke_thin()) {
    p_->setPen(batch_pen_);
    p_->setBrush(Qt::NoBrush);
    p_->drawPath(batch_);
  }
  batch_.clear();
}

std::optional<std::pair<ThinStroke, QPointF>> QtSurface::thin_stroker(const QColor& color) {
  if (!p_->testRenderHint(QPainter::Antialiasing) || p_->opacity() != 1 ||
      p_->compositionMode() != QPainter::CompositionMode_SourceOver || p_->device()->devType() != QInternal::Image)
    return std::nullopt;
  auto* image = static_cast<QImage*>(p_->device());
  const QTransform t = p_->deviceTransform();
  // A shared image would move its pixels away from the painter's at the first write.
  if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() ||
      t.type() > QTransform::TxTranslate)
    return std::nullopt;
  QRect clip = image->rect();
  if (p_->hasClipping()) {
    if (p_ != clip_painter_ || pushed_clips_ > 0) return std::nullopt;
    clip = rect_clip_;
  }
  return std::pair{ThinStroke(reinterpret_cast<std::uint32_t*>(image->bits()), image->bytesPerLine() / 4, image->rect(),
                              clip, ThinStroke::pen_color(color)),
                   QPointF(t.dx(), t.dy())};
}

bool QtSurface::stroke_thin() {
  const QPen& pen = batch_pen_;
  if (!pen.isCosmetic() || pen.widthF() != 1 || pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap ||
      pen.brush().style() != Qt::SolidPattern)
    return false;
  auto thin = thin_stroker(pen.color());
  if (!thin) return false;
  thin->first.path(batch_, thin->second.x(), thin->second.y());
  return true;
}

QtSurface::~QtSurface() {
  while (!open_.empty()) end_picture();
  flush();
  if (!part_) end_frame_pictures();
}

float QtSurface::text_width(const std::string& text, Font font) {
  auto& texts = CardTexts::instance();
  auto& f = texts.font(font.face, static_cast<int>(std::lround(font.px * 10)), mono_);
  return static_cast<float>(texts.text(f, text).size().width());
}

void QtSurface::text(const std::string& text, Font font, Hsla color, float x, float y, float line_h) {
  flush();
  auto& texts = CardTexts::instance();
  auto& f = texts.font(font.face, static_cast<int>(std::lround(font.px * 10)), mono_);
  QStaticText& st = texts.text(f, text);
  p_->setFont(f.font);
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
  ++pushed_clips_;
  change_painter([&] {
    p_->save();
    p_->setClipRect(qrect(r), Qt::IntersectClip);
  });
}

void QtSurface::pop_clip() {
  change_painter([&] { p_->restore(); });
  --pushed_clips_;
}

bool QtSurface::begin_picture(std::uint64_t key, RectF r) {
  flush();
  const QTransform t = p_->worldTransform();
  if (outer_ || part_ || t.type() > QTransform::TxTranslate || r.w <= 0 || r.h <= 0) {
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
  const int w = static_cast<int>(std::ceil((r.x + r.w - at.x()) * dpr)) + 1;
  const int h = static_cast<int>(std::ceil((r.y + r.h - at.y()) * dpr)) + 1;
  // The first picture of a frame is recorded whatever its size.
  if (!seen_before.count(key) ||
      (picture_pixels_now > 0 && picture_pixels_now + qsizetype(w) * h > kPicturePixelsPerFrame)) {
    open_.push_back(false);
    return false;
  }
  picture_pixels_now += qsizetype(w) * h;
  open_.push_back(true);
  picture_image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  picture_image_.setDevicePixelRatio(dpr);
  picture_image_.fill(Qt::transparent);
  picture_ = std::make_unique<QPainter>(&picture_image_);
  picture_->setRenderHints(p_->renderHints());
  picture_->translate(-at);
  picture_key_ = key;
  picture_at_ = at;
  change_painter([&] {
    outer_ = p_;
    p_ = picture_.get();
  });
  return false;
}

LayerParts QtSurface::begin_layer(std::uint64_t key, RectF view, double ox, double oy, bool keep) {
  flush();
  layer_parts_.clear();
  std::optional<std::vector<QRect>> parts;
  if (keep && !outer_ && !part_) parts = kept_layer().begin(*p_, key, view, ox, oy, !pictures_pending());
  layering_ = parts.has_value();
  if (!layering_) {
    // Drawn directly, placed as in a layer: both round alike.
    if (outer_ || p_->worldTransform().type() > QTransform::TxTranslate) return {{view}, false};
    change_painter([&] {
      p_->save();
      p_->translate(ox, oy);
    });
    placing_ = true;
    return {{view}, true};
  }
  layer_parts_ = std::move(*parts);
  LayerParts out{{}, true};
  for (const QRect& r : layer_parts_)
    out.rects.push_back({static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
                         static_cast<float>(r.height())});
  return out;
}

void QtSurface::layer_part(std::size_t i) {
  if (!layering_ || i >= layer_parts_.size()) return;
  change_painter([&] {
    if (!layer_frame_) layer_frame_ = p_;
    p_ = kept_layer().part(layer_parts_[i]);
    clip_painter_ = p_;
    rect_clip_ = kept_layer().clip_of(layer_parts_[i]);
  });
}

void QtSurface::draw_layer_parts(std::size_t n, const std::function<void(Surface&, std::size_t)>& draw,
                                 const std::function<void()>& meanwhile) {
  if (!layering_ || n < 2 || n > layer_parts_.size()) return Surface::draw_layer_parts(n, draw, meanwhile);
  flush();
  kept_layer().draw_at_once(
      *p_, {layer_parts_.begin(), layer_parts_.begin() + static_cast<std::ptrdiff_t>(n)},
      [&](QPainter& p, std::size_t i) {
        QtSurface part(p, mono_, PartTag{}, kept_layer().clip_of(layer_parts_[i]));
        draw(part, i);
      },
      meanwhile);
}

void QtSurface::end_layer() {
  if (placing_) {
    change_painter([&] { p_->restore(); });
    placing_ = false;
  }
  if (!layering_) return;
  change_painter([&] {
    if (layer_frame_) p_ = layer_frame_;
  });
  layer_frame_ = nullptr;
  clip_painter_ = nullptr;
  layering_ = false;
  kept_layer().end(*p_);
}

void QtSurface::end_picture() {
  if (open_.empty()) return;
  const bool recording = open_.back();
  open_.pop_back();
  if (!recording) return;
  change_painter([&] {
    picture_->end();
    picture_.reset();
    p_ = outer_;
  });
  outer_ = nullptr;
  auto& images = pictures();
  make_room(picture_image_.sizeInBytes());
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
  // What the image shows: a far-zoom frame, which keeps no pictures or
  // layers of its own, is copied again while it stays the same.
  static FrameMemo shown;
  static RectF shown_bounds;
  if (image.width() != w || image.height() != h || image.devicePixelRatio() != dpr) {
    image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    shown.clear();
  }
  // The memo holds the frame's monospace font: the one drawn with when they agree.
  if (frame.zoom < kFarZoom && shown_bounds == bounds && mono == frame.mono_font && shown.same(frame)) {
    const auto start = std::chrono::steady_clock::now();
    if (frame.bounds_cell) *frame.bounds_cell = bounds;
    painter.drawImage(QPointF(bounds.x, bounds.y), image);
    note_paint_ms(frame, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return;
  }
  if (frame.zoom < kFarZoom) {
    shown.keep(frame);
    shown_bounds = bounds;
  } else {
    shown.clear();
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
