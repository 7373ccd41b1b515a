#pragma once
// The assistant panel of each query tab, keyed by the tab view's id: which
// tabs show it, the panel objects, and the hook a query tab is attached
// through (cmd-j, "Ask AI to fix", TAVIX_DEV_AI).

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "ai_panel/core/panel.hpp"
#include "app/tab_event.hpp"

class QWidget;

namespace tavix::query {
class QueryTab;
}

namespace tavix::ai_panel {

class PanelWidget;

/// The services over the runtime and the tab's session; results come back
/// to the UI thread while `owner` lives.
PanelServices live_services(QObject* owner, std::shared_ptr<tavix_core::Session> session);

/// Whether the tab shows its panel.
bool is_open(app::TabId id);
/// The tab's panel, created on first use and placed above its editor (hidden).
PanelWidget* ensure(app::TabId id, query::QueryTab* tab);
/// Shows or hides the panel, deferred until the current event is handled:
/// opening focuses the question and refreshes the schema summary, closing
/// cancels a running reply and focuses the editor.
void toggle(app::TabId id, query::QueryTab* tab);
/// Opens the panel and asks for a fix of the failed statement.
void ask_fix(app::TabId id, query::QueryTab* tab, std::string sql, std::string error);
/// Attaches a query tab when it is first shown: with TAVIX_DEV_AI set and no
/// panel yet, the panel opens after the current event (and asks the value
/// when it is 2 bytes or more).
void attach(app::TabId id, query::QueryTab* tab);
/// Points the query tabs' assistant seams here: the ToggleAi action (cmd-j)
/// and the toolbar toggle the tab's panel, "Ask AI to fix" opens it with the
/// failed statement, and every tab is attached when first shown. Once, at
/// start-up.
void wire_query_hooks();
/// Opens the AI settings (set by the settings dialog's module).
void set_settings_opener(std::function<void(QWidget* window)> open);

}  // namespace tavix::ai_panel
