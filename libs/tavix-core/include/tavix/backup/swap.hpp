#pragma once
// Replace without loading into the live database: the dump is loaded into a
// temporary database, then every table moves into the target in one atomic
// RENAME TABLE, the target's old tables into a dated set-aside database.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "tavix/backup/types.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup {

/// Only databases whose name holds this are ever dropped by `drop_temp`.
inline constexpr std::string_view kTempMarker = "__tmp_";

/// The lower-case hexadecimal SHA-256 of the text.
std::string sha256_hex(std::string_view text);

/// The folder with symbolic links resolved; the path as given when that fails.
std::filesystem::path canonical_or_given(const std::filesystem::path& dir);

/// The target's first 52 characters, "__tmp_" and the first 6 hex digits of
/// the SHA-256 of "{canonical dump folder}|{target}": the same for every run
/// of one dump into one target, at most 64 characters.
std::string replace_temp_name(const std::filesystem::path& dump_dir, std::string_view target);

/// The target's first 44 characters, "__old_" and the local time as
/// "%Y%m%d%H%M%S": at most 64 characters.
std::string set_aside_name(std::string_view target, timefmt::Instant at);

/// A finished swap: the closing sentence, and the failure of the clean-up
/// after the RENAME when there was one (the target is replaced all the same).
struct SwapOutcome {
  std::string sentence;
  std::optional<std::string> cleanup_error;
};

/// Moves every base table of `temp` into `target` in one RENAME TABLE (the
/// target's own tables first, into a set-aside database with the target's
/// character set and collation), then drops the emptied temporary database.
/// A failure after the RENAME is not an error: the sentence then says that
/// the temporary database is left. One connection.
asio::awaitable<Result<SwapOutcome>> swap_in(types::Credentials credentials, std::string temp, std::string target);

/// Drops the database when its name holds "__tmp_"; any other name succeeds
/// without connecting.
asio::awaitable<Status> drop_temp(std::string temp, types::Credentials credentials);

}  // namespace tavix_core::backup
