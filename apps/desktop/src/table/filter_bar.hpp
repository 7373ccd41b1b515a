#pragma once
// The table tab's filter bar: one row of controls per filter (on/off box,
// column and operator menus, value input, remove, add) and the raw SQL line
// with Apply. Rows are rebuilt when their shape changes; the value inputs
// and the raw condition's input are kept, so focus and caret survive.

#include "table/band.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavix/browse/browse.hpp"

class QLineEdit;
class QVBoxLayout;

namespace tavix::widgets {
class PopupList;
}

namespace tavix::table {

class TableTab;

class FilterBar : public Band {
  Q_OBJECT
 public:
  explicit FilterBar(std::shared_ptr<TableTab> tab, QWidget* parent = nullptr);

  void sync();
  /// Typing changed a value or the raw condition (the toolbar's mark).
  std::function<void()> on_typed;

  /// The value input of row `index`; null past the end.
  QLineEdit* value_input(std::size_t index) const;
  QLineEdit* raw_where() const { return raw_; }
  /// The column or operator menu opened last (null when none was opened).
  widgets::PopupList* menu() const { return menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Shape {
    std::vector<std::string> columns;
    std::vector<std::tuple<std::string, tavix_core::FilterOp, bool>> rows;
    bool operator==(const Shape&) const = default;
  };
  Shape shape() const;
  void rebuild(const Shape& shape);
  QLineEdit* new_input(const std::string& text, bool placeholder);
  void open_menu(QWidget* anchor, std::vector<std::string> labels, std::function<void(std::size_t)> chosen);
  void remove(std::size_t index);

  std::shared_ptr<TableTab> tab_;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rows_layout_ = nullptr;
  std::vector<QLineEdit*> inputs_;
  QLineEdit* raw_ = nullptr;
  QWidget* add0_ = nullptr;
  widgets::PopupList* menu_ = nullptr;
  std::optional<Shape> shape_;
};

}  // namespace tavix::table
