#pragma once
// The per-user data folder in which every file of the system lives.

#include <filesystem>
#include <optional>
#include <string>

namespace tavix_core::config {

/// The data folder, created (mode 0700, with missing parents) on every call;
/// a failure to create it is ignored, so this never fails. macOS:
/// "$HOME/Library/Application Support/Tavix-rs". Elsewhere:
/// "$XDG_DATA_HOME/Tavix-rs" when XDG_DATA_HOME is an absolute path, else
/// "$HOME/.local/share/Tavix-rs". Without a home folder: "./Tavix-rs".
/// Reads the environment on every call; any thread.
std::filesystem::path data_dir();

/// The path data_dir() uses for a home folder (none when unknown) and an
/// XDG_DATA_HOME value (ignored on macOS); reads and creates nothing.
/// data_dir() takes HOME, else the home of the user's password entry.
std::filesystem::path data_dir_for(const std::optional<std::string>& home,
                                   const std::optional<std::string>& xdg_data_home);

/// The user's home folder: HOME when set and not empty, else the home of the
/// user's password entry, else none. Reads the environment on every call.
std::optional<std::string> home_folder();

/// Creates the folder and its missing ancestors, each new one with `mode`
/// (forced, whatever the umask). Folders that exist are left as they are.
/// Returns false when the folder does not exist afterwards.
bool ensure_folder(const std::filesystem::path& folder, unsigned mode = 0700);

}  // namespace tavix_core::config
