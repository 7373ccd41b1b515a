#pragma once
// The completion popup's state: the items of the last request in the
// engine's order, the current one, and what the popup's keys do to them.

#include <cstddef>
#include <optional>
#include <vector>

#include "query/model/sql_completion.hpp"

namespace tavix::query::model {

class CompletionMenu {
 public:
  /// The keys the popup takes from the editor while it is open.
  enum class Key { Up, Down, PageUp, PageDown, Accept, Close };

  /// Opens on `items` with the first current; closes when there are none.
  void show(std::vector<CompletionItem> items);
  void close();
  bool open() const { return !items_.empty(); }
  const std::vector<CompletionItem>& items() const { return items_; }
  std::size_t current() const { return current_; }
  /// Rows a page key moves; the popup sets it to the rows it shows.
  void set_page_rows(std::size_t rows) { page_rows_ = rows < 1 ? 1 : rows; }

  /// Moves within the list (clamped), or closes; Accept closes and gives
  /// the current item to apply. Nothing while closed.
  std::optional<CompletionItem> key(Key key);
  /// A click on row `index`: closes and gives that item.
  std::optional<CompletionItem> choose(std::size_t index);

 private:
  std::vector<CompletionItem> items_;
  std::size_t current_ = 0;
  std::size_t page_rows_ = 8;
};

}  // namespace tavix::query::model
