#pragma once
// Reading MySQL Shell's failures: the one error sentence of a failed run, the
// classes of failure that earn a retry, and terminal escapes removed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix_core::backup::shell {

/// The error sentence of a failed run from the script's marker message and
/// the kept error lines (oldest first); none when both are empty.
std::optional<std::string> best_error(const std::optional<std::string>& marker, const std::vector<std::string>& lines);

/// A lost or dropped server connection (errors 2013, 2006, 2055 and their texts).
bool is_connection_loss(std::string_view text);
/// The consistent snapshot could not lock or lacked privileges.
bool is_consistency_failure(std::string_view text);
/// The account may not switch sql_log_bin.
bool is_binlog_privilege_error(std::string_view text);

/// The text without ESC characters and without ESC "[" ... letter sequences.
std::string strip_ansi(std::string_view text);

}  // namespace tavix_core::backup::shell
