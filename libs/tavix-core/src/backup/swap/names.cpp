
/*
 * Makes the names of the databases used in a swap: a repeatable one for the temporary copy and a
 * dated one for the tables set aside.
 */
#include <memory>

#include "openssl_calls.hpp"
#include "tavix/backup/safety.hpp"
#include "tavix/backup/swap.hpp"

namespace tavix_core::backup {

namespace {

constexpr std::size_t kTempPrefix = 64 - 12;
// Leaves 20 characters for "__old_" (6) and the time stamp (14), within MySQL's limit of 64.
constexpr std::size_t kOldPrefix = 64 - 20;

}  // namespace

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::size_t{len} * 2);
  for (unsigned i = 0; i < len; ++i) {
    // High half first: the byte 0x3f becomes "3f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

std::filesystem::path canonical_or_given(const std::filesystem::path& dir) {
  std::error_code ec;
  auto real = std::filesystem::canonical(dir, ec);
  return ec ? dir : real;
}

std::string replace_temp_name(const std::filesystem::path& dump_dir, std::string_view target) {
  // Resolving the folder first gives the same name when it is reached through a symbolic link.
  std::string key = canonical_or_given(dump_dir).native();
  key += '|';
  key += target;
  return safety::first_chars(target, kTempPrefix) + std::string(kTempMarker) + sha256_hex(key).substr(0, 6);
}

std::string set_aside_name(std::string_view target, timefmt::Instant at) {
  return safety::first_chars(target, kOldPrefix) + "__old_" + timefmt::local_format("%Y%m%d%H%M%S", at);
}

}  // namespace tavix_core::backup
