/*
 * Wires a query tab to the saved-query side: its library side, the list of its own runs, and the
 * handlers for the save and toggle keys. The handlers reach the tab through a QPointer, so one
 * that fires after the tab is gone does nothing.
 */
#include "saved/actions.hpp"

#include <QTimer>

#include "app/env.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "saved/library_panel.hpp"
#include "saved/links.hpp"
#include "saved/save_dialog.hpp"
#include "saved/saved.hpp"
#include "saved/tabs_registry.hpp"

namespace tavix::saved {

void attach(Saved& saved, query::QueryTabView* tab) {
  saved.library.attach_side(tab);
  // The statements the tab runs feed its History "This tab" scope.
  tab->model()->registry_list = [&saved, id = tab->entity_id()] { return saved.tabs.runs_of(id); };
  keys::declare_context(tab, keys::kQueryTab);
  QPointer<query::QueryTabView> guard(tab);
  keys::on_action(tab, keys::Action::SaveQuery, [&saved, guard] {
    if (guard) save_dialog(saved, guard->window(), guard.data());
  });
  keys::on_action(tab, keys::Action::ToggleLibrary, [&saved, guard] {
    if (guard) toggle_library(saved, ref_of(guard.data()), guard->window());
  });
  if (!saved.dev_save_done && app::dev_env("TAVIX_DEV_SAVE")) {
    saved.dev_save_done = true;
    // Deferred to the event loop so that attach returns before the dialog opens.
    QTimer::singleShot(0, tab, [&saved, guard] {
      if (guard) save_dialog(saved, guard->window(), guard.data());
    });
  }
}

}  // namespace tavix::saved
