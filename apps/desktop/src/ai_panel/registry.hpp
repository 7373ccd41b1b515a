#pragma once
// The assistant panel of each query tab, keyed by the tab view's id: which
// tabs show it, the panel objects and the settings they read. The workspace
// owns one and reaches it from each query tab's env (cmd-j, "Ask AI to
// fix", TAVIX_DEV_AI).

#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "ai_panel/model/panel.hpp"
#include "app/tab_event.hpp"
#include "query/model/query_tab_env.hpp"

class QWidget;

namespace tavix::query {
class QueryTabView;
}

namespace tavix::ai_panel {

class PanelWidget;
class SettingsCache;

/// The services over the runtime and the tab's session; results come back
/// to the UI thread while `owner` lives. The settings are read from `cache`.
PanelServices live_services(QObject* owner, std::shared_ptr<tavix_core::Session> session,
                            std::shared_ptr<SettingsCache> cache);

/// The panels of one workspace's query tabs. UI thread. Deferred work holds
/// the registry alive through `shared_from_this`: make it with make_shared.
class Registry : public std::enable_shared_from_this<Registry> {
 public:
  /// `cache`: the settings of the panels and their settings dialog; none:
  /// a cache of the registry's own.
  explicit Registry(std::shared_ptr<SettingsCache> cache = nullptr);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const std::shared_ptr<SettingsCache>& settings() const { return settings_; }
  /// Whether the tab shows its panel.
  bool is_open(app::TabId id) const;
  /// The tab's panel, created on first use and placed above its editor (hidden).
  PanelWidget* ensure(app::TabId id, query::QueryTabView* tab);
  /// Shows or hides the panel, deferred until the current event is handled:
  /// opening focuses the question and refreshes the schema summary, closing
  /// cancels a running reply and focuses the editor.
  void toggle(app::TabId id, query::QueryTabView* tab);
  /// Opens the panel and asks for a fix of the failed statement.
  void ask_fix(app::TabId id, query::QueryTabView* tab, std::string sql, std::string error);
  /// Attaches a query tab when it is first shown: with TAVIX_DEV_AI set and no
  /// panel yet, the panel opens after the current event (and asks the value
  /// when it is 2 bytes or more).
  void attach(app::TabId id, query::QueryTabView* tab);
  /// Points a query tab's assistant calls here: the ToggleAi action (cmd-j)
  /// and the toolbar toggle the tab's panel, "Ask AI to fix" opens it with
  /// the failed statement, and the tab is attached when first shown.
  void wire_tab(query::QueryTabView& view, query::model::QueryTabEnv& env);

 private:
  void show(app::TabId id, query::QueryTabView* tab, bool open);

  std::shared_ptr<SettingsCache> settings_;
  std::set<app::TabId> open_;
  std::map<app::TabId, QPointer<PanelWidget>> panels_;
};

}  // namespace tavix::ai_panel
