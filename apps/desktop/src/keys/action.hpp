#pragma once
// The application's actions: named, data-free commands that key bindings,
// menu items and views dispatch, and that views or application handlers run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavix::keys {

/// Every action kind of the application; the value is its type identity.
/// Declared in four namespaces: "tavix" (keyboard commands of the window),
/// "tavix_menu" (the menu bar's own commands), "tavix_ai" and "tavix_saved".
enum class Action : std::uint8_t {
  // tavix::
  NewQuery,
  CloseTab,
  SelectTab1,
  SelectTab2,
  SelectTab3,
  SelectTab4,
  SelectTab5,
  SelectTab6,
  SelectTab7,
  SelectTab8,
  SelectTab9,
  OpenPalette,
  OpenTable,
  SwitchDatabase,
  ToggleSidebar,
  ToggleInspector,
  TogglePerfHud,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  OpenSettings,
  Refresh,
  CommitEdits,
  InsertRow,
  Find,
  RunStatement,
  RunAll,
  StopQuery,
  FormatSql,
  Explain,
  ToggleComment,
  GridUp,
  GridDown,
  GridLeft,
  GridRight,
  GridSelUp,
  GridSelDown,
  GridSelLeft,
  GridSelRight,
  GridPageUp,
  GridPageDown,
  GridSelPageUp,
  GridSelPageDown,
  GridFirstRow,
  GridLastRow,
  GridFirstCol,
  GridLastCol,
  GridTab,
  GridShiftTab,
  GridSelectAll,
  GridCopy,
  GridCopyHeaders,
  GridCopyValue,
  GridEdit,
  GridEditLong,
  ValueApply,
  ValueCancel,
  TextCopy,
  TextSelectAll,
  ExportConfirm,
  GridDelete,
  GridSetNull,
  GridEscape,
  MenuUp,
  MenuDown,
  MenuConfirm,
  MenuCancel,
  NewConnection,
  ToggleTheme,
  // tavix_menu::
  About,
  OpenWebsite,
  ShowConnections,
  Minimize,
  Zoom,
  Quit,
  Hide,
  HideOthers,
  ShowAll,
  ThemeModeDark,
  ThemeModeLight,
  ThemeModeSystem,
  Theme0,
  Theme1,
  Theme2,
  Theme3,
  Theme4,
  Theme5,
  Theme6,
  Theme7,
  Theme8,
  Theme9,
  Theme10,
  Theme11,
  Theme12,
  Theme13,
  Theme14,
  Theme15,
  // tavix_ai::
  ToggleAi,
  // tavix_saved::
  SaveQuery,
  ToggleLibrary,
};

/// Number of action kinds.
inline constexpr std::size_t kActionCount = static_cast<std::size_t>(Action::ToggleLibrary) + 1;

/// The registered name, namespace included ("tavix_menu::Quit").
std::string_view action_name(Action action);

/// The action registered under `name` (exact match), or none.
std::optional<Action> action_by_name(std::string_view name);

/// Every action kind, in declaration order.
std::span<const Action> all_actions();

/// `Theme0` to `Theme14` for a theme table index below 15, `Theme15` above.
Action theme_action(std::size_t index);

/// The number of a theme action (0 to 15), or none for other actions.
std::optional<std::size_t> theme_number(Action action);

}  // namespace tavix::keys
