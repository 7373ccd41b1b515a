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
        fill(*sub, item.items, map);
        break;
      }
      case MenuItem::Kind::Action: {
        QAction* action = menu.addAction(QString::fromStdString(item.label));
        action->setEnabled(!item.disabled);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setMenuRole(QAction::NoRole);
        if (item.action) {
          if (auto stroke = map.shortcut_for(*item.action)) action->setShortcut(keys::key_sequence(*stroke));
          keys::Action dispatched = *item.action;
          QObject::connect(action, &QAction::triggered, action, [dispatched] { keys::dispatch(dispatched); });
        } else if (const char* slot = slot_of(item.edit)) {
          action->setShortcut(QKeySequence(standard_key(item.edit)));
          QObject::connect(action, &QAction::triggered, action, [slot] {
            if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
          });
        }
        break;
      }
    }
  }
}

}  // namespace

void fill_menu_bar(QMenuBar& bar, const std::vector<Menu>& menus, const keys::Keymap& map) {
  for (QAction* old : bar.actions()) {
    bar.removeAction(old);
    if (QMenu* menu = old->menu()) menu->deleteLater();
  }
  bar.clear();
  for (const Menu& m : menus) {
    auto* menu = new QMenu(QString::fromStdString(m.title), &bar);
    menu->setEnabled(!m.disabled);
    fill(*menu, m.items, map);
    bar.addMenu(menu);
  }
}

}  // namespace tavix::menus
