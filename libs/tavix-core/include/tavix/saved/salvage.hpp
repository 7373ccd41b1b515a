#pragma once
// Reading a store file record by record: the good records are kept, each bad
// one is left out with its reason, and the damaged file is kept aside.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::saved {

/// A record that a salvaging read left out: its place in its list (from 1)
/// and why. Plain value.
struct Dropped {
  std::size_t index = 0;
  std::string reason;
  friend bool operator==(const Dropped&, const Dropped&) = default;
};

/// Keeps each element of `items` (a json::Array, const or not: `read` may
/// move out of the elements of one it can change) that `read` (json::Value
/// -> Result<T>) accepts, in order, and notes the others in `dropped`.
template <class T, class Items, class Read>
std::vector<T> salvage_records(Items& items, Read&& read, std::vector<Dropped>& dropped) {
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

/// What read_records found in a store file: the records that could be read,
/// why an existing file could not be used at all, and the records left out.
/// Plain value.
template <class Content>
struct RecordsRead {
  Content content{};
  std::optional<std::string> bad;
  std::vector<Dropped> dropped;
};

/// Reads a store file record by record: sweeps the temporaries of killed
/// writers (once per path), reads it with read_data_file and hands the text
/// to `salvage` (std::string_view -> Result<S>, S holding the content in
/// `Member` and the records left out in `dropped`). A missing file reads as
/// empty; a refused or unparsable one as empty with `bad` set. Never throws;
/// any thread.
template <auto Member, class Salvage>
auto read_records(const std::filesystem::path& path, Salvage&& salvage) {
  using Parsed = typename std::invoke_result_t<Salvage&, std::string_view>::value_type;
  using Content = std::remove_cvref_t<decltype(std::declval<Parsed&>().*Member)>;
  RecordsRead<Content> out;
  remove_stale_temporaries_once(path);
  FileText file = read_data_file(path);
  if (!file.text) {
    if (!file.missing) out.bad = std::move(file.problem);
    return out;
  }
  auto parsed = salvage(std::string_view(*file.text));
  if (!parsed) {
    out.bad = parsed.error().text();
    return out;
  }
  out.content = std::move((*parsed).*Member);
  out.dropped = std::move(parsed->dropped);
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
