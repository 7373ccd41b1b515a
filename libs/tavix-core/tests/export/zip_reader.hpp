#pragma once
// A strict reader of the workbook archives the writer makes: the central
// directory at the end (no comment), each entry's local header, stored or
// raw-deflated data whose length and CRC must match the directory.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace export_zip {

inline std::uint32_t le(std::string_view z, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(z[at + static_cast<std::size_t>(i)]);
  return v;
}

/// The named part's bytes, or nothing when the archive does not hold it in
/// the expected form (or its sizes or CRC are wrong). `method` gets the
/// entry's compression method.
inline std::optional<std::string> part(std::string_view zip, std::string_view name, int* method = nullptr) {
  if (zip.size() < 22 || le(zip, zip.size() - 22, 4) != 0x06054b50) return std::nullopt;
  const std::size_t entries = le(zip, zip.size() - 12, 2);
  std::size_t at = le(zip, zip.size() - 6, 4);
  for (std::size_t e = 0; e < entries; ++e) {
    if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) return std::nullopt;
    const std::uint32_t how = le(zip, at + 10, 2), crc = le(zip, at + 16, 4), packed = le(zip, at + 20, 4),
                        size = le(zip, at + 24, 4);
    const std::size_t name_len = le(zip, at + 28, 2), extra = le(zip, at + 30, 2), comment = le(zip, at + 32, 2);
    const std::size_t local = le(zip, at + 42, 4);
    if (zip.substr(at + 46, name_len) != name) {
      at += 46 + name_len + extra + comment;
      continue;
    }
    if (local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50 || le(zip, local + 8, 2) != how ||
        le(zip, local + 14, 4) != crc || le(zip, local + 18, 4) != packed || le(zip, local + 22, 4) != size)
      return std::nullopt;
    const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    if (data + packed > zip.size()) return std::nullopt;
    const std::string_view raw = zip.substr(data, packed);
    std::string out;
    if (how == 0) {
      out.assign(raw);
    } else if (how == 8) {
      out.resize(size);
      z_stream z{};
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
      z.avail_in = static_cast<uInt>(raw.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_FINISH);
      const bool whole = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
      inflateEnd(&z);
      if (!whole) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (out.size() != size ||
        crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != crc)
      return std::nullopt;
    if (method) *method = static_cast<int>(how);
    return out;
  }
  return std::nullopt;
}

/// The sheet part, empty when the archive does not hold a sound one.
inline std::string sheet(std::string_view zip) { return part(zip, "xl/worksheets/sheet1.xml").value_or(""); }

}  // namespace export_zip
