/*
 * Builds the table tab's display texts and a few yes/no answers from the current state of the
 * model. Nothing is cached here, so a caller asks again after the model changes, as the pager does
 * in its sync. Absent parts of the model, such as the run, the catalog record or the session, lead
 * to a fallback result instead of an error.
 */
#include "table/model/texts.hpp"

#include <fmt/format.h>

#include "tavix/config/connection_config.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"

namespace tavix::table {

namespace fm = tavix_core::fmt;

std::string range_text(const TableTab& tab) {
  const auto rows = tab.page_rows();
  if (rows == 0) return "No rows";
  // The offset is zero-based: offset 300 with 300 rows reads "Rows 301–600".
  return fmt::format("Rows {}–{}", fm::count(tab.offset + 1), fm::count(tab.offset + rows));
}

std::string total_text(const TableTab& tab) {
  if (tab.exact_count) return "of " + fm::count(*tab.exact_count);
  // The estimate is for the whole table, so it is dropped once a where clause narrows the page;
  // without a catalog record it shows as 0.
  if (!tab.where_clause()) return "of ~" + fm::compact(tab.info() ? tab.info()->rows : 0);
  return "of ?";
}

std::string elapsed_text(const TableTab& tab, ui::Instant now) {
  const auto& run = tab.browse();
  if (!run || !run->done()) return {};
  // Zero counts as no figure and falls back to the time since the start. Otherwise 2500000 splits
  // into 2 seconds and 500000 × 1000 nanoseconds, a product that stays below 10^9 and so fits 32
  // bits.
  if (const auto us = run->elapsed_us(); us != 0)
    return fm::duration(us / 1000000, static_cast<std::uint32_t>((us % 1000000) * 1000));
  return fm::duration(now - run->started());
}

std::string count_label(const TableTab& tab) { return tab.counting() ? "Counting…" : "Count"; }

std::string page_size_label(std::uint64_t page_size) { return fm::count(page_size) + " / page"; }

bool loading(const TableTab& tab) { return tab.committing() || (tab.browse() && !tab.browse()->done()); }

std::string header_text(const TableTab& tab) {
  const auto& info = tab.info();
  if (!info) return tab.database();
  const std::string engine = info->engine.empty() ? "" : " · " + info->engine;
  return fmt::format("{}{} · ~{} rows · {}", tab.database(), engine, fm::compact(info->rows),
                     fm::bytes(info->data_bytes + info->index_bytes));
}

bool read_only(const TableTab& tab) { return !tab.session() || tab.session()->config().read_only; }

std::optional<std::string> badge_text(const TableTab& tab) {
  if (tab.section != Section::Data || tab.grid()->editable) return std::nullopt;
  if (read_only(tab)) return "Read-only connection";
  if (tab.is_view()) return "View · read-only";
  return std::nullopt;
}

bool filters_active(const TableTab& tab) { return tab.active_filters() > 0 || !tab.raw_where.empty(); }

bool focuses(const TableTab& tab, const std::string& database, const std::string& table_key,
             const std::optional<app::TableFilter>& filter) {
  return !filter && !tab.origin() && tab.database() == database && tab.table_key() == table_key;
}

std::string ddl_failure_text(std::string_view error) {
  std::string out = "-- ";
  for (std::size_t i = 0; i < error.size(); ++i) {
    const char c = error[i];
    if (c == '\r' || c == '\n') {
      // A "\r\n" pair is one break, so its "\n" is skipped: "a\r\nb" gives "-- a" and "-- b" with
      // no empty comment between them.
      if (c == '\r' && i + 1 < error.size() && error[i + 1] == '\n') ++i;
      out += "\n-- ";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tavix::table
