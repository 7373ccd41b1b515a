#pragma once
// Preflight findings and the synchronous rules the backup and restore
// preflights build on: local checks of a backup, the databases a restore
// writes to, whether a dump came from the target server, version numbers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/types.hpp"

namespace tavix_core::backup::preflight {

/// A destination with less free space gives a blocking check.
inline constexpr std::uint64_t kMinFreeBytes = 512ull * 1024 * 1024;

/// One-click remedies a check can offer.
enum class Fix : std::uint8_t { EnableLocalInfile = 0, IgnoreVersion = 1, KeepBinlog = 2 };

/// One finding: level 0 passed or informational, 2 warning, 3 blocking.
struct Check {
  std::string title;
  std::string detail;
  std::uint8_t level = 0;
  std::optional<Fix> fix;

  Check() = default;
  Check(std::uint8_t level, std::string title, std::string detail)
      : title(std::move(title)), detail(std::move(detail)), level(level) {}
  friend bool operator==(const Check&, const Check&) = default;
};

/// What the restore preflight read from the target server.
struct TargetInfo {
  std::string version;
  bool local_infile = false;
  std::string server_uuid;  // empty when unknown
  std::string host;
  std::uint16_t port = 0;
  bool read_only = false;
  std::uint64_t max_allowed_packet = 0;
  std::string datadir;
  std::vector<db::SchemaSize> databases;
};

/// MySQL Shell's presence (unless `native`), then the destination: created
/// with its parents, else "Destination isn't writable" (and nothing more);
/// then its free space when known.
std::vector<Check> backup_checks(const std::filesystem::path& destination, bool native);

/// "{size} free on the destination disk", blocking below kMinFreeBytes.
Check space_check(std::uint64_t free_bytes, const std::filesystem::path& destination);

/// The trimmed rename of a one-database dump, else the chosen databases,
/// else every database of the dump in dump order.
std::vector<std::string> target_schemas(const dump_info::DumpInfo& dump, const types::RestoreOptions& options);

/// Server UUIDs when both are known (ASCII case ignored), else host (case
/// ignored) and port when the dump recorded both, else false.
bool same_server(const dump_info::DumpInfo& dump, const TargetInfo& target);

/// The first two runs of ASCII digits as numbers; 0 where missing or too large.
std::pair<std::uint32_t, std::uint32_t> major_minor(std::string_view version);

}  // namespace tavix_core::backup::preflight
