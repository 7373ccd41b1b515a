// The status bar's and the HUD's content computed from workspace state.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "tavix/fmt/fmt.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "theme/themes.hpp"
#include "workspace/hud.hpp"
#include "workspace/status.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::ResultSet;
using tavix_core::config::Environment;
using workspace_test::offline_conn;

// Builds a set of identical cells in columns c0, c1 and so on, appended as one batch. The set is
// left open: complete() is not called here, and the run state test depends on that to see
// "Fetching…" before "Running…".
std::shared_ptr<ResultSet> set_of(std::size_t rows, std::size_t cols, std::size_t cell_bytes = 8) {
  std::vector<tavix_core::ColumnMeta> meta(cols);
  for (std::size_t c = 0; c < cols; ++c) meta[c].name = "c" + std::to_string(c);
  auto set = ResultSet::create("select", meta);
  tavix_core::RowBatch batch(cols);
  std::string cell(cell_bytes, 'x');
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) batch.add(cell);
  set->append(batch);
  return set;
}

// Readouts by tab id, for state built without tab widgets.
struct FakeTabs {
  std::map<TabId, TabReadout> by_id;
  TabReader reader() const {
    // The lambda holds a pointer to this FakeTabs, so the object must outlive the reader. It looks
    // the id up on each call, so later edits of by_id are seen; an unlisted tab reads as an empty
    // TabReadout.
    return [this](const TabView& v) {
      auto it = by_id.find(v.id);
      return it == by_id.end() ? TabReadout{} : it->second;
    };
  }
};

// The view has no widget, only a kind and a fresh id. The returned copy's id is the key under
// which a test files the tab's readout. The active tab is left as it was, so a test that needs one
// sets it.
TabView add_tab(Conn& conn, TabKind kind) {
  TabView view{kind, next_tab_id(), nullptr};
  conn.tabs.emplace_back(view);
  return view;
}

TEST(StatusNum, WholeNumbersGroupedOthersWithTwoDecimals) {
  struct Case {
    double v;
    const char* text;
  };
  // Whole numbers lose their decimals only below 1e15: 999999999999999 prints bare, while 1e15
  // gets ".00". The double nearest 2.675 lies just under it, hence "2.67". -0.001 is not whole and
  // keeps its sign as "-0.00", but -0.0 counts as whole and prints "0".
  const Case kCases[] = {
      {1234, "1,234"},
      {-1234, "-1,234"},
      {1234.5, "1,234.50"},
      {-0.5, "-0.50"},
      {1e15, "1,000,000,000,000,000.00"},
      {-0.001, "-0.00"},
      {2.675, "2.67"},
      {999999999999999, "999,999,999,999,999"},
      {2.5, "2.50"},
      {-0.0, "0"},
      {0, "0"},
      // Beyond 2^64 the integer digits stay ungrouped.
      {3e19, "30000000000000000000.00"},
  };
  for (const auto& c : kCases) EXPECT_EQ(render::num(c.v), c.text) << c.v;
}

TEST(StatusSelection, CountsAndAggregatesFromTwoNumericCells) {
  // The aggregates are filled in here, yet the text omits them because only one cell is numeric.
  SelectionCounts one{1, 1, 1, 5.0, 5.0, 5.0, 5.0};
  EXPECT_EQ(selection_text(one), "1 row × 1 col");
  // Two numeric cells, 0 and 1234.5, give the sum 1,234.50 and the average 617.25. Each figure is
  // formatted on its own, so the whole minimum shows as "0" beside values with two decimals.
  SelectionCounts two{1234, 2, 2, 1234.5, 617.25, 0.0, 1234.5};
  EXPECT_EQ(selection_text(two), "1,234 rows × 2 cols  ·  Σ 1,234.50  ·  avg 617.25  ·  min 0  ·  max 1,234.50");
  SelectionCounts text_only{3, 1, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(selection_text(text_only), "3 rows × 1 col");
}

TEST(StatusInfo, NotConnectedShowsZeroResults) {
  WorkspaceState state;
  FakeTabs tabs;
  // The last two arguments are the process memory and the bytes held by results, in that order,
  // while the text shows them the other way round: 2048 becomes "RSS 2.0 KB".
  StatusInfo info = status_info(state, tabs.reader(), 1.0f, 2048, 0);
  EXPECT_FALSE(info.connected);
  EXPECT_FALSE(info.production);
  EXPECT_EQ(info.memory, "results 0 B · RSS 2.0 KB");
  EXPECT_FALSE(info.run);
}

TEST(StatusInfo, MemoryWalksEveryConnectionsQueryAndTableTabs) {
  WorkspaceState state;
  FakeTabs tabs;
  state.add_conn(offline_conn("a"));
  state.add_conn(offline_conn("b"));
  auto s1 = set_of(1000, 3), s2 = set_of(10, 1), s3 = set_of(5000, 2, 40), s4 = set_of(100, 1);
  tabs.by_id[add_tab(state.conns[0], TabKind::Query).id].results = {s1, s2};
  tabs.by_id[add_tab(state.conns[0], TabKind::Table).id].results = {s3};
  // Other kinds hold none, even if a reader hands some out.
  tabs.by_id[add_tab(state.conns[1], TabKind::Server).id].results = {s4};
  std::uint64_t expected = s1->allocated_bytes() + s2->allocated_bytes() + s3->allocated_bytes();
  // Guards the comparison below: the set must account for at least its cell text, 5000 × 2 × 40 =
  // 400,000 bytes, or equal totals would prove little.
  ASSERT_GT(s3->allocated_bytes(), 5000u * 2 * 40);
  ResultsMemory memory;
  EXPECT_EQ(memory.walk(state, tabs.reader()), expected);
  // Rows arriving in a walked set show in the next walk.
  s2->append([] {
    tavix_core::RowBatch more(1);
    // The readout shares s2 with the test, so these rows reach the tab without touching by_id. Its
    // row count goes from 10 to 5010.
    for (int i = 0; i < 5000; ++i) more.add("0123456789");
    return more;
  }());
  expected = s1->allocated_bytes() + s2->allocated_bytes() + s3->allocated_bytes();
  EXPECT_EQ(memory.walk(state, tabs.reader()), expected);
  // The 100 rows of s4 are left out here too, as its tab is a server tab.
  EXPECT_EQ(rows_held(state, tabs.reader()), 1000u + 5010 + 5000);
  // status_info formats the total it is handed and the caller does the walk, so the expected value
  // is passed in.
  StatusInfo info = status_info(state, tabs.reader(), 1.0f, 0, expected);
  EXPECT_EQ(info.memory, "results " + tavix_core::fmt::bytes(expected) + " · RSS 0 B");
}

TEST(StatusInfo, RunStateOfTheActiveTab) {
  WorkspaceState state;
  FakeTabs tabs;
  state.add_conn(offline_conn("a"));
  Conn& conn = state.conns[0];
  TabView query = add_tab(conn, TabKind::Query);
  TabView table = add_tab(conn, TabKind::Table);
  auto running = set_of(12345, 1);
  auto exec = tavix_core::Execution::create();
  tabs.by_id[query.id] = TabReadout{{running}, exec, false, std::string("shop"), nullptr};
  conn.active_tab = 0;
  StatusInfo info = status_info(state, tabs.reader(), 1.0f, 0, 0);
  // 12,345 rows are shortened to "12.3K". The count appears because the tab has an execution and
  // its set is still open.
  EXPECT_EQ(info.run, "Fetching… 12.3K rows");
  EXPECT_EQ(info.database, "shop");
  running->complete(tavix_core::kStatusDone);
  // Completing the set ends the row count but not the run: while the readout holds an execution
  // the bar says "Running…". Only clearing the execution below empties the text.
  EXPECT_EQ(status_info(state, tabs.reader(), 1.0f, 0, 0).run, "Running…");
  tabs.by_id[query.id].execution = nullptr;
  EXPECT_FALSE(status_info(state, tabs.reader(), 1.0f, 0, 0).run);
  conn.active_tab = 1;
  tabs.by_id[table.id].loading = true;
  // A database that is present but empty shows as a dash, not as a blank.
  tabs.by_id[table.id].database = std::string();
  info = status_info(state, tabs.reader(), 1.0f, 0, 0);
  EXPECT_EQ(info.run, "Loading…");
  EXPECT_EQ(info.database, "—");
}

TEST(StatusInfo, ZoomChipOnlyBeyondOnePercent) {
  WorkspaceState state;
  FakeTabs tabs;
  struct Case {
    float zoom;
    std::optional<int> chip;
  };
  // 1.005 is half a percent from the normal size and gives no chip; 1.1 gives 110.
  const Case kCases[] = {{1.0f, std::nullopt}, {1.005f, std::nullopt}, {1.1f, 110}, {0.9f, 90}, {2.5f, 250}};
  for (const auto& c : kCases) EXPECT_EQ(status_info(state, tabs.reader(), c.zoom, 0, 0).zoom, c.chip) << c.zoom;
}

TEST(StatusInfo, ProductionLookRedWithWhiteTextUnlessTheListIsShown) {
  WorkspaceState state;
  FakeTabs tabs;
  state.add_conn(offline_conn("live", Environment::Production));
  EXPECT_TRUE(status_info(state, tabs.reader(), 1.0f, 0, 0).production);
  // The production connection is still there, but the list covers it, so the flag drops.
  state.show_connections = true;
  EXPECT_FALSE(status_info(state, tabs.reader(), 1.0f, 0, 0).production);

  using E = theme::PaletteEntry;
  theme::Palette base = theme::THEMES[theme::kTavixDark].palette();
  theme::Palette red = status_palette(base, true);
  EXPECT_EQ(red[E::BgPanel], base[E::EnvProduction]);
  EXPECT_EQ(red[E::Border], base[E::EnvProduction]);
  EXPECT_EQ(red[E::Text], (theme::Hsla{0, 0, 1, 1}));
  EXPECT_EQ(red[E::Accent], (theme::Hsla{0, 0, 1, 1}));
  // The softer texts and the strong border stay white and differ only in alpha, so the red
  // background shows through them by degrees.
  EXPECT_EQ(red[E::TextMuted], (theme::Hsla{0, 0, 1, 0.9f}));
  EXPECT_EQ(red[E::TextDim], (theme::Hsla{0, 0, 1, 0.75f}));
  EXPECT_EQ(red[E::BorderStrong], (theme::Hsla{0, 0, 1, 0.4f}));
  EXPECT_EQ(red[E::Danger], base[E::Danger]);
  EXPECT_EQ(status_palette(base, false), base);
}

TEST(HudRows, FrameRateColoursIdleDroppedAndRows) {
  struct Case {
    double fps, p50;
    const char* value;
    HudColour colour;
  };
  // 29.6 prints as "30" yet stays Danger, since it is under 30, and 54.9 prints as "55" yet stays
  // Warning. A median frame of 100 ms reads "idle" in the label colour, whereas an empty summary
  // with 0 fps reads "0" in Danger.
  const Case kCases[] = {
      // The colour follows the rate, not its rounded text.
      {0, 0, "0", HudColour::Danger},       {29.6, 33, "30", HudColour::Danger},  {30, 33, "30", HudColour::Warning},
      {54.9, 18, "55", HudColour::Warning}, {60, 16.7, "60", HudColour::Success}, {10, 100, "idle", HudColour::Label},
  };
  for (const auto& c : kCases) {
    tavix_core::perf::FrameSummary f;
    f.avg_fps = c.fps;
    f.p50_ms = c.p50;
    HudInfo info = hud_info(f, std::nullopt, 0, 0);
    ASSERT_EQ(info.rows.size(), 6u);
    EXPECT_EQ(info.rows[0].value, c.value) << c.fps;
    EXPECT_EQ(info.rows[0].colour, c.colour) << c.fps;
  }
  tavix_core::perf::FrameSummary f;
  EXPECT_EQ(hud_info(f, std::nullopt, 0, 0).rows[1].value, "0.00 ms");
  f.dropped = 3;
  // 5u << 20 is 5,242,880 bytes, shown as "5.0 MB".
  HudInfo info = hud_info(f, std::string("ScrollV"), 5u << 20, 1550);
  EXPECT_EQ(info.rows[3], (HudRow{"dropped", "3", HudColour::Warning}));
  EXPECT_EQ(info.rows[4], (HudRow{"RSS", "5.0 MB", HudColour::Default}));
  EXPECT_EQ(info.rows[5], (HudRow{"rows", "1,550", HudColour::Default}));
  EXPECT_EQ(info.bench, "bench ScrollV");
  f.dropped = 0;
  EXPECT_EQ(hud_info(f, std::nullopt, 0, 0).rows[3].colour, HudColour::Default);
  EXPECT_FALSE(hud_info(f, std::nullopt, 0, 0).bench);
}

TEST(HudRows, RowsHeldAcrossQueryAndTableTabs) {
  WorkspaceState state;
  FakeTabs tabs;
  state.add_conn(offline_conn("a"));
  state.add_conn(offline_conn("b"));
  tabs.by_id[add_tab(state.conns[0], TabKind::Query).id].results = {set_of(1000, 1)};
  tabs.by_id[add_tab(state.conns[1], TabKind::Query).id].results = {set_of(250, 1)};
  tabs.by_id[add_tab(state.conns[1], TabKind::Table).id].results = {set_of(300, 1)};
  // 1000 + 250 + 300 = 1550: tabs of both connections count, whether active or not.
  std::uint64_t rows = rows_held(state, tabs.reader());
  EXPECT_EQ(hud_info({}, std::nullopt, 0, rows).rows[5].value, "1,550");
}

}  // namespace
}  // namespace tavix::app
