/*
 * Holds the built-in key bindings as constant tables and hands them out as spans over static
 * storage. Only the main table is registered here, through bind; the saved-query, AI and
 * application tables are left to their callers. Position in a table matters, because Keymap
 * numbers bindings as they are added and prefers the later one when two match at the same depth.
 */
#include "keys/defaults.hpp"

#include <array>

namespace tavix::keys {
namespace {

using A = Action;
constexpr std::string_view W = kWorkspace, Q = kQueryTab, T = kTableTab, G = kDataGrid, V = kGridValueEditor,
                           R = kTextResult, E = kExportDialog, O = kOverlay;

// An action may have several keys, and Keymap::shortcut_for reports the last one added: within
// this table that is cmd-+ for ZoomIn, f2 for GridEdit and delete for GridDelete. One key may also
// serve several contexts, where the deepest on the focus path comes first: with GridValueEditor
// inside QueryTab, cmd-enter resolves to ValueApply before RunStatement.
constexpr std::array<BindingSpec, 71> kDefaults = {{
    {"cmd-t", A::NewQuery, W},
    {"cmd-w", A::CloseTab, W},
    {"cmd-1", A::SelectTab1, W},
    {"cmd-2", A::SelectTab2, W},
    {"cmd-3", A::SelectTab3, W},
    {"cmd-4", A::SelectTab4, W},
    {"cmd-5", A::SelectTab5, W},
    {"cmd-6", A::SelectTab6, W},
    {"cmd-7", A::SelectTab7, W},
    {"cmd-8", A::SelectTab8, W},
    {"cmd-9", A::SelectTab9, W},
    {"cmd-k", A::OpenPalette, W},
    {"cmd-p", A::OpenTable, W},
    {"shift-cmd-d", A::SwitchDatabase, W},
    {"cmd-b", A::ToggleSidebar, W},
    {"alt-cmd-i", A::ToggleInspector, W},
    {"alt-cmd-p", A::TogglePerfHud, W},
    {"cmd-=", A::ZoomIn, W},
    {"cmd-+", A::ZoomIn, W},
    {"cmd--", A::ZoomOut, W},
    {"cmd-0", A::ZoomReset, W},
    {"cmd-,", A::OpenSettings, W},
    {"cmd-r", A::Refresh, W},
    {"cmd-s", A::CommitEdits, W},
    {"cmd-n", A::InsertRow, T},
    {"cmd-f", A::Find, T},
    {"cmd-f", A::Find, Q},
    {"cmd-enter", A::RunStatement, Q},
    {"shift-cmd-enter", A::RunAll, Q},
    {"cmd-.", A::StopQuery, Q},
    {"shift-cmd-f", A::FormatSql, Q},
    {"cmd-e", A::Explain, Q},
    {"cmd-/", A::ToggleComment, Q},
    {"up", A::GridUp, G},
    {"down", A::GridDown, G},
    {"left", A::GridLeft, G},
    {"right", A::GridRight, G},
    {"shift-up", A::GridSelUp, G},
    {"shift-down", A::GridSelDown, G},
    {"shift-left", A::GridSelLeft, G},
    {"shift-right", A::GridSelRight, G},
    {"pageup", A::GridPageUp, G},
    {"pagedown", A::GridPageDown, G},
    {"shift-pageup", A::GridSelPageUp, G},
    {"shift-pagedown", A::GridSelPageDown, G},
    {"cmd-up", A::GridFirstRow, G},
    {"cmd-down", A::GridLastRow, G},
    {"home", A::GridFirstCol, G},
    {"end", A::GridLastCol, G},
    {"tab", A::GridTab, G},
    {"shift-tab", A::GridShiftTab, G},
    {"cmd-a", A::GridSelectAll, G},
    {"cmd-c", A::GridCopy, G},
    {"shift-cmd-c", A::GridCopyHeaders, G},
    {"alt-cmd-c", A::GridCopyValue, G},
    {"enter", A::GridEdit, G},
    {"f2", A::GridEdit, G},
    {"shift-enter", A::GridEditLong, G},
    {"cmd-enter", A::ValueApply, V},
    {"escape", A::ValueCancel, V},
    {"cmd-c", A::TextCopy, R},
    {"enter", A::ExportConfirm, E},
    {"cmd-a", A::TextSelectAll, R},
    {"backspace", A::GridDelete, G},
    {"delete", A::GridDelete, G},
    {"cmd-backspace", A::GridSetNull, G},
    {"escape", A::GridEscape, G},
    {"up", A::MenuUp, O},
    {"down", A::MenuDown, O},
    {"enter", A::MenuConfirm, O},
    {"escape", A::MenuCancel, O},
}};

constexpr std::array<BindingSpec, 2> kSaved = {{
    {"shift-cmd-s", A::SaveQuery, Q},
    {"cmd-y", A::ToggleLibrary, Q},
}};

constexpr std::array<BindingSpec, 1> kAi = {{{"cmd-j", A::ToggleAi, Q}}};

// An empty context matches everywhere at full path depth. On the path Workspace, QueryTab,
// DataGrid that is depth 3, the same as GridCopyValue's, so a later alt-cmd-c without a context
// would win the tie. The negated context drops ShowConnections from the matches there instead.
constexpr std::array<BindingSpec, 5> kApp = {{
    {"cmd-q", A::Quit, {}},
    {"cmd-h", A::Hide, {}},
    {"alt-cmd-h", A::HideOthers, {}},
    {"cmd-m", A::Minimize, {}},
    {"alt-cmd-c", A::ShowConnections, "!DataGrid"},
}};

}  // namespace

std::span<const BindingSpec> default_bindings() { return kDefaults; }
std::span<const BindingSpec> saved_bindings() { return kSaved; }
std::span<const BindingSpec> ai_bindings() { return kAi; }
std::span<const BindingSpec> app_bindings() { return kApp; }

// Keymap::add appends without looking for duplicates, so a second call on the same map would make
// resolve list these actions twice.
void bind(Keymap& map) { map.add(default_bindings()); }

}  // namespace tavix::keys
