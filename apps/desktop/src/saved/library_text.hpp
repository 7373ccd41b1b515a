#pragma once
// The texts of the library panel's History segment and the SQL it puts into
// the editor, as plain functions over history entries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/history/history.hpp"
#include "theme/palette.hpp"

namespace tavix::saved::library {

/// The text on one line: runs of white space become one blank; longer than
/// `max` characters, the first `max` and "…".
std::string one_line(std::string_view text, std::size_t max);

/// A coloured byte range of `colored`.
struct ColoredSpan {
  std::size_t from = 0;
  std::size_t to = 0;
  theme::PaletteEntry color = theme::PaletteEntry::Text;
  friend bool operator==(const ColoredSpan&, const ColoredSpan&) = default;
};
/// `highlight`'s strings, comments, numbers and keywords of an SQL text as
/// byte ranges in palette colours.
std::vector<ColoredSpan> colored(std::string_view text);

/// What the History list shows: the search over `conn_id` (none for "all"),
/// editor statements only, for "tab" only those the tab ran, at most 300.
std::vector<tavix_core::history::HistoryEntry> history_entries(const tavix_core::history::History& history,
                                                               std::string_view search, std::string_view scope,
                                                               const std::string& conn_id,
                                                               const std::vector<std::string>* tab_runs);

/// "09:05" for today, "03-14 09:05" for an earlier day, else `at` whole.
std::string time_label(std::string_view at, std::string_view today);
/// Time, duration, rows or affected, the connection (scope "all"), database.
std::string meta_text(const tavix_core::history::HistoryEntry& e, std::string_view today, bool all);
/// Up to three non-blank lines of 200 characters, " …" when more follow.
std::string preview_text(std::string_view sql);
/// The first 800 characters, and the error after a blank line.
std::string tooltip_text(const tavix_core::history::HistoryEntry& e);
/// The message of an empty list.
std::string empty_text(std::string_view search, std::string_view scope);

/// The text `insert_at_cursor` puts at the caret.
std::string insertion(std::string_view text, std::size_t caret, std::string_view sql);
/// Whether a saved query may replace the tab's text: the editor is blank,
/// shows that query's SQL, or still shows its linked query's SQL.
bool reuse_tab(std::string_view editor, std::string_view query_sql, const std::optional<std::string>& linked_sql);

}  // namespace tavix::saved::library
