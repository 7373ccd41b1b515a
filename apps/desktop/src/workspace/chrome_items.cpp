/*
 * Reads the workspace state and turns it into plain items for the title bar and the tab strip.
 * title_items covers the connections, tab_items the tabs of the active one, and tab_icon then
 * picks an icon from a finished TabItem alone. Nothing is cached, so the items are a snapshot and
 * must be built again after the state changes.
 */
#include "erd/erd_view.hpp"
#include "query/query_tab_view.hpp"
#include "table/model/texts.hpp"
#include "table/table_tab_view.hpp"
#include "workspace/chrome.hpp"
#include "workspace/state.hpp"

namespace tavix::app {

using tavix_core::config::Environment;

std::vector<ConnTabItem> title_items(const WorkspaceState& state) {
  std::vector<ConnTabItem> items;
  for (std::size_t i = 0; i < state.conns.size(); ++i) {
    const auto& p = state.conns[i].profile;
    // At most one item is active: with three connections and active at 1, only the second is, and
    // none while the connection list is shown.
    items.push_back(ConnTabItem{p.name, theme::parse_hex(p.color), p.driver, p.environment, p.read_only,
                                state.active == i && !state.show_connections});
  }
  return items;
}

std::string environment_badge(Environment environment) {
  switch (environment) {
    case Environment::Local:
      return {};
    case Environment::Development:
      return "DEV";
    case Environment::Staging:
      return "STAGING";
    case Environment::Production:
      return "PRODUCTION";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new environment is not handled above.
  return {};
}

std::vector<TabItem> tab_items(const WorkspaceState& state) {
  std::vector<TabItem> items;
  const Conn* conn = state.active_conn();
  if (!conn) return items;
  for (std::size_t k = 0; k < conn->tabs.size(); ++k) {
    const TabView& view = conn->tabs[k].view;
    TabItem item;
    item.kind = view.kind;
    item.active = k == conn->active_tab;
    switch (view.kind) {
      case TabKind::Query:
        // The cast can give null; the item then keeps its empty label and cleared flags.
        if (auto* q = view.as<query::QueryTabView>()) {
          item.label = q->title();
          item.busy = q->running();
        }
        break;
      case TabKind::Table:
        if (auto* t = view.as<table::TableTabView>()) {
          item.label = t->model()->table_key();
          item.view = t->model()->is_view();
          item.busy = table::loading(*t->model());
          const auto& edits = t->model()->grid()->edits;
          // The edits may be absent, so the pointer is tested before the count.
          item.unsaved = edits && edits->count() > 0;
        }
        break;
      case TabKind::Server:
        item.label = "Server";
        break;
      case TabKind::Backup:
        item.label = "Backups";
        break;
      case TabKind::Erd:
        // Stands as the label when the view is not available; otherwise the schema is added below.
        item.label = "Diagram";
        if (auto* d = view.as<erd::ErdView>()) {
          const erd::ErdTab& tab = d->tab();
          // The two escaped bytes are the UTF-8 form of a middle dot, so the schema "shop" gives
          // "Diagram · shop".
          item.label = "Diagram \xC2\xB7 " + tab.schema;
          item.busy = tab.loading;
          item.unsaved = tab.designer && !tab.designer->statements().empty();
        }
        break;
    }
    // Added even when the view was null, so that item k stays tab k of the connection.
    items.push_back(std::move(item));
  }
  return items;
}

std::string_view tab_icon(const TabItem& item) {
  switch (item.kind) {
    case TabKind::Query:
      return "icons/file-code.svg";
    case TabKind::Table:
      return item.view ? "icons/eye.svg" : "icons/table.svg";
    case TabKind::Server:
      return "icons/server.svg";
    case TabKind::Backup:
      return "icons/hard-drive.svg";
    case TabKind::Erd:
      return "icons/network.svg";
  }
  return "icons/file-code.svg";
}

}  // namespace tavix::app
