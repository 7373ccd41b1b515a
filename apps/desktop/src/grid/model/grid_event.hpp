#pragma once
// What a grid tells its owner. The grid never touches a database for its own
// display; its owner acts on these.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tavix/browse/browse.hpp"

namespace tavix::grid {

namespace grid_event {
struct SelectionChanged {};
struct SortChanged {
  std::vector<std::pair<std::string, bool>> sort;  ///< (column, ascending), priority order
};
struct OpenReferenced {
  std::string database;  ///< empty: the owner's database
  std::string table;
  std::string column;
  std::string value;
};
struct ShowReferencing {
  std::string column;
  std::string value;
};
struct AddFilter {
  tavix_core::FilterOp op = tavix_core::FilterOp::Eq;  ///< Eq, Ne or IsNull
  std::string column;
  std::string value;
};
struct EditsChanged {};
struct ShowText {
  std::string column;
  std::string text;
};
struct RowActivated {
  std::uint64_t row = 0;  ///< view row
};
struct Toast {
  std::string text;
};
struct ShowView {
  float width = 0;
  std::shared_ptr<void> view;   ///< the dialog's view, kept alive by the event
  std::shared_ptr<void> focus;  ///< its focus handle
};
struct OpenQuery {
  std::string sql;
};
}  // namespace grid_event

/// The eleven events, in their kind order.
using GridEvent =
    std::variant<grid_event::SelectionChanged, grid_event::SortChanged, grid_event::OpenReferenced,
                 grid_event::ShowReferencing, grid_event::AddFilter, grid_event::EditsChanged, grid_event::ShowText,
                 grid_event::RowActivated, grid_event::Toast, grid_event::ShowView, grid_event::OpenQuery>;

}  // namespace tavix::grid
