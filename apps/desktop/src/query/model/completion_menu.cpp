/*
 * Keeps a list of items and a current row, where an empty list is what closed means. While the
 * list is open, current_ stays below its size.
 */
#include "query/model/completion_menu.hpp"

#include <algorithm>

namespace tavix::query::model {

void CompletionMenu::show(std::vector<CompletionItem> items) {
  items_ = std::move(items);
  current_ = 0;
}

void CompletionMenu::close() {
  items_.clear();
  current_ = 0;
}

std::optional<CompletionItem> CompletionMenu::key(Key key) {
  if (!open()) return std::nullopt;
  // The size is at least 1 here, so the subtraction cannot wrap.
  const std::size_t last = items_.size() - 1;
  switch (key) {
    case Key::Up:
      current_ = current_ == 0 ? 0 : current_ - 1;
      break;
    case Key::Down:
      current_ = std::min(current_ + 1, last);
      break;
    case Key::PageUp:
      // Compares before subtracting because the index is unsigned: with pages of 8, row 10 goes to
      // 2 and row 5 to 0.
      current_ = current_ < page_rows_ ? 0 : current_ - page_rows_;
      break;
    case Key::PageDown:
      current_ = std::min(current_ + page_rows_, last);
      break;
    case Key::Accept:
      return choose(current_);
    case Key::Close:
      close();
      break;
  }
  return std::nullopt;
}

std::optional<CompletionItem> CompletionMenu::choose(std::size_t index) {
  if (index >= items_.size()) return std::nullopt;
  // The item is moved out first, since close() destroys the list that holds it.
  CompletionItem item = std::move(items_[index]);
  close();
  return item;
}

}  // namespace tavix::query::model
