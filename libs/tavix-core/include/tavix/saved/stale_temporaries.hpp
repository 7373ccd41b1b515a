#pragma once
// The temporary siblings that killed writers left behind.

#include <filesystem>

namespace tavix_core::saved {

/// Removes the siblings of `path` named as `temporary_sibling` names them
/// ("connections.tmp-{pid}") whose process no longer runs; this process's
/// own and those of running processes stay. Failures are ignored. Blocks on
/// the disk; any thread.
void remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace tavix_core::saved
