/*
 * Builds random version 4 UUID strings: sixteen random bytes are drawn first, then the fixed bits
 * are stamped over them and the result is written as lowercase hex with dashes.
 */
#include "tavix/config/uuid.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <random>

// getentropy: the same call on macOS and Linux.
#include <sys/random.h>
#include <sys/types.h>

namespace tavix_core::config {

namespace {

void fill_random(std::array<std::uint8_t, 16>& b) {
  if (::getentropy(b.data(), b.size()) == 0) return;
  try {
    std::random_device rd;
    for (std::size_t i = 0; i < b.size(); i += 4) {
      std::uint32_t r = rd();
      // Each 32-bit draw fills four bytes, lowest byte first, so four draws cover the array.
      for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
  } catch (const std::exception&) {
    std::abort();  // no random source at all: ids could collide
  }
}

}  // namespace

std::string random_uuid() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, 16> b{};
  fill_random(b);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 layout of 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

}  // namespace tavix_core::config
