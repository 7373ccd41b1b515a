#pragma once
// The command palette as plain values: its items and their actions, how they
// are collected from the workspace's sources, and how the query filters and
// ranks them. The overlay (palette_view.hpp) only draws a Palette.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/appearance.hpp"
#include "app/pages.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/history/history.hpp"
#include "tavix/saved/saved_query.hpp"
#include "tavix/session/databases.hpp"
#include "theme/color.hpp"

namespace tavix::app {

/// The commands of the palette, menus and keys (Workspace::run_cmd).
enum class PaletteCommand : std::uint8_t {
  /// The theme of the argument's index.
  Theme = 0,
  NewQuery = 1,
  SwitchDatabase = 2,
  ToggleTheme = 3,
  ToggleInspector = 4,
  ToggleHud = 5,
  ToggleSidebar = 6,
  RunBenchmark = 7,
  Disconnect = 8,
  NewConnection = 9,
  Server = 10,
  ErDiagram = 11,
  JoinBuilder = 12,
  Settings = 13,
  Refresh = 14,
  ZoomIn = 15,
  ZoomOut = 16,
  ZoomReset = 17,
};

namespace paction {
struct Table {
  std::string database;
  /// The listed schema and name (never a key split at its dots).
  tavix_core::catalog::TableRef table;
};
struct Database {
  std::string name;
};
struct Connection {
  std::string profile_id;
};
struct History {
  std::string sql;
};
struct Saved {
  std::string id;
};
struct Command {
  PaletteCommand command = PaletteCommand::Theme;
  std::size_t argument = 0;
};
}  // namespace paction

/// An item's action; the variant's index is the item kind the ranking uses.
using PAction = std::variant<paction::Table, paction::Database, paction::Connection, paction::History, paction::Saved,
                             paction::Command>;

/// One entry of the palette.
struct PItem {
  std::string label;
  std::string detail;
  PAction action;
  /// Commands only: the binding text ("cmd-t").
  std::optional<std::string> key;
  /// Connections only: the engine's colour for the icon.
  std::optional<theme::Hsla> color;
  /// The icon's path in the set ("icons/table.svg").
  std::string icon;
};

/// The list is cut here.
inline constexpr std::size_t kPaletteMax = 400;
/// History labels are cut to this many characters.
inline constexpr std::size_t kHistoryLabelChars = 90;

/// The palette's state while it is open.
struct Palette {
  PaletteMode mode = PaletteMode::Everything;
  /// The query as last filtered.
  std::string query;
  std::vector<PItem> items;
  /// Indices into `items` in display order.
  std::vector<std::uint32_t> filtered;
  /// Index into `filtered`.
  std::size_t selection = 0;
  /// Set by a refilter: the list scrolls back to its top.
  bool scroll_reset = false;
  /// The lower-cased query and every item it matched (before the cut), in
  /// item order: a query that extends it only looks among these.
  std::string folded;
  std::vector<std::uint32_t> matched;
  /// Every label end to end, and where each one ends (scanned per keystroke).
  std::string labels;
  std::vector<std::uint32_t> label_ends;
  /// Each item's kind (its action's index).
  std::vector<std::uint8_t> kinds;

  /// The item the selection points at, or null for an empty list.
  const PItem* selected() const;
  /// Moves the selection by `delta`, wrapping; false on an empty list.
  bool move(int delta);
};

/// One of the palette's command items.
struct PaletteCommandItem {
  std::string_view label;
  std::string_view key;  // empty: none
  std::string_view icon;
  PaletteCommand command = PaletteCommand::Theme;
};

/// The seventeen command items in list order.
const std::array<PaletteCommandItem, 17>& palette_commands();

/// What the items are collected from. Pointers may be null (no source).
struct PaletteSources {
  bool connected = false;
  tavix_core::Driver driver = tavix_core::Driver::Mysql;
  const tavix_core::SchemaObjects* objects = nullptr;
  const std::vector<tavix_core::DatabaseInfo>* databases = nullptr;
  std::vector<ThemeEntry> themes;
  std::vector<tavix_core::config::ConnectionConfig> profiles;
  std::vector<tavix_core::saved::SavedQuery> saved;
  /// Newest first; used only when connected.
  std::vector<tavix_core::history::HistoryEntry> history;
};

/// "Everything", "Tables", "Databases".
std::string_view palette_title(PaletteMode mode);
/// The query input's placeholder of a mode.
std::string_view palette_placeholder(PaletteMode mode);
/// "MySQL", "SQL Server", "PostgreSQL".
std::string_view engine_name(tavix_core::Driver driver);

/// A statement as one line: whitespace runs become one space, the ends are
/// trimmed, and the text is cut to its first 90 characters.
std::string history_label(std::string_view sql);

/// The items of a mode, in collection order.
std::vector<PItem> collect_palette(PaletteMode mode, const PaletteSources& sources);

/// A new palette of the mode over the items, filtered by the empty query.
Palette open_palette_model(PaletteMode mode, std::vector<PItem> items);

/// Filters and ranks the items by the query (lower-cased, full Unicode
/// mapping; not trimmed): fuzzy score plus the kind's bonus, a stable sort
/// when the query is not empty, the first 400 kept, the selection at 0.
void filter_palette(Palette& palette, std::string_view query);

}  // namespace tavix::app
