#pragma once
// What a query, table, server or diagram tab asks of the workspace. Tabs never
// call the workspace; they emit these.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/modal.hpp"
#include "tavix/browse/browse.hpp"

namespace tavix::app {

/// The initial filter a table tab opens with: a column, a value and the
/// operator of the table tab's filter row.
struct TableFilter {
  std::string column;
  std::string value;
  tavix_core::FilterOp op = tavix_core::FilterOp::Eq;
  friend bool operator==(const TableFilter&, const TableFilter&) = default;
};

/// The identity of a tab view: monotonic, never reused in a process.
using TabId = std::uint64_t;

/// A section of the table tab; a view shows Data, Structure and DDL.
enum class TableSection : std::uint8_t { Data = 0, Structure = 1, Indexes = 2, ForeignKeys = 3, Ddl = 4 };

namespace tab_event {
struct Changed {};
struct SelectionChanged {};
struct ShowModal {
  Modal modal;
};
struct OpenTable {
  std::string database;
  std::string table;
  std::optional<TableFilter> filter;
  std::optional<TabId> back;
  /// The section the table tab shows; none: Data.
  std::optional<TableSection> section;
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
