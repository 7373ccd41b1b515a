#pragma once
// What the results and messages panes of a query tab show, as plain values:
// chip labels, the body to draw, footer and badge texts, message entries.
// Computed from the tab on every redraw; the widgets only lay them out.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/model/query_tab.hpp"

namespace tavix::query::model {

using PaneClock = std::chrono::steady_clock;

/// "Result", "Result {n}" with two views or more, "Plan" for plan views.
std::vector<std::string> chip_labels(const std::vector<ResultView>& views);
/// Whether some result of the run carries an error (the Messages chip's dot).
bool any_error(const std::vector<std::shared_ptr<tavix_core::ResultSet>>& results);

/// The body of the results pane.
enum class Body : std::uint8_t { Plan, Grid, Text, Messages, Empty };
Body body_of(QueryTab& tab);

/// The plan text of a finished plan view (the first column of every row)
/// split into display lines (tabs as four spaces, CR before LF dropped).
std::vector<std::string> plan_lines(const tavix_core::ResultSet& result);

/// The footer's status text for the active tab (without spinner and badge).
std::string footer_text(QueryTab& tab, PaneClock::time_point now);
/// The footer's editability badge; none while undecided or checking.
std::optional<std::string> badge_text(const Editability& editability);

/// The toolbar's limit button: "Limit 1,000" or "Limit Off".
std::string limit_label(std::uint64_t limit);
/// The limit menu: (label, value, checked) for Off, 100, 1,000, 10,000, 100,000.
struct LimitItem {
  std::string label;
  std::uint64_t value = 0;
  bool checked = false;
  friend bool operator==(const LimitItem&, const LimitItem&) = default;
};
std::vector<LimitItem> limit_items(std::uint64_t limit);
/// The database chip: the name, or "No database".
std::string database_label(const std::string& database);
/// "Running… {time}" while the execution runs; none otherwise.
std::optional<std::string> running_text(QueryTab& tab, PaneClock::time_point now);

/// One entry of the messages pane.
struct MessageEntry {
  enum class Status : std::uint8_t { Failed, Running, Stopped, Done };
  Status status = Status::Done;
  std::string number;   ///< "#1"
  std::string summary;  ///< the statement on one line, at most 160 characters
  std::string count;    ///< "{n} rows" or "{n} affected"; empty with an error
  std::string time;
  std::string message;  ///< the server's info text; empty with an error
  std::optional<std::string> error;
  friend bool operator==(const MessageEntry&, const MessageEntry&) = default;
};
MessageEntry message_entry(const tavix_core::ResultSet& result, std::size_t index, PaneClock::time_point now);
/// The statement's non-blank lines trimmed and joined by one space, cut at
/// 160 characters; the scan stops there.
std::string statement_summary(std::string_view sql);

}  // namespace tavix::query::model
