#pragma once
// Colour values of the theme: 0x00RRGGBB integers, the HSLA form every view
// draws with, and the conversions between them. Pure functions, any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavix::theme {

/// A 24-bit colour 0x00RRGGBB; the top byte is always zero.
using Rgb = std::uint32_t;

/// A colour as hue (fraction of a turn, 0 up to 1), saturation, lightness and
/// alpha, each in single precision from 0 to 1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 1;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

/// Four bytes of a colour as drawn.
struct Rgba8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

/// Standard RGB-to-HSL in single precision, alpha 1.
Hsla hsla(Rgb rgb);

/// Moves a towards b by t, per channel in single precision, halves rounded up.
Rgb mix(Rgb a, Rgb b, float t);

/// Red, green and blue of the colour: HSL to RGB in single precision, each
/// channel clamped to 0..1.
struct RgbUnit {
  float r = 0, g = 0, b = 0;
};
RgbUnit rgb_unit(const Hsla& c);

/// The colour's bytes: rgb_unit with each byte truncated (not rounded),
/// alpha from the colour.
Rgba8 rgba8(const Hsla& c);

/// Like rgba8 with the alpha byte replaced.
Rgba8 rgba8(const Hsla& c, std::uint8_t alpha);

/// "#RRGGBBAA" in upper-case hexadecimal.
std::string color_text(const Rgba8& c);

/// The colour with another alpha.
inline Hsla with_alpha(Hsla c, float a) {
  c.a = a;
  return c;
}

/// A colour a user stored as hex text ("#3b82f6", "ff0000", "+ff0000"); any
/// number of leading "#", at most 32 bits, the low 24 used. Text that is not
/// such a number gives #3B82F6. Never fails.
Hsla parse_hex(std::string_view text);

}  // namespace tavix::theme
