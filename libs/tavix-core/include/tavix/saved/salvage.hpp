#pragma once
// Reading a store file record by record: the good records are kept, each bad
// one is left out with its reason, and the damaged file is kept aside.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::saved {

/// A record that a salvaging read left out: its place in its list (from 1)
/// and why. Plain value.
struct Dropped {
  std::size_t index = 0;
  std::string reason;
  friend bool operator==(const Dropped&, const Dropped&) = default;
};

/// Keeps each element of `items` that `read` (json::Value -> Result<T>)
/// accepts, in order, and notes the others in `dropped`.
template <class T, class Read>
std::vector<T> salvage_records(const json::Array& items, Read&& read, std::vector<Dropped>& dropped) {
  std::vector<T> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto value = read(items[i]);
    if (value.ok())
      out.push_back(std::move(value).value());
    else
      dropped.push_back(Dropped{i + 1, value.error().text()});
  }
  return out;
}

/// The sentence for one left-out record, "left out {what} {index} of
/// {path}: {reason}" (what: "schedule", "saved query", ...).
std::string dropped_sentence(const std::filesystem::path& path, std::string_view what, const Dropped& dropped);

/// After a read that left records out: keeps the file aside (keep_aside,
/// with the first record's reason), says each dropped_sentence on standard
/// error ("[tavix] " first), then writes `salvaged` (the kept records in the
/// file's format) in its place with write_atomic, so the next start finds
/// them. The caller holds the file's lock. Fails with the keep-aside's error
/// (nothing is written then) or the write's.
Status replace_salvaged(const std::filesystem::path& path, std::string_view what, const std::vector<Dropped>& dropped,
                        std::string_view salvaged, unsigned mode = 0600, Folders folders = Folders::Create);

}  // namespace tavix_core::saved
