/*
 * Ties a colour's enum position, dotted name and accessor to one slot of a fixed array. A name
 * goes through `palette_entry` to a `PaletteEntry`, which indexes `Palette::entries`; the named
 * accessors index the same array with a fixed entry. The enum and the name table are separate
 * lists joined only by position, so an insertion, removal or move has to be made at the same place
 * in both.
 */
#pragma once
// The 35 named colours every view draws with, in their fixed order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "theme/color.hpp"

namespace tavix::theme {

/// A palette entry by position; the order is that of `kPaletteNames`.
enum class PaletteEntry : std::uint8_t {
  // No enumerator has an explicit value, so they count up from 0 and serve directly as array
  // indices: BgApp is 0, Text is 10.
  BgApp,
  BgPanel,
  BgElevated,
  BgInput,
  BgHover,
  BgActive,
  Selection,
  SelectionBorder,
  Border,
  BorderStrong,
  Text,
  TextMuted,
  TextDim,
  Accent,
  Success,
  Warning,
  Danger,
  GridLine,
  GridZebra,
  GridHeader,
  CellNull,
  CellNumber,
  EditModified,
  EditInserted,
  EditDeleted,
  SqlKeyword,
  SqlString,
  SqlNumber,
  SqlComment,
  SqlFunction,
  SqlOperator,
  EnvLocal,
  EnvDevelopment,
  EnvStaging,
  // Has to stay last, because the static_assert below derives the count from it: 34 + 1 = 35.
  EnvProduction,
};

// Sizes both the name table and every Palette. A name table with too few initialisers still
// compiles and ends in empty names, so change this together with both lists.
inline constexpr std::size_t kPaletteSize = 35;

/// The entries' names ("bg.app", ...), in palette order.
inline constexpr std::array<std::string_view, kPaletteSize> kPaletteNames = {
    "bg.app",       "bg.panel",         "bg.elevated",     "bg.input",      "bg.hover",       "bg.active",
    "selection",    "selection.border", "border",          "border.strong", "text",           "text.muted",
    "text.dim",     "accent",           "success",         "warning",       "danger",         "grid.line",
    "grid.zebra",   "grid.header",      "cell.null",       "cell.number",   "edit.modified",  "edit.inserted",
    "edit.deleted", "sql.keyword",      "sql.string",      "sql.number",    "sql.comment",    "sql.function",
    "sql.operator", "env.local",        "env.development", "env.staging",   "env.production",
};

/// The colours of one theme, read by name (`p.text_muted()`) or by position
/// (`p[PaletteEntry::TextMuted]`). Plain value.
struct Palette {
  // Value-initialised: a new Palette holds default Hsla values until its slots are assigned.
  std::array<Hsla, kPaletteSize> entries{};

  // The index is not range-checked, so an entry cast from an integer must be below `kPaletteSize`.
  const Hsla& operator[](PaletteEntry e) const { return entries[static_cast<std::size_t>(e)]; }
  // The named accessors are read-only; slots are written through this overload or `entries`.
  Hsla& operator[](PaletteEntry e) { return entries[static_cast<std::size_t>(e)]; }

  // The accessors return references into this Palette, so a colour taken from a temporary Palette
  // must be copied to outlive it.
  const Hsla& bg_app() const { return (*this)[PaletteEntry::BgApp]; }
  const Hsla& bg_panel() const { return (*this)[PaletteEntry::BgPanel]; }
  const Hsla& bg_elevated() const { return (*this)[PaletteEntry::BgElevated]; }
  const Hsla& bg_input() const { return (*this)[PaletteEntry::BgInput]; }
  const Hsla& bg_hover() const { return (*this)[PaletteEntry::BgHover]; }
  const Hsla& bg_active() const { return (*this)[PaletteEntry::BgActive]; }
  const Hsla& selection() const { return (*this)[PaletteEntry::Selection]; }
  const Hsla& selection_border() const { return (*this)[PaletteEntry::SelectionBorder]; }
  const Hsla& border() const { return (*this)[PaletteEntry::Border]; }
  const Hsla& border_strong() const { return (*this)[PaletteEntry::BorderStrong]; }
  const Hsla& text() const { return (*this)[PaletteEntry::Text]; }
  const Hsla& text_muted() const { return (*this)[PaletteEntry::TextMuted]; }
  const Hsla& text_dim() const { return (*this)[PaletteEntry::TextDim]; }
  const Hsla& accent() const { return (*this)[PaletteEntry::Accent]; }
  const Hsla& success() const { return (*this)[PaletteEntry::Success]; }
  const Hsla& warning() const { return (*this)[PaletteEntry::Warning]; }
  const Hsla& danger() const { return (*this)[PaletteEntry::Danger]; }
  const Hsla& grid_line() const { return (*this)[PaletteEntry::GridLine]; }
  const Hsla& grid_zebra() const { return (*this)[PaletteEntry::GridZebra]; }
  const Hsla& grid_header() const { return (*this)[PaletteEntry::GridHeader]; }
  const Hsla& cell_null() const { return (*this)[PaletteEntry::CellNull]; }
  const Hsla& cell_number() const { return (*this)[PaletteEntry::CellNumber]; }
  const Hsla& edit_modified() const { return (*this)[PaletteEntry::EditModified]; }
  const Hsla& edit_inserted() const { return (*this)[PaletteEntry::EditInserted]; }
  const Hsla& edit_deleted() const { return (*this)[PaletteEntry::EditDeleted]; }
  const Hsla& sql_keyword() const { return (*this)[PaletteEntry::SqlKeyword]; }
  const Hsla& sql_string() const { return (*this)[PaletteEntry::SqlString]; }
  const Hsla& sql_number() const { return (*this)[PaletteEntry::SqlNumber]; }
  const Hsla& sql_comment() const { return (*this)[PaletteEntry::SqlComment]; }
  const Hsla& sql_function() const { return (*this)[PaletteEntry::SqlFunction]; }
  const Hsla& sql_operator() const { return (*this)[PaletteEntry::SqlOperator]; }
  const Hsla& env_local() const { return (*this)[PaletteEntry::EnvLocal]; }
  const Hsla& env_development() const { return (*this)[PaletteEntry::EnvDevelopment]; }
  const Hsla& env_staging() const { return (*this)[PaletteEntry::EnvStaging]; }
  const Hsla& env_production() const { return (*this)[PaletteEntry::EnvProduction]; }

  // Two palettes are equal when all slots match under Hsla's own comparison.
  friend bool operator==(const Palette&, const Palette&) = default;
};

// Stops the build when an entry is added or removed without changing `kPaletteSize`. It cannot
// notice two entries swapped, nor a mismatch with the name table.
static_assert(static_cast<std::size_t>(PaletteEntry::EnvProduction) + 1 == kPaletteSize);

/// The entry of a name ("text.muted"), or nothing for an unknown name.
constexpr std::optional<PaletteEntry> palette_entry(std::string_view name) {
  // A linear, case-sensitive scan for the whole name: "text.muted" matches at index 11, which the
  // cast turns into TextMuted. The cast holds only while both lists share one order.
  for (std::size_t i = 0; i < kPaletteSize; ++i)
    if (kPaletteNames[i] == name) return static_cast<PaletteEntry>(i);
  return std::nullopt;
}

}  // namespace tavix::theme
