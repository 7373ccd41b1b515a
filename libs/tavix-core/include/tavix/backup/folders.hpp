#pragma once
// Where dumps go by default.

#include <filesystem>

namespace tavix_core::backup {

/// "Documents/Tavix Backups" in the home folder (HOME, else the user's
/// password entry), or "Tavix Backups" relative to the current folder when no
/// home is known. Creates nothing; never fails; any thread.
std::filesystem::path default_folder();

}  // namespace tavix_core::backup
