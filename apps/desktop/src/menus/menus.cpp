/*
 * Keeps the application menus in step with the menu state and the appearance. init stores the
 * services, registers the application-wide action handlers and builds the menus for the first
 * time; later state or appearance changes go through refresh, which rebuilds the whole list and
 * fills one menu bar from it. All of it lives in one Globals object, so calls before init find
 * empty menus and refresh does nothing.
 */
#include "menus/menus.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap.hpp"
#include "menus/qt_menus.hpp"
#include "tavix/lib/dev_env.hpp"

namespace tavix::menus {
namespace {

using keys::Action;

struct Globals {
  bool initialized = false;
  /// Set once by init; the handlers hold it too.
  std::shared_ptr<const app::AppServices> services;
  MenuState state;
  std::vector<Menu> stored;
  // QPointer turns null when Qt destroys the bar, so refresh can test it instead of touching a
  // dead widget.
  QPointer<QMenuBar> platform_bar;
  QPointer<QMenuBar> in_window_bar;
  std::size_t builds = 0;
};

Globals& globals() {
  static Globals g;
  return g;
}

void hide_application() {
  // No application hiding outside macOS: minimise the windows instead.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->isVisible()) w->showMinimized();
}

void choose_theme(const app::AppServices& h, std::size_t number) {
  // Both limits are inclusive: numbers up to kLastDarkTheme are dark, the following ones up to
  // kLastTheme light, and higher ones are ignored. The mode changes along with the theme, so the
  // chosen theme is the one in use.
  if (number <= app::kLastDarkTheme) {
    h.set_dark_theme(number);
    h.set_pref(app::kModeDark, false);
  } else if (number <= app::kLastTheme) {
    h.set_light_theme(number);
    h.set_pref(app::kModeLight, false);
  }
}

void register_handlers(keys::Dispatcher& d, const std::shared_ptr<const app::AppServices>& services) {
  // The lambdas capture h by value, which copies the shared pointer and keeps the services alive
  // as long as a handler exists.
  const auto& h = services;
  d.on_app_action(Action::Quit, [] { QApplication::quit(); });
  d.on_app_action(Action::Hide, hide_application);
  // Hiding other applications, and showing them again, has no meaning here.
  d.on_app_action(Action::HideOthers, [] {});
  d.on_app_action(Action::ShowAll, [] {});
  d.on_app_action(Action::ThemeModeDark, [h] { h->set_pref(app::kModeDark, false); });
  d.on_app_action(Action::ThemeModeLight, [h] { h->set_pref(app::kModeLight, false); });
  d.on_app_action(Action::ThemeModeSystem, [h] { h->set_pref(app::kModeSystem, h->system_is_dark()); });
  // n is captured by value, so each handler keeps its own theme number.
  for (std::size_t n = 0; n < 16; ++n) d.on_app_action(keys::theme_action(n), [h, n] { choose_theme(*h, n); });
  // The two menu items that name a palette command do that command.
  d.on_app_action(Action::NewConnection, [h] { h->new_connection(); });
  d.on_app_action(Action::ToggleTheme,
                  [h] { h->set_pref(h->appearance().is_dark ? app::kModeLight : app::kModeDark, false); });
}

}  // namespace

void init(app::AppServices services) {
  Globals& g = globals();
  g.state = MenuState{};
  g.services = std::make_shared<const app::AppServices>(std::move(services));
  register_handlers(keys::dispatcher(), g.services);
  // The bindings go in before refresh, because filling a bar reads the key map. The flag must be
  // set by then too, or refresh would return without building.
  keys::keymap().add(keys::app_bindings());
  g.initialized = true;
  refresh();
}

bool initialized() { return globals().initialized; }

void refresh() {
  Globals& g = globals();
  if (!g.initialized) return;
  // Replaces the stored list, so references into the menus from stored_menus do not survive a
  // refresh.
  g.stored = build_menus(g.state, g.services->appearance());
  ++g.builds;
  if (tavix_core::dev_env("TAVIX_DEV_MENUBAR")) {
    if (g.in_window_bar) fill_menu_bar(*g.in_window_bar, g.stored, keys::keymap());
    return;
  }
  if (g.platform_bar) fill_menu_bar(*g.platform_bar, g.stored, keys::keymap());
}

const MenuState& state() { return globals().state; }

void set_state(const MenuState& next) {
  Globals& g = globals();
  // An unchanged state costs no rebuild and leaves the build count alone.
  if (g.state == next) return;
  g.state = next;
  refresh();
}

void attach_platform_bar(QMenuBar* bar) {
  Globals& g = globals();
  g.platform_bar = bar;
  // A bar attached after init gets the stored menus at once without a new build; one attached
  // earlier is filled by the refresh in init. Null detaches the bar.
  if (bar && g.initialized && !tavix_core::dev_env("TAVIX_DEV_MENUBAR")) fill_menu_bar(*bar, g.stored, keys::keymap());
}

void set_in_window_bar(QMenuBar* bar) { globals().in_window_bar = bar; }
QMenuBar* in_window_bar() { return globals().in_window_bar; }

const std::vector<Menu>& stored_menus() { return globals().stored; }

std::size_t build_count() { return globals().builds; }

}  // namespace tavix::menus
