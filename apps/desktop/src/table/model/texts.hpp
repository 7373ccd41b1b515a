#pragma once
// What the table tab shows, decided from its model: the pager's texts, the
// toolbar's header, badge and filters mark, and which open tab a request
// focuses.

#include <optional>
#include <string>
#include <string_view>

#include "app/foreground.hpp"
#include "app/tab_event.hpp"
#include "table/model/table_tab.hpp"

namespace tavix::table {

/// "No rows", or "Rows {first}–{last}" of the shown page.
std::string range_text(const TableTab& tab);
/// "of {}": the exact count, "~{estimate}" when nothing filters, else "?".
std::string total_text(const TableTab& tab);
/// The run time of the finished page; empty while loading or without one.
std::string elapsed_text(const TableTab& tab, ui::Instant now);
/// "Counting…" or "Count".
std::string count_label(const TableTab& tab);
/// "{} / page".
std::string page_size_label(std::uint64_t page_size);
/// A page loads or a commit runs.
bool loading(const TableTab& tab);

/// "{database}{ · engine} · ~{rows} rows · {bytes}", or the database alone.
std::string header_text(const TableTab& tab);
/// The Data section's read-only badge, none while editable or not read-only.
std::optional<std::string> badge_text(const TableTab& tab);
/// A filter row gives a condition or the raw condition holds text.
bool filters_active(const TableTab& tab);
/// The connection is read-only (no session counts as read-only).
bool read_only(const TableTab& tab);

/// The definition pane's text when the definition could not be read: the
/// error as SQL line comments, each of its lines behind "-- ", so that no
/// line break in it (a table name's) ends the comment.
std::string ddl_failure_text(std::string_view error);

/// Whether an open request focuses this tab instead of opening one: the
/// same database and table, no filter, and the tab was not opened by
/// navigation.
bool focuses(const TableTab& tab, const std::string& database, const std::string& table_key,
             const std::optional<app::TableFilter>& filter);

}  // namespace tavix::table
