// The command palette: collecting, ranking and cutting its items, confirming
// each kind of action, the commands, and the overlay's list, keys and clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <fmt/format.h>

#include "app/services.hpp"
#include "query/query_tab_view.hpp"
#include "table/model/table_tab.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/text/utf8.hpp"
#include "theme/install.hpp"
#include "theme/ui.hpp"
#include "widgets/look.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/palette_view.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::Driver;
using workspace_test::settle;

// The number is padded to three digits, so t007 sorts before t010 and names of up to 1000 tables
// have the same length. That keeps the order by name equal to the order of collection.
tavix_core::SchemaObjects objects_of(std::size_t tables) {
  tavix_core::SchemaObjects o;
  o.database = "shop";
  for (std::size_t i = 0; i < tables; ++i) {
    tavix_core::TableInfo t;
    t.name = fmt::format("t{:03}", i);
    t.rows = 1500;
    o.tables.push_back(t);
  }
  return o;
}

// Builds a palette's input by hand. Profiles, saved queries and history are filled even when not
// connected, so it is collect_palette that must leave the history out; only the objects and
// databases depend on the flag.
PaletteSources sources(bool connected) {
  // Static because PaletteSources holds plain pointers to the objects and databases; locals would
  // be gone when the function returns.
  static const tavix_core::SchemaObjects objects = [] {
    tavix_core::SchemaObjects o;
    o.database = "shop";
    tavix_core::TableInfo orders;
    orders.name = "orders";
    orders.rows = 12500;
    tavix_core::TableInfo v;
    v.name = "quarterly";
    v.is_view = true;
    o.tables = {orders, v};
    return o;
  }();
  static const std::vector<tavix_core::DatabaseInfo> dbs = {{"shop", "", "", 2, 2048, false},
                                                            {"mysql", "", "", 30, 1 << 20, true}};
  PaletteSources s;
  s.connected = connected;
  s.objects = connected ? &objects : nullptr;
  s.databases = connected ? &dbs : nullptr;
  s.themes = {{"Tavix Dark", true}, {"Tavix Light", false}};
  tavix_core::config::ConnectionConfig p;
  p.id = "p1";
  p.name = "quality db";
  p.driver = Driver::Postgres;
  p.user = "app";
  p.host = "db.local";
  p.port = 5432;
  s.profiles = {p};
  tavix_core::saved::SavedQuery q;
  q.id = "s1";
  q.name = "quick count";
  q.folder = "reports";
  q.favorite = true;
  s.saved = {q};
  tavix_core::history::HistoryEntry h;
  h.at = "2026-01-02 03:04:05";
  h.database = "shop";
  // The double blank and the line break are deliberate: the label of this entry must come out as
  // one line with single blanks.
  h.sql = "select  quantity\n from orders";
  s.history = {h};
  return s;
}

// Checks number, order and texts of the collected items. The action index names the kind: 0 table,
// 1 database, 2 connection, 3 history, 4 saved query, 5 command. Connected, that is 2 + 2 + 19 + 1
// + 1 + 1 = 26; without a connection the tables, databases and history fall away and 21 remain.
TEST(PaletteModel, ItemsPerModeWithAndWithoutAConnection) {
  struct Case {
    const char* what;
    PaletteMode mode;
    bool connected;
    std::size_t count;
    // The item kinds in collection order, one entry per run of a kind.
    std::vector<std::size_t> runs;
  };
  // 2 tables, 2 databases, 17 commands + 2 themes (both commands), 1 profile, 1 saved, 1 history.
  const Case cases[] = {
      {"everything, connected", PaletteMode::Everything, true, 26, {0, 1, 5, 2, 4, 3}},
      {"everything, no connection: no history", PaletteMode::Everything, false, 21, {5, 2, 4}},
      {"tables", PaletteMode::Tables, true, 2, {0}},
      {"tables, no connection: empty", PaletteMode::Tables, false, 0, {}},
      {"databases", PaletteMode::Databases, true, 2, {1}},
      {"databases, no connection: empty", PaletteMode::Databases, false, 0, {}},
  };
  for (const auto& c : cases) {
    auto items = collect_palette(c.mode, sources(c.connected));
    ASSERT_EQ(items.size(), c.count) << c.what;
    // Neighbours of the same kind collapse into one entry, so 19 commands in a row give a single
    // 5. A kind that came back later would appear twice and fail the comparison.
    std::vector<std::size_t> runs;
    for (const auto& item : items)
      if (runs.empty() || runs.back() != item.action.index()) runs.push_back(item.action.index());
    EXPECT_EQ(runs, c.runs) << c.what;
  }
  // The indexes below follow from the order: tables 0 and 1, databases 2 and 3, commands 4 to 20,
  // themes 21 and 22, then profile 23, saved query 24 and history 25. A new command shifts those
  // from the themes on.
  auto items = collect_palette(PaletteMode::Everything, sources(true));
  // 12500 rows are shortened to 12.5K, and the tilde marks the number as an estimate.
  EXPECT_EQ(items[0].detail, "shop · ~12.5K rows");
  EXPECT_EQ(items[0].icon, "icons/table.svg");
  EXPECT_EQ(items[1].icon, "icons/eye.svg");
  // The size 1 << 20 is 1048576 bytes, hence 1.0 MB, and the system flag adds the last part.
  EXPECT_EQ(items[3].detail, "30 tables · 1.0 MB · system");
  EXPECT_EQ(items[4].label, "ER Diagram of Current Database");
  EXPECT_EQ(items[5].key, std::optional<std::string>("cmd-t"));
  EXPECT_EQ(items[21].label, "Theme: Tavix Dark");
  EXPECT_EQ(items[22].detail, "Light theme");
  EXPECT_EQ(items[23].detail, "Connect · PostgreSQL · app@db.local:5432");
  EXPECT_EQ(items[23].icon, "icons/hexagon.svg");
  EXPECT_EQ(items[24].detail, "Saved query · reports · ★");
  EXPECT_EQ(items[25].label, "select quantity from orders");
  EXPECT_EQ(items[25].detail, "2026-01-02 03:04:05 · shop");
}

TEST(PaletteModel, ConnectionIconsTakeTheEngineColour) {
  auto src = sources(false);
  // Keeps the first profile and adds two with default values; the test needs nothing but their
  // drivers.
  src.profiles.resize(3);
  src.profiles[0].driver = Driver::Mysql;
  src.profiles[1].driver = Driver::Mssql;
  src.profiles[2].driver = Driver::Postgres;
  auto items = collect_palette(PaletteMode::Everything, src);
  std::vector<theme::Rgba8> colours;
  for (const auto& item : items) {
    // Index 2 is a connection. Items of other kinds must carry no colour at all, so they are
    // checked and then passed over.
    if (item.action.index() != 2) {
      EXPECT_FALSE(item.color) << item.label;
      continue;
    }
    ASSERT_TRUE(item.color);
    colours.push_back(theme::rgba8(*item.color));
  }
  ASSERT_EQ(colours.size(), 3u);
  const theme::Rgb want[] = {0x0EA5E9, 0xE11D48, 0x6366F1};
  for (std::size_t i = 0; i < 3; ++i) {
    // The wanted colour takes the same way through hsla and back as the item's, so rounding in the
    // conversion affects both sides alike.
    theme::Rgba8 w = theme::rgba8(theme::hsla(want[i]));
    EXPECT_EQ(std::tie(colours[i].r, colours[i].g, colours[i].b, colours[i].a), std::tie(w.r, w.g, w.b, w.a)) << i;
    EXPECT_EQ(colours[i].a, 255);
  }
}

TEST(PaletteModel, TypingRanksByKindAndClearingRestoresTheOrder) {
  // One label for every kind, so that only the kind's bonus tells them apart.
  tavix_core::SchemaObjects objects;
  objects.database = "shop";
  objects.tables.resize(1);
  objects.tables[0].name = "new query";
  std::vector<tavix_core::DatabaseInfo> dbs(1);
  dbs[0].name = "new query";
  PaletteSources src;
  src.connected = true;
  src.objects = &objects;
  src.databases = &dbs;
  src.profiles.resize(1);
  src.profiles[0].name = "new query";
  src.history.resize(1);
  src.history[0].sql = "new query";
  Palette p = open_palette_model(PaletteMode::Everything, collect_palette(PaletteMode::Everything, src));
  // Remembers the order of the untyped list, to compare it after the query has been cleared.
  std::vector<std::size_t> collected;
  for (auto i : p.filtered) collected.push_back(i);
  filter_palette(p, "q");
  std::vector<std::size_t> kinds;
  // The built-in command is spelled "New Query" and the others in lower case, so labels are folded
  // before they are compared. Other commands that happen to match "q" are left out of this list.
  for (auto i : p.filtered)
    if (tavix_core::saved::fold_case(p.items[i].label) == "new query") kinds.push_back(p.items[i].action.index());
  // Command +30, table +20, then database and connection in collection order, history -200.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{5, 0, 1, 2, 3}));
  // This looks at the whole filtered list and not just the equal labels: the large deduction puts
  // history below weaker matches of other kinds too.
  EXPECT_EQ(p.items[p.filtered.back()].action.index(), 3u);
  EXPECT_EQ(p.selection, 0u);
  // Upper case in the query is lowered (full mapping), so "Q" finds the same.
  Palette upper = p;
  // Filters a copy, so that p keeps its result for the comparison.
  filter_palette(upper, "Q");
  EXPECT_EQ(upper.filtered, p.filtered);
  filter_palette(p, "");
  EXPECT_EQ(std::vector<std::size_t>(p.filtered.begin(), p.filtered.end()), collected);
  filter_palette(p, "zzzz-nothing");
  EXPECT_TRUE(p.filtered.empty());
  // With nothing left there is no item to select, and selected answers with a null pointer that
  // callers have to expect.
  EXPECT_EQ(p.selected(), nullptr);
}

TEST(PaletteModel, ListIsCutAtFourHundred) {
  auto objects = objects_of(450);
  PaletteSources src;
  src.connected = true;
  src.objects = &objects;
  Palette p = open_palette_model(PaletteMode::Tables, collect_palette(PaletteMode::Tables, src));
  EXPECT_EQ(p.items.size(), 450u);
  // All 450 items are kept and only the filtered list is cut. Without a query the first 400 stay
  // in collection order, t000 to t399, so the last one visible is t399.
  ASSERT_EQ(p.filtered.size(), 400u);
  EXPECT_EQ(p.items[p.filtered.back()].label, "t399");
  // Typed: all 450 match and are ranked, then cut.
  filter_palette(p, "t");
  EXPECT_EQ(p.filtered.size(), 400u);
}

// Runs one palette through a sequence of queries and compares it after each step with a new
// palette that gets the same query directly. Any result carried over from the step before must not
// change the outcome.
TEST(PaletteModel, TypingKeyByKeyMatchesAFreshFilter) {
  // Past the 400 cut: narrowing must look among every earlier match.
  auto objects = objects_of(900);
  PaletteSources src;
  src.connected = true;
  src.objects = &objects;
  // The steps lengthen the query, shorten it again, change its direction from t0 to t5, reach a
  // query without matches and end empty. Narrowing may build on earlier matches, but each shorter
  // query has to bring back items dropped before. A name such as t599 lies beyond the first 400
  // and must still be found.
  const std::vector<std::string> steps = {"t", "t0", "t08", "t0", "t", "t5", "t59", "t599", "x", ""};
  Palette typed = open_palette_model(PaletteMode::Tables, collect_palette(PaletteMode::Tables, src));
  for (const auto& q : steps) {
    filter_palette(typed, q);
    Palette fresh = open_palette_model(PaletteMode::Tables, collect_palette(PaletteMode::Tables, src));
    filter_palette(fresh, q);
    EXPECT_EQ(typed.filtered, fresh.filtered) << q;
  }
  // The filter starts here from the empty query of the last step. Of the names that begin with t8,
  // t800 was collected first.
  filter_palette(typed, "t8");
  EXPECT_EQ(typed.items[typed.filtered[0]].label, "t800");
}

TEST(PaletteModel, HistoryLabelIsOneLineOfNinetyCharacters) {
  struct Case {
    const char* what;
    std::string sql;
    std::string label;
  };
  // Each round shrinks from 8 to 7 characters once the line break and tab become one blank. Sixty
  // rounds are far more than the label holds, so the cut is certain to happen.
  std::string long_sql;
  for (int i = 0; i < 60; ++i) long_sql += "séléct\n\t";  // 8 characters a round, 10 bytes
  const Case cases[] = {
      {"blank ends and runs", "  SELECT 1\r\n\n  FROM  t \t", "SELECT 1 FROM t"},
      {"only blanks", " \n\t ", ""},
      {"no-break space is white space", "a\u00A0\u00A0b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(history_label(c.sql), c.label) << c.what;
  std::string label = history_label(long_sql);
  // Counts characters, not bytes. Twelve rounds of 7 make 84, and the next word of 6 fills the
  // label to 90. A cut at 90 bytes would stop after ten rounds of 9 bytes, at about 70 characters.
  EXPECT_EQ(tavix_core::chars::count_chars(label), kHistoryLabelChars);
  EXPECT_EQ(label.find('\n'), std::string::npos);
  // The text contains two-byte letters, and a cut inside one would leave invalid UTF-8.
  EXPECT_TRUE(tavix_core::chars::is_valid_utf8(label));
  EXPECT_TRUE(label.starts_with("séléct séléct"));
}

TEST(PaletteModel, SelectionWraps) {
  Palette p = open_palette_model(PaletteMode::Tables, collect_palette(PaletteMode::Tables, sources(true)));
  ASSERT_EQ(p.filtered.size(), 2u);
  // Going up from the first row leads to the last, here index 1 of two, and going down from there
  // leads back to 0.
  EXPECT_TRUE(p.move(-1));
  EXPECT_EQ(p.selection, 1u);
  EXPECT_TRUE(p.move(1));
  EXPECT_EQ(p.selection, 0u);
  Palette empty;
  // An empty list has nowhere to go, so move reports false and doesn't compute a position from a
  // size of zero.
  EXPECT_FALSE(empty.move(1));
}

// Holds a whole workspace with stores in a temporary home and no server. Tests keep pointers to
// the same saved queries and history as the workspace, so they can change them behind an open
// palette.
class PaletteWorkspace : public testing::Test {
 protected:
  // The window is shown and activated because key presses, focus and visibility checks need a
  // real, active window.
  PaletteWorkspace() : ws(nullptr, opts()) {
    ws.resize(1100, 760);
    ws.show();
    ws.activateWindow();
    settle();
  }
  // Called while ws is being constructed, and it also fills saved and history. That works only
  // because home, saved and history are declared before ws and therefore exist by then.
  WorkspaceOptions opts() {
    WorkspaceOptions o = workspace_test::options(home);
    saved = tavix_core::saved::SavedStore::open_at(home.path() / "saved_queries.json");
    history = tavix_core::history::History::open(home.path() / "history.jsonl");
    o.saved = saved;
    o.history = history;
    return o;
  }
  // Adds a ready connection without a server: tables t000 onwards in the current database shop,
  // and archive as a second database to switch to.
  void connect_offline(std::size_t tables = 2) {
    Conn c = workspace_test::offline_conn("one");
    c.current_database = "shop";
    c.objects = objects_of(tables);
    c.databases = {{"shop", "", "", 2, 0, false}, {"archive", "", "", 0, 0, false}};
    ws.add_conn(std::move(c));
    settle();
  }
  // The palette, opened and filtered, with the selection on the item labelled so.
  void choose(PaletteMode mode, const std::string& query, const std::string& label) {
    ws.open_palette(mode);
    ws.palette_view()->input()->setText(QString::fromStdString(query));
    // Filtering is called directly after the text is set, so the search below sees the list for
    // this query without waiting.
    ws.filter_palette();
    ASSERT_TRUE(ws.command_palette().state());
    // The filtered list holds indexes into items, so each one is looked up there to compare its
    // label. The label must match exactly, unlike the query.
    auto it = std::find_if(ws.command_palette().state()->filtered.begin(), ws.command_palette().state()->filtered.end(),
                           [&](std::uint32_t i) { return ws.command_palette().state()->items[i].label == label; });
    ASSERT_NE(it, ws.command_palette().state()->filtered.end()) << label;
    // The selection is a position in the filtered list, not an index into items: an item with
    // index 23 that is shown third gets the selection 2. As the assertions return from this helper
    // only, a label that isn't found fails the test but doesn't stop it.
    ws.command_palette().state()->selection =
        static_cast<std::size_t>(it - ws.command_palette().state()->filtered.begin());
  }
  // Gives an empty string for a tab that isn't a query tab; an index past the last tab throws.
  std::string tab_sql(std::size_t k) {
    auto* q = ws.conns[0].tabs.at(k).view.as<query::QueryTabView>();
    return q ? q->editor()->text_utf8() : std::string();
  }
  /// The database and table key of a table tab; empty for another view.
  std::string tab_table(std::size_t k) {
    auto* t = ws.conns[0].tabs.at(k).view.as<table::TableTabView>();
    return t ? t->model()->database() + "." + t->model()->table_key() : std::string();
  }
  tavix_test::TempHome home;
  std::shared_ptr<tavix_core::saved::SavedStore> saved;
  std::shared_ptr<tavix_core::history::History> history;
  // Must stay the last member: its construction uses those above, and it is destroyed before them.
  Workspace ws;
};

// Runs through the kinds of action in one workspace. The tabs add up along the way, so each
// expected count and tab index depends on the steps before it.
TEST_F(PaletteWorkspace, EachActionKind) {
  connect_offline();
  // A table opens its rows; a database switches.
  choose(PaletteMode::Tables, "t001", "t001");
  ws.palette_confirm();
  // Confirming ends the palette's state, so each step below opens the palette anew.
  EXPECT_FALSE(ws.command_palette().state());
  ASSERT_EQ(ws.conns[0].tabs.size(), 1u);
  EXPECT_EQ(tab_table(0), "shop.t001");
  choose(PaletteMode::Databases, "arch", "archive");
  ws.palette_confirm();
  // Switching the database opens no tab, which is why the history entry below becomes the second
  // one.
  EXPECT_EQ(ws.conns[0].current_database, "archive");
  // History: the full, unaltered SQL of a long multi-line entry.
  std::string sql;
  // Each round has 25 characters, so 30 rounds and the ending make 752. The label shows only the
  // first 90, and the tab must still get all of them, line breaks included.
  for (int i = 0; i < 30; ++i) sql += "SELECT 'ünïcode' AS c\n  ,";
  sql += "1;";
  ASSERT_GT(tavix_core::chars::count_chars(sql), 300u);
  // Recorded before the palette opens, because the items are collected at that moment.
  history->record(tavix_core::history::HistoryEntry::create(ws.conns[0].profile, "shop", sql, {}, {}, {}, {}, "editor"),
                  Driver::Mysql);
  ws.open_palette(PaletteMode::Everything);
  // History is collected last, so the newest entry is the last item here. The reference points
  // into the palette's state and must not be used after palette_confirm.
  const PItem& last = ws.command_palette().state()->items.back();
  ASSERT_EQ(last.action.index(), 3u);
  EXPECT_EQ(tavix_core::chars::count_chars(last.label), 90u);
  // Without a query, and with fewer than 400 items, the last filtered position is the last item.
  ws.command_palette().state()->selection = ws.command_palette().state()->filtered.size() - 1;
  ws.palette_confirm();
  ASSERT_EQ(ws.conns[0].tabs.size(), 2u);
  EXPECT_EQ(tab_sql(1), sql);
  // A saved query opens its SQL; one deleted meanwhile does nothing.
  auto q = tavix_core::saved::SavedQuery::create("weekly", "SELECT 42;", "");
  ASSERT_TRUE(saved->upsert(q).ok());
  choose(PaletteMode::Everything, "weekly", "weekly");
  ws.palette_confirm();
  ASSERT_EQ(ws.conns[0].tabs.size(), 3u);
  EXPECT_EQ(tab_sql(2), "SELECT 42;");
  choose(PaletteMode::Everything, "weekly", "weekly");
  // The palette already lists the query when it is deleted. Confirming looks the query up in the
  // store again, finds nothing and opens no tab.
  ASSERT_TRUE(saved->remove(q.id).ok());
  ws.palette_confirm();
  EXPECT_EQ(ws.conns[0].tabs.size(), 3u);
  // A deleted profile does nothing.
  tavix_core::config::ConnectionConfig gone;
  gone.name = "gone soon";
  ASSERT_TRUE(ws.store->save(gone).ok());
  choose(PaletteMode::Everything, "gone soon", "gone soon");
  // The same order as for the saved query: listed first, deleted next, confirmed last. No
  // connection may start, and the existing one must remain.
  ASSERT_TRUE(ws.store->delete_many({gone.id}).ok());
  ws.palette_confirm();
  settle();
  EXPECT_FALSE(ws.connecting);
  EXPECT_EQ(ws.conns.size(), 1u);
  // A command: New Query.
  choose(PaletteMode::Everything, "new query", "New Query");
  ws.palette_confirm();
  EXPECT_EQ(ws.conns[0].tabs.size(), 4u);
}

TEST_F(PaletteWorkspace, EnterOnAnEmptyListClosesAndRunsNothing) {
  connect_offline();
  ws.open_palette(PaletteMode::Everything);
  // Types real keys, so the path from the input to the filter is tested as well. The list is read
  // directly afterwards, which requires filtering to happen during the key event.
  QTest::keyClicks(ws.palette_view()->input(), "zzzzzzzz");
  ASSERT_TRUE(ws.command_palette().state());
  EXPECT_TRUE(ws.command_palette().state()->filtered.empty());
  QTest::keyClick(ws.palette_view()->input(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(ws.command_palette().state());
  EXPECT_FALSE(ws.palette_view()->isVisible());
  EXPECT_TRUE(ws.conns[0].tabs.empty());
}

TEST_F(PaletteWorkspace, Commands) {
  // The theme is global to the program, so the test starts from the default settings and puts them
  // back at the end; otherwise its zoom and mode would leak into later tests.
  theme::install_ui(theme::Ui{});
  theme::fill_appearance(ws.services());
  connect_offline();
  struct Case {
    const char* what;
    int command;
    std::size_t argument;
    float zoom_before;
    std::function<void(Workspace&)> check;
  };
  // The cases share one workspace and build on each other. The dark theme case leaves the mode
  // dark, so toggling must give light; the toggles for inspector, HUD and sidebar each run once
  // from their initial state; disconnect comes last because it removes the connection that the new
  // query case needs.
  const Case cases[] = {
      {"theme 12 changes nothing", 0, 12, 1.0f,
       [](Workspace&) {
         EXPECT_EQ(theme::ui().dark, theme::kTavixDark);
         EXPECT_EQ(theme::ui().mode, theme::Mode::Dark);
       }},
      {"a light theme while dark switches to light", 0, 10, 1.0f,
       [](Workspace&) {
         EXPECT_EQ(theme::ui().light, 10u);
         EXPECT_EQ(theme::ui().mode, theme::Mode::Light);
         EXPECT_FALSE(theme::ui().is_dark);
       }},
      {"a dark theme switches to dark", 0, 5, 1.0f,
       [](Workspace&) {
         EXPECT_EQ(theme::ui().dark, 5u);
         EXPECT_TRUE(theme::ui().is_dark);
       }},
      {"new query", 1, 0, 1.0f, [](Workspace& w) { EXPECT_EQ(w.conns[0].tabs.size(), 1u); }},
      {"switch database reopens as mode 2", 2, 0, 1.0f,
       [](Workspace& w) {
         ASSERT_TRUE(w.command_palette().state());
         EXPECT_EQ(w.command_palette().state()->mode, PaletteMode::Databases);
         w.close_palette();
       }},
      {"toggle theme", 3, 0, 1.0f, [](Workspace&) { EXPECT_FALSE(theme::ui().is_dark); }},
      {"toggle inspector", 4, 0, 1.0f, [](Workspace& w) { EXPECT_FALSE(w.inspector_open); }},
      {"toggle HUD", 5, 0, 1.0f, [](Workspace& w) { EXPECT_TRUE(w.hud_open); }},
      {"toggle sidebar", 6, 0, 1.0f, [](Workspace& w) { EXPECT_FALSE(w.sidebar_open); }},
      {"run benchmark", 7, 0, 1.0f,
       [](Workspace& w) {
         ASSERT_TRUE(w.modal);
         EXPECT_EQ(w.modal->modal.kind, Modal::Kind::RunBench);
         w.close_modal();
       }},
      {"new connection", 9, 0, 1.0f, [](Workspace& w) { EXPECT_TRUE(w.show_connections); }},
      {"settings", 13, 0, 1.0f,
       [](Workspace& w) {
         ASSERT_TRUE(w.modal);
         EXPECT_EQ(w.modal->modal.kind, Modal::Kind::Settings);
         w.close_modal();
       }},
      {"zoom in rounds to a tenth", 15, 0, 1.04f, [](Workspace&) { EXPECT_FLOAT_EQ(theme::ui().zoom, 1.1f); }},
      {"zoom in from 1.25", 15, 0, 1.25f, [](Workspace&) { EXPECT_FLOAT_EQ(theme::ui().zoom, 1.4f); }},
      {"zoom out from 1.25", 16, 0, 1.25f, [](Workspace&) { EXPECT_FLOAT_EQ(theme::ui().zoom, 1.2f); }},
      {"zoom in stays at 2.5", 15, 0, 2.5f, [](Workspace&) { EXPECT_FLOAT_EQ(theme::ui().zoom, 2.5f); }},
      {"zoom out stays at 0.6", 16, 0, 0.6f, [](Workspace&) { EXPECT_FLOAT_EQ(theme::ui().zoom, 0.6f); }},
      {"zoom reset", 17, 0, 1.7f, [](Workspace&) { EXPECT_FLOAT_EQ(theme::ui().zoom, 1.0f); }},
      {"disconnect", 8, 0, 1.0f, [](Workspace& w) { EXPECT_TRUE(w.conns.empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the starting zoom directly and clears the flash, so that a flash found afterwards can
    // only come from this command.
    theme::ui_mut().zoom = c.zoom_before;
    ws.zoom_flash.reset();
    // The table gives commands by number, so renumbering the enum changes what the cases run. The
    // argument is the theme's index and matters only for command 0.
    ws.run_cmd(static_cast<PaletteCommand>(c.command), c.argument);
    settle();
    c.check(ws);
    // The text-size commands show the toast.
    EXPECT_EQ(ws.zoom_flash.has_value(), c.command >= 15);
  }
  theme::install_ui(theme::Ui{});
}

TEST_F(PaletteWorkspace, OverlayListHeightsAndCount) {
  struct Case {
    std::size_t tables;
    const char* query;
    int height;
    const char* count;
    bool empty_text;
  };
  // One row is 34 high, and an empty result keeps that height for its message. Thirty rows would
  // need 1020, but the list stops growing at 408, which is twelve rows.
  const Case cases[] = {
      {30, "zzzz", 34, "Tables · 0 results", true},
      {30, "t017", 34, "Tables · 1 results", false},
      {30, "", 408, "Tables · 30 results", false},
  };
  connect_offline(30);
  for (const auto& c : cases) {
    // Opening the palette again must clear the input. Otherwise the second case would search for
    // "zzzzt017" and find nothing.
    ws.open_palette(PaletteMode::Tables);
    QTest::keyClicks(ws.palette_view()->input(), c.query);
    settle();
    auto* list = ws.palette_view()->list();
    EXPECT_EQ(list->height(), c.height) << c.query;
    auto* count = ws.palette_view()->findChild<QLabel*>("palette-count");
    EXPECT_EQ(count->text().toStdString(), c.count);
    EXPECT_EQ(ws.palette_view()->findChild<QLabel*>("palette-empty")->isVisible(), c.empty_text) << c.query;
  }
  // The count text has no singular form, so a single match also reads "1 results".
  EXPECT_EQ(palette_count_text(PaletteMode::Everything, 1), "Everything · 1 results");
}

TEST_F(PaletteWorkspace, UpAndDownWrapAndScrollIntoView) {
  connect_offline(30);
  ws.open_palette(PaletteMode::Tables);
  settle();
  QLineEdit* input = ws.palette_view()->input();
  QScrollBar* bar = ws.palette_view()->list()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  // The selection starts at row 0, so one step up wraps to row 29 and the list has to scroll to
  // its end.
  QTest::keyClick(input, Qt::Key_Up);
  settle();
  // With the sizes from the height test, 30 rows of 34 make 1020; less 408 visible, the bar should
  // stand at 612.
  EXPECT_EQ(ws.command_palette().state()->selection, 29u);
  // The last row's bottom is the list's bottom.
  EXPECT_EQ(bar->value(), 30 * kPaletteRow - ws.palette_view()->list()->viewport()->height());
  // One step down from the last row wraps to the first, and the list scrolls all the way back.
  QTest::keyClick(input, Qt::Key_Down);
  settle();
  EXPECT_EQ(ws.command_palette().state()->selection, 0u);
  EXPECT_EQ(bar->value(), 0);
  // The input kept the keys' text unchanged; Escape closes without running.
  EXPECT_TRUE(input->text().isEmpty());
  // Escape has row 0 selected and still must not open it, which the empty tab list shows.
  QTest::keyClick(input, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(ws.command_palette().state());
  EXPECT_FALSE(ws.palette_view()->isVisible());
  EXPECT_TRUE(ws.conns[0].tabs.empty());
}

TEST_F(PaletteWorkspace, PressesOnThePanelKeepItAndOnTheBackdropClose) {
  connect_offline(3);
  ws.open_palette(PaletteMode::Everything);
  settle();
  PaletteView* view = ws.palette_view();
  QWidget* header = view->findChild<QWidget*>("palette-header");
  QWidget* footer = view->findChild<QWidget*>("palette-footer");
  // Clicks on the header and footer belong to the panel. If they reached the backdrop behind it,
  // the palette would close.
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(4, 4));
  QTest::mouseClick(footer, Qt::LeftButton, {}, QPoint(4, 4));
  settle();
  EXPECT_TRUE(ws.command_palette().state());
  // A click on a row confirms that row.
  auto* list = view->list();
  // The point lies 10 pixels into the second row. Tables come first in this mode, so that row is
  // t001, and the click confirms it although the selection was on row 0.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, kPaletteRow + 10));
  settle();
  EXPECT_FALSE(ws.command_palette().state());
  ASSERT_EQ(ws.conns[0].tabs.size(), 1u);
  EXPECT_EQ(tab_table(0), "shop.t001");
  ws.open_palette(PaletteMode::Everything);
  settle();
  // The point near the corner of the view lies outside the panel, on the backdrop. It closes the
  // palette without confirming, so the number of tabs stays at one.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
  settle();
  EXPECT_FALSE(ws.command_palette().state());
  EXPECT_EQ(ws.conns[0].tabs.size(), 1u);
}

}  // namespace
}  // namespace tavix::app
