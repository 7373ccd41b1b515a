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

#include <asio/awaitable.hpp>

#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup::preflight {

/// A destination with less free space gives a blocking check.
inline constexpr std::uint64_t kMinFreeBytes = 512ull * 1024 * 1024;

/// One-click remedies a check can offer.
enum class CheckFix : std::uint8_t { EnableLocalInfile = 0, IgnoreVersion = 1, KeepBinlog = 2 };

/// One finding: level 0 passed or a fact, 1 note, 2 warning, 3 blocking.
struct Check {
  std::string title;
  std::string detail;
  std::uint8_t level = 0;
  std::optional<CheckFix> fix;

  Check() = default;
  Check(std::uint8_t level, std::string title, std::string detail)
      : title(std::move(title)), detail(std::move(detail)), level(level) {}
  friend bool operator==(const Check&, const Check&) = default;
};

/// One database of a restore target.
struct TargetSchema {
  std::string name;
  std::uint64_t tables = 0;
  std::uint64_t bytes = 0;  // data plus index
  friend bool operator==(const TargetSchema&, const TargetSchema&) = default;
};

/// What the restore preflight read from the target server.
struct TargetInfo {
  std::string version;                // empty when NULL
  std::string server_uuid;            // empty when NULL
  std::string hostname;               // empty when NULL
  std::vector<TargetSchema> schemas;  // in the server's order
  std::uint16_t port = 0;
  bool local_infile = false;
  friend bool operator==(const TargetInfo&, const TargetInfo&) = default;
};

/// The result of one preflight: checks sorted by level, highest first
/// (stable), and the target's facts for a restore preflight.
struct Preflight {
  std::vector<Check> checks;
  std::optional<TargetInfo> target;

  /// The names of the target's databases in order; empty without facts.
  std::vector<std::string> existing_names() const;
};

/// Sorts stably by level, highest first.
void sort_checks(std::vector<Check>& checks);

/// The estimated dump size: data bytes × the compression's factor × 1.15.
std::uint64_t estimate_bytes(std::uint64_t data_bytes, types::Compression compression);

/// The blocking free-space check, when the free space is known and below
/// the estimate.
std::optional<Check> free_space_check(std::optional<std::uint64_t> free_bytes, std::uint64_t estimate);

/// The checks of a planned backup. Never fails: the MySQL Shell and
/// destination checks, the size with its estimate, the free space, tables
/// outside InnoDB, and the snapshot's privileges, each failure a check.
/// Runs on the runtime with a connection of its own.
asio::awaitable<Preflight> backup(std::filesystem::path dest, types::Credentials credentials, types::Scope scope,
                                  types::DumpOptions options, bool native);

/// Runs a check's fix: EnableLocalInfile sets the global on the profile's
/// server (refused on a read-only profile before connecting); the others
/// are the caller's and succeed here.
asio::awaitable<Status> apply_fix(types::Credentials credentials, CheckFix fix);

/// MySQL Shell's presence (unless `native`), then the destination: created
/// with its parents, else "Destination isn't writable" (and nothing more);
/// then its free space when known.
std::vector<Check> backup_checks(const std::filesystem::path& destination, bool native);

/// "{size} free on the destination disk", blocking below kMinFreeBytes.
Check space_check(std::uint64_t free_bytes, const std::filesystem::path& destination);

/// The checks of a planned restore. Never fails: the dump's state, MySQL
/// Shell, the rename rule, the target server's checks (their failure is one
/// blocking "Can't connect to {host}:{port}" and no target facts), the user
/// accounts note; sorted by level. Runs on the runtime.
asio::awaitable<Preflight> restore(types::Credentials credentials, dump_info::DumpInfo dump,
                                   types::RestoreOptions options, bool native);

/// The target server's half, appending to `out`: variables, read-only,
/// local_infile, version, max_allowed_packet, grants, disk, binary log,
/// existing databases and the Replace rules, on one connection of its own.
/// Fails with the error of the connection, the variables, the database
/// list or the trigger count.
asio::awaitable<Result<TargetInfo>> run_target_checks(types::Credentials credentials, dump_info::DumpInfo dump,
                                                      types::RestoreOptions options, std::vector<Check>& out,
                                                      bool shell_loads);

/// Whether the server's data folder is on this machine: the host is exactly
/// "127.0.0.1", "::1" or "localhost".
bool is_local_host(std::string_view host);

/// The trimmed rename of a one-database dump, else the chosen databases,
/// else every database of the dump in dump order.
std::vector<std::string> target_schemas(const dump_info::DumpInfo& dump, const types::RestoreOptions& options);

/// Server UUIDs when both are known (ASCII case ignored), else host (case
/// ignored) and port when the dump recorded both, else false.
bool same_server(const dump_info::DumpInfo& dump, const TargetInfo& target);

/// The first two runs of ASCII digits as numbers; 0 where missing or too large.
std::pair<std::uint32_t, std::uint32_t> major_minor(std::string_view version);

}  // namespace tavix_core::backup::preflight
