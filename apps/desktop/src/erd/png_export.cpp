/*
 * Turns an SVG string into PNG bytes, with librsvg and cairo looked up at run time so that their
 * absence becomes an error result. render_png() parses the document, asks for its size, lets
 * png_size() choose the scale, draws tile by tile into one pixel buffer and hands that buffer to
 * QImage for encoding. HandleFree and take() call through rsvg(), so it must have returned
 * non-null before either has something to free.
 */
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
#include <optional>
#include <vector>

#include "tavix/lib/library.hpp"

namespace tavix::erd {

namespace {

// A side scaled to fit 16,000 pixels needs one tile; more are needed once the 0.1 scale floor
// applies and a side exceeds 163,840 units.
constexpr int kTile = 16384;

// The librsvg, cairo and GObject calls of an export, from the libraries
// loaded on first use.
struct Rsvg {
  decltype(&rsvg_handle_new_from_data) new_from_data;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels;
  decltype(&rsvg_handle_render_document) render_document;
  decltype(&cairo_format_stride_for_width) format_stride_for_width;
  decltype(&cairo_image_surface_create_for_data) image_surface_create_for_data;
  decltype(&cairo_create) create;
  decltype(&cairo_translate) translate;
  decltype(&cairo_scale) scale;
  decltype(&cairo_destroy) destroy;
  decltype(&cairo_surface_finish) surface_finish;
  decltype(&cairo_surface_destroy) surface_destroy;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_free) error_free;
};

// Null when either library or one of its calls is missing. Loaded once, kept.
const Rsvg* rsvg() {
  // A function-local static is initialised once even when threads race for it. A failed load is
  // kept too, so later exports do not try again.
  static const std::optional<Rsvg> loaded = []() -> std::optional<Rsvg> {
    void* svg = tavix_core::open_library("rsvg-2", "2");
    void* cairo = tavix_core::open_library("cairo", "2");
    void* gobject = tavix_core::open_library("gobject-2.0", "0");
    void* glib = tavix_core::open_library("glib-2.0", "0");
    Rsvg r{};
    // One missing call rejects the whole table, so callers never meet a null entry.
    if (!tavix_core::bind_function(svg, "rsvg_handle_new_from_data", r.new_from_data) ||
        !tavix_core::bind_function(svg, "rsvg_handle_get_intrinsic_size_in_pixels", r.intrinsic_size_in_pixels) ||
        !tavix_core::bind_function(svg, "rsvg_handle_render_document", r.render_document) ||
        !tavix_core::bind_function(cairo, "cairo_format_stride_for_width", r.format_stride_for_width) ||
        !tavix_core::bind_function(cairo, "cairo_image_surface_create_for_data", r.image_surface_create_for_data) ||
        !tavix_core::bind_function(cairo, "cairo_create", r.create) ||
        !tavix_core::bind_function(cairo, "cairo_translate", r.translate) ||
        !tavix_core::bind_function(cairo, "cairo_scale", r.scale) ||
        !tavix_core::bind_function(cairo, "cairo_destroy", r.destroy) ||
        !tavix_core::bind_function(cairo, "cairo_surface_finish", r.surface_finish) ||
        !tavix_core::bind_function(cairo, "cairo_surface_destroy", r.surface_destroy) ||
        !tavix_core::bind_function(gobject, "g_object_unref", r.object_unref) ||
        !tavix_core::bind_function(glib, "g_error_free", r.error_free))
      return std::nullopt;
    return r;
  }();
  return loaded ? &*loaded : nullptr;
}

// Only made once rsvg() has loaded.
struct HandleFree {
  void operator()(RsvgHandle* h) const { rsvg()->object_unref(h); }
};

// Takes ownership of the error: the message is copied before the error is freed. A null error, or
// one without a message, yields the fallback.
std::string take(GError* e, const char* fallback) {
  std::string text = e && e->message ? e->message : fallback;
  if (e) rsvg()->error_free(e);
  return text;
}

}  // namespace

PngSize png_size(double w, double h) {
  PngSize s;
  // The floor is applied last and wins over the fit. 1000 × 500 gets scale 2; 20,000 wide gets 0.8
  // and 16,000 pixels; 400,000 wide would get 0.04 but is held at 0.1, giving 40,000 pixels. Both
  // sides must be above 0.
  s.scale = std::max(std::min({16000 / w, 2.0, 16000 / h}), 0.1);
  s.width = static_cast<std::uint64_t>(std::ceil(w * s.scale));
  s.height = static_cast<std::uint64_t>(std::ceil(h * s.scale));
  return s;
}

tavix_core::Result<std::string> render_png(std::string_view svg) {
  const Rsvg* lib = rsvg();
  if (!lib) return tavix_core::Error::friendly("librsvg could not be loaded");
  GError* err = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(
      lib->new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err));
  if (!handle) return tavix_core::Error::friendly(take(err, "the SVG could not be read"));
  gdouble w = 0, h = 0;
  // Written as !(w > 0) so that NaN is refused along with zero and negatives.
  if (!lib->intrinsic_size_in_pixels(handle.get(), &w, &h) || !(w > 0) || !(h > 0))
    return tavix_core::Error::friendly("the SVG has no size");
  PngSize size = png_size(w, h);
  std::uint64_t pw = std::max<std::uint64_t>(size.width, 1), ph = std::max<std::uint64_t>(size.height, 1);
  // The side limits are tested first: below 2^29 each, the byte count stays under 2^60 and cannot
  // wrap, and the later casts to int fit.
  if (pw >= (1ull << 29) || ph >= (1ull << 29) || pw * ph * 4 > kMaxPngBytes)
    return tavix_core::Error::friendly("image too large");
  int stride = lib->format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(pw));
  if (stride <= 0) return tavix_core::Error::friendly("image too large");
  std::vector<unsigned char> pixels;
  try {
    // Zero bytes are transparent pixels, so whatever the document leaves unpainted stays
    // transparent.
    pixels.assign(static_cast<std::size_t>(stride) * ph, 0);
  } catch (const std::bad_alloc&) {
    return tavix_core::Error::friendly("image too large");
  }
  RsvgRectangle viewport{0, 0, w, h};
  for (std::uint64_t y0 = 0; y0 < ph; y0 += kTile)
    for (std::uint64_t x0 = 0; x0 < pw; x0 += kTile) {
      int tw = static_cast<int>(std::min<std::uint64_t>(kTile, pw - x0));
      int th = static_cast<int>(std::min<std::uint64_t>(kTile, ph - y0));
      // Each surface is a window into the shared buffer, using the full image's stride. The tile
      // at x0 = 16384 starts 65,536 bytes into its row.
      unsigned char* at = pixels.data() + y0 * static_cast<std::uint64_t>(stride) + x0 * 4;
      cairo_surface_t* surface = lib->image_surface_create_for_data(at, CAIRO_FORMAT_ARGB32, tw, th, stride);
      cairo_t* cr = lib->create(surface);
      // Translating before scaling keeps the tile offset in pixels; in the other order it would be
      // multiplied by the scale.
      lib->translate(cr, -static_cast<double>(x0), -static_cast<double>(y0));
      lib->scale(cr, size.scale, size.scale);
      bool ok = lib->render_document(handle.get(), cr, &viewport, &err);
      lib->destroy(cr);
      // Finishing the surface ends cairo's use of the buffer before it is read or freed. The
      // release precedes the check of ok, so a failed tile leaks nothing.
      lib->surface_finish(surface);
      lib->surface_destroy(surface);
      if (!ok) return tavix_core::Error::friendly(take(err, "the SVG could not be drawn"));
    }
  // Cairo's ARGB32 is premultiplied, native-endian: QImage's ARGB32_Premultiplied.
  QImage image(pixels.data(), static_cast<int>(pw), static_cast<int>(ph), stride, QImage::Format_ARGB32_Premultiplied);
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  // The image borrows the pixel vector instead of copying it, so encoding has to happen while that
  // vector is alive.
  if (!image.save(&out, "PNG")) return tavix_core::Error::friendly("the PNG could not be encoded");
  // The length is passed explicitly because PNG data contains zero bytes.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tavix::erd
