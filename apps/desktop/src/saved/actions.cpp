#include "saved/actions.hpp"

#include <QTimer>

#include "app/env.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "query/core/query_tab.hpp"
#include "query/query_tab.hpp"
#include "saved/library_panel.hpp"
#include "saved/links.hpp"
#include "saved/save_dialog.hpp"
#include "saved/tabs_registry.hpp"

namespace tavix::saved {

namespace {
thread_local bool DEV_SAVE_DONE = false;
}

void attach(query::QueryTab* tab) {
  library::install();
  library::attach_side(tab);
  // The statements the tab runs feed its History "This tab" scope.
  tab->model()->registry_list = [id = tab->entity_id()] { return tabs::runs_of(id); };
  keys::declare_context(tab, keys::kQueryTab);
  QPointer<query::QueryTab> guard(tab);
  keys::on_action(tab, keys::Action::SaveQuery, [guard] {
    if (guard) save_dialog(guard->window(), guard.data());
  });
  keys::on_action(tab, keys::Action::ToggleLibrary, [guard] {
    if (guard) toggle_library(ref_of(guard.data()), guard->window());
  });
  if (!DEV_SAVE_DONE && app::dev_env("TAVIX_DEV_SAVE")) {
    DEV_SAVE_DONE = true;
    QTimer::singleShot(0, tab, [guard] {
      if (guard) save_dialog(guard->window(), guard.data());
    });
  }
}

}  // namespace tavix::saved
