#pragma once
// The temporary siblings that killed writers left behind.

#include <filesystem>
#include <string_view>

namespace tavix_core::saved {

/// Removes the siblings of `path` named as `temporary_sibling` names them
/// ("connections.tmp-{pid}") whose process no longer runs; this process's
/// own and those of running processes stay. Failures are ignored. Blocks on
/// the disk; any thread.
void remove_stale_temporaries(const std::filesystem::path& path);

/// remove_stale_temporaries once per path and process: the sweep a store
/// makes when it is first opened. Any thread.
void remove_stale_temporaries_once(const std::filesystem::path& path);

/// Whether `name` is the name of a temporary sibling of `path` as
/// `temporary_sibling` names them, for any process id.
bool is_temporary_of(const std::filesystem::path& path, std::string_view name);

}  // namespace tavix_core::saved
