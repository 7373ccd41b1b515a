// The Backup view's model on a scripted exec: connections and credentials,
// scope and blockers, preferences, the refresh loop, the debounced preflight
// and answers that arrive after the form moved on.
#include "backup/model/backup_view.hpp"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "backup/model/prefs.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"
#include "view_fixture.hpp"

namespace {

namespace bk = tavix::backup;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavix_core::Result;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::Driver;

using bk_test::BackupViewModel;
using bk_test::dump_of;
using bk_test::FakeExec;
using bk_test::profile;
using bk_test::schema;

// The id lists are compared whole, so order counts as well as membership. An opened connection
// whose id the store already has adds no second entry: opening b still gives a, b. An id the store
// lacks goes in front, giving gone, a, b. The Postgres profile is left out even though it is the
// opened one.
TEST_F(BackupViewModel, ConnectionsOfferMysqlProfilesWithALostOpenedOneFirst) {
  struct Case {
    const char* what;
    std::optional<ConnectionConfig> opened;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"no opened connection", std::nullopt, {"a", "b"}},
      {"a stored opened connection keeps its place", profile("b", "Beta"), {"a", "b"}},
      {"a deleted opened connection comes first", profile("gone", "Gone"), {"gone", "a", "b"}},
      {"a non-MySQL opened connection is never offered", profile("pg2", "PG", Driver::Postgres), {"a", "b"}},
  };
  for (const Case& c : cases) {
    auto v = make(c.opened);
    std::vector<std::string> ids;
    for (const auto& p : v->connections()) ids.push_back(p.id);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

// Each case settles the sources in turn: the session's answer if it has one, then the stored
// password, then the typed text. The session's password counts just for the opened profile, so
// with a opened and b asked for, the typed text is used instead of "sess".
TEST_F(BackupViewModel, CredentialsPreferTheSessionsPasswordThenTheLookedUpOneThenTheTypedOne) {
  // This profile is stored with Save password off to split the two meanings of an empty field.
  // With the setting on, nothing typed is a valid empty password; with it off, there are no
  // credentials at all until something is typed.
  ConnectionConfig unsaved = profile("nosave", "No save");
  unsaved.save_password = false;
  (void)store_->save(unsaved);
  using Answer = std::optional<std::optional<std::string>>;  // none: not answered yet
  struct Case {
    const char* what;
    std::string opened;
    Answer session;
    std::string id;
    std::optional<std::string> stored;
    std::string typed;
    std::optional<std::string> password;
  };
  const Case cases[] = {
      {"the session's password wins for its profile", "a", "sess", "a", "kept", "typed", "sess"},
      {"a deleted session profile signs in with it", "gone", "sess", "gone", std::nullopt, "", "sess"},
      {"before the session answers the stored one is used", "a", std::nullopt, "a", "kept", "typed", "kept"},
      {"a session without a password falls back to the store", "a", Answer(std::nullopt), "a", "kept", "", "kept"},
      {"the session's password is not another profile's", "a", "sess", "b", std::nullopt, "typed", "typed"},
      {"a stored password wins over typing", "gone", std::nullopt, "a", "kept", "typed", "kept"},
      {"without one the typed text is used as typed", "gone", std::nullopt, "a", std::nullopt, " typed ", " typed "},
      {"nothing typed and Save password on: empty", "gone", std::nullopt, "a", std::nullopt, "", ""},
      {"Save password off and nothing typed: none", "gone", std::nullopt, "nosave", std::nullopt, "", std::nullopt},
      {"a profile deleted from the store: none", "gone", Answer(std::nullopt), "gone", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec_ = std::make_shared<FakeExec>();  // answers reach only this case's view
    auto v = make(profile(c.opened, "Opened"));
    // Building a view with an opened connection asks for the session's password exactly once.
    // Index 0 below relies on that, and a case without an answer leaves this callback uncalled, so
    // the credentials have to be found without it.
    ASSERT_EQ(exec_->session_passwords.size(), 1u);
    if (c.session) exec_->session_passwords[0](*c.session);
    v->choose_connection(c.id);
    answer_password(c.id, c.stored);
    v->password_input = c.typed;
    auto creds = v->credentials(c.id);
    // Presence is compared before the text, because an empty password and no credentials are
    // different results: a with nothing typed yields credentials holding "", while nosave yields
    // none.
    ASSERT_EQ(creds.has_value(), c.password.has_value());
    if (creds) {
      EXPECT_EQ(creds->password, *c.password);
      EXPECT_EQ(creds->profile.id, c.id);
    }
  }
}

// The list and the restore check wait for the session's password; a view
// of no connection loads at once and asks no session.
TEST_F(BackupViewModel, TheSessionsAnswerLoadsTheListAndChecksTheRestore) {
  auto v = make(profile("a", "Alpha"));
  // The password is not known yet, so loading now would sign in without it. The load is held back
  // until the callback below is called.
  EXPECT_TRUE(exec_->schema_loads.empty());
  ASSERT_EQ(exec_->session_passwords.size(), 1u);
  // Counts the timers asked for with the restore delay without firing them, so it shows when the
  // check was scheduled and not what it found.
  const auto restore_checks = [&] {
    return std::count_if(exec_->timers.begin(), exec_->timers.end(),
                         [](const FakeExec::Timer& t) { return t.delay == bk::kRestorePreflightDelay; });
  };
  EXPECT_EQ(restore_checks(), 0);
  exec_->session_passwords[0]("sess");
  EXPECT_EQ(v->session_password, "sess");
  EXPECT_EQ(restore_checks(), 1);
  ASSERT_EQ(exec_->schema_loads.size(), 1u);
  // The first part of a recorded load is the profile id, a slash and the password. It shows that
  // the list is read with the session's own password.
  EXPECT_EQ(exec_->schema_loads[0].first, "a/sess");

  // A fresh exec starts with empty lists, so the check that no session was asked cannot be
  // confused by the request of the view above.
  exec_ = std::make_shared<FakeExec>();
  auto none = make();
  EXPECT_TRUE(exec_->session_passwords.empty());
  EXPECT_FALSE(none->session_password);
}

// backup_blockers returns the sentences in display order, and an empty list means a backup may
// start. An incomplete scope hides the sentence about waiting for the preflight, since no
// preflight can run yet: connection a without databases gives one sentence, while Everything
// without a connection gives two.
TEST_F(BackupViewModel, ScopeAndBlockers) {
  auto v = make();
  struct Case {
    const char* what;
    std::function<void(bk::BackupView&)> set;
    std::vector<std::string> blockers;
  };
  bk::preflight::Preflight two_blocking;
  // Checks with a first value of 3 block and the one with 2 does not, so three checks produce a
  // sentence that counts 2.
  two_blocking.checks = {{3, "Destination isn't writable", ""}, {3, "No space", ""}, {2, "Warning", ""}};
  const Case cases[] = {
      {"nothing chosen, everything",
       [](bk::BackupView& x) { x.backup.scope_kind = bk::ScopeKind::Everything; },
       {"Pick a connection", "Waiting for the preflight checks"}},
      {"databases with none selected",
       [](bk::BackupView& x) { x.backup.connection_id = "a"; },
       {"Pick at least one database"}},
      {"tables with a database and no table",
       [](bk::BackupView& x) {
         x.backup.connection_id = "a";
         x.backup.scope_kind = bk::ScopeKind::Tables;
         // A chosen database is not enough for the Tables scope. With no table selected the scope
         // is still incomplete, and the sentence names both parts.
         x.backup.table_schema = "shop";
       },
       {"Pick a database and at least one table"}},
      {"MySQL Shell missing",
       [](bk::BackupView& x) {
         x.backup.connection_id = "a";
         x.backup.selected_databases = {"shop"};
         // The shell field holds a sentence to show as it stands and is unset when there is
         // nothing to report. It does not replace the preflight sentence but comes before it.
         x.shell = std::string("MySQL Shell (mysqlsh) was not found.");
       },
       {"MySQL Shell (mysqlsh) was not found.", "Waiting for the preflight checks"}},
      {"two blocking checks",
       [&](bk::BackupView& x) {
         x.backup.connection_id = "a";
         x.backup.selected_databases = {"shop"};
         x.backup.preflight = two_blocking;
       },
       {"Preflight found 2 blocking problem(s)"}},
      {"two blocking checks overridden",
       [&](bk::BackupView& x) {
         x.backup.connection_id = "a";
         x.backup.selected_databases = {"shop"};
         x.backup.preflight = two_blocking;
         // The override removes the sentence about blocking checks while the preflight result
         // stays in the form. Nothing else blocks here, so the list ends up empty.
         x.backup.override_blockers = true;
       },
       {}},
      {"a running backup",
       [](bk::BackupView& x) {
         x.backup.connection_id = "a";
         x.backup.scope_kind = bk::ScopeKind::Everything;
         // A preflight without checks still counts as answered. That takes away the waiting
         // sentence and leaves the running job as the sole reason.
         x.backup.preflight = bk::preflight::Preflight{};
         x.backup_job = tavix_core::backup::job::Job::create(tavix_core::backup::job::JobKind::Backup, "b");
       },
       {"A backup is already running"}},
  };
  for (const Case& c : cases) {
    // One view serves all the cases, so the form, the shell sentence and the job are put back
    // first. Otherwise the missing shell or the running job of one case would add its sentence to
    // the next.
    v->backup = bk::BackupForm{};
    v->shell.reset();
    v->backup_job.reset();
    c.set(*v);
    EXPECT_EQ(v->backup_blockers(), c.blockers) << c.what;
  }
  v->backup = bk::BackupForm{};
  // The databases are given out of order on purpose: the scope lists them by name, so zeta, alpha
  // becomes alpha, zeta. The same selection therefore gives the same scope whatever the order of
  // the clicks.
  v->backup.selected_databases = {"zeta", "alpha"};
  EXPECT_EQ(v->scope(), tavix_core::backup::types::Scope::of_schemas({"alpha", "zeta"}));
  // The databases selected above stay in the form, yet the Tables scope ignores them and is built
  // from table_schema and the selected tables, again sorted.
  v->backup.scope_kind = bk::ScopeKind::Tables;
  v->backup.table_schema = "shop";
  v->backup.selected_tables = {"orders", "items"};
  EXPECT_EQ(v->scope(), tavix_core::backup::types::Scope::of_tables("shop", {"items", "orders"}));
}

// The spellings MySQL and PERFORMANCE_SCHEMA show that system databases are recognised whatever
// the letter case. The connection is chosen and the scope stays on Databases for all six names;
// what differs is whether the database is ticked.
TEST_F(BackupViewModel, OpenedDatabaseIsPreselectedUnlessASystemOne) {
  for (const char* db : {"shop", "MySQL", "sys", "information_schema", "PERFORMANCE_SCHEMA", ""}) {
    ConnectionConfig opened = profile("a", "Alpha");
    opened.database = db;
    auto v = make(opened);
    // An empty name is counted with the system ones because it leaves nothing to preselect either,
    // so shop is the one name that gives a selection.
    const bool system = std::string(db).empty() || std::string(db) != "shop";
    EXPECT_EQ(v->backup.selected_databases.empty(), system) << db;
    EXPECT_EQ(v->backup.scope_kind, bk::ScopeKind::Databases);
    EXPECT_EQ(v->backup.connection_id, "a");
  }
}

// Reading turns bad input into no folder instead of an error. Unknown keys are skipped, but a
// repeated folder key, a value that is not a string, a top level that is not an object and text
// that is not JSON all lose the folder. Of "/a" and "/b" under the same key, neither is taken.
TEST(BackupPrefs, ReadLenientlyWrittenExactly) {
  struct Case {
    const char* text;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {R"({"folder": null})", std::nullopt},
      {"{}", std::nullopt},
      {R"({"theme": 1, "folder": "/dumps/x", "more": [1]})", fs::path("/dumps/x")},
      {R"({"folder": "/a", "folder": "/b"})", std::nullopt},
      {"not json", std::nullopt},
      {R"(["/a"])", std::nullopt},
      {R"({"folder": 5})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bk::parse_prefs(c.text).folder, c.folder) << c.text;
  // The written text is fixed to the character: two spaces of indent, quotes escaped and no
  // newline at the end. An unset folder is written as null, which reads back as no folder.
  EXPECT_EQ(bk::prefs_text({fs::path("/Users/me/Tavix \"Backups\"")}),
            "{\n  \"folder\": \"/Users/me/Tavix \\\"Backups\\\"\"\n}");
  EXPECT_EQ(bk::prefs_text({}), "{\n  \"folder\": null\n}");
  // The byte 0xff cannot occur in UTF-8, so this path has no JSON form and the result is no text
  // at all. save_prefs relies on that below to leave the earlier file alone.
  EXPECT_EQ(bk::prefs_text({fs::path("/bad\xff")}), std::nullopt);

  // This test runs without the view fixture, and saving goes through a real file, so it needs its
  // own temporary home before the first save.
  tavix_test::TempHome home;
  bk::save_prefs({fs::path("/kept")});
  EXPECT_EQ(bk::load_prefs().folder, fs::path("/kept"));
  bk::save_prefs({fs::path("/bad\xff")});
  EXPECT_EQ(bk::load_prefs().folder, fs::path("/kept")) << "nothing written";
}

// refresh returns whether the view needs a redraw. The test shows that the count towards a re-read
// advances on the Schedules tab and pauses on the others without going back to zero.
TEST_F(BackupViewModel, RefreshRereadsSchedulesEveryThirteenTicksOnTheirTab) {
  auto v = make();
  auto s = tavix_core::backup::schedule::Schedule::make_default();
  s.id = "one";
  ASSERT_TRUE(tavix_core::backup::schedule::write_file({{s}}).ok());
  // The field is set directly because set_tab would read the file at once, as the end of this test
  // shows, and there would be no ticks to count.
  v->tab = bk::BackupTab::Schedules;
  // The count adds up as 5 ticks here and 7 more after coming back, which makes 12 without a read.
  // The 20 ticks in between are on another tab and add nothing, so the next one is the 13th.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(v->refresh());
  v->tab = bk::BackupTab::BackUp;
  for (int i = 0; i < 20; ++i) v->refresh();
  EXPECT_TRUE(v->schedules.schedules.empty()) << "not read on other tabs";
  v->tab = bk::BackupTab::Schedules;
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(v->refresh());
  EXPECT_TRUE(v->refresh()) << "the 13th tick spent on the tab";
  ASSERT_EQ(v->schedules.schedules.size(), 1u);

  s.id = "two";
  ASSERT_TRUE(tavix_core::backup::schedule::save(s).ok());
  v->set_tab(bk::BackupTab::Schedules);
  EXPECT_EQ(v->schedules.schedules.size(), 2u) << "choosing the tab reads at once";
}

// The timer's re-read answered later, as off the UI thread: a changed list
// is taken with a redraw, an unchanged one is not drawn again, and an answer
// overtaken by a direct read of the file is dropped.
TEST_F(BackupViewModel, ALateRereadAppliesOnlyANewerChangedList) {
  // This exec keeps the callback instead of answering, which lets the test choose what the read
  // returns and what happens before it does.
  struct LateReads : FakeExec {
    std::vector<std::function<void(std::vector<tavix_core::backup::schedule::Schedule>)>> pending;
    void read_schedules(std::function<void(std::vector<tavix_core::backup::schedule::Schedule>)> done) override {
      pending.push_back(std::move(done));
    }
  };
  auto late = std::make_shared<LateReads>();
  bk::BackupView v(store_, std::nullopt, late);
  namespace sch = tavix_core::backup::schedule;
  auto one = sch::Schedule::make_default();
  one.id = "one";
  auto two = one;
  two.id = "two";
  ASSERT_TRUE(sch::write_file({{one}}).ok());
  v.set_tab(bk::BackupTab::Schedules);
  ASSERT_EQ(v.schedules.schedules.size(), 1u);
  // refresh stands on the left of the or so that it is called on each round. With drawn first, the
  // rest of the ticks would be skipped once one had asked for a redraw.
  auto thirteen_ticks = [&] {
    bool drawn = false;
    for (std::uint32_t i = 0; i < bk::kScheduleTicks; ++i) drawn = v.refresh() || drawn;
    return drawn;
  };

  // The cases build on each other because they share one view: it shows 1 schedule before the
  // first two cases and 2 before the third. They cannot be reordered without changing the expected
  // numbers.
  struct Case {
    const char* what;
    std::vector<sch::Schedule> answer;
    bool read_directly_meanwhile;
    std::size_t shown;
    bool redraw;
  };
  const Case cases[] = {
      {"the same list: nothing to draw", {one}, false, 1, false},
      {"a changed list: taken and drawn", {one, two}, false, 2, true},
      {"overtaken by a direct read: dropped", {}, true, 2, false},
  };
  for (const Case& c : cases) {
    // Clearing the callbacks of the earlier round makes index 0 below the read asked for in this
    // one.
    late->pending.clear();
    EXPECT_FALSE(thirteen_ticks()) << c.what << ": the tick does not wait for the file";
    ASSERT_EQ(late->pending.size(), 1u) << c.what;
    // Writing the file and choosing the tab again puts both schedules on show while the timer's
    // read is still out. Its answer is an empty list, so applying it would show 0 instead of 2.
    if (c.read_directly_meanwhile) {
      ASSERT_TRUE(sch::write_file({{one, two}}).ok());
      v.set_tab(bk::BackupTab::Schedules);
    }
    // The tick has returned long before the answer comes, so the redraw can't be reported through
    // refresh. It is asked for through the exec, and the counter is compared before and after the
    // answer.
    const int redraws = late->redraws;
    late->pending[0](c.answer);
    EXPECT_EQ(v.schedules.schedules.size(), c.shown) << c.what;
    EXPECT_EQ(late->redraws > redraws, c.redraw) << c.what;
  }
}

// refresh notices job changes through their revisions and re-reads the history when a job has
// ended, not on each step of its progress. The record is stored early on purpose, so an empty
// history in the view proves that no re-read has happened yet.
TEST_F(BackupViewModel, RefreshReloadsTheHistoryOnceTheJobsEnd) {
  auto v = make();
  ASSERT_TRUE(v->history.empty());
  namespace job = tavix_core::backup::job;
  auto j = job::Job::create(job::JobKind::Backup, "Back up");
  v->backup_job = j;
  tavix_core::backup::history::RunRecord r;
  ASSERT_TRUE(tavix_core::backup::history::upsert(r).ok());
  EXPECT_TRUE(v->refresh()) << "the revision sum left 0";
  EXPECT_TRUE(v->history.empty()) << "only a redraw";
  // Nothing moved since the last tick, so no redraw is asked for. A new phase below changes the
  // revision and does cause one.
  EXPECT_FALSE(v->refresh());
  j->phase("Dumping");
  EXPECT_TRUE(v->refresh());
  EXPECT_TRUE(v->history.empty()) << "still running";
  j->finish(job::RunStatus::Succeeded, std::nullopt);
  EXPECT_TRUE(v->refresh());
  EXPECT_EQ(v->history.size(), 1u);
  // A restore started in a fresh view and over before its first tick.
  auto fresh = make();
  auto quick = job::Job::create(job::JobKind::Restore, "Restore");
  quick->finish(job::RunStatus::Succeeded, std::nullopt);
  fresh->restore_job = quick;
  // This second record is stored after the fresh view was made, so a count of 2 can only come from
  // a re-read inside refresh.
  ASSERT_TRUE(tavix_core::backup::history::upsert(tavix_core::backup::history::RunRecord()).ok());
  EXPECT_TRUE(fresh->refresh());
  EXPECT_EQ(fresh->history.size(), 2u) << "a job that ended before a tick saw it run";
}

// Each change sets its own timer and none is cancelled. When they fire, the requests that were
// overtaken do nothing, which is how three changes end in one preflight. Answers follow the same
// rule: just the newest request may fill in the result or clear the running flag.
TEST_F(BackupViewModel, ThreeChangesStartOnePreflightAndLateAnswersAreDropped) {
  auto v = make();
  v->choose_connection("a");
  answer_password("a", "pw");
  // Choosing the connection and answering its password may have set timers too. They are cleared
  // so that the count below covers the three changes alone.
  exec_->timers.clear();
  v->toggle_database("shop");
  v->set_scope_kind(bk::ScopeKind::Databases);
  v->set_password("x");
  // The password also asks for a restore preflight (400 ms), which finds no dump.
  ASSERT_EQ(std::count_if(exec_->timers.begin(), exec_->timers.end(), [](const auto& t) { return t.delay == 350ms; }),
            3);
  exec_->fire_timers();
  ASSERT_EQ(exec_->preflights.size(), 1u) << "only the last request runs";
  EXPECT_TRUE(exec_->restore_asks.empty());
  // The typed "x" does not reach the request, because the stored password "pw" comes first.
  EXPECT_EQ(exec_->preflights[0].first.credentials.password, "pw");
  EXPECT_TRUE(v->backup.preflight_running);

  // A newer request runs while the older one is out; the older answer is dropped.
  v->toggle_database("crm");
  exec_->fire_timers();
  ASSERT_EQ(exec_->preflights.size(), 2u);
  bk::preflight::Preflight old_answer;
  old_answer.checks = {{3, "old", ""}};
  // The older answer arrives while the newer request is still out. It must leave the running flag
  // set as well as the result empty, or the form would look finished too early.
  exec_->preflights[0].second(old_answer);
  EXPECT_FALSE(v->backup.preflight.has_value());
  EXPECT_TRUE(v->backup.preflight_running);
  bk::preflight::Preflight newest;
  newest.checks = {{0, "new", ""}};
  exec_->preflights[1].second(newest);
  ASSERT_TRUE(v->backup.preflight.has_value());
  EXPECT_EQ(v->backup.preflight->checks[0].title, "new");
  EXPECT_FALSE(v->backup.preflight_running);

  // A failed task keeps the result and clears the flag.
  v->toggle_database("crm");
  exec_->fire_timers();
  exec_->preflights.back().second(tavix_core::Error::message("task aborted"));
  EXPECT_EQ(v->backup.preflight->checks[0].title, "new");
  EXPECT_FALSE(v->backup.preflight_running);

  // No complete scope: the result goes and nothing runs.
  v->backup.selected_databases.clear();
  v->schedule_backup_preflight();
  exec_->fire_timers();
  // The three are the first request, the one that overtook it and the one that failed. Firing the
  // timer for an incomplete scope adds no fourth.
  EXPECT_EQ(exec_->preflights.size(), 3u);
  EXPECT_FALSE(v->backup.preflight.has_value());
}

// The opened connection's database is picked for the Tables scope with its
// tables listed, without picking it again.
TEST_F(BackupViewModel, TheOpenedDatabaseComesWithItsTables) {
  ConnectionConfig opened = profile("a", "Alpha");
  opened.database = "shop";
  auto v = make(opened);
  ASSERT_EQ(exec_->session_passwords.size(), 1u);
  exec_->session_passwords[0]("sess");
  ASSERT_EQ(exec_->schema_loads.size(), 1u);
  // app comes first in the answer, so picking shop shows that the opened database decides and not
  // the order of the list. The choice starts the table load by itself.
  exec_->schema_loads[0].second(std::vector{schema("app"), schema("shop")});
  EXPECT_EQ(v->backup.table_schema, "shop");
  ASSERT_EQ(exec_->table_loads.size(), 1u);
  EXPECT_TRUE(v->backup.loading_tables);
  bk::bdb::TableSize t;
  t.name = "orders";
  exec_->table_loads[0].second(std::vector{t});
  // The tables arrived before the scope was switched. Switching must keep them, since the user has
  // no reason to pick the same database again.
  v->set_scope_kind(bk::ScopeKind::Tables);
  ASSERT_EQ(v->backup.tables.size(), 1u);
  EXPECT_EQ(v->backup.tables[0].name, "orders");
  EXPECT_FALSE(v->backup.loading_tables);
}

// Two requests are out each time and the newer one is answered first. If arrival order decided,
// the late list of the connection or database that was left would replace the right one.
TEST_F(BackupViewModel, ListAnswersForAConnectionOrDatabaseLeftBehindAreDropped) {
  auto v = make();
  v->choose_connection("a");
  answer_password("a", "pa");
  ASSERT_EQ(exec_->schema_loads.size(), 1u);
  v->choose_connection("b");
  answer_password("b", "pb");
  ASSERT_EQ(exec_->schema_loads.size(), 2u);
  EXPECT_EQ(exec_->schema_loads[1].first, "b/pb");
  // Index 1 belongs to b, the current connection, and index 0 to a. After both answers the list
  // still holds beta_db, and the loading flag stays off.
  exec_->schema_loads[1].second(std::vector{schema("beta_db")});
  exec_->schema_loads[0].second(std::vector{schema("alpha_db")});
  ASSERT_EQ(v->backup.databases.size(), 1u);
  EXPECT_EQ(v->backup.databases[0].name, "beta_db");
  EXPECT_FALSE(v->backup.loading_databases);

  v->set_table_schema("one");
  v->set_table_schema("two");
  ASSERT_EQ(exec_->table_loads.size(), 2u);
  bk::bdb::TableSize t;
  t.name = "from_two";
  // The same order is used for tables: the answer for two comes first, then the one for one, which
  // no longer matches the chosen database.
  exec_->table_loads[1].second(std::vector{t});
  t.name = "from_one";
  exec_->table_loads[0].second(std::vector{t});
  ASSERT_EQ(v->backup.tables.size(), 1u);
  EXPECT_EQ(v->backup.tables[0].name, "from_two");

  // A reload drops selected databases that are gone; a failure keeps the list.
  v->backup.selected_databases = {"beta_db", "dropped"};
  v->load_schemas();
  exec_->schema_loads.back().second(std::vector{schema("beta_db")});
  EXPECT_EQ(v->backup.selected_databases, (std::set<std::string>{"beta_db"}));
  v->load_schemas();
  // The error text goes to databases_error unchanged. The list of one database from the last good
  // load stays, so the user can go on working with it.
  exec_->schema_loads.back().second(tavix_core::Error::message("Timed out connecting to db:3306"));
  EXPECT_EQ(v->backup.databases_error, "Timed out connecting to db:3306");
  EXPECT_EQ(v->backup.databases.size(), 1u);
}

// start_backup checks the blockers itself and does not depend on a disabled button. A refused
// start has no side effects: nothing runs and no preferences file appears.
TEST_F(BackupViewModel, StartingABackupOnlyWithoutBlockersRemembersTheFolder) {
  auto v = make();
  v->choose_connection("a");
  answer_password("a", "pw");
  v->backup.selected_databases = {"shop"};
  v->start_backup();
  EXPECT_TRUE(exec_->started.empty()) << "waiting for the preflight";
  EXPECT_FALSE(fs::exists(bk::prefs_path()));

  // An empty preflight removes the last blocker, so the second start goes through. The log is
  // opened first to show that a start closes it.
  v->backup.preflight = bk::preflight::Preflight{};
  v->backup.folder = home_.path() / "dumps";
  v->log_open = true;
  v->start_backup();
  ASSERT_EQ(exec_->started.size(), 1u);
  EXPECT_EQ(exec_->started[0].destination, home_.path() / "dumps");
  EXPECT_EQ(exec_->started[0].scope, tavix_core::backup::types::Scope::of_schemas({"shop"}));
  EXPECT_FALSE(exec_->started[0].native);
  EXPECT_EQ(bk::load_prefs().folder, home_.path() / "dumps");
  EXPECT_FALSE(v->log_open);
  // A start leaves its job in the view, so a second press is blocked by the same list that let the
  // first one through.
  EXPECT_EQ(v->backup_blockers(), std::vector<std::string>{"A backup is already running"});

  exec_->folder_answer = home_.path() / "chosen";
  // Picking a folder saves it at once, without waiting for a backup to start.
  v->pick_folder();
  EXPECT_EQ(v->backup.folder, home_.path() / "chosen");
  EXPECT_EQ(bk::load_prefs().folder, home_.path() / "chosen");
}

// Both reads are out when the answers come in reverse order. The answer for /second ends the
// loading and selects its databases; the one for /first must then change neither the dump nor the
// selection.
TEST_F(BackupViewModel, AnOlderDumpReadNeverReplacesTheOnePickedLast) {
  auto v = make();
  v->open_dump("/first");
  v->open_dump("/second");
  ASSERT_EQ(exec_->inspections.size(), 2u);
  exec_->inspections[1].second(dump_of({"b"}, "/second"));
  EXPECT_FALSE(v->restore.loading_dump);
  exec_->inspections[0].second(dump_of({"a"}, "/first"));
  ASSERT_TRUE(v->restore.dump.has_value());
  EXPECT_EQ(v->restore.dump->path, "/second");
  EXPECT_EQ(v->restore.selected_databases, std::set<std::string>{"b"});

  // A folder that cannot be read removes the open dump and keeps the sentence.
  v->restore.allow_incomplete = true;
  v->open_dump("/plain");
  EXPECT_FALSE(v->restore.allow_incomplete) << "an override never carries over";
  EXPECT_TRUE(v->restore.dump.has_value()) << "kept while the new one is read";
  exec_->inspections.back().second(tavix_core::Error::message("/plain has no @.json: it isn't a MySQL Shell dump."));
  EXPECT_FALSE(v->restore.dump.has_value());
  EXPECT_EQ(v->restore.dump_error, "/plain has no @.json: it isn't a MySQL Shell dump.");

  exec_->folder_answer = fs::path("/picked");
  v->pick_dump();
  // The recorded text is the label of the confirm button in the folder dialog. The picked folder
  // then goes through the same inspection as one opened by path.
  EXPECT_EQ(exec_->confirms, std::vector<std::string>{"Open Dump"});
  EXPECT_EQ(exec_->inspections.back().first, "/picked");
}

// A new name is used just for a dump of one database, and a list of schemas just for part of a
// dump with several. An empty list means the whole dump, so a full selection of b, a, c gives no
// schemas, while taking out b gives a, c.
TEST_F(BackupViewModel, RestoreOptionsFollowTheDumpAndTheChoices) {
  auto v = make();
  struct Case {
    const char* what;
    std::vector<std::string> dump;
    std::vector<std::string> deselect;
    std::string name;
    std::string target;
    std::vector<std::string> schemas;
  };
  const Case cases[] = {
      {"one database: the trimmed name", {"shop"}, {}, "  shop_copy \t", "shop_copy", {}},
      {"all of several: restore all", {"b", "a", "c"}, {}, "ignored", "", {}},
      {"one deselected: the rest in byte order", {"b", "a", "c"}, {"b"}, "", "", {"a", "c"}},
      {"none listed", {}, {}, "x", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec_ = std::make_shared<FakeExec>();
    v = make();
    v->open_dump("/d");
    exec_->inspections.back().second(dump_of(c.dump));
    // A dump that has just been read starts with its databases selected, so each toggle here takes
    // one out.
    for (const auto& d : c.deselect) v->toggle_restore_database(d);
    v->restore.name_input = c.name;
    const auto o = v->restore_options();
    EXPECT_EQ(o.name, c.target);
    EXPECT_EQ(o.schemas, c.schemas);
  }

  auto d = dump_of({"shop"});
  d.checksums = false;
  d.users = true;
  v->open_dump("/d");
  exec_->inspections.back().second(d);
  // The value is noted before the toggle because the test is about it not changing, whatever the
  // default is. The users switch works right after, since this dump does contain users.
  const bool checksum = v->restore.options.checksum;
  v->toggle_restore(bk::RestoreSwitch::Checksum);
  EXPECT_EQ(v->restore.options.checksum, checksum) << "no checksums in the dump";
  v->toggle_restore(bk::RestoreSwitch::Users);
  EXPECT_TRUE(v->restore.options.load_users);
  v->toggle_restore(bk::RestoreSwitch::StartOver);
  EXPECT_TRUE(v->restore.options.reset_progress);

  // Whether the name is automatic follows from comparing the input with the suggestion, so typing
  // the suggested text by hand makes it automatic again.
  v->restore.suggested_name = "shop_20250301";
  v->set_restore_name("mine");
  EXPECT_FALSE(v->restore.name_automatic);
  v->set_restore_name("shop_20250301");
  EXPECT_TRUE(v->restore.name_automatic) << "edited back to the suggestion";
  v->set_restore_name("mine");
  // A typed name does not outlast a change of the target connection: after "mine", choosing b
  // makes the name automatic again.
  v->set_restore_conn("b");
  EXPECT_TRUE(v->restore.name_automatic);
  EXPECT_EQ(v->restore.connection_id, "b");
}

TEST_F(BackupViewModel, TheTimerSwitchIgnoresASecondChangeAndSaysWhatHappened) {
  namespace ot = tavix_core::backup::os_timer;
  auto v = make();
  ASSERT_EQ(exec_->statuses.size(), 1u) << "asked once at construction";
  exec_->statuses[0](ot::Status{"Not installed", false});
  EXPECT_EQ(v->schedules.timer, (ot::Status{"Not installed", false}));

  v->toggle_os_timer(true);
  v->toggle_os_timer(false);
  ASSERT_EQ(exec_->switches.size(), 1u) << "the second switch is ignored while busy";
  EXPECT_TRUE(v->schedules.timer_busy);
  const ot::Status on{"launchd agent app.tavix.desktop.backup-scheduler, every 15 min", true};
  // A good answer carries a label and the new status. The label goes into the toast and the status
  // into the view, and the busy flag is released so that the next switch is accepted.
  exec_->switches[0].second(std::make_pair(std::string("launchd agent app.tavix.desktop.backup-scheduler"), on));
  EXPECT_FALSE(v->schedules.timer_busy);
  EXPECT_EQ(v->schedules.timer, on);
  v->toggle_os_timer(false);
  exec_->switches[1].second(
      std::make_pair(std::string("Removed the launchd agent"), ot::Status{"Not installed", false}));
  v->toggle_os_timer(true);
  exec_->switches[2].second(tavix_core::Error::message("launchctl bootstrap failed: Bootstrap failed: 17"));
  EXPECT_EQ(v->schedules.timer, (ot::Status{"Not installed", false})) << "kept after a failure";
  // Four changes were asked for but there are three messages, because the one ignored while busy
  // says nothing.
  EXPECT_EQ(exec_->events,
            (std::vector<std::string>{
                "Schedules now also run when Tavix is closed (launchd agent app.tavix.desktop.backup-scheduler).",
                "Schedules run only while Tavix is open.",
                "Couldn't change the background timer: launchctl bootstrap failed: Bootstrap failed: 17"}));
  exec_->statuses.clear();
  v->refresh_timer_status();
  exec_->statuses[0](tavix_core::Error::message("task failed"));
  // A failed status read empties the status, unlike a failed switch, which keeps the last one
  // known.
  EXPECT_FALSE(v->schedules.timer.has_value());
}

// Deleting takes two presses on the same row. The first one arms it, and pressing another row
// moves the mark there instead of deleting, so a and then b leaves both schedules in the file.
TEST_F(BackupViewModel, DeleteArmsMovesAndConfirmsRunNowAndTheEditorsFolder) {
  namespace sch = tavix_core::backup::schedule;
  auto v = make();
  auto a = sch::Schedule::make_default();
  a.id = "a";
  auto b = sch::Schedule::make_default();
  b.id = "b";
  ASSERT_TRUE(sch::write_file({{a, b}}).ok());
  v->delete_schedule("a");
  EXPECT_EQ(v->schedules.confirm_delete, "a");
  v->delete_schedule("b");
  EXPECT_EQ(v->schedules.confirm_delete, "b") << "moved to the other row";
  EXPECT_EQ(sch::read_file().size(), 2u) << "no file touched";
  v->delete_schedule("b");
  EXPECT_FALSE(v->schedules.confirm_delete.has_value());
  ASSERT_EQ(v->schedules.schedules.size(), 1u);
  EXPECT_EQ(v->schedules.schedules[0].id, "a");
  EXPECT_EQ(exec_->events.back(), "Schedule deleted. Its dumps were kept.");

  // A delete that cannot lock the store says why and re-reads the list.
  const fs::path locks = sch::locks_dir();
  fs::remove_all(locks);
  // An ordinary file in the place of the locks folder makes opening any lock below it fail. It is
  // removed again afterwards so that later steps can lock.
  std::ofstream(locks) << "x";
  // The list in the view is emptied by hand so that the one schedule counted after the failed
  // delete must come from the file.
  v->schedules.schedules.clear();
  v->delete_schedule("a");
  v->delete_schedule("a");
  EXPECT_TRUE(exec_->events.back().starts_with("Couldn't open ")) << exec_->events.back();
  EXPECT_EQ(v->schedules.schedules.size(), 1u);
  fs::remove(locks);

  v->run_schedule_now("a");
  // Twelve is one short of the 13 ticks between reads, so the next tick on the Schedules tab reads
  // the file again and can show the run soon after it starts.
  EXPECT_EQ(v->schedules.tick, 12u);
  ASSERT_EQ(exec_->runs.size(), 1u);
  EXPECT_EQ(exec_->runs[0].first, "a");
  v->schedules.schedules.clear();
  exec_->runs[0].second();
  EXPECT_EQ(v->schedules.schedules.size(), 1u) << "re-read after the run";

  exec_->folder_answer = home_.path() / "picked";
  // Without an open editor the picked folder has nowhere to go and must not create one. With an
  // editor open, the same call fills in its schedule's folder.
  v->pick_schedule_folder();
  EXPECT_FALSE(v->schedules.editor.has_value()) << "no editor: the folder is dropped";
  v->open_editor(a, true);
  v->pick_schedule_folder();
  EXPECT_EQ(v->schedules.editor->schedule.folder, home_.path() / "picked");
  EXPECT_EQ(exec_->confirms.back(), "Use Folder");
}

TEST_F(BackupViewModel, TheEditorReadsItsInputsAndNamesTheFirstProblem) {
  namespace sch = tavix_core::backup::schedule;
  auto v = make();
  // With nothing chosen the view explains what to do and stays on the Back Up tab. Once a
  // connection and a scope are there, the same call opens an editor filled from them.
  v->schedule_selection();
  EXPECT_EQ(exec_->events.back(), "Pick a connection and what to back up, then press Schedule\u2026");
  EXPECT_EQ(v->tab, bk::BackupTab::BackUp);
  v->backup.connection_id = "a";
  v->backup.selected_databases = {"shop"};
  v->backup.folder = "/dumps";
  v->schedule_selection();
  ASSERT_TRUE(v->schedules.editor.has_value());
  // This reference points into the optional, so it is good just while the editor stays open.
  // Saving closes the editor, which is why the later checks go through the view again.
  const bk::Editor& e = *v->schedules.editor;
  EXPECT_EQ(v->tab, bk::BackupTab::Schedules);
  EXPECT_EQ(e.name_input, "Alpha \u00b7 shop");
  EXPECT_EQ(e.kind, bk::RepeatKind::Daily);
  EXPECT_EQ(e.time_input, "02:00");
  EXPECT_EQ(e.keep_input, "");
  EXPECT_EQ(e.days, (std::set<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(e.minute_input, "0");

  struct Case {
    const char* what;
    std::function<void(bk::Editor&)> set;
    std::string problem;  // empty: a schedule
  };
  // Time accepts a colon, a dot or a bare hour, with spaces around it ignored. Only one problem is
  // named at a time: the case with month 13 and a blank name reports the date. A well-formed date
  // can still be refused for lying in the past.
  const Case cases[] = {
      {"09:30", [](bk::Editor& x) { x.time_input = "09:30"; }, ""},
      {"09.30", [](bk::Editor& x) { x.time_input = " 09.30 "; }, ""},
      {"a bare hour", [](bk::Editor& x) { x.time_input = "9"; }, ""},
      {"24", [](bk::Editor& x) { x.time_input = "24"; }, "Time must be HH:MM (24-hour)"},
      {"09:60", [](bk::Editor& x) { x.time_input = "09:60"; }, "Time must be HH:MM (24-hour)"},
      {"9h", [](bk::Editor& x) { x.time_input = "9h"; }, "Time must be HH:MM (24-hour)"},
      {"minute 60",
       [](bk::Editor& x) {
         x.kind = bk::RepeatKind::Hourly;
         x.minute_input = "60";
       },
       "Minute must be 0\u201359"},
      {"minute -1",
       [](bk::Editor& x) {
         x.kind = bk::RepeatKind::Hourly;
         x.minute_input = "-1";
       },
       "Minute must be 0\u201359"},
      {"no weekday",
       [](bk::Editor& x) {
         x.kind = bk::RepeatKind::Weekly;
         x.days.clear();
       },
       "Pick at least one weekday"},
      {"day 32",
       [](bk::Editor& x) {
         x.kind = bk::RepeatKind::Monthly;
         x.day_input = "32";
       },
       "Day must be 1\u201331"},
      {"keep x", [](bk::Editor& x) { x.keep_input = "x"; }, "Keep must be a number (empty keeps all)"},
      {"a date problem hides the name's",
       [](bk::Editor& x) {
         x.kind = bk::RepeatKind::Once;
         x.date_input = "2025-13-01";
         x.name_input = " ";
       },
       "Date must be YYYY-MM-DD"},
      {"then the name", [](bk::Editor& x) { x.name_input = "  "; }, "Give the schedule a name"},
      {"a one-off in the past",
       [](bk::Editor& x) {
         x.kind = bk::RepeatKind::Once;
         x.date_input = "2020-01-02";
         x.time_input = "03:04";
       },
       "2020-01-02 03:04 is in the past"},
  };
  // The copy is put back before each case, so one bad input cannot carry over and hide the problem
  // of the next.
  const bk::Editor fresh = *v->schedules.editor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *v->schedules.editor = fresh;
    c.set(*v->schedules.editor);
    auto built = v->editor_schedule();
    if (c.problem.empty()) {
      ASSERT_TRUE(std::holds_alternative<sch::Schedule>(built)) << std::get<std::string>(built);
      // The second value of the preview says whether its text is a problem. For a refused editor
      // the text is the same sentence editor_schedule gives, so the two can't disagree.
      EXPECT_EQ(v->editor_preview().second, false);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(built));
      EXPECT_EQ(std::get<std::string>(built), c.problem);
      EXPECT_EQ(v->editor_preview(), std::make_pair(c.problem, true));
    }
  }
  // Keep: "0" and empty keep all, "00" a limit of 0.
  for (auto [text, keep] :
       {std::pair{"0", std::optional<std::uint32_t>()}, std::pair{"", std::optional<std::uint32_t>()},
        std::pair{"00", std::optional<std::uint32_t>(0)}, std::pair{"3", std::optional<std::uint32_t>(3)}}) {
    *v->schedules.editor = fresh;
    v->schedules.editor->keep_input = text;
    // The text "0" itself stands for keeping all, not the number zero, which is why "00" becomes a
    // limit of 0.
    EXPECT_EQ(std::get<sch::Schedule>(v->editor_schedule()).keep_last, keep) << text;
  }
  *v->schedules.editor = fresh;
  v->schedules.editor->time_input = "9";
  EXPECT_EQ(std::get<sch::Schedule>(v->editor_schedule()).repeat,
            (sch::Repeat{sch::Repeat::Daily{std::chrono::hours(9)}}));
  EXPECT_TRUE(v->editor_preview().first.starts_with("Next ")) << v->editor_preview().first;

  // Save writes the file and closes the editor; the toast depends on the timer.
  v->save_editor();
  EXPECT_FALSE(v->schedules.editor.has_value());
  ASSERT_EQ(v->schedules.schedules.size(), 1u);
  EXPECT_EQ(v->schedules.schedules[0].name, "Alpha \u00b7 shop");
  EXPECT_EQ(exec_->events.back(), "Saved \u201cAlpha \u00b7 shop\u201d. It runs while Tavix is open.");
  v->schedules.timer = tavix_core::backup::os_timer::Status{"on", true};
  v->open_editor(v->schedules.schedules[0], true);
  // The saved schedule holds a time and not the typed text, so the "9" from before comes back as
  // 09:00.
  EXPECT_EQ(v->schedules.editor->time_input, "09:00");
  v->schedules.editor->name_input = "Renamed";
  v->save_editor();
  EXPECT_EQ(exec_->events.back(), "Saved \u201cRenamed\u201d.");
  // Saving an opened schedule replaces its entry instead of adding another, so the renamed one is
  // still the only one in the file.
  EXPECT_EQ(sch::read_file().size(), 1u);

  v->backup.selected_databases.clear();
  v->open_editor(sch::read_file()[0], true);
  v->use_backup_selection();
  EXPECT_EQ(exec_->events.back(), "Nothing is selected on the Back Up tab.");
}

TEST_F(BackupViewModel, RowsSayWhetherAScheduleRunsAndWhenItRanLast) {
  namespace sch = tavix_core::backup::schedule;
  namespace tf = tavix_core::timefmt;
  auto v = make();
  // The current time is taken once and passed in, so the ages in the table are exact and can sit
  // right on a limit.
  const tf::ZonedTime now = tf::now_in(tf::Zone::local());
  sch::Schedule s = sch::Schedule::make_default();
  s.id = "r";
  s.connection_name = "Shop";
  s.scope = tavix_core::backup::types::Scope::of_schemas({"shop"});
  s.repeat = sch::Repeat{sch::Repeat::Daily{std::chrono::hours(2)}};
  // The age is in seconds before now and is rounded down: 3599 is 59 min and 3600 is 1 h. A
  // negative age, as after a clock change, reads as just now. The size appears for a success
  // alone, so the failed case with 5 bytes shows none; 1,503,238,554 bytes are 1.4 GB in steps of
  // 1024.
  struct Case {
    std::int64_t age;
    tavix_core::backup::job::RunStatus status;
    std::optional<std::uint64_t> bytes;
    std::string tail;
  };
  using RS = tavix_core::backup::job::RunStatus;
  const Case cases[] = {
      {59, RS::Succeeded, 1'503'238'554, "last succeeded just now, 1.4 GB"},
      {60, RS::Failed, 5, "last failed 1 min ago"},
      {3599, RS::Cancelled, std::nullopt, "last stopped 59 min ago"},
      {3600, RS::Interrupted, std::nullopt, "last interrupted 1 h ago"},
      {86400, RS::Succeeded, std::nullopt, "last succeeded 1 d ago"},
      {-5, RS::Succeeded, std::nullopt, "last succeeded just now"},
  };
  for (const Case& c : cases) {
    s.last = sch::LastRun{tf::Zone::local().at(now.at - std::chrono::seconds(c.age)),
                          c.status,
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          c.bytes,
                          "app"};
    const std::string text = v->row_summary(s, now);
    EXPECT_TRUE(text.starts_with("Shop \u00b7 shop \u00b7 Daily at 02:00 \u00b7 next ")) << text;
    EXPECT_TRUE(text.ends_with(" \u00b7 " + c.tail)) << text;
  }
  // A schedule that is switched off has no next time, and without a last run that part is left out
  // too, so the row ends with the word paused.
  s.enabled = false;
  s.last.reset();
  EXPECT_EQ(v->row_summary(s, now), "Shop \u00b7 shop \u00b7 Daily at 02:00 \u00b7 paused");

  // A running mark: a lock held in this process makes the row busy and the
  // probe leaves the lock with its holder; without a holder the mark is stale.
  ASSERT_TRUE(sch::write_file({{s}}).ok());
  s.last = sch::LastRun{now, RS::Running, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "app"};
  EXPECT_EQ(v->row_run(s).kind, bk::RowRun::No) << "stale: nobody holds the lock";
  {
    auto held = sch::try_lock_schedule("r");
    ASSERT_TRUE(held.ok() && held->has_value());
    EXPECT_EQ(v->row_run(s).kind, bk::RowRun::Elsewhere);
    EXPECT_TRUE(v->row_summary(s, now).ends_with(" \u00b7 running now"));
    // A second try to lock succeeds as a call but returns no lock. If the row's own probe had
    // released the first one, it would return a lock here.
    auto again = sch::try_lock_schedule("r");
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value()) << "the claim's lock survives the probe";
  }
  auto j = tavix_core::backup::job::Job::create(tavix_core::backup::job::JobKind::Backup, "b");
  // A job registered for this schedule makes the row point at it, so it can be watched in this
  // view. A lock without such a job can only be shown as running elsewhere.
  sch::set_running("r", j);
  EXPECT_EQ(v->row_run(s).kind, bk::RowRun::Here);
  v->watch_schedule(v->row_run(s).job);
  EXPECT_EQ(v->backup_job, j);
  EXPECT_EQ(v->tab, bk::BackupTab::BackUp);
  // The registration is not part of the view and would outlive it, so it is taken back here.
  sch::set_running("r", nullptr);

  v->set_schedule_enabled("r", true);
  ASSERT_EQ(v->schedules.schedules.size(), 1u);
  EXPECT_TRUE(v->schedules.schedules[0].enabled);
  // An id that is not in the list opens no editor, as when the schedule was deleted in the
  // meantime.
  v->edit_schedule("gone");
  EXPECT_FALSE(v->schedules.editor.has_value());
  v->edit_schedule("r");
  ASSERT_TRUE(v->schedules.editor.has_value());
  EXPECT_TRUE(v->schedules.editor->existing);
}

// The editor holds a copy from before the run and the switch. Saving takes the name from the
// editor but the enabled state, the anchor and the last run from the file, or the old copy would
// undo them.
TEST_F(BackupViewModel, SavingTheEditorAfterARunAndASwitchKeepsBoth) {
  namespace sch = tavix_core::backup::schedule;
  namespace tf = tavix_core::timefmt;
  auto v = make();
  sch::Schedule s = sch::Schedule::make_default();
  s.id = "ed";
  s.name = "Nightly";
  s.repeat = sch::Repeat{sch::Repeat::Hourly{0}};
  // With the anchor three hours back and a slot each hour, at least one slot has passed, so the
  // schedule has a run to claim.
  s.anchor = tf::Zone::local().at(tf::now() - std::chrono::hours(3));
  ASSERT_TRUE(sch::write_file({{s}}).ok());
  v->open_editor(s, true);
  // Meanwhile a run claims the slot and the row is switched off.
  const auto claimed_at = tf::now_in(tf::Zone::local());
  auto c = sch::claim("ed", claimed_at, sch::RunBy::App, false);
  ASSERT_TRUE(c.ok() && c->has_value());
  // The claim is dropped here so that the switch and the save below happen after it has ended.
  c->reset();
  v->set_schedule_enabled("ed", false);
  v->schedules.editor->name_input = "Renamed";
  v->save_editor();
  const auto after = sch::get("ed").value();
  EXPECT_EQ(after.name, "Renamed");
  EXPECT_FALSE(after.enabled) << "the switch is not undone";
  EXPECT_EQ(after.anchor, claimed_at) << "the run's anchor is not undone";
  ASSERT_TRUE(after.last.has_value());
  // The schedule is switched on again first, because an empty due list would prove nothing for one
  // that is off. What keeps it out of the list must be the anchor set by the claim.
  ASSERT_TRUE(sch::set_enabled("ed", true).ok());
  EXPECT_TRUE(sch::due_ids(tf::now_in(tf::Zone::local())).empty()) << "the slot just run is not due again";
}

// The path is checked before it is handed on. The missing one gives a message with its full path,
// and the list of revealed paths stays at one.
TEST_F(BackupViewModel, RevealOfAMissingPathIsAToast) {
  auto v = make();
  v->reveal(home_.path());
  EXPECT_EQ(exec_->revealed, std::vector<fs::path>{home_.path()});
  v->reveal(home_.path() / "gone");
  EXPECT_EQ(exec_->events, std::vector<std::string>{(home_.path() / "gone").string() + " no longer exists"});
  EXPECT_EQ(exec_->revealed.size(), 1u);
}

}  // namespace
