// The rail, the palette overlay and the settings dialog's content, wired to
// the workspace.

#include "app/desktop.hpp"
#include "app/services.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/text/utf8.hpp"
#include "theme/ui.hpp"
#include "workspace/hud.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/rail.hpp"
#include "workspace/settings_view.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

// The ids must match those set in rail_buttons; an unknown id does nothing. Branches that only
// change fields here call notify themselves, since nothing else would bring the change to the
// screen.
void Workspace::build_overlays() {
  QObject::connect(rail_, &RailView::clicked, this, [this](const QString& id) {
    if (id == "rail-open-sidebar") {
      sidebar_open = !sidebar_open;
      notify();
    } else if (id == "rail-explorer") {
      sidebar_open = !sidebar_open;
      // With a live connection, Explorer also leaves the connection list, so the workspace shows
      // again.
      if (active_conn()) show_connections = false;
      notify();
    } else if (id == "rail-search") {
      open_palette(PaletteMode::Everything);
    } else if (id == "rail-diagram") {
      const Conn* conn = active_conn();
      open_diagram(conn ? conn->current_database : std::string());
    } else if (id == "rail-backup") {
      open_backup(BackupPage::BackUp);
    } else if (id == "rail-server") {
      open_server();
    } else if (id == "rail-hud") {
      hud_open = !hud_open;
      if (hud_open) start_hud();
      notify();
    } else if (id == "rail-settings") {
      show_modal(Modal::of_kind(Modal::Kind::Settings));
      notify();
    }
  });
}

// Builds the input afresh from the current state on each call. This is cheap to repeat, as the
// rail compares the buttons and skips an unchanged list.
void Workspace::sync_rail() {
  RailInput in;
  if (const Conn* conn = active_conn()) {  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
    in.connected = true;
    in.driver = conn->profile.driver;
    // A connection without an active view leaves the kind empty, and no tab button is highlighted.
    if (auto view = conn->active_view()) in.active_kind = view->kind;
  }
  in.sidebar_open = sidebar_open;
  in.hud_open = hud_open;
  rail_->show_buttons(rail_buttons(in));
}

// The cast passes null through, so callers must check for a missing view, as sync_overlays does.
SettingsView* Workspace::settings_view() const { return qobject_cast<SettingsView*>(settings_view_.data()); }

void Workspace::sync_overlays() {
  palette_.sync();
  // Raised after the palette's turn, because PaletteView::show_palette raises its own layer and
  // could otherwise cover the dialog.
  if (modal_layer_->isVisible()) modal_layer_->raise();
  if (SettingsView* view = settings_view()) {
    SettingsState state;
    state.section = settings_section;
    state.look = services_.appearance();
    // Until the UI theme is installed there is no zoom to read, so 1.0 stands in.
    state.zoom = theme::ui_installed() ? theme::ui().zoom : 1.0f;
    state.hud_open = hud_open;
    state.data_dir = tavix_core::chars::utf8_lossy(tavix_core::config::data_dir().string());
    state.profiles = store->list().size();
    view->show_state(state);
  }
}

// The callbacks capture the workspace, so the view must not outlive it. They change the workspace
// and not the view, which gets its new values through sync_overlays.
QWidget* Workspace::render_settings(QWidget* parent) {
  SettingsActions actions;
  actions.section = [this](std::size_t i) {
    settings_section = i;
    notify();
  };
  actions.mode = [this](std::uint8_t mode) {
    services_.set_pref(mode, services_.system_is_dark());
    notify();
  };
  // Shares the palette's command, which checks the index and notifies.
  actions.theme = [this](std::size_t i) { run_cmd(PaletteCommand::Theme, i); };
  actions.zoom = [this](int step) {
    // Only the sign counts: -1 and -3 both zoom out once, and 0 resets.
    if (step < 0)
      services_.zoom_out();
    else if (step > 0)
      services_.zoom_in();
    else
      services_.zoom_reset();
    notify();
  };
  actions.hud = [this](bool on) {
    // An unchanged value returns early, so the HUD isn't started a second time.
    if (on == hud_open) return;
    hud_open = on;
    if (on) start_hud();
    notify();
  };
  actions.manage = [this] {
    // The dialog closes first, so the connection list doesn't open behind it.
    close_modal();
    show_connection_list();
  };
  actions.reveal = [] { desktop().reveal(tavix_core::config::data_dir()); };
  auto* view = new SettingsView(std::move(actions), parent);
  settings_view_ = view;
  // settings_view_ must be set before this call, which finds the view through it and fills in its
  // first state.
  sync_overlays();
  return view;
}

}  // namespace tavix::app
