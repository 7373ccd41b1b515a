#pragma once
// The JavaScript programs MySQL Shell runs for a dump or a load, and the
// private file that holds one. Every text that enters a program (paths,
// names, markers) is written as a JSON string literal.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavix/backup/types.hpp"
#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup::shell {

/// Printed by a script when the utility returned.
inline constexpr std::string_view kResultOk = "TAVIX_RESULT_OK";
/// Printed by a script before the error's message when the utility threw.
inline constexpr std::string_view kResultError = "TAVIX_ERROR ";

/// Compact JSON text, UTF-8 unescaped but for U+2028 and U+2029 (line ends
/// to older JavaScript); "null" for a value it cannot write (a non-finite
/// number). Any text in it stays inside its string literal.
std::string js(const json::Value& v);

/// The eight-line program: the options constant, the call in a try block,
/// the success marker, and the error marker with the message before
/// rethrowing (so MySQL Shell exits non-zero).
std::string wrap(const json::Object& opts, std::string_view call);

/// Worker threads for a requested count: up to 128; 0 means the online
/// processors (at least 2), or 4 when the system cannot tell.
std::uint32_t thread_count(std::uint32_t requested);
/// The same rule for a given processor count (0: unknown).
std::uint32_t thread_count(std::uint32_t requested, unsigned processors);

/// The program dumping `scope` into `folder`.
std::string dump_script(const types::Scope& scope, const std::filesystem::path& folder,
                        const types::DumpOptions& options);
/// The program loading the dump in `folder`, keeping progress in `progress_file`.
std::string load_script(const std::filesystem::path& folder, const std::filesystem::path& progress_file,
                        const types::RestoreOptions& options);

/// Adds "includeTables" and "excludeTables" when the options have them.
void filters(json::Object& opts, const types::DumpOptions& options);
/// "db.table" as "`db`.`table`", "table" as "`table`"; an entry holding a
/// backquote is returned as it is.
std::string quote_qualified(std::string_view entry);

/// Writes `contents` to a new file of mode 0600. The file must not exist
/// (a planted file or link makes this fail, never followed). Errors carry
/// the operating system's text; a partly written file stays.
Status write_private(const std::filesystem::path& path, std::string_view contents);

}  // namespace tavix_core::backup::shell
