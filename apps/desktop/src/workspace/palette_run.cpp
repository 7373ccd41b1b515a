// The command palette's workspace side: opening it over the live sources,
// refiltering, confirming an item, and the commands it shares with the menus
// and key bindings.

#include "app/services.hpp"
#include "app/spawn.hpp"
#include "query/query_tab_view.hpp"
#include "saved/links.hpp"
#include "welcome/welcome.hpp"
#include "workspace/overload.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

// The pointers borrow from the active connection and the other lists are held by value, so the
// result must be used before that connection changes or goes away. open_palette collects from it
// at once and then drops it.
PaletteSources Workspace::palette_sources() const {
  PaletteSources src;
  const Conn* conn = active_conn();
  src.connected = conn != nullptr;
  if (conn) {
    src.driver = conn->profile.driver;
    // A connection without schema objects gives null here, which PaletteSources treats as no
    // source.
    src.objects = conn->objects ? &*conn->objects : nullptr;
    src.databases = &conn->databases;
  }
  src.themes = services_.appearance().themes;
  src.profiles = store->list();
  if (saved_store) {
    saved_store->sync();
    src.saved = saved_store->search(conn ? std::optional<std::string>(conn->profile.id) : std::nullopt, "");
  }
  if (conn && history_store) src.history = history_store->search(std::nullopt, "", 40);
  return src;
}

// The items are a snapshot: they own their strings, so they outlast the borrowed sources, and a
// table or profile added later shows up only when the palette is opened again.
void Workspace::open_palette(PaletteMode mode) {
  PaletteSources src = palette_sources();
  palette_.open(mode, collect_palette(mode, src));
  notify();
}

// A false result from the filter ends here without a notify, so nothing is redrawn for it.
void Workspace::filter_palette() {
  if (!palette_.filter()) return;
  notify();
}

void Workspace::close_palette() {
  palette_.close();
  refocus();
  notify();
}

// The state is taken out before the action runs. An action that opens a new palette, as
// SwitchDatabase does, therefore isn't undone by a later close of the old one.
void Workspace::palette_confirm() {
  std::optional<Palette> taken = palette_.take();
  if (!taken) return;
  const Palette& closed = *taken;
  const PItem* item = closed.selected();
  // The selection is null when the query matched nothing: Enter then closes the palette, hands the
  // focus back and runs no action.
  if (!item) {
    refocus();
    notify();
    return;
  }
  PAction action = item->action;
  // Focus goes back before the action runs, so whatever focus the action sets comes last and
  // stands.
  refocus();
  std::visit(Overload{
                 [this](const paction::Table& a) { open_table(a.database, a.table); },
                 [this](const paction::Database& a) { set_database(a.name); },
                 [this](const paction::Connection& a) { connect_profile(a.profile_id); },
                 [this](const paction::History& a) { new_query(a.sql); },
                 [this](const paction::Saved& a) {
                   // The item carries only the id, so the text is read afresh from the synced
                   // store. A query deleted while the palette was open is no longer found and
                   // nothing opens.
                   if (!saved_store) return;
                   saved_store->sync();
                   if (auto q = saved_store->get(a.id)) open_saved(q->sql, a.id, false);
                 },
                 [this](const paction::Command& a) { run_cmd(a.command, a.argument); },
             },
             action);
  notify();
}

// An id that is no longer in the store is ignored.
void Workspace::connect_profile(const std::string& profile_id) {
  auto profile = store->get(profile_id);
  if (!profile) return;
  // A locked keyring may prompt: the password is read off the UI thread.
  auto keep = store;
  // The worker captures the store handle and its own copy of the id, not the workspace. The copy
  // is needed because the reference may be gone once this call returns.
  ui::spawn_blocking(
      this, [keep, id = profile_id] { return keep->password(id).value_or(std::string()); },
      [this, profile = std::move(*profile)](tavix_core::Result<std::string> password) mutable {
        // A profile without a stored password and a failed read both end as an empty password, and
        // the connection is still tried.
        connect(std::move(profile), password.ok() ? std::move(*password) : std::string());
      });
}

void Workspace::open_saved(std::string sql, std::string id, bool run) {
  saved::open_in_workspace(*this, std::move(sql), id.empty() ? std::nullopt : std::optional<std::string>(id), run,
                           window());
}

// Only Theme reads the argument. Each case breaks to the shared notify at the end, also when its
// command had nothing to do.
void Workspace::run_cmd(PaletteCommand command, std::size_t argument) {
  switch (command) {
    case PaletteCommand::Theme: {
      Appearance look = services_.appearance();
      // The index may be stale or out of range: with 5 themes, argument 5 changes nothing.
      if (argument >= look.themes.size()) break;
      // The theme's own dark flag picks the setter, so choosing a dark theme doesn't call the
      // light one.
      if (look.themes[argument].dark) {
        services_.set_dark_theme(argument);
        services_.set_pref(0, true);
      } else {
        services_.set_light_theme(argument);
        services_.set_pref(1, false);
      }
      break;
    }
    case PaletteCommand::NewQuery:
      new_query(std::string());
      break;
    case PaletteCommand::SwitchDatabase:
      open_palette(PaletteMode::Databases);
      break;
    case PaletteCommand::ToggleTheme:
      services_.set_pref(services_.appearance().is_dark ? 1 : 0, true);
      break;
    case PaletteCommand::ToggleInspector:
      inspector_open = !inspector_open;
      break;
    case PaletteCommand::ToggleHud:
      hud_open = !hud_open;
      if (hud_open) start_hud();
      break;
    case PaletteCommand::ToggleSidebar:
      sidebar_open = !sidebar_open;
      break;
    case PaletteCommand::RunBenchmark:
      if (active_conn()) show_modal(Modal::of_kind(Modal::Kind::RunBench));
      break;
    case PaletteCommand::Disconnect:
      // Both are checked because `active` is dereferenced for the call.
      if (active_conn() && active) disconnect(*active);
      break;
    case PaletteCommand::NewConnection:
      show_connections = true;
      welcome->open_form();
      break;
    case PaletteCommand::Server:
      open_server();
      break;
    case PaletteCommand::ErDiagram: {
      const Conn* conn = active_conn();
      open_diagram(conn ? conn->current_database : std::string());
      break;
    }
    case PaletteCommand::JoinBuilder:
      open_join_builder();
      break;
    case PaletteCommand::Settings:
      show_modal(Modal::of_kind(Modal::Kind::Settings));
      break;
    case PaletteCommand::Refresh:
      refresh();
      break;
    case PaletteCommand::ZoomIn:
      zoom_step([this] { services_.zoom_in(); });
      break;
    case PaletteCommand::ZoomOut:
      zoom_step([this] { services_.zoom_out(); });
      break;
    case PaletteCommand::ZoomReset:
      zoom_step([this] { services_.zoom_reset(); });
      break;
  }
  notify();
}

}  // namespace tavix::app
