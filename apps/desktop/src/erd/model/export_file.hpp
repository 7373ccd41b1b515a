#pragma once
// Saving the diagram to a file: the tables an export holds, the suggested
// name and folder, and the writes. Qt-free; the writes block (run them off
// the UI thread).

#include <filesystem>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix::erd {

/// "$HOME/Downloads", else "." (not tested for existence, not created).
std::filesystem::path dirs_downloads();

/// "{schema}-diagram.{svg|png}" with "/", "\", control characters and a
/// leading "." of the schema made "_", so the name stays one file name.
std::string suggested_name(std::string_view schema, bool png);

/// Writes the bytes to `path`, creating or replacing the file once they are
/// all written (a failure leaves the old file).
tavix_core::Result<std::filesystem::path> write_file(const std::filesystem::path& path, std::string_view bytes);

/// Creates the first free one of "{stem}.{ext}", "{stem} (2).{ext}", ... in
/// `folder` exclusively (never replacing a file) and writes the bytes there.
tavix_core::Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, std::string_view name,
                                                         std::string_view bytes);

/// The developer line "[erd] export {target} → Ok(())" or "… → Err(\"{error}\")".
std::string export_line(const std::filesystem::path& target, const tavix_core::Result<std::filesystem::path>& outcome);

}  // namespace tavix::erd
