/*
 * Turns the menu model into Qt menus and reuses the top-level QMenu objects across rebuilds where
 * it can. fill_menu_bar hands each menu's items to a PendingItems object parented to that menu,
 * which holds them until the menu opens and then has fill create the actions. Submenus take the
 * same path, so each level is built only when shown. A new set of items discards the old actions
 * and starts the wait again.
 */
#include "menus/qt_menus.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

#include "keys/dispatch.hpp"
#include "keys/qt_keys.hpp"

namespace tavix::menus {
namespace {

// These are slot names looked up at run time by QMetaObject::invokeMethod, so they must match the
// slots' spelling exactly. Null for None leaves the item without a shortcut or a connection.
const char* slot_of(EditCommand command) {
  switch (command) {
    case EditCommand::Undo:
      return "undo";
    case EditCommand::Redo:
      return "redo";
    case EditCommand::Cut:
      return "cut";
    case EditCommand::Copy:
      return "copy";
    case EditCommand::Paste:
      return "paste";
    case EditCommand::SelectAll:
      return "selectAll";
    case EditCommand::None:
      break;
  }
  return nullptr;
}

QKeySequence::StandardKey standard_key(EditCommand command) {
  switch (command) {
    case EditCommand::Undo:
      return QKeySequence::Undo;
    case EditCommand::Redo:
      return QKeySequence::Redo;
    case EditCommand::Cut:
      return QKeySequence::Cut;
    case EditCommand::Copy:
      return QKeySequence::Copy;
    case EditCommand::Paste:
      return QKeySequence::Paste;
    case EditCommand::SelectAll:
      return QKeySequence::SelectAll;
    case EditCommand::None:
      break;
  }
  return QKeySequence::UnknownKey;
}

// Declared ahead because the two call each other: fill passes a submenu's items to fill_later,
// whose PendingItems calls fill when the submenu opens.
void fill_later(QMenu& menu, std::vector<MenuItem> items, const keys::Keymap& map);

// Only appends; PendingItems clears the old actions before this runs, or the entries would be
// doubled.
void fill(QMenu& menu, const std::vector<MenuItem>& items, const keys::Keymap& map) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        menu.addSeparator();
        break;
      case MenuItem::Kind::SystemServices:
        break;  // Qt adds the platform's Services menu itself where it has one
      case MenuItem::Kind::Submenu: {
        QMenu* sub = menu.addMenu(QString::fromStdString(item.label));
        fill_later(*sub, item.items, map);
        break;
      }
      case MenuItem::Kind::Action: {
        QAction* action = menu.addAction(QString::fromStdString(item.label));
        action->setEnabled(!item.disabled);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        // WidgetShortcut limits the shortcut to the focus of the widget holding the action, so the
        // key is displayed without claiming it for the whole window.
        action->setShortcutContext(Qt::WidgetShortcut);
        // Without NoRole, Qt on macOS may move items into the application menu by their text, such
        // as About, Settings or Quit.
        action->setMenuRole(QAction::NoRole);
        if (item.action) {
          if (auto stroke = map.shortcut_for(*item.action)) action->setShortcut(keys::key_sequence(*stroke));
          // Captured by value, since the MenuItem may be replaced while the action lives. The
          // action is also the connection's context, so the connection ends with it.
          keys::Action dispatched = *item.action;
          QObject::connect(action, &QAction::triggered, action, [dispatched] { keys::dispatch(dispatched); });
        } else if (const char* slot = slot_of(item.edit)) {
          action->setShortcut(QKeySequence(standard_key(item.edit)));
          QObject::connect(action, &QAction::triggered, action, [slot] {
            // The focus is read when the item is triggered, not when the menu is built. With no
            // focused widget, or one lacking the slot, nothing is carried out.
            if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
          });
        }
        break;
      }
    }
  }
}

// The items a menu shows, made into actions when it first opens: until then
// a menu costs one object, and the key map handles every key it lists.
class PendingItems : public QObject {
 public:
  // Parented to the menu, so it is destroyed with it and `menu_` cannot dangle.
  PendingItems(QMenu& menu, const keys::Keymap& map) : QObject(&menu), menu_(menu), map_(map) {
    setObjectName(kName);
    QObject::connect(&menu, &QMenu::aboutToShow, this, [this] { make(); });
  }

  // Found by name: the class has no meta-object of its own to cast by.
  static PendingItems* of(QMenu& menu) {
    // The cast relies on the name: only PendingItems may be given kName among a menu's direct
    // children.
    return static_cast<PendingItems*>(menu.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }

  // Old actions go at once, even while the menu is closed; new ones wait for the next aboutToShow.
  // An open menu has already sent that signal, so it is filled here.
  void set(std::vector<MenuItem> items) {
    items_ = std::move(items);
    made_ = false;
    clear_actions();
    if (menu_.isVisible()) make();
  }

  const keys::Keymap& map() const { return map_; }

  // Guarded by made_, so reopening a menu without a new set() keeps its actions.
  void make() {
    if (made_) return;
    made_ = true;
    fill(menu_, items_, map_);
  }

 private:
  // deleteLater lets a rebuild started from an action's own triggered handler finish before the
  // sender is destroyed. A submenu's action belongs to the submenu and goes with it; the second
  // parent test covers plain items and separators.
  void clear_actions() {
    for (QAction* old : menu_.actions()) {
      menu_.removeAction(old);
      if (QMenu* sub = old->menu(); sub && sub->parent() == &menu_) sub->deleteLater();
      if (old->parent() == &menu_) old->deleteLater();
    }
  }

  static constexpr char kName[] = "tavix-pending-items";

  QMenu& menu_;
  const keys::Keymap& map_;
  std::vector<MenuItem> items_;
  bool made_ = false;
};

// Reuses the menu's PendingItems if it has one. `map` then has no effect, as the stored reference
// cannot be changed; own_menus checks for the same map first.
void fill_later(QMenu& menu, std::vector<MenuItem> items, const keys::Keymap& map) {
  PendingItems* pending = PendingItems::of(menu);
  if (!pending) pending = new PendingItems(menu, map);
  pending->set(std::move(items));
}

// The bar's menus when they are the ones this file made for `menus`, in order.
std::vector<QMenu*> own_menus(QMenuBar& bar, const std::vector<Menu>& menus, const keys::Keymap& map) {
  std::vector<QMenu*> out;
  const QList<QAction*> tops = bar.actions();
  // All or nothing: a different count, a foreign menu or another key map gives an empty list, and
  // the caller rebuilds the bar.
  if (static_cast<std::size_t>(tops.size()) != menus.size()) return {};
  for (QAction* top : tops) {
    QMenu* menu = top->menu();
    PendingItems* pending = menu && menu->parent() == &bar ? PendingItems::of(*menu) : nullptr;
    if (!pending || &pending->map() != &map) return {};
    out.push_back(menu);
  }
  return out;
}

}  // namespace

void fill_menu_bar(QMenuBar& bar, const std::vector<Menu>& menus, const keys::Keymap& map) {
  std::vector<QMenu*> kept = own_menus(bar, menus, map);
  if (kept.empty()) {
    for (QAction* old : bar.actions()) {
      bar.removeAction(old);
      if (QMenu* menu = old->menu()) menu->deleteLater();
    }
    bar.clear();
  }
  for (std::size_t i = 0; i < menus.size(); ++i) {
    const Menu& m = menus[i];
    const QString title = QString::fromStdString(m.title);
    // `kept` is either empty or as long as `menus`, so this loop creates all the menus or reuses
    // all of them.
    QMenu* menu = i < kept.size() ? kept[i] : nullptr;
    if (!menu) {
      menu = new QMenu(title, &bar);
      bar.addMenu(menu);
    } else if (menu->title() != title) {
      menu->setTitle(title);
    }
    menu->setEnabled(!m.disabled);
    fill_later(*menu, m.items, map);
  }
}

}  // namespace tavix::menus
