#pragma once
// What the title bar and the tab strip show, as plain items built from the
// workspace state.

#include <cstddef>
#include <string>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "theme/color.hpp"
#include "workspace/conn.hpp"

namespace tavix::app {

struct WorkspaceState;

/// One connection tab of the title bar.
struct ConnTabItem {
  std::string name;
  theme::Hsla color;
  tavix_core::Driver driver = tavix_core::Driver::Mysql;
  tavix_core::config::Environment environment = tavix_core::config::Environment::Local;
  bool read_only = false;
  bool active = false;
  friend bool operator==(const ConnTabItem&, const ConnTabItem&) = default;
};

/// One tab of the tab strip.
struct TabItem {
  TabKind kind = TabKind::Query;
  std::string label;
  /// A table tab that browses a view.
  bool view = false;
  bool busy = false;
  bool unsaved = false;
  bool active = false;
  friend bool operator==(const TabItem&, const TabItem&) = default;
};

/// The title bar's connection tabs, one per connection in order; a tab is
/// active when its connection is and the connection list is not shown.
std::vector<ConnTabItem> title_items(const WorkspaceState& state);

/// The environment badge text ("DEV", "STAGING", "PRODUCTION"); empty for local.
std::string environment_badge(tavix_core::config::Environment environment);

/// The tab strip's tabs of the active connection; empty without one.
std::vector<TabItem> tab_items(const WorkspaceState& state);

/// The icon of a tab ("icons/file-code.svg", ...; "icons/eye.svg" on a view).
std::string_view tab_icon(const TabItem& item);

}  // namespace tavix::app
