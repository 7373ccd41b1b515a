#pragma once
// The diagram's SVG rasterised to PNG through librsvg (fonts through
// fontconfig): one buffer of our own, rendered in tiles that stay within
// cairo's 32,767-pixel limit, encoded through QImage. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix::erd {

/// The raster of a w × h document: twice its size, no side above 16,000
/// pixels, never below a tenth; pixel sides rounded up.
struct PngSize {
  double scale = 1;
  std::uint64_t width = 0, height = 0;
};
PngSize png_size(double w, double h);

/// The largest pixel buffer a PNG export allocates (1 GiB).
inline constexpr std::uint64_t kMaxPngBytes = 1ull << 30;

/// The PNG bytes of an SVG document, or the rasteriser's, the encoder's or
/// "image too large" error.
tavix_core::Result<std::string> render_png(std::string_view svg);

}  // namespace tavix::erd
