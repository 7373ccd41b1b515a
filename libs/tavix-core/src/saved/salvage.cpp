/*
 * Replaces a damaged data file with text rebuilt from its readable records, after the damaged one
 * has been kept aside, and words the message for each record left out.
 */
#include "tavix/saved/salvage.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

std::string dropped_sentence(const fs::path& path, std::string_view what, const Dropped& dropped) {
  return ::fmt::format("left out {} {} of {}: {}", what, dropped.index,
                       chars::utf8_lossy(path.native(), chars::Lossy::EachByte), dropped.reason);
}

Status replace_salvaged(const fs::path& path, std::string_view what, const std::vector<Dropped>& dropped,
                        std::string_view salvaged, unsigned mode, Folders folders) {
  const std::string reason = dropped.empty()
                                 ? std::string("a record could not be read")
                                 : ::fmt::format("{} {}: {}", what, dropped.front().index, dropped.front().reason);
  auto kept = keep_aside(path, reason);
  // If the old file can't be kept aside, the function stops here and the damaged file is not
  // overwritten.
  if (!kept) return std::move(kept).error();
  // Logged before the write, so these lines appear even when write_atomic then fails.
  for (const auto& d : dropped) {
    const std::string line = ::fmt::format("[tavix] {}\n", dropped_sentence(path, what, d));
    std::fputs(line.c_str(), stderr);
  }
  return write_atomic(path, salvaged, mode, folders);
}

}  // namespace tavix_core::saved
