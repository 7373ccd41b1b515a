#pragma once
// A button that opens the capped popup list below itself: one row per
// choice, the current one checked. The rows are those of the last sync.

#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "widgets/elements.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::backup {

struct DropdownItem {
  std::string key;  // what a pick passes on
  QString label;
  bool checked = false;
};

class Dropdown : public widgets::Button {
  Q_OBJECT
 public:
  /// `on_pick` gets the picked row's key, as the menu showed it.
  Dropdown(const QString& id, int min_width, int max_height, std::function<void(const std::string&)> on_pick,
           QWidget* parent = nullptr);

  void set_label(const QString& label);
  void set_items(std::vector<DropdownItem> items);
  const std::vector<DropdownItem>& items() const { return items_; }
  /// Opens the menu; it deletes itself when closed.
  widgets::PopupList* open_menu();
  widgets::PopupList* menu() const { return menu_; }

 private:
  int max_height_;
  std::vector<DropdownItem> items_;
  std::function<void(const std::string&)> on_pick_;
  QPointer<widgets::PopupList> menu_;
};

}  // namespace tavix::backup
