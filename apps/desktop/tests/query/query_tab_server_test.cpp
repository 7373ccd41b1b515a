// Query tabs against the test servers: the console on the tab's database,
// switching databases, scripts, the auto limit and row cap, Stop, Explain
// and the read-only rule.

#include <thread>

#include <fmt/format.h>

#include "home_environment.hpp"
#include "pump.hpp"
#include "query/model/pane_text.hpp"
#include "query/model/query_tab.hpp"
#include "session_test_support.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/console.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

using tavix::app::Modal;
using tavix::app::TabEvent;
using tavix::query::model::QueryTab;
using tavix::query::model::Request;
using tavix::query::model::TextEditor;

// Consoles record their statements in the history store: keep it in a
// folder of this process.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Connects a tab to a real server and gathers the events it raises. Work finished elsewhere is
// posted to fg_ and takes effect only while a test pumps, which gives tests a chance to look at a
// tab between starting something and its outcome. A typical test calls open_tab(), then run(),
// then finished(), and reads results() for every statement or views() for those shown as a grid or
// plan.
class QueryTabServerTest : public EngineTest {
 protected:
  // Each call makes a new session and puts it in session_; the tab shares ownership of its own.
  // With wait false the tab comes back before its console is there, for tests of that very state
  // or of an open that fails.
  std::shared_ptr<QueryTab> open_tab(const config::ConnectionConfig& profile, std::string database, bool wait = true) {
    session_ = connect(profile);
    QueryTab::Init init;
    init.session = session_;
    init.database = std::move(database);
    init.title = "Query 1";
    init.editor = std::make_unique<TextEditor>();
    auto tab = QueryTab::create(std::move(init), fg_);
    tab->on_event = [this](TabEvent e) { events_.push_back(std::move(e)); };
    tab->open_console();
    if (wait) {
      EXPECT_TRUE(until([&] { return tab->console() != nullptr; })) << "console did not open";
    }
    return tab;
  }

  template <class F>
  bool until(F done) {
    return tavix::query::model::pump_until(fg_, done);
  }

  // Idle, and no key lookup of an editability check still out (its outcome
  // is posted to this fixture's foreground).
  bool finished(QueryTab& tab) {
    return until([&] {
      // A run that still waits for its console counts as unfinished, hence the pending() test
      // beside idle().
      if (!tab.idle() || tab.pending() || tab.polling()) return false;
      for (const auto& v : tab.views())
        if (v.editability.state == tavix::query::model::Editability::State::Checking) return false;
      return true;
    });
  }

  // Points into events_, so the list goes stale when another event arrives; a test that goes on
  // pumping has to copy the modal it needs.
  std::vector<const Modal*> modals() const {
    std::vector<const Modal*> out;
    for (const auto& e : events_)
      if (auto* m = std::get_if<tavix::app::tab_event::ShowModal>(&e)) out.push_back(&m->modal);
    return out;
  }

  // Replaces the whole editor text and starts it without waiting. The cast holds because
  // open_tab() always installs a TextEditor.
  void run(QueryTab& tab, const std::string& text) {
    static_cast<TextEditor&>(tab.editor()).replace(text);
    tab.run_all();
  }

  tavix::ui::ManualForeground fg_;
  std::shared_ptr<Session> session_;
  std::vector<TabEvent> events_;
};

TEST_P(QueryTabServerTest, ConsoleOpensOnTheTabsDatabase) {
  auto tab = open_tab(profile_, db_);
  ASSERT_TRUE(tab->console());
  EXPECT_EQ(tab->database(), db_);
  EXPECT_EQ(tab->console()->database(), db_);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().index(), 0U);  // Changed
}

TEST_P(QueryTabServerTest, ARunWaitsForTheConsoleAndAFailedOpenIsTriedAgain) {
  auto early = open_tab(profile_, db_, false);
  run(*early, "SELECT 1");
  // Nothing has been pumped since the console was asked for, so the run can only be waiting at
  // this point.
  EXPECT_TRUE(early->pending());
  ASSERT_TRUE(finished(*early));
  ASSERT_EQ(early->views().size(), 1U);
  EXPECT_EQ(early->views()[0].grid->cell_value(0, 0), "1");

  events_.clear();
  // This database doesn't exist, so the open fails and the tab is left without a console.
  auto tab = open_tab(profile_, db_ + "_missing", false);
  ASSERT_TRUE(until([&] { return modals().size() == 1; }));
  EXPECT_EQ(modals()[0]->title, "Couldn't open a console");
  EXPECT_FALSE(modals()[0]->text.empty());
  run(*tab, "SELECT 1");
  // The run itself starts the second attempt, and it does so within the call, before any pumping.
  EXPECT_EQ(tab->opens(), 2U);
  ASSERT_TRUE(until([&] { return modals().size() == 2; }));
  EXPECT_EQ(modals()[1]->title, "Couldn't open a console");
  // The second failure doesn't drop the run; it keeps waiting for a console.
  EXPECT_TRUE(tab->pending());
}

TEST_P(QueryTabServerTest, SwitchesDatabases) {
  // Names that would break out of a quoted USE or a libpq connection string.
  const std::string other = is_mysql() ? db_ + "`x" : db_ + " x' port=1";
  // MariaDB needs the backtick inside the name doubled: for db_ "x1" the name x1`x is written
  // `x1``x`. The PostgreSQL name has a quote, spaces and an equals sign but no double quote, so
  // wrapping it is enough.
  const std::string quoted = is_mysql() ? "`" + db_ + "``x`" : "\"" + other + "\"";
  ASSERT_TRUE(sync(admin_->query_text("", "CREATE DATABASE " + quoted)).ok());
  auto tab = open_tab(profile_, db_);
  events_.clear();
  tab->use_database(other);
  // Waits for whichever event comes first. A failed switch shows up as a modal and is caught by
  // the next check without running into the time limit.
  ASSERT_TRUE(until([&] { return !events_.empty(); }));
  EXPECT_TRUE(modals().empty());
  EXPECT_EQ(tab->database(), other);
  EXPECT_EQ(tab->console()->database(), other);
  // Asks the server where the connection really is, since the two checks above only read what the
  // client has noted.
  run(*tab, is_mysql() ? "SELECT DATABASE()" : "SELECT current_database()");
  ASSERT_TRUE(finished(*tab));
  ASSERT_EQ(tab->views().size(), 1U);
  EXPECT_EQ(tab->views()[0].grid->cell_value(0, 0), other);
  // A USE in a script moves the tab's database when the run ends.
  if (is_mysql()) {
    run(*tab, "USE " + db_);
    ASSERT_TRUE(finished(*tab));
    EXPECT_EQ(tab->database(), db_);
  }
  // The tab's console may still be connected to the database about to be dropped, and PostgreSQL
  // refuses to drop one in use. Releasing the tab comes first; FORCE ends any connection that is
  // left.
  tab.reset();
  auto dropped = sync(admin_->query_text(
      "", (is_mysql() ? "DROP DATABASE " : "DROP DATABASE IF EXISTS ") + quoted + (is_mysql() ? "" : " WITH (FORCE)")));
  EXPECT_TRUE(dropped.ok());
}

using PostgresQueryTabTest = QueryTabServerTest;

// A PostgreSQL connection belongs to one database for its whole life, so a switch means a new
// connection. That would roll back the open transaction and lose the temporary table, which is why
// the switch must be refused with the tab left as it was.
TEST_P(PostgresQueryTabTest, RefusesASwitchInsideATransaction) {
  auto profile = profile_;
  profile.safe_mode = false;
  auto tab = open_tab(profile, db_);
  // The temporary table lives only as long as its connection, so finding it later proves that the
  // refused switch didn't replace the connection.
  run(*tab, "BEGIN; CREATE TEMPORARY TABLE keep_me (a int); SET search_path TO pg_catalog, public");
  ASSERT_TRUE(finished(*tab));
  ASSERT_EQ(tab->results().size(), 3U);
  // The streamed part is evaluated only when the check fails, that is, when there is an error to
  // dereference.
  for (const auto& r : tab->results()) EXPECT_FALSE(r->error()) << *r->error();
  events_.clear();
  tab->use_database("postgres");
  ASSERT_TRUE(until([&] { return !events_.empty(); }));
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_EQ(modals()[0]->title, "Couldn't switch database");
  EXPECT_NE(modals()[0]->text.find("transaction"), std::string::npos);
  EXPECT_EQ(tab->database(), db_);
  run(*tab, "SELECT count(*) FROM keep_me");  // the temporary table is still there
  ASSERT_TRUE(finished(*tab));
  ASSERT_EQ(tab->views().size(), 1U);
  EXPECT_EQ(tab->views()[0].grid->cell_value(0, 0), "0");
  // With the transaction over, the very same switch has to go through.
  run(*tab, "ROLLBACK");
  ASSERT_TRUE(finished(*tab));
  events_.clear();
  tab->use_database("postgres");
  ASSERT_TRUE(until([&] { return !events_.empty(); }));
  EXPECT_TRUE(modals().empty());
  EXPECT_EQ(tab->database(), "postgres");
}

TEST_P(QueryTabServerTest, ScriptOfAnUpdateAndTwoSelects) {
  setup("CREATE TABLE t (id INT PRIMARY KEY, a INT)");
  setup("INSERT INTO t VALUES (1, 1), (2, 2)");
  auto profile = profile_;
  profile.safe_mode = false;
  auto tab = open_tab(profile, db_);
  run(*tab, "UPDATE t SET a = a + 10;\nSELECT a FROM t ORDER BY id;\nSELECT count(*) AS n FROM t;");
  ASSERT_TRUE(finished(*tab));
  EXPECT_EQ(tab->results().size(), 3U);
  // The UPDATE has a result but no columns, so three results give two views and view 0 belongs to
  // the second statement.
  ASSERT_EQ(tab->views().size(), 2U);
  EXPECT_EQ(tab->active, 0U);
  // Row 1 is the one with id 2, whose value went from 2 to 12. Reading 12 here also shows that the
  // UPDATE ran before the SELECT.
  EXPECT_EQ(tab->views()[0].grid->cell_value(1, 0), "12");
  EXPECT_EQ(tab->views()[1].grid->cell_value(0, 0), "2");
  EXPECT_EQ(tab->results()[0]->affected(), 2U);
}

TEST_P(QueryTabServerTest, PanesShowAnInsertAFailureAndAStopBeforeTheSelect) {
  setup("CREATE TABLE t (id INT PRIMARY KEY)");
  auto profile = profile_;
  profile.safe_mode = false;
  auto tab = open_tab(profile, db_);
  run(*tab, "INSERT INTO t VALUES (1), (2);\nSELECT * FROM missing_table;\nSELECT id FROM t;");
  ASSERT_TRUE(finished(*tab));
  namespace m = tavix::query::model;
  const auto now = m::PaneClock::now();
  // The entries at 0 and 1 are read next, so fewer results must end the test here.
  ASSERT_GE(tab->results().size(), 2U);
  const auto insert = m::message_entry(*tab->results()[0], 0, now);
  EXPECT_EQ(insert.status, m::MessageEntry::Status::Done);
  EXPECT_EQ(insert.count, "2 affected");
  const auto failed = m::message_entry(*tab->results()[1], 1, now);
  EXPECT_EQ(failed.status, m::MessageEntry::Status::Failed);
  ASSERT_TRUE(failed.error);
  EXPECT_NE(failed.error->find("missing_table"), std::string::npos) << *failed.error;  // the server's sentence
  EXPECT_TRUE(failed.count.empty());
  EXPECT_TRUE(m::any_error(tab->results()));
  // The run ends at the failure: no result tab, the messages are the body.
  EXPECT_EQ(tab->results().size(), 2U);
  EXPECT_TRUE(tab->views().empty());
  EXPECT_EQ(m::chip_labels(tab->views()), std::vector<std::string>{});
  EXPECT_EQ(m::body_of(*tab), m::Body::Messages);
  // Counts the insert and the failure; the SELECT after them never ran.
  EXPECT_EQ(m::footer_text(*tab, now).rfind("2 statement(s) · ", 0), 0U) << m::footer_text(*tab, now);
  // Run again without the failing line: one result tab and its footer.
  run(*tab, "SELECT id FROM t ORDER BY id;");
  ASSERT_TRUE(finished(*tab));
  EXPECT_EQ(m::chip_labels(tab->views()), std::vector<std::string>{"Result"});
  EXPECT_EQ(m::body_of(*tab), m::Body::Grid);
  // The two rows come from the first script: its insert stays in place although the next statement
  // failed.
  EXPECT_EQ(m::footer_text(*tab, now).rfind("2 rows · ", 0), 0U) << m::footer_text(*tab, now);
}

TEST_P(QueryTabServerTest, GridSortsExactlyAndFiltersUnicode) {
  setup("CREATE TABLE n (id INT PRIMARY KEY, big BIGINT, d DECIMAL(38,10), name VARCHAR(20))");
  // The two BIGINT values are 2^53 + 1 and 2^53, which become the same number as a double, so only
  // an exact comparison can order them. The larger value comes first in the table, so leaving ties
  // in row order would give the wrong result too.
  setup(
      "INSERT INTO n VALUES (1, 9007199254740993, 1.0000000002, '\xC3\x89lan'), "
      "(2, 9007199254740992, 1.0000000001, '\xC3\xA9lite'), (3, NULL, NULL, 'plain')");
  auto tab = open_tab(profile_, db_);
  run(*tab, "SELECT id, big, d, name FROM n ORDER BY id");
  ASSERT_TRUE(finished(*tab));
  ASSERT_EQ(tab->views().size(), 1U);
  auto& grid = *tab->views()[0].grid;
  // Background work may post to the foreground and the other way round, so both are run until a
  // full round finds nothing to do.
  auto settle = [&] {
    while (fg_.run_background() + fg_.drain() > 0) {
    }
  };
  using Rows = std::vector<std::uint32_t>;
  for (std::size_t col : {1U, 2U}) {
    grid.sort_by(col, true);
    settle();
    // The permutation is optional and exists only once the background sort has been delivered, so
    // it is checked before it is dereferenced. Its entries are row indexes from zero: {2, 1, 0}
    // means ids 3, 2, 1.
    ASSERT_TRUE(grid.sort_perm) << col;
    EXPECT_EQ(*grid.sort_perm, (Rows{2, 1, 0})) << col;  // NULL first, then exactly by value
    grid.sort_by(col, false);
    settle();
    EXPECT_EQ(*grid.sort_perm, (Rows{0, 1, 2})) << col;
  }
  grid.sort_by(0, std::nullopt);
  settle();
  grid.find_text = "\xC3\x89";  // É finds É and é
  grid.refresh_search();
  settle();
  ASSERT_TRUE(grid.filter_rows);
  EXPECT_EQ(*grid.filter_rows, (Rows{0, 1}));
  grid.find_text = "PLA";
  grid.refresh_search();
  settle();
  // "PLA" finds "plain" in row 2, so plain letters are matched without regard to case as well.
  EXPECT_EQ(*grid.filter_rows, Rows{2});
}

TEST_P(QueryTabServerTest, RunAnywayRunsOnlyFromTheStoppedStatement) {
  setup("CREATE TABLE log (tag INT)");
  auto tab = open_tab(profile_, db_);  // safe mode: writes ask first
  // Refresh's path: no question before the run, the console stops at the write.
  tab->execute(Request{{"SELECT 1", "INSERT INTO log VALUES (1)", "SELECT 2"}, {}}, false, false);
  ASSERT_TRUE(until([&] { return !modals().empty(); }));
  // A copy: the events the run posts while it finishes can move the list.
  const Modal ask = *modals().back();
  EXPECT_EQ(ask.ok_label, "Run Anyway");
  EXPECT_EQ(ask.body, "INSERT INTO log VALUES (1)");
  // The stopped run has to be over before its question is answered, so that the statements read
  // below belong to the second run alone.
  ASSERT_TRUE(finished(*tab));
  (*ask.on_ok)();
  ASSERT_TRUE(finished(*tab));
  // The new run starts at the refused INSERT and leaves out SELECT 1, which had already run.
  EXPECT_EQ(tab->statements(), (std::vector<std::string>{"INSERT INTO log VALUES (1)", "SELECT 2"}));
  // Exactly one row: the first attempt wrote nothing and the confirmed one wrote once.
  EXPECT_EQ(rows("SELECT count(*) FROM log").n(0, 0), 1);
}

TEST_P(QueryTabServerTest, AutoLimitAndRowCapOnAMillionRows) {
  // Both queries yield a million rows without a table to fill; MariaDB takes them from its
  // sequence engine.
  const std::string series =
      is_mysql() ? "SELECT seq FROM seq_1_to_1000000" : "SELECT g FROM generate_series(1, 1000000) AS g";
  auto tab = open_tab(profile_, db_);
  tab->limit = 1000;
  run(*tab, series);
  ASSERT_TRUE(finished(*tab));
  ASSERT_EQ(tab->views().size(), 1U);
  EXPECT_EQ(tab->views()[0].result->row_count(), 1000U);
  EXPECT_EQ(tab->views()[0].grid->total_rows(), 1000U);
  // With the limit off, the cap alone has to end the result: 2,500 rows kept, marked as truncated
  // and no longer running.
  tab->limit = 0;
  tab->row_cap = 2500;
  run(*tab, series);
  ASSERT_TRUE(finished(*tab));
  ASSERT_EQ(tab->views().size(), 1U);
  EXPECT_EQ(tab->views()[0].result->row_count(), 2500U);
  EXPECT_TRUE(tab->views()[0].result->truncated());
  EXPECT_FALSE(tab->views()[0].result->running());
}

TEST_P(QueryTabServerTest, StopEndsALongSleepPromptly) {
  auto tab = open_tab(profile_, db_);
  run(*tab, is_mysql() ? "SELECT SLEEP(30)" : "SELECT pg_sleep(30)");
  // The run must be under way on a console with a known server id, and the pause below gives the
  // sleep time to start on the server. Otherwise the stop might only catch a statement that was
  // never sent.
  ASSERT_TRUE(until([&] { return !tab->idle() && tab->console()->server_id() != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = std::chrono::steady_clock::now();
  tab->stop();
  ASSERT_TRUE(finished(*tab));
  // Five seconds are far below the 30 of the sleep, so a run that simply waited for it to end
  // can't pass.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  ASSERT_FALSE(tab->results().empty());
  const auto& r = tab->results().back();
  // Two endings are accepted: the stopped status, or a failure whose text is exactly "Stopped".
  EXPECT_TRUE(r->status() == kStatusStopped || (r->status() == kStatusFailed && r->error() == "Stopped"))
      << int(r->status());
}

TEST_P(QueryTabServerTest, ExplainGivesAPlan) {
  setup("CREATE TABLE t (id INT PRIMARY KEY)");
  auto tab = open_tab(profile_, db_);
  static_cast<TextEditor&>(tab->editor()).replace("SELECT * FROM t WHERE id = 1;");
  tab->explain();
  ASSERT_TRUE(finished(*tab));
  for (const auto& r : tab->results()) EXPECT_FALSE(r->error()) << *r->error();
  ASSERT_EQ(tab->views().size(), 1U);
  // The semicolon is gone and the statement is the only one sent; unlike SQL Server's plans, no
  // switching on and off surrounds it.
  EXPECT_EQ(tab->statements(), (std::vector<std::string>{"EXPLAIN SELECT * FROM t WHERE id = 1"}));
  // PostgreSQL's plan is a plan view; MariaDB's tabular EXPLAIN an ordinary one.
  EXPECT_EQ(tab->views()[0].plan, !is_mysql());
  if (is_mysql()) return;
  // Every row of PostgreSQL's plan is a line of the plan text.
  static_cast<TextEditor&>(tab->editor()).replace("SELECT * FROM t a JOIN t b ON a.id = b.id WHERE a.id > 1;");
  tab->explain();
  ASSERT_TRUE(finished(*tab));
  const auto& plan = *tab->views()[0].result;
  // A plan of one row couldn't show that each row becomes a line of its own, hence the join.
  ASSERT_GT(plan.row_count(), 1U);
  const auto lines = tavix::query::model::plan_lines(plan);
  ASSERT_EQ(lines.size(), plan.row_count());
  EXPECT_EQ(lines.back(), plan.full_text(plan.row_count() - 1, 0));
}

TEST_P(QueryTabServerTest, ReadOnlyProfileBlocksAWrite) {
  setup("CREATE TABLE t (id INT)");
  auto profile = profile_;
  profile.read_only = true;
  auto tab = open_tab(profile, db_);
  run(*tab, "DELETE FROM t");
  EXPECT_TRUE(modals().empty());  // no question on a read-only profile
  ASSERT_TRUE(finished(*tab));
  // The refusal is recorded as a result with an error, so it shows up among the messages although
  // there is no view.
  ASSERT_EQ(tab->results().size(), 1U);
  EXPECT_EQ(tab->results()[0]->error(), "Blocked: DELETE isn't allowed on a read-only connection");
  EXPECT_TRUE(tab->views().empty());
}

// PostgresQueryTabTest is an alias of the same fixture under a second suite name. It lets the
// transaction test run on PostgreSQL alone while the other tests run on both engines.
INSTANTIATE_TEST_SUITE_P(Postgres, PostgresQueryTabTest, testing::Values(Driver::Postgres), engine_param_name);
INSTANTIATE_TEST_SUITE_P(Engines, QueryTabServerTest, testing::Values(Driver::Mysql, Driver::Postgres),
                         engine_param_name);

}  // namespace
}  // namespace session_test
