#pragma once
// The plain rules of the dialogs: line splitting of a confirmation body, the
// benchmark form's row count and default table, the rename text, and the
// edited parameter list. No widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "workspace/active_modal.hpp"

namespace tavix::app {

/// The lines of a dialog body: split at each line feed, a carriage return
/// before it dropped; a final line feed adds no empty line.
std::vector<std::string> body_lines(std::string_view body);

/// The benchmark's row count: "," and "_" removed, an unsigned decimal with
/// an optional leading "+"; anything else (or overflow) gives 1,000,000.
std::uint64_t bench_rows(std::string_view text);

/// The benchmark's default table: "{db}.{table}" of the base table with the
/// largest row estimate (a later one wins a tie); empty without one.
std::string bench_default_table(const std::optional<tavix_core::SchemaObjects>& objects);

/// The new title of a renamed tab: the text trimmed; none when blank.
std::optional<std::string> rename_text(std::string_view text);

/// The parameters as edited: the first n, n the smallest of the three counts.
std::vector<Param> edited_params(const std::vector<Param>& params, const std::vector<std::string>& values,
                                 const std::vector<bool>& raw);

}  // namespace tavix::app
