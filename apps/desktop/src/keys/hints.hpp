#pragma once
// Texts that name shortcuts, in the form of the platform (macOS keeps its
// symbols exactly; elsewhere the labels of `keys::label_for`).

#include <string>

#include "tavix/platform/texts.hpp"

namespace tavix::keys {

using tavix_core::platform::kBuildOs;
using tavix_core::platform::Os;

/// The query editor's placeholder: "SELECT …   (⌘↩ runs the statement at the cursor)".
std::string run_placeholder(Os os = kBuildOs);
/// The settings' zoom hint: "… ⌘+ / ⌘− / ⌘0 anywhere."
std::string zoom_hint(Os os = kBuildOs);
/// The settings' connection hint: "Set per connection in the Connection Manager (⌥⌘C)."
std::string connections_hint(Os os = kBuildOs);
/// The diagram's status hint: "Drag to pan · ⌘-scroll / pinch to zoom · double-click to focus".
std::string diagram_hint(Os os = kBuildOs);

}  // namespace tavix::keys
