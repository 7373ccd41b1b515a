#pragma once
// A dialog request of a tab or of the workspace. Tabs never open dialogs
// themselves: they send a Modal and the workspace shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavix::app {

/// One line of the parameter prompt: a name, its value and whether the value
/// goes into the SQL as typed (raw) or as a quoted literal.
struct ParamEntry {
  std::string name;
  std::string value;
  bool raw = false;
  friend bool operator==(const ParamEntry&, const ParamEntry&) = default;
};

/// One dialog: a title, its text and, for a confirmation, the action that
/// runs only on OK.
struct Modal {
  enum class Kind { Message, Confirm, Rename, Params };
  Kind kind = Kind::Message;
  std::string title;
  std::string text;
  /// Rename: the id of the query tab's view.
  std::uint64_t tab = 0;
  /// Runs on OK, never on Cancel; shared so that a clone runs the same action.
  std::shared_ptr<std::function<void()>> action;
  /// Confirm: the button's text and whether it shows the warning colour.
  std::string button;
  bool flag = false;
  /// Params: the prompt's lines, and what runs with the edited lines on OK.
  std::vector<ParamEntry> params;
  std::shared_ptr<std::function<void(std::vector<ParamEntry>)>> on_params;
};

}  // namespace tavix::app
