#pragma once
// A restore run: the dump is verified, loaded by MySQL Shell with its
// resumable progress file and retries, its row counts compared, and for
// Replace the loaded copy swapped in; recorded in the run history.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/job.hpp"
#include "tavix/backup/shell/run.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/config/connection_config.hpp"

namespace tavix_core::backup {

/// The waits after lost connections, in units of `RunTiming::load_retry_unit`
/// (seconds unless a test shortens them).
inline constexpr std::array<unsigned, 5> kLoadRetries{5, 15, 45, 90, 180};

/// What tests change about a restore: its clocks.
struct RestoreHooks {
  shell::RunTiming timing;
};

/// "Restore {dump folder's name} → {profile}".
std::string restore_title(const types::RestoreRequest& request);

/// Creates and registers the job and starts the run on the runtime; returns
/// the job at once. Any thread.
std::shared_ptr<job::Job> start_restore(types::RestoreRequest request, RestoreHooks hooks = {});

/// "{24 hex digits}.json": the start of the SHA-256 of "{canonical dump
/// folder}|{host}:{port}|{target}".
std::string progress_file_name(const std::filesystem::path& dump_dir, std::string_view host, std::uint16_t port,
                               std::string_view target);

/// The progress file of a restore in "restore-progress" under the data
/// folder, which is created (failure ignored).
std::filesystem::path progress_file(const std::filesystem::path& dump_dir, const config::ConnectionConfig& profile,
                                    std::string_view target);

/// The load's target text: the temporary name of the first target for
/// Replace (empty without a target), else the trimmed `name`.
std::string target_text(const dump_info::DumpInfo& dump, const types::RestoreOptions& options);

/// Whether an earlier restore of this dump into this target left its progress file.
bool can_resume(const dump_info::DumpInfo& dump, const config::ConnectionConfig& profile,
                const types::RestoreOptions& options);

/// The runner's watcher of a load: reads the lines appended to MySQL
/// Shell's progress file since the last call and sets the job's activity to
/// the items started and not yet done, oldest first.
shell::Watcher load_watcher(std::filesystem::path progress);

}  // namespace tavix_core::backup
