#pragma once
// Folder paths of saved queries: pieces joined by "/", the empty path being
// the top level. Every comparison is byte for byte, so case matters.

#include <string>
#include <string_view>

namespace tavix_core::saved {

/// The path split at "/", each piece trimmed of Unicode white space, empty
/// pieces dropped, joined with "/": " Reports / 2024 //Q1/ " -> "Reports/2024/Q1";
/// "/", blanks and "" give "". Pure.
std::string normalize(std::string_view path);

/// The part before the last "/", or "" when there is none (also for "/x").
std::string_view parent_of(std::string_view path);

/// Whether `path` equals the non-empty `folder` or lies below it (begins with
/// it and "/"). Reports/2024 is in Reports; Reports2024 is not. Always false
/// for an empty folder.
bool in_or_below(std::string_view path, std::string_view folder);

/// `path` moved from the prefix `from` to `to`: normalize(to + the rest after
/// `from`) when path is in or below `from`, else `path` unchanged (also when
/// `from` is empty). A/B/C from A/B to X gives X/C; to "" gives C. Pure.
std::string rebase(std::string_view path, std::string_view from, std::string_view to);

}  // namespace tavix_core::saved
