#pragma once
// Key contexts and action handlers on widgets, and the dispatch of an action
// along the focus path (bubbling from the focused widget to the root, then
// the application-level handlers).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keys/action.hpp"

class QWidget;

namespace tavix::keys {

/// What a handler asks for after it ran.
enum class Flow { Stop, Propagate };

/// Declares the key context `name` on `widget` (as a rule a view's root).
void declare_context(QWidget* widget, std::string_view name);

/// The contexts declared from the outermost ancestor down to `focus`. The walk
/// goes through parent widgets across window boundaries, so a dialog opened
/// over the main window sees the window's contexts above its own.
std::vector<std::string> context_path(const QWidget* focus);

/// Attaches a handler of `action` to `widget`; it stops the action. A second
/// handler of the same action on the same widget replaces the first.
void on_action(QWidget* widget, Action action, std::function<void()> handler);

/// Like `on_action`, for a handler that may ask for propagation.
void on_action_flow(QWidget* widget, Action action, std::function<Flow()> handler);

/// The application-level handlers and the dispatch rule. UI thread only.
class Dispatcher {
 public:
  /// Registers a handler that runs whatever has the focus (replacing an earlier one).
  void on_app_action(Action action, std::function<void()> handler);
  bool has_app_handler(Action action) const { return app_.count(action) != 0; }
  void clear() { app_.clear(); }

  /// Runs the handlers of `action` from `from` up through its ancestors, then
  /// the application handler. True once one of them ran without asking for
  /// propagation. Handlers may delete widgets of the path.
  bool dispatch(Action action, QWidget* from) const;

 private:
  std::unordered_map<Action, std::function<void()>> app_;
};

/// The process-wide dispatcher.
Dispatcher& dispatcher();

/// The widget that receives keys now: the focused widget of an open popup,
/// else the application's focus widget, else the active window (its central
/// widget for a main window); may be null.
QWidget* focus_target();

/// Dispatches `action` through the process-wide dispatcher from `focus_target()`.
bool dispatch(Action action);

}  // namespace tavix::keys
