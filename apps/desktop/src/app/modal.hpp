#pragma once
// A dialog request of a tab or of the workspace. Tabs never open dialogs
// themselves: they send a Modal and the workspace shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavix::app {

/// One dialog: a title, its text and, for a confirmation, the action that
/// runs only on OK.
struct Modal {
  enum class Kind { Message, Confirm, Rename };
  Kind kind = Kind::Message;
  std::string title;
  std::string text;
  /// Rename: the id of the query tab's view.
  std::uint64_t tab = 0;
  /// Runs on OK, never on Cancel; shared so that a clone runs the same action.
  std::shared_ptr<std::function<void()>> action;
};

}  // namespace tavix::app
