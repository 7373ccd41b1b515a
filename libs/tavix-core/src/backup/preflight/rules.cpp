/*
 * Answers questions about a backup or restore before it runs. backup_checks collects its results
 * in order and creates the destination folder as it goes; the other functions work only from the
 * values handed to them, deriving schema names, server identity or version numbers. No state is
 * kept between calls.
 */
#include <fmt/format.h>

#include <charconv>

#include "tavix/backup/preflight.hpp"
#include "tavix/backup/shell.hpp"
#include "tavix/backup/system.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::backup::preflight {

Check space_check(std::uint64_t free_bytes, const std::filesystem::path& destination) {
  return Check(free_bytes < kMinFreeBytes ? 3 : 0,
               ::fmt::format("{} free on the destination disk", tavix_core::fmt::bytes(free_bytes)),
               destination.string());
}

std::vector<Check> backup_checks(const std::filesystem::path& destination, bool native) {
  std::vector<Check> out;
  if (!native) {
    auto found = shell::locate();
    if (found.ok())
      out.emplace_back(0, "MySQL Shell found", found.value().string());
    else
      out.emplace_back(3, "MySQL Shell missing", found.error().text());
  }
  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  // A folder that can't be made ends the list here, since free space can't be measured on it.
  if (ec || !std::filesystem::is_directory(destination, ec)) {
    out.emplace_back(3, "Destination isn't writable", destination.string());
    return out;
  }
  if (auto free = system::free_space(destination)) out.push_back(space_check(*free, destination));
  return out;
}

std::vector<std::string> target_schemas(const dump_info::DumpInfo& dump, const types::RestoreOptions& options) {
  const std::string_view rename = chars::trim_space(options.name);
  // A rename counts only for a dump with one schema: the name "b" on a dump of "a" gives {"b"}.
  // With two schemas it is ignored, and the picked list, or else the whole dump, decides.
  if (!rename.empty() && dump.schemas.size() == 1) return {std::string(rename)};
  if (!options.schemas.empty()) return options.schemas;
  return dump.schema_names();
}

bool same_server(const dump_info::DumpInfo& dump, const TargetInfo& target) {
  // UUIDs decide alone when both sides have one, even if host and port differ. Too little data
  // means false.
  if (!target.server_uuid.empty() && dump.server_uuid) return chars::iequals(*dump.server_uuid, target.server_uuid);
  if (dump.host && dump.port) return chars::iequals(*dump.host, target.hostname) && *dump.port == target.port;
  return false;
}

// Reads the first two runs of digits: "8.0.36" gives {8, 0} and "v9" gives {9, 0}. A run too big
// for 32 bits counts as 0.
std::pair<std::uint32_t, std::uint32_t> major_minor(std::string_view version) {
  std::uint32_t parts[2] = {0, 0};
  std::size_t found = 0, i = 0;
  while (i < version.size() && found < 2) {
    if (!chars::is_digit(version[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < version.size() && chars::is_digit(version[j])) ++j;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(version.data() + i, version.data() + j, n);
    parts[found++] = ec == std::errc() ? n : 0;
    i = j;
  }
  return {parts[0], parts[1]};
}

}  // namespace tavix_core::backup::preflight
