// The workspace widget without a server: start-up variables, tabs and their
// events, the refresh focus, and the registry of open query tabs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <cstdlib>

#include "app/services.hpp"
#include "dev_support.hpp"
#include "keys/defaults.hpp"
#include "menus/menus.hpp"
#include "query/query_tab_view.hpp"
#include "saved/saved.hpp"
#include "scoped_hook.hpp"
#include "table/table_tab_view.hpp"
#include "welcome/welcome.hpp"
#include "widgets/toast.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::dev_hooks_built;
using workspace_test::offline_conn;
using workspace_test::settle;

/// Sets a variable for the life of the object.
class Var {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
  // name is kept as a pointer, so it must outlive the object; the callers pass literals.
  Var(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // A variable that was not set before is removed, not left empty, because some switches react to
  // mere presence.
  ~Var() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WorkspaceStart, Defaults) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  EXPECT_TRUE(ws.conns.empty());
  EXPECT_TRUE(ws.show_connections);
  EXPECT_TRUE(ws.scheduler_started);
  EXPECT_FALSE(ws.hud_open);
  EXPECT_TRUE(ws.inspector_open);
  EXPECT_EQ(ws.tree_filter->placeholderText(), "Filter objects");
  // Saved queries open their tabs in this workspace.
  ws.add_conn(offline_conn("one"));
  // Goes through the saved queries' own entry point, not ws.new_query, to show that the workspace
  // has connected the two.
  ws.saved().open_new_tab("SELECT 9", std::nullopt, false);
  ASSERT_EQ(ws.conns[0].tabs.size(), 1U);
  EXPECT_EQ(ws.conns[0].tabs[0].view.as<tavix::query::QueryTabView>()->editor()->text_utf8(), "SELECT 9");
}

TEST(WorkspaceStart, SwitchVariablesAreExact) {
  tavix_test::TempHome home;
  struct Case {
    const char* name;
    const char* value;
    bool scheduler, hud, inspector;
  };
  // The three switches read their values differently. TAVIX_NO_SCHEDULER stops the scheduler even
  // when it is "0", so presence is what counts. The HUD opens for exactly "1", not "true" or "01".
  // The inspector closes for exactly "0", not "false".
  const Case cases[] = {
      {"TAVIX_NO_SCHEDULER", "", false, false, true},
      {"TAVIX_NO_SCHEDULER", "0", false, false, true},
      {"TAVIX_DEV_HUD", "1", true, true, true},
      {"TAVIX_DEV_HUD", "true", true, false, true},
      {"TAVIX_DEV_HUD", "01", true, false, true},
      {"TAVIX_DEV_INSPECTOR", "0", true, false, false},
      {"TAVIX_DEV_INSPECTOR", "false", true, false, true},
  };
  for (const auto& c : cases) {
    // Declared before the workspace, so the variable is set when the constructor reads it and is
    // restored only after the workspace is gone.
    Var var(c.name, c.value);
    Workspace ws(nullptr, workspace_test::options(home));
    EXPECT_EQ(ws.scheduler_started, c.scheduler) << c.name << "=" << c.value;
    EXPECT_EQ(ws.hud_open, c.hud) << c.name << "=" << c.value;
    EXPECT_EQ(ws.inspector_open, c.inspector) << c.name << "=" << c.value;
  }
}

TEST(WorkspaceStart, DeveloperFormOnlyInADeveloperBuild) {
  tavix_test::TempHome home;
  Var form("TAVIX_DEV_FORM", "1");
  {
    Workspace ws(nullptr, workspace_test::dev_options(home, true));
    // Compared with dev_hooks_built() instead of true, so the test holds in both kinds of build.
    EXPECT_EQ(ws.welcome->form_open(), dev_hooks_built());
    EXPECT_FALSE(ws.connecting);
  }
  // A URL that from_url rejects: no connect and no form either.
  Var url("TAVIX_DEV_URL", "oracle://scott@127.0.0.1/x");
  // TAVIX_DEV_FORM is still set here, as its Var lives to the end of the test. The form stays
  // closed because the URL variable takes precedence, even with a URL that is refused.
  Workspace ws(nullptr, workspace_test::dev_options(home, true));
  EXPECT_FALSE(ws.welcome->form_open());
  EXPECT_FALSE(ws.connecting);
  EXPECT_FALSE(ws.dev_hooks_pending);
}

TEST(WorkspaceTabs, NoConnectionNoTab) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  EXPECT_EQ(ws.new_query("SELECT 1"), nullptr);
  ws.on_tab_event(tab_event::OpenQuery{"SELECT 2"});
  EXPECT_TRUE(ws.conns.empty());
  ws.add_tab(TabView{TabKind::Server, next_tab_id(), new QWidget});
  // Lets queued work run first, so a connection or tab created late would show in the check below.
  settle();
  EXPECT_TRUE(ws.conns.empty());
}

TEST(WorkspaceTabs, QueryTabsAreNumberedAndRegistered) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(offline_conn("one"));
  auto* q1 = ws.new_query("");
  auto* q2 = ws.new_query("SELECT 2");
  auto* q3 = ws.new_query("");
  ASSERT_TRUE(q1 && q2 && q3);
  EXPECT_EQ(q1->title(), "Query 1");
  EXPECT_EQ(q3->title(), "Query 3");
  EXPECT_EQ(q2->editor()->text_utf8(), "SELECT 2");
  EXPECT_EQ(q2->database(), "app");
  // Each new tab becomes the active one, so after three the index is 2.
  EXPECT_EQ(ws.conns[0].active_tab, 2u);
  // Read before the tab is closed, as the entry is gone afterwards while its id is still needed
  // for the second count.
  TabId third = ws.conns[0].tabs[2].view.id;
  auto registered = [&](TabId id) {
    const auto& entries = ws.saved().tabs.entries();
    return std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
  };
  EXPECT_EQ(registered(third), 1);
  ws.close_tab(2);
  EXPECT_EQ(registered(third), 0);
  // Numbers are not reused: "Query 3" was closed, yet the next tab is "Query 4". Each connection
  // counts for itself, so the first tab under "two" starts again at 1.
  EXPECT_EQ(ws.new_query("")->title(), "Query 4");
  ws.add_conn(offline_conn("two"));
  EXPECT_EQ(ws.new_query("")->title(), "Query 1");
}

TEST(WorkspaceTabs, ResultModeVariableIsExact) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(offline_conn("one"));
  {
    // The variable takes effect when a tab is created, not when the workspace is built, so one
    // workspace serves both cases. The inner scope restores it before the second value is set.
    Var var("TAVIX_DEV_RESULT_MODE", "Text");
    EXPECT_EQ(ws.new_query("")->mode(), query::ResultMode::Grid);
  }
  Var var("TAVIX_DEV_RESULT_MODE", "text");
  EXPECT_EQ(ws.new_query("")->mode(), query::ResultMode::Text);
}

TEST(WorkspaceTabs, BackToAServerTabMakesItPollAgain) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(offline_conn("one"));
  auto* server = new QWidget;
  TabView server_view{TabKind::Server, next_tab_id(), server};
  ws.add_tab(server_view);
  // The workspace marks the widget through a Qt dynamic property. A property that was not set also
  // reads as false, so this check is needed to give the false after the next add_tab a meaning.
  EXPECT_TRUE(server->property("shown").toBool());
  ws.add_tab(TabView{TabKind::Table, next_tab_id(), new QWidget});
  EXPECT_FALSE(server->property("shown").toBool());
  // The id in Close names the tab to return to, not the one to close. The active table tab is
  // removed and the server tab becomes active and shown again.
  ws.on_tab_event(tab_event::Close{server_view.id});
  ASSERT_EQ(ws.conns[0].tabs.size(), 1u);
  EXPECT_EQ(ws.conns[0].active_tab, 0u);
  EXPECT_TRUE(server->property("shown").toBool());
  // Back to a tab that is gone leaves the tabs as they are.
  ws.add_tab(TabView{TabKind::Table, next_tab_id(), new QWidget});
  // A fresh id belongs to no tab, so there is nowhere to return to and the active tab is not
  // closed either.
  ws.on_tab_event(tab_event::Close{next_tab_id()});
  EXPECT_EQ(ws.conns[0].tabs.size(), 2u);
}

TEST(WorkspaceTabs, ToastEventShowsItsText) {
  tavix_test::TempHome home;
  QWidget window;
  // The window owns the workspace as its child and deletes it. The toast is looked up on the
  // window, not on the workspace that received the event.
  auto* ws = new Workspace(&window, workspace_test::options(home));
  window.resize(800, 600);
  ws->on_tab_event(tab_event::Toast{"No foreign keys reference a.b"});
  auto* shown = widgets::current_toast(&window);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text(), "No foreign keys reference a.b");
}

TEST(WorkspaceRefresh, SidebarFocusTargetsTheObjects) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(offline_conn("one"));
  auto* q = ws.new_query("");
  settle();
  EXPECT_EQ(ws.focus_area_of(ws.tree_filter), FocusArea::Sidebar);
  EXPECT_EQ(ws.focus_area_of(q->editor()), FocusArea::Tab);
  // The workspace itself, no widget and a widget outside it all fall back to Workspace, so callers
  // need not check for null.
  EXPECT_EQ(ws.focus_area_of(&ws), FocusArea::Workspace);
  EXPECT_EQ(ws.focus_area_of(nullptr), FocusArea::Workspace);
  QWidget elsewhere;
  EXPECT_EQ(ws.focus_area_of(&elsewhere), FocusArea::Workspace);
}

TEST(WorkspaceGroups, ToggleTwiceRestores) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(offline_conn("one"));
  ws.conns[0].collapsed = {"app/tables"};
  // A key that is not in the set is added and one that is there is removed; other groups' keys
  // stay untouched.
  ws.toggle_group("app/views");
  EXPECT_EQ(ws.conns[0].collapsed, (std::set<std::string>{"app/tables", "app/views"}));
  ws.toggle_group("app/views");
  EXPECT_EQ(ws.conns[0].collapsed, (std::set<std::string>{"app/tables"}));
}

TEST(WorkspaceMenus, RebuiltOnlyWhenAFlagChanges) {
  // The menus are shared by the whole process, so an earlier test may have set them up already.
  if (!menus::initialized()) {
    keys::bind();
    menus::init(AppServices{});
  }
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  // Takes the constructor's sync out of the way, so a build it causes is not counted against the
  // steps below.
  settle();
  std::size_t builds = menus::build_count();
  // The flag is back at its old value when the sync runs. The comparison is with the last built
  // state, so the notify causes a sync but no rebuild.
  ws.sidebar_open = false;
  ws.sidebar_open = true;
  ws.notify();
  settle();
  EXPECT_EQ(menus::build_count(), builds);
  // A real change followed by two notifies still gives one build, since both are served by the
  // same sync.
  ws.inspector_open = !ws.inspector_open;
  ws.notify();
  ws.notify();
  settle();
  EXPECT_EQ(menus::build_count(), builds + 1);
  EXPECT_EQ(menus::state().inspector, ws.inspector_open);
}

TEST(WorkspaceSync, NotifiesAreCoalesced) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  // Without this, the constructor's pending sync could absorb the five notifies' request and blur
  // the baseline.
  settle();
  std::size_t before = ws.sync_count();
  for (int i = 0; i < 5; ++i) ws.notify();
  settle();
  EXPECT_EQ(ws.sync_count(), before + 1);
}

TEST(WorkspaceSync, APendingSyncRunsNowAndOnlyOnce) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  // The constructor asked for the first sync; taking it now leaves none queued.
  EXPECT_EQ(ws.sync_count(), 0u);
  ws.sync_pending();
  EXPECT_EQ(ws.sync_count(), 1u);
  // Nothing is pending any more, so this call does nothing. The settle after it shows that the
  // event already queued for the first sync does not run it a second time.
  ws.sync_pending();
  settle();
  EXPECT_EQ(ws.sync_count(), 1u);
  ws.notify();
  ws.sync_pending();
  settle();
  EXPECT_EQ(ws.sync_count(), 2u);
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

TEST(WorkspaceSeams, OpenTablePagesTheTableOfItsParts) {
  using tavix_core::Driver;
  struct Case {
    const char* name;
    Driver driver;
    std::optional<std::string> schema;
    std::string table;
    std::string sql;
  };
  // Names are quoted part by part, so a dot inside a part stays in its quotes and a closing
  // bracket is doubled: x]y becomes [x]]y]. MySQL and SQL Server put the database in front,
  // Postgres does not. SQL Server accepts OFFSET only after an ORDER BY, hence the ordering by a
  // constant.
  const Case cases[] = {
      {"dotted parts stay apart", Driver::Postgres, "a.b", "c.d", "SELECT * FROM \"a.b\".\"c.d\" LIMIT 300"},
      {"MySQL", Driver::Mysql, std::nullopt, "orders", "SELECT * FROM `shop`.`orders` LIMIT 300"},
      {"SQL Server", Driver::Mssql, "sales", "x]y",
       "SELECT * FROM [shop].[sales].[x]]y] ORDER BY (SELECT NULL) OFFSET 0 ROWS FETCH NEXT 300 ROWS ONLY"},
  };
  for (const auto& c : cases) {
    tavix_test::TempHome home;
    Workspace ws(nullptr, workspace_test::options(home));
    Conn conn = workspace_test::offline_conn("one");
    conn.profile.driver = c.driver;
    ws.add_conn(std::move(conn));
    tavix_core::catalog::TableRef ref;
    ref.schema = c.schema;
    ref.name = c.table;
    // The connection's current database is "app", so "shop" in the SQL can only come from this
    // argument.
    ws.open_table("shop", ref);
    ASSERT_EQ(ws.conns[0].tabs.size(), 1u) << c.name;
    auto* t = ws.conns[0].tabs[0].view.as<table::TableTabView>();
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->model()->table(), ref) << c.name;
    // There is no session to run the query, so the SQL is built from the tab's own model and
    // compared as text.
    EXPECT_EQ(t->model()->spec().to_sql_for(c.driver, "shop", t->model()->table()), c.sql) << c.name;
  }
}

TEST(WorkspaceChrome, ZoomToastPercent) {
  // 0.625 is exact in binary and gives 62.5, which rounds up to 63.
  const std::pair<float, int> cases[] = {{0.6f, 60}, {1.1f, 110}, {2.5f, 250}, {1.0f, 100}, {0.625f, 63}};
  for (auto [zoom, percent] : cases) EXPECT_EQ(zoom_percent(zoom), percent) << zoom;
}

TEST(WorkspaceChrome, InWindowMenuBarComesFirst) {
  tavix_test::TempHome home;
  Var var("TAVIX_DEV_MENUBAR", "");
  Workspace ws(nullptr, workspace_test::options(home));
  ws.show();
  workspace_test::settle();
  ASSERT_TRUE(ws.menu_bar);
  QWidget* bar = ws.findChild<QWidget*>("title-bar");
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isAncestorOf(ws.menu_bar));
  // The two widgets may have different parents, so both positions are mapped to the title bar
  // before they are compared.
  EXPECT_LT(ws.menu_bar->mapTo(bar, QPoint(0, 0)).x(),
            bar->findChild<QWidget*>("conn-plus")->mapTo(bar, QPoint(0, 0)).x());
  // The bar is registered for the whole process, so it is cleared while this workspace and its
  // widgets still exist.
  menus::set_in_window_bar(nullptr);
}

TEST(WorkspaceChrome, ThemeButtonFlipsTheLook) {
  tavix_test::TempHome home;
  std::vector<std::pair<int, bool>> calls;
  bool dark = true;
  WorkspaceOptions options = workspace_test::options(home);
  // Captures dark by reference, so each click sees its value at that moment. The captured locals
  // are declared before the workspace and outlive it.
  options.services.appearance = [&] {
    Appearance a;
    a.is_dark = dark;
    a.mode = 2;
    return a;
  };
  options.services.set_pref = [&](std::uint8_t mode, bool d) { calls.emplace_back(mode, d); };
  Workspace ws(nullptr, std::move(options));
  auto* theme = ws.findChild<QAbstractButton*>("theme");
  ASSERT_TRUE(theme);
  theme->click();
  // set_pref only records its arguments, so the test changes the look itself. The flag passed is
  // the look before the click: dark gives {1, true}, light gives {0, false}. The mode of 2
  // reported by appearance is not passed on.
  dark = false;
  theme->click();
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}, {0, false}}));
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

TEST(WorkspaceFollow, SidebarFollowsTheQueryTabsDatabase) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(workspace_test::offline_conn("one"));
  auto* q = ws.new_query("");
  auto* other = new QWidget;
  workspace_test::settle();
  EXPECT_EQ(ws.conns[0].current_database, "app");
  // Gives the sidebar lists for "app", so that their removal after the switch can be seen.
  ws.conns[0].objects = tavix_core::SchemaObjects{"app", {}, {}, {}, {}, {}};
  // A USE in the tab: the sidebar switches and drops the old lists.
  q->use_database("shop");
  workspace_test::settle();
  EXPECT_EQ(ws.conns[0].current_database, "shop");
  EXPECT_FALSE(ws.conns[0].objects);
  // A server tab has no database: switching to it changes nothing.
  ws.add_tab(TabView{TabKind::Server, next_tab_id(), other});
  workspace_test::settle();
  EXPECT_EQ(ws.conns[0].current_database, "shop");
  // The picker while a server tab is active: only the sidebar changes.
  ws.set_database("archive");
  EXPECT_EQ(ws.conns[0].current_database, "archive");
  EXPECT_EQ(q->database(), "shop");
  // Back on the same query tab and database: the key is the one last
  // followed (the server tab has none), so the picker's choice stays.
  ws.activate_tab(0);
  workspace_test::settle();
  EXPECT_EQ(ws.conns[0].current_database, "archive");
  // A second query tab on another database is followed.
  auto* second = ws.new_query("");
  // The tab is new and so is its database, so the key differs from the last one followed and
  // "logs" replaces the picker's "archive".
  second->use_database("logs");
  workspace_test::settle();
  EXPECT_EQ(ws.conns[0].current_database, "logs");
}

// The parameter values typed in one query tab are the next tab's start, in
// this workspace only.
TEST(WorkspaceQueryTabs, ShareTheirParameterValues) {
  tavix_test::TempHome home;
  // Runs the SQL in a new tab and returns the parameters its prompt starts with, or an empty list
  // if no such prompt opened. It needs a connection, as new_query returns null without one.
  const auto prompted = [](Workspace& ws, const std::string& sql) -> std::vector<Param> {
    ws.new_query(sql)->run_all();
    workspace_test::settle();
    if (!ws.modal || ws.modal->modal.kind != Modal::Kind::Params) return {};
    return ws.modal->modal.params;
  };
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(workspace_test::offline_conn("one"));
  ASSERT_EQ(prompted(ws, "SELECT :id"), (std::vector<Param>{{"id", "", false}}));
  (*ws.modal->modal.on_run)({{"id", "7", true}});
  // The prompt must be closed first, or the next call could find this one still open and return
  // its parameters.
  ws.close_modal();
  workspace_test::settle();
  EXPECT_EQ(prompted(ws, "SELECT :id"), (std::vector<Param>{{"id", "7", true}}));

  // Shares the home with the first workspace, which is still alive, so a blank prompt shows that
  // the values are kept neither in the home nor process-wide.
  Workspace other(nullptr, workspace_test::options(home));
  other.add_conn(workspace_test::offline_conn("two"));
  EXPECT_EQ(prompted(other, "SELECT :id"), (std::vector<Param>{{"id", "", false}}));
}

}  // namespace
}  // namespace tavix::app
