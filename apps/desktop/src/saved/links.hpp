#pragma once
// Links between query tabs and saved queries, opening saved queries in tabs,
// and bringing a tab onto a saved query's database. UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "saved/tab_ref.hpp"
#include "tavix/lib/error.hpp"

namespace tavix::ui {
class Foreground;
}
namespace tavix_core::saved {
class SavedStore;
}

namespace tavix::saved {

/// Tab entity id -> linked saved-query id. Entries are never removed.
inline thread_local std::unordered_map<std::uint64_t, std::string> TAB_SAVED;

/// The store the glue works on: the shared one unless a test replaced it.
std::shared_ptr<tavix_core::saved::SavedStore> store();
/// Replaces the store (null: the shared one again). Tests.
void set_store(std::shared_ptr<tavix_core::saved::SavedStore> replacement);

/// The timers of `ensure_database`: Qt's unless a test replaced them.
ui::Foreground& timers();
void set_timers(ui::Foreground* replacement);

/// Links the tab to the saved query, replacing an earlier link.
void link(std::uint64_t tab, std::string saved_id);
/// The linked id while a saved query with it exists (the store syncs first).
std::optional<std::string> saved_id_for(std::uint64_t tab);

/// Shows an error's message as a notification on the window; a success
/// shows nothing.
void report(const tavix_core::Error* error, QWidget* window);
template <class T>
void report(const tavix_core::Result<T>& outcome, QWidget* window) {
  report(outcome.ok() ? nullptr : &outcome.error(), window);
}

/// How many tries `ensure_database` makes, and the wait after each.
inline constexpr int kDatabaseTries = 25;
inline constexpr int kDatabaseWaitMs = 250;

/// Brings the tab onto the database: a try now, then every 250 ms, up to 25
/// tries, asking the tab to switch while its database differs. `done` gets
/// true once the tab shows the database, false after the last try; it is
/// not called when the tab closes first.
void ensure_database(std::shared_ptr<TabRef> tab, std::string database, std::function<void(bool)> done = {});

/// Opens the SQL in a new tab of the host; with a saved query of that id, the
/// tab is linked to it, titled with its name and brought onto its database.
/// With `run`, all statements run (after the switch, when there is one; none
/// when the switch gives up) and the run is counted. Returns the tab.
std::shared_ptr<TabRef> open_in_workspace(Host& host, std::string sql, std::optional<std::string> saved_id, bool run);

/// Replaces the tab's editor text, titles it and clears its modified flag.
void load_into_tab(TabRef& tab, std::string name, std::string sql);

/// Calls `library::toggle` for the tab after the current event, unless the
/// window has gone by then.
void toggle_library(std::shared_ptr<TabRef> tab, QWidget* window);

namespace library {
/// Shows or hides the tab's library panel (the library panel fills it).
std::function<void(TabRef&, QWidget*)>& toggle_hook();
void toggle(TabRef& tab, QWidget* window);
}  // namespace library

}  // namespace tavix::saved

namespace tavix::app {
class Workspace;
}

namespace tavix::saved {

/// `open_in_workspace` on the application's workspace (the workspace module
/// defines it). The command palette opens saved queries through it.
std::shared_ptr<TabRef> open_in_workspace(app::Workspace& workspace, std::string sql,
                                          std::optional<std::string> saved_id, bool run, QWidget* window);
/// The host of the workspace held in `WORKSPACE` (the workspace sets it when
/// it is created; tests may set their own).
std::function<std::unique_ptr<Host>(QWidget* workspace)>& host_factory();
/// `open_in_workspace` on the workspace held in `WORKSPACE`; nothing without one.
void open_new_tab(std::string sql, std::optional<std::string> saved_id, bool run, QWidget* window);

}  // namespace tavix::saved
