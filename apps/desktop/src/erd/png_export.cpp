#include "erd/png_export.hpp"

// glib names a struct member "signals", which Qt defines as a keyword: the
// C headers come first, with Qt's keyword out of the way.
#ifdef signals
#undef signals
#endif
#include <librsvg/rsvg.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace tavix::erd {

namespace {

constexpr int kTile = 16384;

struct HandleFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

std::string take(GError* e, const char* fallback) {
  std::string text = e && e->message ? e->message : fallback;
  if (e) g_error_free(e);
  return text;
}

}  // namespace

PngSize png_size(double w, double h) {
  PngSize s;
  s.scale = std::max(std::min({16000 / w, 2.0, 16000 / h}), 0.1);
  s.width = static_cast<std::uint64_t>(std::ceil(w * s.scale));
  s.height = static_cast<std::uint64_t>(std::ceil(h * s.scale));
  return s;
}

tavix_core::Result<std::string> render_png(std::string_view svg) {
  GError* err = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err));
  if (!handle) return tavix_core::Error::friendly(take(err, "the SVG could not be read"));
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h) || !(w > 0) || !(h > 0))
    return tavix_core::Error::friendly("the SVG has no size");
  PngSize size = png_size(w, h);
  std::uint64_t pw = std::max<std::uint64_t>(size.width, 1), ph = std::max<std::uint64_t>(size.height, 1);
  if (pw >= (1ull << 29) || ph >= (1ull << 29) || pw * ph * 4 > kMaxPngBytes)
    return tavix_core::Error::friendly("image too large");
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(pw));
  if (stride <= 0) return tavix_core::Error::friendly("image too large");
  std::vector<unsigned char> pixels;
  try {
    pixels.assign(static_cast<std::size_t>(stride) * ph, 0);
  } catch (const std::bad_alloc&) {
    return tavix_core::Error::friendly("image too large");
  }
  RsvgRectangle viewport{0, 0, w, h};
  for (std::uint64_t y0 = 0; y0 < ph; y0 += kTile)
    for (std::uint64_t x0 = 0; x0 < pw; x0 += kTile) {
      int tw = static_cast<int>(std::min<std::uint64_t>(kTile, pw - x0));
      int th = static_cast<int>(std::min<std::uint64_t>(kTile, ph - y0));
      unsigned char* at = pixels.data() + y0 * static_cast<std::uint64_t>(stride) + x0 * 4;
      cairo_surface_t* surface = cairo_image_surface_create_for_data(at, CAIRO_FORMAT_ARGB32, tw, th, stride);
      cairo_t* cr = cairo_create(surface);
      cairo_translate(cr, -static_cast<double>(x0), -static_cast<double>(y0));
      cairo_scale(cr, size.scale, size.scale);
      bool ok = rsvg_handle_render_document(handle.get(), cr, &viewport, &err);
      cairo_destroy(cr);
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
      if (!ok) return tavix_core::Error::friendly(take(err, "the SVG could not be drawn"));
    }
  // Cairo's ARGB32 is premultiplied, native-endian: QImage's ARGB32_Premultiplied.
  QImage image(pixels.data(), static_cast<int>(pw), static_cast<int>(ph), stride, QImage::Format_ARGB32_Premultiplied);
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) return tavix_core::Error::friendly("the PNG could not be encoded");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tavix::erd
