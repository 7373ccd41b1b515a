/*
 * Stores key contexts and action handlers on widgets and runs an action along the parent chain.
 * Contexts are dynamic properties, collected into a path from outermost to innermost; handlers sit
 * in a child object of their widget. Dispatch tries the widgets from the inside out and turns to
 * the application handler only if none of them stopped the action.
 */
#include "keys/dispatch.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace tavix::keys {
namespace {

constexpr const char* kContextProperty = "tavixKeyContext";

// The handlers attached to one widget, kept as its child so they die with it.
class ActionHandlers : public QObject {
 public:
  explicit ActionHandlers(QObject* owner) : QObject(owner) {}
  std::unordered_map<Action, std::function<Flow()>> handlers;
};

ActionHandlers* handlers_of(const QWidget* widget) {
  // Looks at direct children only. The class has no Q_OBJECT macro, so dynamic_cast is what can
  // tell it apart.
  for (QObject* child : widget->children())
    if (auto* h = dynamic_cast<ActionHandlers*>(child)) return h;
  return nullptr;
}

ActionHandlers* ensure_handlers(QWidget* widget) {
  if (auto* h = handlers_of(widget)) return h;
  return new ActionHandlers(widget);
}

}  // namespace

void declare_context(QWidget* widget, std::string_view name) {
  widget->setProperty(kContextProperty, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::vector<std::string> context_path(const QWidget* focus) {
  std::vector<std::string> path;
  for (const QWidget* w = focus; w; w = w->parentWidget()) {
    QVariant v = w->property(kContextProperty);
    // A widget that declared no context returns an invalid QVariant and adds nothing to the path.
    if (v.isValid()) path.push_back(v.toString().toStdString());
  }
  std::reverse(path.begin(), path.end());
  return path;
}

void on_action(QWidget* widget, Action action, std::function<void()> handler) {
  on_action_flow(widget, action, [h = std::move(handler)] {
    h();
    return Flow::Stop;
  });
}

void on_action_flow(QWidget* widget, Action action, std::function<Flow()> handler) {
  ensure_handlers(widget)->handlers[action] = std::move(handler);
}

void Dispatcher::on_app_action(Action action, std::function<void()> handler) { app_[action] = std::move(handler); }

bool Dispatcher::dispatch(Action action, QWidget* from) const {
  // The path is fixed before any handler runs. QPointer turns null when its widget is deleted, so
  // the loop can skip that widget and go on with the remaining ancestors.
  std::vector<QPointer<QWidget>> path;
  for (QWidget* w = from; w; w = w->parentWidget()) path.emplace_back(w);
  for (const QPointer<QWidget>& w : path) {
    if (!w) continue;
    ActionHandlers* h = handlers_of(w);
    if (!h) continue;
    auto it = h->handlers.find(action);
    if (it == h->handlers.end()) continue;
    auto handler = it->second;  // the handler may delete its widget
    if (handler() == Flow::Stop) return true;
  }
  // Reached also when widget handlers ran but all asked to propagate; without an application
  // handler the result is then false.
  auto it = app_.find(action);
  if (it == app_.end()) return false;
  // The copy keeps the function alive if the handler replaces its own entry.
  auto handler = it->second;
  handler();
  return true;
}

Dispatcher& dispatcher() {
  static Dispatcher d;
  return d;
}

QWidget* focus_target() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  QWidget* window = QApplication::activeWindow();
  // Nothing focused: the root view, whose ancestors the window's menu bar is not on.
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
  return window;
}

// With no active window the target is null, the path is empty and only an application handler can
// run.
bool dispatch(Action action) { return dispatcher().dispatch(action, focus_target()); }

}  // namespace tavix::keys
