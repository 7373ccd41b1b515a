// The window-level actions, handled on the workspace's root whatever has the
// focus inside it; the HUD loop and the zoom toast's timer.

#include <QTimer>

#include "app/build_info.hpp"
#include "app/desktop.hpp"
#include "app/services.hpp"
#include "grid/model/grid_owner.hpp"
#include "keys/dispatch.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

using keys::Action;

// Registers the handlers on the workspace itself. Those that act on a connection call
// active_conn() when they run, not when they are bound, so they follow a later change of
// connection and do nothing to tabs when there is none.
void Workspace::bind_actions() {
  keys::on_action(this, Action::NewQuery, [this] { new_query(std::string()); });
  keys::on_action(this, Action::CloseTab, [this] {
    if (Conn* conn = active_conn()) close_tab(conn->active_tab);
  });
  // The order matters: the position in this array is the tab index that the action selects.
  static constexpr Action kSelect[] = {Action::SelectTab1, Action::SelectTab2, Action::SelectTab3,
                                       Action::SelectTab4, Action::SelectTab5, Action::SelectTab6,
                                       Action::SelectTab7, Action::SelectTab8, Action::SelectTab9};
  for (std::size_t n = 0; n < 9; ++n) {
    keys::on_action(this, kSelect[n], [this, n] {
      if (Conn* conn = active_conn(); conn && !conn->tabs.empty()) {
        // The ninth action means the last tab, whatever their number: with 12 tabs it selects
        // index 11, with 4 tabs index 3. The others need their tab to exist, so SelectTab6 with 4
        // tabs leaves the selection alone. The empty check above keeps size() - 1 from wrapping
        // round.
        if (n == 8)
          conn->active_tab = conn->tabs.size() - 1;
        else if (n < conn->tabs.size())
          conn->active_tab = n;
      }
      sync_visibility();
      notify();
    });
  }
  keys::on_action(this, Action::OpenPalette, [this] { open_palette(PaletteMode::Everything); });
  keys::on_action(this, Action::ShowConnections, [this] { show_connection_list(); });
  keys::on_action(this, Action::Minimize, [this] { window()->showMinimized(); });
  keys::on_action(this, Action::Zoom, [this] {
    QWidget* w = window();
    w->isMaximized() ? w->showNormal() : w->showMaximized();
  });
  keys::on_action(this, Action::OpenTable, [this] { open_palette(PaletteMode::Tables); });
  keys::on_action(this, Action::SwitchDatabase, [this] { open_palette(PaletteMode::Databases); });
  keys::on_action(this, Action::ToggleSidebar, [this] {
    sidebar_open = !sidebar_open;
    notify();
  });
  keys::on_action(this, Action::ToggleInspector, [this] {
    inspector_open = !inspector_open;
    notify();
  });
  keys::on_action(this, Action::TogglePerfHud, [this] {
    hud_open = !hud_open;
    // The loop is started only on opening; closing just clears the flag here.
    if (hud_open) start_hud();
    notify();
  });
  keys::on_action(this, Action::ZoomIn, [this] { zoom_step([this] { services_.zoom_in(); }); });
  keys::on_action(this, Action::ZoomOut, [this] { zoom_step([this] { services_.zoom_out(); }); });
  keys::on_action(this, Action::ZoomReset, [this] { zoom_step([this] { services_.zoom_reset(); }); });
  keys::on_action(this, Action::OpenSettings, [this] {
    show_modal(Modal::of_kind(Modal::Kind::Settings));
    notify();
  });
  keys::on_action(this, Action::About, [this] { show_about(); });
  keys::on_action(this, Action::OpenWebsite, [] { desktop().open_url(std::string(kWebsite)); });
  keys::on_action(this, Action::Refresh, [this] {
    refresh();
    notify();
  });
  keys::on_action(this, Action::CommitEdits, [this] {
    Conn* conn = active_conn();
    if (!conn) return;  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
    // Commits only from query and table tabs. The cast gives null when the view is gone or is no
    // GridOwner, and the action then does nothing.
    if (auto view = conn->active_view(); view && (view->kind == TabKind::Query || view->kind == TabKind::Table))
      if (auto* owner = dynamic_cast<grid::GridOwner*>(view->view.data())) owner->commit();
  });
}

// The time must be stored before flash_zoom runs, because flash_zoom copies it to recognise its
// own flash later.
void Workspace::zoom_step(const std::function<void()>& step) {
  step();
  zoom_flash = std::chrono::steady_clock::now();
  flash_zoom();
  notify();
}

void Workspace::start_hud() {
  // One timer: starting again replaces the running loop.
  hud_timer_->start(hud_interval_ms);
}

// Each call starts its own timer, and only the one for the latest step may clear the toast. After
// two quick steps the first timer finds a newer time in zoom_flash and returns, so the toast stays
// until zoom_flash_ms after the second. With `this` as context, the callback is dropped if the
// workspace is destroyed first.
void Workspace::flash_zoom() {
  auto at = zoom_flash;
  QTimer::singleShot(zoom_flash_ms, this, [this, at] {
    if (zoom_flash != at) return;
    zoom_flash.reset();
    notify();
  });
}

}  // namespace tavix::app
