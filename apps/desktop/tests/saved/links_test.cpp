// Tab links, opening saved queries in new tabs and bringing a tab onto a
// saved query's database, with a fake workspace and manual timers.

#include <gtest/gtest.h>

#include "app/foreground.hpp"
#include "fake_tab.hpp"
#include "saved/links.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"

namespace {

namespace core = tavix_core::saved;
using namespace std::chrono_literals;
using saved_test::FakeHost;
using saved_test::FakeTab;

struct SavedLinks : testing::Test {
  tavix_test::TempDir tmp;
  std::shared_ptr<core::SavedStore> store = core::SavedStore::open_at(tmp.path() / "saved_queries.json");
  tavix::ui::ManualForeground fg;
  // Declared after the store and the timers it is built on, so it is destroyed before them.
  tavix::saved::Links links{store, &fg};
  FakeHost host;

  std::string add(std::string name, std::optional<std::string> database) {
    auto q = core::SavedQuery::create(name, "INSERT INTO t VALUES (1)", "");
    // The database is set on the query before the upsert. The id comes from the stored result, so
    // tests use the one the store knows.
    q.database = std::move(database);
    return store->upsert(q)->id;
  }
  FakeTab& last() { return *host.tabs.back(); }
  // Runs 250 ms waits until the timers fall silent.
  int waits() {
    int n = 0;
    // The limit of 100 rounds ends the loop should a timer never stop, so such a mistake shows as
    // a wrong count instead of a hang.
    while (fg.loops() > 0 && n < 100) {
      fg.tick(250ms);
      ++n;
    }
    return n;
  }
};

TEST_F(SavedLinks, LinksAnswerOnlyWhileTheQueryExists) {
  const auto a = add("A", std::nullopt);
  const auto b = add("B", std::nullopt);
  links.link(7, a);
  // A tab holds one link, so the second call replaces the first.
  links.link(7, b);
  EXPECT_EQ(links.saved_id_for(7), b);
  EXPECT_EQ(links.saved_id_for(8), std::nullopt);
  // Deleted by another process: the store reloads the changed file.
  auto other = core::SavedStore::open_at(store->path());
  ASSERT_TRUE(other->remove(b).ok());
  EXPECT_EQ(links.saved_id_for(7), std::nullopt);
  // The entry itself stays in the map. The lookup hides it by asking the store whether the query
  // still exists.
  EXPECT_EQ(links.tab_links().at(7), b);
}

TEST_F(SavedLinks, OpeningASavedQuery) {
  struct Case {
    // In the expected log, "run on a" or "run on b" names the database the tab was on when it ran,
    // which is how a run before the switch would be caught. New fake tabs start on a.
    const char* what;
    bool known;
    std::optional<std::string> database;
    bool run;
    std::string title;
    bool linked;
    std::vector<std::string> switches;
    std::vector<std::string> runs;
    std::uint64_t run_count;
  };
  const std::vector<Case> cases = {
      {"plain open, no database", true, std::nullopt, false, "Saved", true, {}, {}, 0},
      {"an empty database starts no switch", true, "", true, "Saved", true, {}, {"run on a"}, 1},
      {"opened on its database", true, "b", false, "Saved", true, {"b"}, {}, 0},
      {"run after the switch, on its database", true, "b", true, "Saved", true, {"b"}, {"run on b"}, 1},
      {"already on the database: no request", true, "a", true, "Saved", true, {}, {"run on a"}, 1},
      {"a deleted id opens a plain tab and still runs", false, "b", true, "Query 1", false, {}, {"run on a"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.tabs.clear();
    const auto id = add("Saved", c.database);
    // The query is saved first and then removed, so the id has a valid form but no longer leads to
    // anything.
    if (!c.known) {
      ASSERT_TRUE(store->remove(id).ok());
    }
    // The host is shared by all cases and its count keeps growing, so each case compares with the
    // value from just before it.
    const int redraws = host.redraws;
    auto tab = links.open_in_workspace(host, "INSERT INTO t VALUES (1)", id, c.run);
    ASSERT_TRUE(tab);
    // A switch is followed up by timers, so titles, links and runs are checked only after those
    // have gone quiet.
    waits();
    FakeTab& t = last();
    EXPECT_EQ(t.title_text, c.title);
    EXPECT_FALSE(t.modified);
    EXPECT_EQ(t.sql, "INSERT INTO t VALUES (1)");
    EXPECT_EQ(links.saved_id_for(t.entity), c.linked ? std::optional<std::string>(id) : std::nullopt);
    EXPECT_EQ(t.switches, c.switches);
    std::vector<std::string> runs;
    for (const auto& l : t.log)
      if (l.rfind("run", 0) == 0) runs.push_back(l);
    EXPECT_EQ(runs, c.runs);
    // A removed query has no record left whose run count could be read.
    if (c.known) {
      EXPECT_EQ(store->get(id)->run_count, c.run_count);
    }
    EXPECT_EQ(host.redraws, redraws + 1);
  }
}

TEST_F(SavedLinks, NoConnectionOpensNothing) {
  host.connected = false;
  EXPECT_EQ(links.open_in_workspace(host, "SELECT 1", add("A", "b"), true), nullptr);
  // With no tab there is nothing to switch, so no timer may be left behind either.
  EXPECT_EQ(fg.loops(), 0U);
}

TEST_F(SavedLinks, TheRunWaitsForTheSwitchAndNeverRunsWhenItGivesUp) {
  const auto id = add("Delete old rows", "b");
  host.switch_works = false;
  links.open_in_workspace(host, "DELETE FROM t", id, true);
  FakeTab& t = last();
  // A console still opening: the switch only takes effect at the third try.
  EXPECT_EQ(t.switches.size(), 1U);
  fg.tick(250ms);
  EXPECT_TRUE(t.log.empty() || t.log.back() != "run on a");
  // The second request has already failed by now. The third, at the next tick, takes effect, and
  // the tick after that sees the tab on b and only then runs the DELETE.
  t.switch_works = true;
  fg.tick(250ms);
  EXPECT_EQ(t.switches.size(), 3U);
  fg.tick(250ms);
  EXPECT_EQ(t.log.back(), "run on b");
  EXPECT_EQ(fg.loops(), 0U);
  EXPECT_EQ(store->get(id)->run_count, 1U);

  // A database that never comes: 25 requests, then the notice and no run.
  links.open_in_workspace(host, "DELETE FROM t", id, true);
  FakeTab& never = last();
  // One request is made at once and one at each of the first 24 ticks, 25 in all. The 25th tick
  // gives up, shows the notice and stops the timer.
  EXPECT_EQ(waits(), 25);
  EXPECT_EQ(never.switches, std::vector<std::string>(25, "b"));
  EXPECT_EQ(never.log.back(), "toast: Couldn't switch to b, so the query was not run");
  for (const auto& l : never.log) EXPECT_NE(l.rfind("run", 0), 0U) << l;
  // Still 1 from the first half: a run that was called off is not counted.
  EXPECT_EQ(store->get(id)->run_count, 1U);
}

TEST_F(SavedLinks, EnsureDatabaseEndsWithTheTab) {
  auto tab = std::make_shared<FakeTab>();
  tab->db = "a";
  tab->switch_works = false;
  int done = 0;
  links.ensure_database(tab, "b", [&](bool) { ++done; });
  fg.tick(250ms);
  EXPECT_EQ(tab->switches.size(), 2U);
  // A closed tab ends the retries at the next tick. The callback is not called even with false,
  // since there is nobody left to tell.
  tab->open = false;
  fg.tick(250ms);
  EXPECT_EQ(tab->switches.size(), 2U);
  EXPECT_EQ(fg.loops(), 0U);
  EXPECT_EQ(done, 0);

  // Case matters: "B" is another database.
  auto other = std::make_shared<FakeTab>();
  other->db = "b";
  links.ensure_database(other, "B");
  EXPECT_EQ(other->switches, std::vector<std::string>{"B"});
}

TEST_F(SavedLinks, SwitchesStopWhenTheLinksGo) {
  auto tab = std::make_shared<FakeTab>();
  tab->db = "a";
  tab->switch_works = false;
  bool done = false;
  {
    // A separate Links in its own scope lets the test destroy it in the middle of a switch while
    // the timers and the tab live on.
    tavix::saved::Links own(store, &fg);
    own.ensure_database(tab, "b", [&](bool) { done = true; });
    EXPECT_EQ(fg.loops(), 1U);
  }
  EXPECT_EQ(fg.loops(), 0U);
  // The extra tick shows that nothing is left to fire: there is no further request and no call of
  // the callback.
  fg.tick(250ms);
  EXPECT_EQ(tab->switches, std::vector<std::string>{"b"});
  EXPECT_FALSE(done);
}

TEST_F(SavedLinks, LoadIntoTab) {
  FakeTab tab;
  tab.sql = "old";
  // Setting the text would normally count as an edit, so the modified mark must be off afterwards.
  // The log also fixes the order, focus before redraw.
  tavix::saved::load_into_tab(tab, "Name", "SELECT 2");
  EXPECT_EQ(tab.sql, "SELECT 2");
  EXPECT_EQ(tab.title_text, "Name");
  EXPECT_FALSE(tab.modified);
  EXPECT_EQ(tab.log, (std::vector<std::string>{"focus", "redraw"}));
}

}  // namespace
