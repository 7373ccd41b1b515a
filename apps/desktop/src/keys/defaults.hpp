#pragma once
// The fixed default key bindings, in the order they enter the key map.

#include <span>

#include "keys/keymap.hpp"

namespace tavix::keys {

/// Key contexts declared by the views.
inline constexpr std::string_view kWorkspace = "Workspace";
inline constexpr std::string_view kQueryTab = "QueryTab";
inline constexpr std::string_view kTableTab = "TableTab";
inline constexpr std::string_view kDataGrid = "DataGrid";
inline constexpr std::string_view kGridValueEditor = "GridValueEditor";
inline constexpr std::string_view kTextResult = "TextResult";
inline constexpr std::string_view kExportDialog = "ExportDialog";
inline constexpr std::string_view kOverlay = "Overlay";

/// The 71 bindings that `bind` registers.
std::span<const BindingSpec> default_bindings();

/// The two query-tab bindings of the saved-query library (start-up adds them).
std::span<const BindingSpec> saved_bindings();

/// The query-tab binding of the AI panel (start-up adds it).
std::span<const BindingSpec> ai_bindings();

/// The five application bindings (the menus add them). alt-cmd-c shows the
/// connection list everywhere except inside a result grid, where the grid's
/// own copy-value binding (the one its context menu shows) keeps the key.
std::span<const BindingSpec> app_bindings();

/// Registers `default_bindings()` in one call. Start-up, once.
void bind(Keymap& map = keymap());

}  // namespace tavix::keys
