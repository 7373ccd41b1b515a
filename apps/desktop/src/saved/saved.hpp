#pragma once
// The saved-query side of one workspace: the links of tabs to saved queries,
// the registry of open query tabs with its autosave, and the library panels.
// The workspace creates it and hands it to whoever needs it. UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "saved/library_panel.hpp"
#include "saved/links.hpp"
#include "saved/tab_ref.hpp"
#include "saved/tabs_registry.hpp"

namespace tavix::ui {
class Foreground;
}
namespace tavix_core::history {
class History;
}
namespace tavix_core::saved {
class SavedStore;
}

namespace tavix::saved {

/// What the saved-query side works with; every field may stay empty.
struct SavedEnv {
  /// The saved queries; null: the shared store.
  std::shared_ptr<tavix_core::saved::SavedStore> store{};
  /// The history the library lists; null: the shared one.
  std::shared_ptr<tavix_core::history::History> history{};
  /// The timers of the database switches, the autosave and the library's
  /// poll; null: Qt's.
  ui::Foreground* timers = nullptr;
  /// The workspace new tabs open in; empty or returning null: none opens.
  std::function<std::unique_ptr<Host>()> host{};
};

class Saved {
 public:
  explicit Saved(SavedEnv env = {});
  ~Saved();
  Saved(const Saved&) = delete;
  Saved& operator=(const Saved&) = delete;

  Links links;
  tabs::Registry tabs;
  library::Library library;
  /// Set once TAVIX_DEV_SAVE opened the Save Query dialog.
  bool dev_save_done = false;

  /// `Links::open_in_workspace` on the host; nothing without one.
  void open_new_tab(std::string sql, std::optional<std::string> saved_id, bool run);

 private:
  std::function<std::unique_ptr<Host>()> host_;
};

}  // namespace tavix::saved
