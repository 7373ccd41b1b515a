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
class Loop;
}  // namespace tavix::ui
namespace tavix_core::saved {
class SavedStore;
}

namespace tavix::saved {

class Saved;

/// How many tries `ensure_database` makes, and the wait after each.
inline constexpr int kDatabaseTries = 25;
inline constexpr int kDatabaseWaitMs = 250;

/// The links of tabs to saved queries, and the database switches running
/// for them. UI thread.
class Links {
 public:
  /// A null store is the shared one; null timers are Qt's.
  explicit Links(std::shared_ptr<tavix_core::saved::SavedStore> store = nullptr, ui::Foreground* timers = nullptr);
  ~Links();
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;

  /// The store the glue works on.
  std::shared_ptr<tavix_core::saved::SavedStore> store() const;
  /// The timers of `ensure_database`.
  ui::Foreground& timers() const;

  /// Links the tab to the saved query, replacing an earlier link.
  void link(std::uint64_t tab, std::string saved_id);
  /// The linked id while a saved query with it exists (the store syncs first).
  std::optional<std::string> saved_id_for(std::uint64_t tab) const;
  /// Tab entity id -> linked saved-query id. Entries are never removed.
  const std::unordered_map<std::uint64_t, std::string>& tab_links() const { return tab_saved_; }

  /// Brings the tab onto the database: a try now, then every 250 ms, up to 25
  /// tries, asking the tab to switch while its database differs. `done` gets
  /// true once the tab shows the database, false after the last try; it is
  /// not called when the tab closes first, nor after the links are gone.
  void ensure_database(std::shared_ptr<TabRef> tab, std::string database, std::function<void(bool)> done = {});

  /// Opens the SQL in a new tab of the host; with a saved query of that id, the
  /// tab is linked to it, titled with its name and brought onto its database.
  /// With `run`, all statements run (after the switch, when there is one; none
  /// when the switch gives up) and the run is counted. Returns the tab.
  std::shared_ptr<TabRef> open_in_workspace(Host& host, std::string sql, std::optional<std::string> saved_id, bool run);

 private:
  std::shared_ptr<tavix_core::saved::SavedStore> store_;
  ui::Foreground* timers_;
  std::unordered_map<std::uint64_t, std::string> tab_saved_;
  // The running `ensure_database` tasks, by a number of their own.
  std::unordered_map<std::uint64_t, std::unique_ptr<ui::Loop>> tasks_;
  std::uint64_t next_task_ = 0;
};

/// Shows an error's message as a notification on the window; a success
/// shows nothing.
void report(const tavix_core::Error* error, QWidget* window);
template <class T>
void report(const tavix_core::Result<T>& outcome, QWidget* window) {
  report(outcome.ok() ? nullptr : &outcome.error(), window);
}

/// Replaces the tab's editor text, titles it and clears its modified flag.
void load_into_tab(TabRef& tab, std::string name, std::string sql);

/// Shows or hides the library for the tab after the current event, unless
/// the window has gone by then.
void toggle_library(Saved& saved, std::shared_ptr<TabRef> tab, QWidget* window);

}  // namespace tavix::saved

namespace tavix::app {
class Workspace;
}

namespace tavix::saved {

/// `open_in_workspace` on the application's workspace (the workspace module
/// defines it). The command palette opens saved queries through it.
std::shared_ptr<TabRef> open_in_workspace(app::Workspace& workspace, std::string sql,
                                          std::optional<std::string> saved_id, bool run, QWidget* window);

}  // namespace tavix::saved
