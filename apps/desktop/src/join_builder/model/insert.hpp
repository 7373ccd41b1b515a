#pragma once
// Where the join builder's SQL goes back into a query tab's editor, and the
// tables it starts with when opened from one. Pure text functions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/config/driver.hpp"

namespace tavix::join_builder {

/// The names after the statement's first FROM and first JOIN, with quotes,
/// brackets and backticks taken off ("[dbo].[orders]" gives "dbo.orders").
struct EditorTables {
  std::optional<std::string> first;
  std::optional<std::string> second;
  friend bool operator==(const EditorTables&, const EditorTables&) = default;
};
EditorTables tables_in_editor(std::string_view statement);

/// One insertion into the editor: at `at`, the text `text`; `body` is what
/// a run executes (the SQL without its separator and final semicolon).
struct Insertion {
  std::size_t at = 0;
  std::string text;
  std::string body;
  friend bool operator==(const Insertion&, const Insertion&) = default;
};

/// The insertion of `sql` into `editor` with the cursor at `cursor`: at the
/// end of the line on which the statement at the cursor ends (never inside
/// it), after a separator that ends that statement; a ";" never goes into a
/// line comment.
Insertion join_insertion(std::string_view editor, std::size_t cursor, std::string_view sql, tavix_core::Driver dialect);

}  // namespace tavix::join_builder
