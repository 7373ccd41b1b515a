#pragma once
// The values of the developer hooks (TAVIX_DEV_SELECT, _GRID, _ZOOM,
// _BENCH_ROWS, _JOIN and its options, _SEG, _DUMP) as plain parsers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavix::app::dev {

/// Four unsigned numbers (first row, first column, last row, last column)
/// from comma-separated items; items that are not numbers are dropped; none
/// unless exactly four remain.
std::optional<std::array<std::uint64_t, 4>> parse_select(std::string_view text);

/// The grid script's steps: comma-separated, trimmed, empty ones kept.
std::vector<std::string> parse_grid(std::string_view text);

/// A step's name and argument, split at its first ":".
std::pair<std::string, std::string> split_step(std::string_view step);

/// A signed 32-bit decimal (optional sign, digits, no overflow).
std::optional<std::int32_t> parse_zoom(std::string_view text);

/// The benchmark's row limit: an optional "+" and digits fitting 64 bits;
/// anything else 1,000,000.
std::uint64_t parse_bench_rows(const std::optional<std::string>& text);

/// Up to two table names: trimmed items, skipping empty ones and "1".
std::pair<std::optional<std::string>, std::optional<std::string>> join_names(std::string_view text);

/// A join kind 0-7 from its name (case and "-"/blank insensitive); 255 none.
std::uint8_t join_kind(const std::optional<std::string>& text);

/// 1 "run" inserts and runs, 0 another non-empty value inserts, 2 nothing.
std::uint8_t join_insert(const std::optional<std::string>& text);

/// A table tab's section: 1 "structure", 2 "indexes", 3 "fks", 4 "ddl", else 0.
std::uint8_t seg_section(std::string_view text);

/// A dump's schema and table, split at the first dot (no table without one).
std::pair<std::string, std::optional<std::string>> split_dump(std::string_view text);

}  // namespace tavix::app::dev
