/*
 * Converts packed RGB integers to HSLA and HSLA back to bytes and text. hsla and rgb_unit are the
 * two directions; rgba8 builds on rgb_unit and truncates, while mix stays on the packed channels
 * and rounds. parse_hex passes its number to hsla, so its result is opaque, fallback included.
 */
#include "theme/color.hpp"

#include <algorithm>
#include <cmath>

namespace tavix::theme {

namespace {

constexpr Rgb kParseHexFallback = 0x3B82F6;

int channel(Rgb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

std::uint8_t byte_of(float channel) {
  float v = channel * 255.0f;
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

Hsla hsla(Rgb rgb) {
  float r = static_cast<float>(channel(rgb, 16)) / 255.0f;
  float g = static_cast<float>(channel(rgb, 8)) / 255.0f;
  float b = static_cast<float>(channel(rgb, 0)) / 255.0f;
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float d = max - min;
  float l = (max + min) * 0.5f;
  float s = 0.0f;
  // Black and white would divide by zero here, so their saturation stays 0. For 0x3B82F6, d is
  // about 0.733 and l about 0.598, which gives s of about 0.912.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
  float h = 0.0f;
  if (d != 0.0f) {
    if (max == r) {
      h = std::fmod((g - b) / d, 6.0f);
      // Hues between magenta and red come out negative and need a full turn added: 0xFF00FF gives
      // -1, then 5, then 5/6.
      if (h < 0.0f) h += 6.0f;
      h /= 6.0f;
    } else if (max == g) {
      h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / d + 4.0f) / 6.0f;
    }
  }
  return Hsla{h, s, l, 1.0f};
}

Rgb mix(Rgb a, Rgb b, float t) {
  Rgb out = 0;
  for (int shift : {16, 8, 0}) {
    int ca = channel(a, shift);
    int d = channel(b, shift) - ca;
    // Product rounded to single precision first, then the sum (no fused
    // multiply-add: the build is ISO C++, which keeps -ffp-contract=off).
    float product = t * static_cast<float>(d);
    float v = product + static_cast<float>(ca);
    long rounded = std::lround(v);
    // The clamp matters when t lies outside 0 to 1, since an overflowing channel would spill into
    // its neighbour.
    out |= static_cast<Rgb>(std::clamp(rounded, 0L, 255L)) << shift;
  }
  return out;
}

RgbUnit rgb_unit(const Hsla& c) {
  float h6 = c.h * 6.0f;
  float chroma = c.s * (1.0f - std::fabs((c.l + c.l) - 1.0f));
  // The middle channel's share follows h6 modulo 2, up and then down: h6 of 1.5 gives half the
  // chroma.
  float x = (1.0f - std::fabs((h6 - 2.0f * std::trunc(h6 * 0.5f)) - 1.0f)) * chroma;
  float m = c.l + chroma * -0.5f;
  float big = chroma + m;
  float mid = x + m;
  float fl = std::floor(h6);
  // Clamping comes before the cast because converting an out-of-range float to int is undefined. A
  // non-finite hue takes sector 0, and a hue of exactly 1 lands in sector 6, which is red like 0.
  int sector = std::isfinite(fl) ? static_cast<int>(std::clamp(fl, -8.0f, 8.0f)) : 0;
  float r, g, b;
  switch (sector) {
    case 0:
    case 6:
      r = big, g = mid, b = m;
      break;
    case 1:
      r = mid, g = big, b = m;
      break;
    case 2:
      r = m, g = big, b = mid;
      break;
    case 3:
      r = m, g = mid, b = big;
      break;
    case 4:
      r = mid, g = m, b = big;
      break;
    default:
      r = big, g = m, b = mid;
      break;
  }
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return RgbUnit{unit(r), unit(g), unit(b)};
}

Rgba8 rgba8(const Hsla& c) {
  RgbUnit u = rgb_unit(c);
  return Rgba8{byte_of(u.r), byte_of(u.g), byte_of(u.b), byte_of(c.a)};
}

Rgba8 rgba8(const Hsla& c, std::uint8_t alpha) {
  Rgba8 out = rgba8(c);
  out.a = alpha;
  return out;
}

std::string color_text(const Rgba8& c) {
  // Written digit by digit: start-up writes every built-in theme's colours.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The fill supplies the leading "#"; the loop overwrites the other eight characters.
  std::string out(9, '#');
  const std::uint8_t bytes[] = {c.r, c.g, c.b, c.a};
  for (std::size_t i = 0; i < 4; ++i) {
    out[1 + 2 * i] = kDigits[bytes[i] >> 4];
    out[2 + 2 * i] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

Hsla parse_hex(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // One plus sign is accepted, and only after the hashes: "+#ff0000" gives the fallback.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return hsla(kParseHexFallback);
  std::uint64_t value = 0;
  for (char ch : text) {
    int digit;
    if (ch >= '0' && ch <= '9')
      digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      digit = ch - 'A' + 10;
    else
      return hsla(kParseHexFallback);
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFull) return hsla(kParseHexFallback);
  }
  // An eight-digit text loses its top byte, so "FF3B82F6" gives 0x3B82F6. Short forms are not
  // expanded: "fff" gives 0x000FFF.
  return hsla(static_cast<Rgb>(value & 0xFFFFFF));
}

}  // namespace tavix::theme
