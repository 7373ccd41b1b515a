#pragma once
// A dialog request of a tab or of the workspace. Tabs never open dialogs
// themselves: they send a Modal and the workspace shows it.

#include <functional>
#include <memory>
#include <string>

namespace tavix::app {

/// One dialog: a title, its text and, for a confirmation, the action that
/// runs only on OK.
struct Modal {
  enum class Kind { Message, Confirm };
  Kind kind = Kind::Message;
  std::string title;
  std::string text;
  /// Runs on OK, never on Cancel; shared so that a clone runs the same action.
  std::shared_ptr<std::function<void()>> action;
};

}  // namespace tavix::app
