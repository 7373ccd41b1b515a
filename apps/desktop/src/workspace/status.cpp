/*
 * Turns the workspace's state into the text, flags and colours of the status bar without touching
 * a widget. A TabReader reduces a tab to a TabReadout, so status_info and ResultsMemory::walk need
 * not know the view classes. walk yields the total of result bytes, which status_info takes as a
 * parameter beside the resident bytes. ResultsMemory carries figures from one walk to the next,
 * while status_info computes its value afresh on each call.
 */
#include "workspace/status.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "table/model/texts.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"

namespace tavix::app {

// The static is built on the first call and handed out by reference, so assigning to it replaces
// the reader for later callers. A view that is neither a query nor a table tab leaves the readout
// at its defaults.
TabReader& tab_reader() {
  static TabReader reader = [](const TabView& view) {
    TabReadout out;
    if (auto* q = view.as<query::QueryTabView>()) {
      const auto& tab = *q->model();
      out.database = tab.database();
      out.execution = tab.execution();
      for (const auto& v : tab.views()) out.results.push_back(v.result);
      // All views give their result sets, but only the active one gives a selection. The bounds
      // check covers a tab without views.
      if (tab.active < tab.views().size())
        if (const auto& summary = tab.views()[tab.active].grid->summary()) {
          auto counts = std::make_shared<SelectionCounts>();
          counts->rows = summary->rows;
          counts->cols = summary->cols;
          if (summary->stats) {
            counts->numeric_count = summary->stats->count;
            counts->sum = summary->stats->sum;
            counts->avg = summary->stats->avg;
            counts->min = summary->stats->min;
            counts->max = summary->stats->max;
          }
          out.selection = std::move(counts);
        }
    } else if (auto* t = view.as<table::TableTabView>()) {
      const auto& tab = *t->model();
      out.database = tab.database();
      out.execution = tab.browse();
      out.loading = table::loading(tab);
      if (tab.grid()->result()) out.results.push_back(tab.grid()->result());
    }
    return out;
  };
  return reader;
}

namespace render {

// NaN and the infinities leave first, because casting them to an integer is undefined. The whole
// number -1234 has magnitude 1234 and becomes "-1,234"; 1234.5 is first fixed to "1234.50", then
// split at the dot and grouped to "1,234.50".
std::string num(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-∞" : "∞";
  double mag = std::fabs(v);
  if (mag < 1e15 && v == std::trunc(v)) {
    std::string digits = tavix_core::fmt::count(static_cast<std::uint64_t>(mag));
    return v < 0 ? "-" + digits : digits;
  }
  std::string fixed = fmt::format("{:.2f}", v);
  std::size_t dot = fixed.find('.');
  std::string_view integer(fixed.data(), dot);
  std::string_view frac(fixed.data() + dot + 1, fixed.size() - dot - 1);
  // The sign is read from the text and put back at the end: -0.004 is fixed to "-0.00", and its
  // integer part parsed as 0 would lose the minus.
  bool negative = !integer.empty() && integer.front() == '-';
  if (negative) integer.remove_prefix(1);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(integer.data(), integer.data() + integer.size(), n);
  // An integer part beyond 64 bits, such as that of 1e20, makes from_chars fail and is shown
  // ungrouped.
  std::string grouped =
      ec == std::errc() && end == integer.data() + integer.size() ? tavix_core::fmt::count(n) : std::string(integer);
  return fmt::format("{}{}.{}", negative ? "-" : "", grouped, frac);
}

}  // namespace render

std::string selection_text(const SelectionCounts& s) {
  std::string text = fmt::format("{} row{} × {} col{}", tavix_core::fmt::count(s.rows), s.rows == 1 ? "" : "s", s.cols,
                                 s.cols == 1 ? "" : "s");
  // With a single numeric cell all four aggregates would equal that cell, so at least two are
  // required.
  if (s.sum && s.avg && s.min && s.max && s.numeric_count >= 2)
    text += fmt::format("  ·  Σ {}  ·  avg {}  ·  min {}  ·  max {}", render::num(*s.sum), render::num(*s.avg),
                        render::num(*s.min), render::num(*s.max));
  return text;
}

std::uint64_t ResultsMemory::walk(const WorkspaceState& state, const TabReader& reader) {
  next_.clear();
  std::uint64_t total = 0;
  for_each_result(state, reader, [&](const tavix_core::ResultSet& set) {
    std::optional<std::uint64_t> bytes = set.try_allocated_bytes();
    if (!bytes) {
      auto it = std::find_if(last_.begin(), last_.end(), [&](const auto& e) { return e.first == set.id(); });
      // A busy set without a figure from the previous walk is measured with allocated_bytes()
      // after all.
      bytes = it != last_.end() ? it->second : set.allocated_bytes();
    }
    next_.emplace_back(set.id(), *bytes);
    total += *bytes;
  });
  // next_ holds just the sets met in this walk, so figures of closed tabs drop out here. Swapping
  // also keeps both buffers' capacity for the next draw.
  std::swap(last_, next_);
  return total;
}

StatusInfo status_info(const WorkspaceState& state, const TabReader& reader, float zoom, std::uint64_t rss,
                       std::uint64_t results) {
  StatusInfo info;
  const Conn* conn = state.active_conn();
  info.connected = conn != nullptr;  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
  info.production =
      conn && !state.show_connections && conn->profile.environment == tavix_core::config::Environment::Production;
  if (conn) {
    info.name = conn->profile.name;
    info.color = conn->profile.color;
    info.driver = conn->profile.driver;
    if (conn->session) info.version = conn->session->version();
    info.database = conn->current_database;
    if (auto view = conn->active_view()) {
      TabReadout tab = reader(*view);
      // A query or table tab may work in another database than the connection's current one, and
      // then its own is shown.
      if (view->kind == TabKind::Query || view->kind == TabKind::Table) {
        if (tab.database) info.database = *tab.database;
      }
      if (tab.selection) info.selection = selection_text(*tab.selection);
      bool executing = tab.execution && !tab.execution->done();
      if (view->kind == TabKind::Query) {
        // Rows still arriving in the last result set take precedence over the plain execution
        // state, so a row count replaces "Running…" once that set is running.
        if (!tab.results.empty() && tab.results.back() && tab.results.back()->running())
          info.run = fmt::format("Fetching… {} rows", tavix_core::fmt::compact(tab.results.back()->published_rows()));
        else if (executing)
          info.run = "Running…";
      } else if (view->kind == TabKind::Table && (tab.loading || executing)) {
        info.run = "Loading…";
      }
    }
    if (info.database.empty()) info.database = "—";
  }
  // The tolerance absorbs float rounding around 1.0: a zoom of 1.005 shows no chip, 1.1 shows 110.
  if (std::fabs(zoom - 1.0f) > 0.01f) info.zoom = zoom_percent(zoom);
  info.memory = fmt::format("results {} · RSS {}", tavix_core::fmt::bytes(results), tavix_core::fmt::bytes(rss));
  return info;
}

theme::Palette status_palette(theme::Palette p, bool production) {
  if (!production) return p;
  using E = theme::PaletteEntry;
  // `p` is this function's own copy, so the caller's palette stays as it was.
  const theme::Hsla red = p[E::EnvProduction];
  auto white = [](float a) { return theme::Hsla{0, 0, 1, a}; };
  p[E::BgPanel] = red;
  p[E::Border] = red;
  p[E::Text] = white(1);
  p[E::Accent] = white(1);
  p[E::TextMuted] = white(0.9f);
  p[E::TextDim] = white(0.75f);
  p[E::BorderStrong] = white(0.4f);
  return p;
}

}  // namespace tavix::app
