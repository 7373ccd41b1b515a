/*
 * Turns a tab's state and its result sets into the strings and choices that the panes display. The
 * functions keep nothing between calls, and those that show time take `now` from the caller, so a
 * running time advances with each call. Both body_of and footer_text treat an active index past
 * the views as the messages pane.
 */
#include "query/model/pane_text.hpp"

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::query::model {

using tavix_core::ResultSet;
namespace cfmt = tavix_core::fmt;

namespace {

// A stored time of 0 stands for none yet, and the time since the start is used instead.
std::string elapsed(std::uint64_t us, PaneClock::time_point started, PaneClock::time_point now) {
  if (us != 0) return cfmt::duration(std::chrono::microseconds(us));
  return cfmt::duration(now - started);
}

}  // namespace

// Numbers follow the position among all views, plans included: result, plan, result gives "Result
// 1", "Plan", "Result 3".
std::vector<std::string> chip_labels(const std::vector<ResultView>& views) {
  std::vector<std::string> out;
  out.reserve(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (views[i].plan) {
      out.emplace_back("Plan");
    } else {
      out.push_back(views.size() < 2 ? std::string("Result") : fmt::format("Result {}", i + 1));
    }
  }
  return out;
}

bool any_error(const std::vector<std::shared_ptr<ResultSet>>& results) {
  for (const auto& r : results)
    if (r && r->error()) return true;
  return false;
}

Body body_of(QueryTab& tab) {
  auto& views = tab.views();
  if (tab.active < views.size()) {
    const auto& v = views[tab.active];
    // A plan view that is still running falls through and is shown as grid or text until its rows
    // are in.
    if (v.plan && !v.result->running()) return Body::Plan;
    return tab.result_mode == ResultMode::Grid ? Body::Grid : Body::Text;
  }
  return tab.results().empty() ? Body::Empty : Body::Messages;
}

std::vector<std::string> plan_lines(const ResultSet& result) {
  // MySQL's tree is one cell of many lines, PostgreSQL's plan one row per line.
  std::vector<std::string> lines;
  const std::uint64_t rows = result.row_count();
  for (std::uint64_t r = 0; r < rows; ++r) {
    const auto text = result.full_text(r, 0);
    // Null cells give no line. An empty cell counts as a blank line of the plan, except when it is
    // the only row.
    if (!text || (text->empty() && rows == 1)) continue;
    std::string_view rest = *text;
    while (true) {
      const auto lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      // A carriage return is dropped only in front of a line feed; at the end of the cell it stays
      // part of the text.
      if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string out;
      for (char c : line) {
        if (c == '\t') {
          out += "    ";
        } else {
          out += c;
        }
      }
      lines.push_back(std::move(out));
      // Tested after the push, so the piece behind the last line feed is kept even when empty:
      // "a\n" gives "a" and "".
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
  }
  return lines;
}

std::string footer_text(QueryTab& tab, PaneClock::time_point now) {
  const auto& exec = tab.execution();
  auto& views = tab.views();
  // No view is active, so the text speaks of the run as a whole, or is "Ready" before any run.
  if (tab.active >= views.size()) {
    if (!exec) return "Ready";
    if (!exec->done()) return "Running…";
    return fmt::format("{} statement(s) · {}", tab.results().size(), elapsed(exec->elapsed_us(), exec->started(), now));
  }
  const ResultSet& r = *views[tab.active].result;
  const bool running = r.running();
  std::string text = (running ? "Fetching… " : "") + cfmt::count(r.row_count()) + " rows";
  // With a single view and a finished run the run's own time is shown. With several views, each
  // shows the time of its result.
  if (exec && exec->done() && views.size() == 1) {
    text += " · " + elapsed(exec->elapsed_us(), exec->started(), now);
  } else {
    text += " · " + elapsed(r.elapsed_us(), r.started(), now);
  }
  if (r.first_row_us() != 0)
    text += fmt::format(" (first row {})", cfmt::duration(std::chrono::microseconds(r.first_row_us())));
  text += " · " + cfmt::bytes(r.allocated_bytes());
  if (r.truncated()) text += " · capped";
  if (r.status() == tavix_core::kStatusStopped) text += " · stopped";
  return text;
}

std::string limit_label(std::uint64_t limit) { return limit == 0 ? "Limit Off" : "Limit " + cfmt::count(limit); }

// Checks the entry equal to `limit`; a limit outside these five leaves all unchecked.
std::vector<LimitItem> limit_items(std::uint64_t limit) {
  std::vector<LimitItem> items;
  for (std::uint64_t v : {0ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL})
    items.push_back({v == 0 ? std::string("Off") : cfmt::count(v), v, v == limit});
  return items;
}

std::string database_label(const std::string& database) { return database.empty() ? "No database" : database; }

std::optional<std::string> running_text(QueryTab& tab, PaneClock::time_point now) {
  const auto& exec = tab.execution();
  if (!exec || exec->done()) return std::nullopt;
  return "Running… " + elapsed(exec->elapsed_us(), exec->started(), now);
}

// Other states give no badge, which keeps the footer empty until the question is settled.
std::optional<std::string> badge_text(const Editability& e) {
  switch (e.state) {
    case Editability::State::Editable:
      return "editable · " + e.table;
    case Editability::State::ReadOnly:
      return e.reason.empty() ? std::string("read-only result") : "read-only result · " + e.reason;
    default:
      return std::nullopt;
  }
}

std::string statement_summary(std::string_view sql) {
  std::string out;
  std::size_t chars = 0;
  // Stops at 160 characters, so a very long script is not read to its end for one summary. "SELECT
  // 1,\n\n  2" becomes "SELECT 1, 2".
  while (!sql.empty() && chars < 160) {
    const auto lf = sql.find('\n');
    std::string_view line = tavix_core::chars::trim_white_space(sql.substr(0, lf));
    sql = lf == std::string_view::npos ? std::string_view() : sql.substr(lf + 1);
    if (line.empty()) continue;
    if (!out.empty()) {
      out += ' ';
      // The joining space counts towards the 160.
      ++chars;
    }
    // Walks by UTF-8 character, so the cut never splits one, and the limit counts characters
    // rather than bytes.
    tavix_core::chars::for_each_utf8(line, [&](std::string_view ch) {
      if (chars >= 160) return false;
      out.append(ch);
      ++chars;
      return true;
    });
  }
  return out;
}

MessageEntry message_entry(const ResultSet& r, std::size_t index, PaneClock::time_point now) {
  MessageEntry e;
  e.number = fmt::format("#{}", index + 1);
  e.summary = statement_summary(r.sql());
  e.error = r.error();
  const std::uint8_t status = r.status();
  // An error wins over the status byte, so a result that carries one is shown as failed whatever
  // its status says.
  if (e.error) {
    e.status = MessageEntry::Status::Failed;
  } else if (status == tavix_core::kStatusRunning) {
    e.status = MessageEntry::Status::Running;
  } else if (status == tavix_core::kStatusStopped) {
    e.status = MessageEntry::Status::Stopped;
  }
  if (!e.error) {
    // A result without columns returned no row set, so the affected count is shown in place of the
    // row count.
    e.count = r.columns().empty() ? fmt::format("{} affected", cfmt::count(r.affected()))
                                  : fmt::format("{} rows", cfmt::count(r.row_count()));
    e.message = r.info();
  }
  e.time = elapsed(r.elapsed_us(), r.started(), now);
  return e;
}

}  // namespace tavix::query::model
