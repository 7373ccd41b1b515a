// The workspace's plain state: index rules, numbering, loads, following the
// active tab, menu flags, the sidebar drag and the refresh target.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/state.hpp"

namespace tavix::app {
namespace {

using tavix_core::Error;
using tavix_core::Result;
using tavix_core::SchemaObjects;

// Each connection gets a fresh id, even when two share a profile. The profile id doubles as the
// name, so tests can tell by it which connections are left.
Conn conn_named(const std::string& profile_id) {
  Conn c;
  c.id = next_conn_id();
  c.profile.id = profile_id;
  c.profile.name = profile_id;
  return c;
}

/// A state with `n` connections and `active`.
WorkspaceState with_conns(std::size_t n, std::size_t active) {
  WorkspaceState s;
  for (std::size_t i = 0; i < n; ++i) s.add_conn(conn_named("p" + std::to_string(i)));
  // Set after the connections are added, so it replaces whatever add_conn chose; it is not checked
  // against n.
  s.active = active;
  return s;
}

/// Tab ids of the active connection.
std::vector<TabId> ids(const WorkspaceState& s) {
  // Needs an active connection, since the pointer is not tested.
  std::vector<TabId> out;
  for (const auto& v : s.active_conn()->tab_views()) out.push_back(v.id);
  return out;
}

TEST(WorkspaceState, StartsWithTheConnectionList) {
  WorkspaceState s;
  EXPECT_FALSE(s.active_conn());  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
  EXPECT_TRUE(s.show_connections);
  EXPECT_TRUE(s.sidebar_open);
  EXPECT_TRUE(s.inspector_open);
  EXPECT_FALSE(s.hud_open);
  EXPECT_EQ(s.sidebar_width, 264.0f);
  EXPECT_FALSE(s.connection_layout());
}

// The new active index follows the closed position, not the connection that was active before.
// Closing 0 of three while 2 is active gives 0, and closing 2 gives 1, the last one left. An index
// out of range changes nothing.
TEST(WorkspaceState, DisconnectMovesTheActiveIndex) {
  struct Case {
    const char* name;
    std::size_t count, active, closed;
    std::optional<std::size_t> expected;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"active last of three", 3, 2, 2, 1, {"p0", "p1"}}, {"first active, third closed", 3, 0, 2, 1, {"p0", "p1"}},
      {"after the active one", 3, 0, 1, 1, {"p0", "p2"}}, {"before the active one", 3, 2, 0, 0, {"p1", "p2"}},
      {"the only one", 1, 0, 0, std::nullopt, {}},        {"out of range", 2, 1, 5, 1, {"p0", "p1"}},
  };
  for (const auto& c : cases) {
    auto s = with_conns(c.count, c.active);
    // The flag starts as true, so it is cleared first; finding it set later shows that removing
    // the last connection brought the list back.
    s.show_connections = false;
    s.remove_conn(c.closed);
    EXPECT_EQ(s.active, c.expected) << c.name;
    std::vector<std::string> left;
    for (const auto& conn : s.conns) left.push_back(conn.profile.id);
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(s.show_connections, s.conns.empty()) << c.name;
  }
}

TEST(WorkspaceState, ProfileStaysOpenWhileAnotherConnectionHasIt) {
  WorkspaceState s;
  s.add_conn(conn_named("same"));
  s.add_conn(conn_named("same"));
  s.remove_conn(0);
  EXPECT_TRUE(s.profile_open("same"));
  // Index 0 again: the second connection moved there when the first was removed.
  s.remove_conn(0);
  EXPECT_FALSE(s.profile_open("same"));
}

// Each connection keeps its own counter, and switching away does not reset it: the first one goes
// on with "Query 4" after the other has used "Query 1". Without a connection there is no label,
// and a tab cannot be appended.
TEST(WorkspaceState, QueryLabelsCountPerConnection) {
  auto s = with_conns(2, 0);
  EXPECT_EQ(s.next_query_label(), "Query 1");
  EXPECT_EQ(s.next_query_label(), "Query 2");
  EXPECT_EQ(s.next_query_label(), "Query 3");
  s.active = 1;
  EXPECT_EQ(s.next_query_label(), "Query 1");
  s.active = 0;
  EXPECT_EQ(s.next_query_label(), "Query 4");
  WorkspaceState none;
  EXPECT_EQ(none.next_query_label(), std::nullopt);
  EXPECT_FALSE(none.append_tab(Tab(TabView{TabKind::Query, next_tab_id(), nullptr})));
}

/// A connection with tabs A, B, C (ids returned) and `active`.
WorkspaceState abc(std::size_t active, std::vector<TabId>& tabs, std::vector<TabKind> kinds = {}) {
  auto s = with_conns(1, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    TabId id = next_tab_id();
    tabs.push_back(id);
    // No kinds means three query tabs; otherwise the list must have at least three entries.
    s.append_tab(Tab(TabView{kinds.empty() ? TabKind::Query : kinds[i], id, nullptr}));
  }
  // Set last, so that it holds whatever the appends left as the active tab.
  s.active_conn()->active_tab = active;
  return s;
}

TEST(WorkspaceState, CloseTabFixesTheActiveIndex) {
  struct Case {
    const char* name;
    std::size_t active, closed, expected_active;
    std::vector<std::size_t> left;  // original positions
  };
  // Unlike with connections, the active tab stays active when another one closes: with C active at
  // 2, closing B moves it to 1. When the active tab itself closes, its index stays and shows the
  // next tab, or drops to the new last one.
  const Case cases[] = {
      {"before the active one", 2, 1, 1, {0, 2}}, {"the active last one", 2, 2, 1, {0, 1}},
      {"the active first one", 0, 0, 0, {1, 2}},  {"after the active one", 0, 2, 0, {0, 1}},
      {"out of range", 1, 3, 1, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<TabId> t;
    auto s = abc(c.active, t);
    s.remove_tab(c.closed);
    std::vector<TabId> left;
    for (auto i : c.left) left.push_back(t[i]);
    EXPECT_EQ(ids(s), left) << c.name;
    EXPECT_EQ(s.active_conn()->active_tab, c.expected_active) << c.name;
  }
  auto s = with_conns(1, 0);
  s.append_tab(Tab(TabView{TabKind::Query, next_tab_id(), nullptr}));
  s.remove_tab(0);
  EXPECT_TRUE(s.active_conn()->tabs.empty());
  // An empty tab list still has active_tab 0, so the index is valid only after checking that there
  // are tabs.
  EXPECT_EQ(s.active_conn()->active_tab, 0u);
}

TEST(WorkspaceState, BackReturnsToItsTab) {
  struct Case {
    const char* name;
    std::size_t active, back;
    bool found;
    std::vector<std::size_t> left;
    std::size_t expected_active;
  };
  // Going back closes the active tab and activates the target, whose index may shift: from A at 0
  // to C at 2, closing A leaves B and C, and C is now at 1.
  const Case cases[] = {
      {"target before", 2, 0, true, {0, 1}, 0},
      {"target after", 0, 2, true, {1, 2}, 1},
      {"target next to it", 1, 2, true, {0, 2}, 1},
  };
  for (const auto& c : cases) {
    std::vector<TabId> t;
    auto s = abc(c.active, t, {TabKind::Query, TabKind::Table, TabKind::Table});
    EXPECT_EQ(s.back_to(t[c.back]), c.found) << c.name;
    std::vector<TabId> left;
    for (auto i : c.left) left.push_back(t[i]);
    EXPECT_EQ(ids(s), left) << c.name;
    EXPECT_EQ(s.active_conn()->active_tab, c.expected_active) << c.name;
  }
  // The tab to return to was closed meanwhile: nothing changes.
  std::vector<TabId> t;
  auto s = abc(2, t);
  s.remove_tab(0);
  EXPECT_FALSE(s.back_to(t[0]));
  EXPECT_EQ(ids(s), (std::vector<TabId>{t[1], t[2]}));
}

// The schema name carries the database name, so a test can tell whose lists were stored.
SchemaObjects objects_of(const std::string& db) {
  SchemaObjects o;
  o.database = db;
  o.schemas = {"s-" + db};
  return o;
}

TEST(WorkspaceState, LoadsStoreOnlyTheCurrentDatabase) {
  auto s = with_conns(1, 0);
  Conn& c = *s.active_conn();
  c.current_database = "a";
  // The ticket belongs to the database current at this moment, "a"; the switch below does not
  // change it.
  auto load_a = *s.begin_load();
  c.current_database = "b";
  c.objects.reset();
  auto load_b = *s.begin_load();
  // A's lists arrive after the switch: dropped, and B is still loading.
  s.finish_load(load_a, objects_of("a"), false);
  EXPECT_FALSE(c.objects);
  // The late result must not clear the flag either, because the load for "b" is still running.
  EXPECT_TRUE(c.loading);
  s.finish_load(load_b, objects_of("b"), false);
  ASSERT_TRUE(c.objects);
  EXPECT_EQ(c.objects->database, "b");
  EXPECT_FALSE(c.loading);
}

TEST(WorkspaceState, NewestLoadClearsLoadingWhateverFinishesFirst) {
  auto s = with_conns(1, 0);
  Conn& c = *s.active_conn();
  c.current_database = "a";
  auto first = *s.begin_load();
  auto second = *s.begin_load();
  s.finish_load(second, objects_of("a"), false);
  EXPECT_FALSE(c.loading);
  // The older load ends last. It is for the same database, yet it must not bring the loading flag
  // back.
  s.finish_load(first, objects_of("a"), false);
  EXPECT_FALSE(c.loading);
  EXPECT_EQ(c.objects->schemas, std::vector<std::string>{"s-a"});
}

TEST(WorkspaceState, LoadOfAClosedConnectionStoresNothingElsewhere) {
  auto s = with_conns(2, 0);
  // Both connections use the same database name on purpose: only the connection's identity can
  // show that the result does not belong to the one left.
  s.conns[0].current_database = "x";
  s.conns[1].current_database = "x";
  auto ticket = *s.begin_load();
  s.dev_hooks_pending = true;
  s.remove_conn(0);
  // Index 0 is now the other connection: it must not receive the lists.
  auto done = s.finish_load(ticket, objects_of("x"), false);
  EXPECT_FALSE(s.conns[0].objects);
  // The pending hooks run although the lists were dropped, and the flag is cleared so that they
  // run once.
  EXPECT_TRUE(done.run_hooks);
  EXPECT_FALSE(s.dev_hooks_pending);
  EXPECT_FALSE(done.toast);
}

TEST(WorkspaceState, FailedLoadKeepsObjectsAndGivesItsSentence) {
  auto s = with_conns(1, 0);
  Conn& c = *s.active_conn();
  c.current_database = "a";
  c.objects = objects_of("a");
  auto ticket = *s.begin_load();
  auto done = s.finish_load(ticket, Error::server("Unknown database 'a'"), false);
  // The server's text follows a fixed opening. The lists from before the failed load stay, so the
  // sidebar does not go empty.
  EXPECT_EQ(done.toast, "Couldn't load objects: Unknown database 'a'");
  EXPECT_TRUE(c.objects);
  EXPECT_FALSE(c.loading);
  // An aborted task shows nothing.
  ticket = *s.begin_load();
  // The last argument marks the task as aborted, which suppresses the message even though an error
  // is passed.
  EXPECT_FALSE(s.finish_load(ticket, Error::message("aborted"), true).toast);
  // No current database: no load at all.
  c.current_database.clear();
  EXPECT_FALSE(s.begin_load());
}

// A true result means that the sidebar switched database and its objects need loading. The state
// remembers what it last followed, so a repeated call for the same tab and database does nothing.
TEST(WorkspaceState, SidebarFollowsTheActiveTabOnceItChanges) {
  std::vector<TabId> t;
  auto s = abc(0, t);
  Conn& c = *s.active_conn();
  c.current_database = "app";
  // The tab's database is the current one: nothing to load.
  EXPECT_FALSE(s.follow_active_tab(std::string("app")));
  // USE shop in the tab: the sidebar switches and drops the objects.
  c.objects = objects_of("app");
  EXPECT_TRUE(s.follow_active_tab(std::string("shop")));
  EXPECT_EQ(c.current_database, "shop");
  EXPECT_FALSE(c.objects);
  // The picker chooses another database: the same tab does not undo it.
  c.current_database = "other";
  EXPECT_FALSE(s.follow_active_tab(std::string("shop")));
  EXPECT_EQ(c.current_database, "other");
  // Another tab on "shop" follows again; an empty database does not.
  c.active_tab = 1;
  // The tab differs from the one followed last, so "shop" counts as new and replaces the picker's
  // "other".
  EXPECT_TRUE(s.follow_active_tab(std::string("shop")));
  c.active_tab = 2;
  EXPECT_FALSE(s.follow_active_tab(std::string()));
  EXPECT_EQ(c.current_database, "shop");
  // Kinds without a database leave everything as it is.
  EXPECT_FALSE(s.follow_active_tab(std::nullopt));
}

TEST(WorkspaceState, MenuFlagsAndSidebarDrag) {
  auto s = with_conns(1, 0);
  s.show_connections = true;
  EXPECT_EQ(s.menu_state(), (menus::MenuState{true, true, false, true}));
  s.active = 4;
  // Index 4 lies past the only connection, so connected has to depend on a valid index and not
  // merely on one being set.
  EXPECT_FALSE(s.menu_state().connected);

  struct Move {
    float x;
    float width;
  };
  // Width is the starting 264 plus the distance from the press at 100, kept within 200 and 480:
  // 110 gives 274, -500 would give -336 and stops at 200. It is measured from the press each time,
  // so 190 gives 354 right after the 480 limit.
  const Move moves[] = {{110, 274}, {-500, 200}, {2000, 480}, {190, 354}};
  s.drag_press(100);
  for (const auto& m : moves) {
    EXPECT_TRUE(s.drag_move(m.x, true));
    EXPECT_EQ(s.sidebar_width, m.width) << m.x;
  }
  // A move without the button ends the drag and changes nothing.
  EXPECT_FALSE(s.drag_move(300, false));
  EXPECT_FALSE(s.sidebar_drag.active);
  // The button is down again, but without a new press the drag stays ended.
  EXPECT_FALSE(s.drag_move(300, true));
  EXPECT_EQ(s.sidebar_width, 354.0f);
}

TEST(RefreshTarget, FocusAndTabKind) {
  struct Case {
    FocusArea focus;
    std::optional<TabKind> kind;
    bool connected;
    RefreshTarget expected;
  };
  // Without a connection there is nothing to refresh, whatever has the focus. Otherwise a query,
  // table or server tab is refreshed only while the focus is inside it; every other combination
  // here reloads the object lists.
  const Case cases[] = {
      {FocusArea::Tab, TabKind::Query, true, RefreshTarget::QueryTab},
      {FocusArea::Tab, TabKind::Table, true, RefreshTarget::TableTab},
      {FocusArea::Tab, TabKind::Server, true, RefreshTarget::ServerTab},
      {FocusArea::Tab, TabKind::Backup, true, RefreshTarget::Objects},
      {FocusArea::Tab, TabKind::Erd, true, RefreshTarget::Objects},
      {FocusArea::Tab, std::nullopt, true, RefreshTarget::Objects},
      // The sidebar's picker, filter and tree reload the objects, not the tab.
      {FocusArea::Sidebar, TabKind::Query, true, RefreshTarget::Objects},
      {FocusArea::Sidebar, TabKind::Table, true, RefreshTarget::Objects},
      {FocusArea::Workspace, TabKind::Query, true, RefreshTarget::Objects},
      {FocusArea::Tab, TabKind::Query, false, RefreshTarget::Nothing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refresh_target(c.focus, c.kind, c.connected), c.expected)
        << static_cast<int>(c.focus) << " " << (c.kind ? static_cast<int>(*c.kind) : -1);
}

}  // namespace
}  // namespace tavix::app
