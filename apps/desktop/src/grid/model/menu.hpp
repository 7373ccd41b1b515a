#pragma once
// The grid's right-click menus as plain values, built on each right-click
// from the grid's state: the header menu of `menu_col`, else the cell menu.
// A widget adapter shows them; items run their effect on the grid.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavix::grid {

class DataGrid;

/// Actions that menu items dispatch through the key map, as the keys do.
enum class MenuAction : std::uint8_t { None, Copy, CopyHeaders, CopyValue, Edit, EditLong, SetNull, Delete };

struct MenuItem {
  enum class Kind : std::uint8_t { Item, Separator, Label, Submenu };
  Kind kind = Kind::Item;
  std::string label;
  bool enabled = true;
  /// Dispatched through the key map when set; else `run`.
  MenuAction action = MenuAction::None;
  std::function<void()> run;
  std::vector<MenuItem> children;
};

/// The header menu of column `col`.
std::vector<MenuItem> header_menu(DataGrid& grid, std::size_t col);
/// The cell menu for the grid's selection and cursor.
std::vector<MenuItem> cell_menu(DataGrid& grid);
/// The menu a right-click opens now: the header menu while `menu_col` is set.
std::vector<MenuItem> context_menu(DataGrid& grid);

/// The value as a menu shows it: whole below 25 characters, else 24 and "…".
std::string short_value(const std::string& value);
/// The trimmed value when it is an http or https URL with a host; else empty.
std::string link_of(const std::string& value);

}  // namespace tavix::grid
