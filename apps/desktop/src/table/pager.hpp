#pragma once
// The bottom row of the table tab's Data section: first, previous, the
// range and total, next, last, the Count link, the spinner, the page's run
// time and the page-size menu.

#include "table/band.hpp"

#include <memory>

class QMenu;

namespace tavix::ui {
class Foreground;
}
namespace tavix::widgets {
class Button;
class Chip;
class Spinner;
}  // namespace tavix::widgets

namespace tavix::table {

class TableTab;

class Pager : public Band {
  Q_OBJECT
 public:
  Pager(std::shared_ptr<TableTab> tab, ui::Foreground& fg, QWidget* parent = nullptr);

  void sync();

  QMenu* page_size_menu() const { return menu_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// The range and total keep their whole text: the page-size chip yields
  /// first where the row is too narrow for both.
  void fit();

  std::shared_ptr<TableTab> tab_;
  ui::Foreground& fg_;
  widgets::Chip* range_;
  widgets::Chip* total_;
  widgets::Button* count_;
  widgets::Spinner* spinner_;
  widgets::Chip* elapsed_;
  widgets::Button* size_;
  QMenu* menu_;
};

}  // namespace tavix::table
