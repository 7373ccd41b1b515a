// Tabs of the active connection and the events their views send.

#include <QPointer>

#include "ai_panel/registry.hpp"
#include "erd/erd_view.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "join_builder/open.hpp"
#include "query/query_tab_view.hpp"
#include "saved/actions.hpp"
#include "saved/save_dialog.hpp"
#include "saved/saved.hpp"
#include "saved/tab_ref.hpp"
#include "server/server_tab.hpp"
#include "table/table_tab_view.hpp"
#include "widgets/toast.hpp"
#include "workspace/overload.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

// The callbacks stored in env run after this call returns, so they hold the view through a
// QPointer and skip their work once it is deleted. The plain pointer to the saved-query side is
// used only while the view still exists.
query::model::QueryTabEnv Workspace::query_env(query::QueryTabView& view) {
  QPointer<query::QueryTabView> w(&view);
  query::model::QueryTabEnv env;
  saved::Saved* side = saved_.get();
  env.save = [w, side] {
    if (w) saved::save_dialog(*side, w->window(), w);
  };
  // A guard of its own: after the toggle the workspace redraws if it still exists, whether or not
  // the view does.
  QPointer<Workspace> self(this);
  env.library = [w, side, self] {
    if (w) saved::toggle_library(*side, saved::ref_of(w), w->window());
    // The inspector may yield to the panel, or come back.
    if (self) self->notify();
  };
  env.join = [w] {
    if (w) join_builder::open_for_tab(w);
  };
  ai_panels_->wire_tab(view, env);
  env.params = query_params_;
  return env;
}

// Opens a query tab on the active connection and returns its view, or null when there is no label
// to give it. The label test has to stay ahead of the dereference of active_conn, which has no
// null check here.
query::QueryTabView* Workspace::new_query(std::string sql) {
  auto label = next_query_label();
  if (!label) return nullptr;
  Conn& conn = *active_conn();
  query::QueryTabInit init;
  init.title = *label;
  init.session = conn.session;
  init.database = conn.current_database;
  for (const auto& db : conn.databases) init.databases.push_back(db.name);
  init.sql = std::move(sql);
  init.mode = query::result_mode_from_env();
  init.grid = grid::desktop_services();
  // The view does not exist yet, so its environment is given as a factory that takes the view as
  // an argument.
  init.env = [this](query::QueryTabView& view) { return query_env(view); };
  auto* tab = new query::QueryTabView(std::move(init), made_tab_body());
  // The view is a child of the tab stack but not yet one of its pages. Hidden, it cannot show over
  // the current page before add_tab puts it in.
  tab->hide();
  tab->open_console();
  // One id ties the parts together: the view's entity id, the saved-tab registration and the
  // subscription made in add_tab carry it, and close_tab unregisters by it.
  TabView view{TabKind::Query, next_tab_id(), tab};
  tab->set_entity_id(view.id);
  saved::attach(*saved_, tab);
  saved_->tabs.register_tab(view.id, saved::tabs::key_for(conn.profile.id), saved::ref_of(tab));
  add_tab(view);
  tab->editor()->setFocus();
  return tab;
}

void Workspace::add_tab(TabView view) {
  QMetaObject::Connection subscription;
  // Each handler captures the tab's id and not its index, since indexes shift when an earlier tab
  // closes. A view of any other type leaves the connection empty, so no events are taken from it.
  if (auto* q = view.as<query::QueryTabView>())
    subscription = QObject::connect(q, &query::QueryTabView::tab_event, this,
                                    [this, id = view.id](const TabEvent& e) { on_tab_event(e, id); });
  else if (auto* srv = view.as<server::ServerTab>())
    subscription = QObject::connect(srv, &server::ServerTab::tab_event, this,
                                    [this, id = view.id](const TabEvent& e) { on_tab_event(e, id); });
  else if (auto* t = view.as<table::TableTabView>())
    subscription = QObject::connect(t, &table::TableTabView::tab_event, this,
                                    [this, id = view.id](const TabEvent& e) { on_tab_event(e, id); });
  else if (auto* d = view.as<erd::ErdView>())
    subscription = QObject::connect(d, &erd::ErdView::tab_event, this,
                                    [this, id = view.id](const TabEvent& e) { on_tab_event(e, id); });
  Tab tab(view, subscription);
  // A tab that is not accepted ends here, before the stack gets a page or anything is redrawn.
  if (!append_tab(std::move(tab))) return;
  // made_tab_body creates the stack on first use, so tab_body_ is set by the time addWidget needs
  // it. The index test keeps a view that is already a page from being added again.
  if (QWidget* w = view.view.data(); w && made_tab_body()->indexOf(w) < 0) tab_body_->addWidget(w);
  sync_visibility();
  notify();
}

void Workspace::close_tab(std::size_t index) {
  Conn* conn = active_conn();
  if (!conn || index >= conn->tabs.size()) return;
  // A reference into the tab list: it must not be used after remove_tab below, which is why
  // cancelling and unregistering come first.
  const TabView& view = conn->tabs[index].view;
  if (view.kind == TabKind::Query) {
    if (auto* q = view.as<query::QueryTabView>()) {
      q->cancel();
      q->update();
    }
    // An unregistered tab hands back its key, and that key is flushed at once, while a tab that
    // was not registered has nothing to flush.
    if (auto key = saved_->tabs.unregister_tab(view.id)) saved_->tabs.flush_key(*key);
  }
  remove_tab(index);
  sync_visibility();
  notify();
}

// An index past the end leaves the active tab as it was, but the redraw is still asked for.
void Workspace::activate_tab(std::size_t index) {
  if (Conn* conn = active_conn(); conn && index < conn->tabs.size()) conn->active_tab = index;
  sync_visibility();
  notify();
}

// Handles what a view reports, with the id of the tab it came from. Most cases change state and
// end in notify, so several events in a row cost one sync.
void Workspace::on_tab_event(const TabEvent& event, std::optional<TabId> from) {
  std::visit(
      Overload{
          [this](const tab_event::Changed&) { notify(); },
          [this](const tab_event::SelectionChanged&) {
            sync_inspector();
            notify();
          },
          [this, from](const tab_event::ShowModal& e) {
            // The event is const, so the modal is copied before its owner is filled in. An owner
            // the view has set itself is kept.
            Modal m = e.modal;
            if (!m.owner) m.owner = from;
            show_modal(std::move(m));
          },
          [this](const tab_event::OpenTable& e) { open_table_key(e.database, e.table, e.filter, e.back, e.section); },
          [this](const tab_event::Close& e) {
            Conn* conn = active_conn();
            if (!conn) return;
            // The order of the tests matters: e.back is dereferenced in the last one, so it has to
            // be known to hold a value first.
            if (e.back && !conn->tabs.empty() && back_to(*e.back)) sync_visibility();
            notify();
          },
          [this](const tab_event::Toast& e) { toast(e.text); },
          [this](const tab_event::OpenQuery& e) {
            if (auto* tab = new_query(e.sql)) tab->run_all();
          },
      },
      event);
}

// Gives the keyboard back to the active tab. With an active view of another kind the focus stays
// where it is; the workspace takes it only when there is no connection or no active view.
void Workspace::refocus() {
  if (const Conn* conn = active_conn()) {  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
    if (auto view = conn->active_view()) {
      if (auto* q = view->as<query::QueryTabView>()) q->editor()->setFocus();
      if (auto* t = view->as<table::TableTabView>()) t->focus_grid();
      if (auto* s = view->as<server::ServerTab>()) s->focus_grid();
      return;
    }
  }
  setFocus();
}

void Workspace::sync_visibility() {
  Conn* conn = active_conn();
  if (!conn) return;
  for (std::size_t k = 0; k < conn->tabs.size(); ++k) {
    const TabView& view = conn->tabs[k].view;
    // Only server views get this property. With three server tabs and active_tab at 1, the values
    // set are false, true, false.
    if (view.kind == TabKind::Server && view.view) view.view->setProperty("shown", k == conn->active_tab);
  }
}

void Workspace::toast(const std::string& text) { widgets::toast(window(), QString::fromStdString(text)); }

}  // namespace tavix::app
