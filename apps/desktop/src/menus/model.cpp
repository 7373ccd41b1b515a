/*
 * Builds the whole menu bar as plain values, with no stored state: the same flags, appearance and
 * platform give the same menus. Small helpers make one kind of entry each, and build_menus
 * composes them into eight menus. Connection-dependent entries are disabled rather than removed,
 * so only the platform and the theme list change which rows exist. Nothing here runs an action;
 * entries carry an action or an edit command for the Qt side to wire up.
 */
#include "menus/model.hpp"

namespace tavix::menus {
namespace {

using keys::Action;

MenuItem item(std::string label, Action action, bool disabled = false, bool checked = false) {
  MenuItem i;
  i.label = std::move(label);
  i.action = action;
  i.disabled = disabled;
  i.checked = checked;
  return i;
}

// Leaves `action` empty. The Qt side tests `action` first and looks at `edit` only when there is
// none, so an item should carry one or the other.
MenuItem edit_item(std::string label, EditCommand command) {
  MenuItem i;
  i.label = std::move(label);
  i.edit = command;
  return i;
}

MenuItem separator() {
  MenuItem i;
  i.kind = MenuItem::Kind::Separator;
  return i;
}

MenuItem submenu(std::string label, std::vector<MenuItem> items) {
  MenuItem i;
  i.kind = MenuItem::Kind::Submenu;
  i.label = std::move(label);
  i.items = std::move(items);
  return i;
}

// Appends the themes of one brightness in list order. The action comes from the position in the
// full list, not among the matches: with dark, light, dark, the dark pass emits theme_action(0)
// and theme_action(2), and the light pass theme_action(1). Filtering the list beforehand would
// shift those numbers and select the wrong theme.
void append_themes(std::vector<MenuItem>& out, const Appearance& appearance, bool dark) {
  for (std::size_t i = 0; i < appearance.themes.size(); ++i) {
    const ThemeEntry& theme = appearance.themes[i];
    if (theme.dark != dark) continue;
    out.push_back(item(theme.name, keys::theme_action(i), false, i == appearance.theme_in_use()));
  }
}

}  // namespace

Platform current_platform() {
#ifdef __APPLE__
  return Platform::Mac;
#else
  return Platform::Other;
#endif
}

// Two checks can show at once: one on the chosen mode, compared with appearance.mode, and one on
// the theme in use, compared by index. With Match System chosen, the theme check still shows which
// theme is in use.
std::vector<MenuItem> theme_items(const Appearance& appearance) {
  std::vector<MenuItem> out = {
      item("Dark", Action::ThemeModeDark, false, appearance.mode == app::kModeDark),
      item("Light", Action::ThemeModeLight, false, appearance.mode == app::kModeLight),
      item("Match System", Action::ThemeModeSystem, false, appearance.mode == app::kModeSystem),
      separator(),
  };
  append_themes(out, appearance, true);
  out.push_back(separator());
  append_themes(out, appearance, false);
  return out;
}

std::vector<Menu> build_menus(const MenuState& state, const Appearance& appearance, Platform platform) {
  // Passed as the `disabled` argument of the items that need a connection.
  const bool off = !state.connected;
  const bool mac = platform == Platform::Mac;

  Menu app{"Tavix", {}};
  app.items = {item("About Tavix", Action::About), separator(), item("Settings\u2026", Action::OpenSettings),
               submenu("Theme", theme_items(appearance)), separator()};
  // Services and its separator go in together, so the other form does not end up with two
  // separators in a row.
  if (mac) {
    MenuItem services;
    services.kind = MenuItem::Kind::SystemServices;
    services.label = "Services";
    app.items.push_back(services);
    app.items.push_back(separator());
  }
  app.items.push_back(item("Hide Tavix", Action::Hide));
  if (mac) {
    app.items.push_back(item("Hide Others", Action::HideOthers));
    app.items.push_back(item("Show All", Action::ShowAll));
  }
  app.items.push_back(separator());
  app.items.push_back(item("Quit Tavix", Action::Quit));

  Menu file{"File",
            {item("New Connection\u2026", Action::NewConnection), item("Connection Manager", Action::ShowConnections),
             separator(), item("New Query Tab", Action::NewQuery, off),
             item("Open Table\u2026", Action::OpenTable, off), separator(), item("Close Tab", Action::CloseTab, off)}};

  Menu edit{"Edit",
            {edit_item("Undo", EditCommand::Undo), edit_item("Redo", EditCommand::Redo), separator(),
             edit_item("Cut", EditCommand::Cut), edit_item("Copy", EditCommand::Copy),
             edit_item("Paste", EditCommand::Paste), edit_item("Select All", EditCommand::SelectAll), separator(),
             item("Find\u2026", Action::Find), item("Command Palette\u2026", Action::OpenPalette)}};

  // The panel checks also require a connection: the default state has sidebar = true and connected
  // = false, so Sidebar shows disabled and unchecked. The HUD depends on its own flag alone.
  Menu view{"View",
            {item("Sidebar", Action::ToggleSidebar, off, state.connected && state.sidebar),
             item("Inspector", Action::ToggleInspector, off, state.connected && state.inspector),
             item("Performance HUD", Action::TogglePerfHud, false, state.hud), separator(),
             submenu("Theme", theme_items(appearance)), item("Toggle Light / Dark", Action::ToggleTheme), separator(),
             item("Increase Text Size", Action::ZoomIn), item("Decrease Text Size", Action::ZoomOut),
             item("Reset Text Size", Action::ZoomReset), separator(), item("Refresh", Action::Refresh, off)}};

  Menu query{"Query",
             {item("Run Statement", Action::RunStatement, off), item("Run All", Action::RunAll, off),
              item("Stop", Action::StopQuery, off), separator(), item("Explain", Action::Explain, off),
              item("Format SQL", Action::FormatSql, off), item("Toggle Comment", Action::ToggleComment, off),
              separator(), item("Save Changes", Action::CommitEdits, off), item("Insert Row", Action::InsertRow, off)}};

  Menu database{"Database",
                {item("Switch Database\u2026", Action::SwitchDatabase, off),
                 item("Open Table\u2026", Action::OpenTable, off), item("Refresh", Action::Refresh, off)}};

  Menu window{"Window", {item("Minimize", Action::Minimize), item("Zoom", Action::Zoom)}};
  Menu help{"Help", {item("Tavix Website", Action::OpenWebsite)}};

  // The order is the order on the bar. fill_menu_bar pairs menus with existing ones by position,
  // so a reordering shows up there as changed titles and items.
  return {app, file, edit, view, query, database, window, help};
}

}  // namespace tavix::menus
