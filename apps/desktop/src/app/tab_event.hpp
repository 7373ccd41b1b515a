#pragma once
// What a query, table, server or diagram tab asks of the workspace. Tabs never
// call the workspace; they emit these.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/modal.hpp"

namespace tavix::app {

/// The initial filter a table tab opens with: a column, an operator text and
/// two flags of the table tab's filter row.
struct TableFilter {
  std::string column;
  std::string value;
  /// The filter operator's number (0 "=", 1 "≠", 15 "IS NULL", ...).
  std::uint8_t op = 0;
  friend bool operator==(const TableFilter&, const TableFilter&) = default;
};

/// The identity of a tab view: monotonic, never reused in a process.
using TabId = std::uint64_t;

namespace tab_event {
struct Changed {};
struct SelectionChanged {};
struct ShowModal {
  Modal modal;
};
/// A section of the table tab.
enum class TableSection : std::uint8_t { Data = 0, Structure = 1, Indexes = 2, ForeignKeys = 3, Ddl = 4 };
struct OpenTable {
  std::string database;
  std::string table;
  std::optional<TableFilter> filter;
  std::optional<TabId> back;
  /// The section the table tab shows (its Section value); none: Data.
  std::optional<std::uint8_t> section;
};
struct Close {
  std::optional<TabId> back;
};
struct Toast {
  std::string text;
};
struct OpenQuery {
  std::string sql;
};
}  // namespace tab_event

/// The seven events, in their kind order.
using TabEvent = std::variant<tab_event::Changed, tab_event::SelectionChanged, tab_event::ShowModal,
                              tab_event::OpenTable, tab_event::Close, tab_event::Toast, tab_event::OpenQuery>;

/// The backup tab's event: one text shown as a notification.
struct BackupEvent {
  std::string text;
};

}  // namespace tavix::app
