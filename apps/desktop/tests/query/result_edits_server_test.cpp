// Editing query results against the test servers: which results can be
// edited and why not, and commits of staged edits per column type.

#include <fmt/format.h>

#include "home_environment.hpp"
#include "pump.hpp"
#include "query/model/query_tab.hpp"
#include "session_test_support.hpp"
#include "tavix/result/result_set.hpp"
#include "test_support.hpp"

namespace tavix::query::model {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// Editability. A failed comparison then prints the state's number and the reason.
void PrintTo(const Editability& e, std::ostream* os) { *os << static_cast<int>(e.state) << " \"" << e.reason << '"'; }
}  // namespace tavix::query::model

namespace session_test {
namespace {

using tavix::app::Modal;
using tavix::app::TabEvent;
using tavix::query::model::Editability;
using tavix::query::model::QueryTab;
using tavix::query::model::TextEditor;

// The pointer exists only so that registration runs during static initialization, before the tests
// start. GoogleTest owns the environment and deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Drives a QueryTab without its widget. Results arrive while until pumps fg_, so a test waits
// through it before looking at state that a run or commit changes. events_ gathers the events of
// every tab a test opens, so modal counts add up across commits.
class ResultEditsTest : public EngineTest {
 protected:
  std::shared_ptr<QueryTab> open_tab(config::ConnectionConfig profile) {
    // Only this copy of the profile changes. The commit helper takes any new modal for a failure,
    // so a confirmation dialog would mislead it.
    profile.safe_mode = false;
    QueryTab::Init init;
    init.session = connect(profile);
    init.database = db_;
    init.title = "Query 1";
    init.editor = std::make_unique<TextEditor>();
    auto tab = QueryTab::create(std::move(init), fg_);
    // Hooked up before the console opens, so that events from opening it are recorded too.
    tab->on_event = [this](TabEvent e) { events_.push_back(std::move(e)); };
    tab->open_console();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the tab.
    EXPECT_TRUE(until([&] { return tab->console() != nullptr; }));
    return tab;
  }

  template <class F>
  bool until(F done) {
    return tavix::query::model::pump_until(fg_, done);
  }

  // Runs the text and waits until the first view's editability is decided.
  Editability run(QueryTab& tab, const std::string& text) {
    // The unchecked cast holds because open_tab gives every tab a TextEditor.
    static_cast<TextEditor&>(tab.editor()).replace(text);
    tab.run_all();
    // The order of the tests matters: views()[0] is read only once the tab is at rest and has a
    // view. Any state other than Editable or ReadOnly keeps the wait going.
    const bool decided = until([&] {
      if (!tab.idle() || tab.polling() || tab.views().empty()) return false;
      const auto s = tab.views()[0].editability.state;
      return s == Editability::State::Editable || s == Editability::State::ReadOnly;
    });
    EXPECT_TRUE(decided) << text;
    // After a timeout there may be no view to index, so a default value goes back and the caller's
    // comparison reports it.
    return decided ? tab.views()[0].editability : Editability{};
  }

  // The pointers lead into events_, which may reallocate when another event arrives. Call this
  // again after pumping instead of keeping the list.
  std::vector<const Modal*> modals() const {
    std::vector<const Modal*> out;
    for (const auto& e : events_)
      if (auto* m = std::get_if<tavix::app::tab_event::ShowModal>(&e)) out.push_back(&m->modal);
    return out;
  }

  // Commits and waits for the outcome: the refetch on success, a modal on failure.
  void commit(QueryTab& tab) {
    // Both are taken before the commit because the wait recognises the outcome by change: one more
    // modal means failure, another result in the first view means the refetch arrived.
    const std::size_t before = modals().size();
    const auto shown = tab.views()[0].result;
    tab.commit();
    EXPECT_TRUE(tab.committing);
    // A failed ASSERT leaves only this helper; the calling test continues with its next line.
    ASSERT_TRUE(until([&] {
      return !tab.committing && (modals().size() > before || (tab.idle() && !tab.polling() && !tab.views().empty() &&
                                                              tab.views()[0].result != shown));
    }));
    // A refetched result has its editability checked again, and staging should wait for that.
    // After a failure the old view is already decided, so this ends at once.
    until([&] { return tab.views()[0].editability.state != Editability::State::Checking; });
  }

  void setup_all(std::initializer_list<const char*> statements) {
    for (const char* sql : statements) setup(sql);
  }

  // As a fixture member it outlives the tabs, which are locals of the test bodies.
  tavix::ui::ManualForeground fg_;
  std::vector<TabEvent> events_;
};

using MariaEdits = ResultEditsTest;

TEST_P(MariaEdits, WhichResultsCanBeEdited) {
  setup_all({"CREATE TABLE a (id INT PRIMARY KEY, name VARCHAR(20))", "CREATE TABLE b (id INT PRIMARY KEY, a_id INT)",
             "CREATE TABLE nokey (x INT)", "CREATE TABLE u (code VARCHAR(5) NOT NULL, v INT, UNIQUE KEY (code))",
             "CREATE VIEW av AS SELECT id, name FROM a", "INSERT INTO a VALUES (1, 'x')"});
  auto tab = open_tab(profile_);
  struct Case {
    const char* sql;
    Editability want;
  };
  // An alias does no harm as long as the key column is selected, and a unique key on a NOT NULL
  // column serves where there is no primary key.
  const Case cases[] = {
      {"SELECT * FROM a", Editability::editable("a")},
      {"SELECT name AS label, id FROM a", Editability::editable("a")},
      {"SELECT code, v FROM u", Editability::editable("u")},
      {"SELECT 1", Editability::read_only("it uses expressions (1)")},
      {"SELECT id, name, 2 * id FROM a", Editability::read_only("it uses expressions (2 * id)")},
      {"SELECT b.id, a.name FROM b JOIN a ON a.id = b.a_id", Editability::read_only("it joins several tables (a, b)")},
      {"SELECT x FROM nokey", Editability::read_only("nokey has no primary or unique key")},
      {"SELECT name FROM a", Editability::read_only("select the key column id to edit")},
      {"SELECT * FROM av", Editability::read_only("av is a view, not a base table")},
  };
  for (const auto& c : cases) EXPECT_EQ(run(*tab, c.sql), c.want) << c.sql;
  // The loop ended on the view av, so the statement runs again to put its own grid in the first
  // view.
  EXPECT_EQ(run(*tab, "SELECT name FROM a"), cases[7].want);
  EXPECT_EQ(tab->views()[0].grid->readonly_reason, "This result can't be edited: select the key column id to edit");
  auto profile = profile_;
  profile.read_only = true;
  auto ro = open_tab(profile);
  EXPECT_EQ(run(*ro, "SELECT * FROM a"), Editability::read_only("read-only connection"));
  EXPECT_EQ(ro->views()[0].grid->readonly_reason, "Read-only connection — editing is off");
}

// One round trip per value type, through the grid's own staging: what the
// server holds afterwards is what was typed.
TEST_P(MariaEdits, CommitRoundTripsEveryType) {
  // BINARY(4) pads X'01' with zero bytes, hence 01000000 below. The key 00FF1000 sorts first and
  // is not valid text, so finding its row takes a binary-safe condition.
  setup_all(
      {"CREATE TABLE t (k BINARY(4) PRIMARY KEY, flag BIT(1), small TINYINT(1), size ENUM('s','m','l'), tags "
       "SET('a','b','c'), at DATETIME, doc JSON, note VARCHAR(40) CHARACTER SET utf8mb4) ENGINE=InnoDB",
       "INSERT INTO t VALUES (X'00FF1000', b'1', 1, 's', 'a', '2024-01-01 10:00:00', '{\"a\": 1}', 'x'), (X'01', b'0', "
       "0, 'm', '', NULL, NULL, NULL)"});
  auto tab = open_tab(profile_);
  ASSERT_EQ(run(*tab, "SELECT * FROM t ORDER BY k"), Editability::editable("t"));
  auto& g = *tab->views()[0].grid;
  EXPECT_EQ(g.cell_value(0, 1), "1");  // a bit reads as its number
  // The boolean toggle clears a set bit and sets a clear one.
  for (std::uint64_t r : {0U, 1U}) {
    // begin_edit works on the cursor's cell, here column 1, flag. Row 0 goes from 1 to 0 and row 1
    // from 0 to 1.
    g.sel.has_cursor = true;
    g.sel.cursor = g.sel.anchor = {r, 1};
    g.begin_edit(std::nullopt);
  }
  g.stage(0, 2, "0");
  g.stage(0, 3, "l");
  g.stage(0, 4, "a,c");
  g.stage(0, 5, "2025-02-03 04:05:06");
  g.stage(0, 6, R"({"b": [1, 2]})");
  // The value ends in one backslash and contains a quote; either would break an SQL literal that
  // was not escaped.
  g.stage(0, 7, "O'Hara \\");
  g.stage(1, 7, "naïve — ✓");
  commit(*tab);
  EXPECT_TRUE(modals().empty()) << (modals().empty() ? "" : modals().back()->text);
  // Read from the server, not the grid. HEX and + 0 turn the binary columns into comparable text.
  // Columns of the second row that were not staged keep their inserted values.
  EXPECT_EQ(rows("SELECT HEX(k), flag + 0, small, size, tags, at, doc, note FROM t ORDER BY k").rows,
            (std::vector<std::vector<std::optional<std::string>>>{
                {"00FF1000", "0", "0", "l", "a,c", "2025-02-03 04:05:06", R"({"b": [1, 2]})", "O'Hara \\"},
                {"01000000", "1", "0", "m", "", std::nullopt, std::nullopt, "naïve — ✓"}}));
}

TEST_P(MariaEdits, AFailedCommitKeepsTheEditsAndTellsWhatHappened) {
  setup_all({"CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(5) NOT NULL) ENGINE=InnoDB",
             "CREATE TABLE m (id INT PRIMARY KEY, v VARCHAR(5) NOT NULL) ENGINE=MyISAM",
             "INSERT INTO t VALUES (1, 'a'), (2, 'b')", "INSERT INTO m VALUES (1, 'a'), (2, 'b')"});
  auto tab = open_tab(profile_);
  ASSERT_EQ(run(*tab, "SELECT * FROM t ORDER BY id"), Editability::editable("t"));
  auto* g = tab->views()[0].grid.get();
  g->stage(0, 1, "z");
  // InnoDB rolls the first row's update back with this one, so v is still 'a' afterwards.
  g->stage(1, 1, std::nullopt);  // NOT NULL: the server refuses
  commit(*tab);
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_EQ(modals()[0]->title, "Commit failed — nothing was changed");
  EXPECT_EQ(g->edits->count(), 2U);
  EXPECT_EQ(rows("SELECT v FROM t ORDER BY id").rows[0][0], "a");
  // The retry with a valid value goes through and refetches.
  g->stage(1, 1, "y");
  // Only the second cell was staged anew; the "z" of the first row is still pending from the
  // failed attempt, so both get written.
  commit(*tab);
  EXPECT_EQ(modals().size(), 1U);
  EXPECT_EQ(rows("SELECT v FROM t ORDER BY id").rows,
            (std::vector<std::vector<std::optional<std::string>>>{{"z"}, {"y"}}));
  EXPECT_EQ(tab->views()[0].grid->cell_value(0, 1), "z");
  // MyISAM keeps the statements before the failure.
  ASSERT_EQ(run(*tab, "SELECT * FROM m ORDER BY id"), Editability::editable("m"));
  // The new run brought a new view, so the grid is fetched again.
  g = tab->views()[0].grid.get();
  g->stage(0, 1, "z");
  g->stage(1, 1, std::nullopt);
  // MyISAM has no transactions: the "z" stays written when the second row is refused, so the title
  // can't promise that nothing was changed.
  commit(*tab);
  ASSERT_EQ(modals().size(), 2U);
  EXPECT_EQ(modals()[1]->title, "Commit failed");
  EXPECT_TRUE(modals()[1]->text.ends_with("Earlier changes may already be applied."));
}

TEST_P(MariaEdits, ARowDeletedMeanwhileFailsAndADoubleCommitRunsOnce) {
  setup_all({"CREATE TABLE t (id INT PRIMARY KEY, v INT)", "INSERT INTO t VALUES (1, 10), (2, 20)"});
  auto tab = open_tab(profile_);
  ASSERT_EQ(run(*tab, "SELECT * FROM t ORDER BY id"), Editability::editable("t"));
  auto* g = tab->views()[0].grid.get();
  g->stage(0, 1, "10");  // typed back: no edit
  EXPECT_EQ(g->edits->count(), 0U);
  g->stage(0, 1, "11");
  // Deletes the row behind the tab's back, so the staged update for id 1 finds nothing.
  setup("DELETE FROM t WHERE id = 1");
  commit(*tab);
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_NE(modals()[0]->text.find("matched no row"), std::string::npos);
  // An equal-value update of a row that exists succeeds; two commits start one run.
  ASSERT_EQ(run(*tab, "SELECT * FROM t ORDER BY id"), Editability::editable("t"));
  g = tab->views()[0].grid.get();
  // Row 0 is now id 2, whose value was 20.
  g->stage(0, 1, "21");
  tab->commit();
  // Nothing is pumped between the two calls, so the second one meets the first still in flight.
  tab->commit();
  ASSERT_TRUE(until([&] { return !tab->committing && tab->idle() && !tab->polling(); }));
  EXPECT_EQ(rows("SELECT v FROM t").rows[0][0], "21");
  EXPECT_EQ(modals().size(), 1U);
}

TEST_P(MariaEdits, ConfirmationOnSafeModeAndProduction) {
  setup_all({"CREATE TABLE t (id INT PRIMARY KEY, v INT)", "INSERT INTO t VALUES (1, 10)"});
  auto profile = profile_;
  auto tab = open_tab(profile);
  // open_tab turns safe mode off: cmd-s commits without a dialog.
  ASSERT_EQ(run(*tab, "SELECT * FROM t"), Editability::editable("t"));
  tab->views()[0].grid->stage(0, 1, "11");
  commit(*tab);
  EXPECT_TRUE(modals().empty());
  profile.environment = config::Environment::Production;
  auto prod = open_tab(profile);
  ASSERT_EQ(run(*prod, "SELECT * FROM t"), Editability::editable("t"));
  auto& g = *prod->views()[0].grid;
  g.sel.has_cursor = true;
  g.sel.cursor = g.sel.anchor = {0, 0};
  g.editable = true;
  g.delete_selected();
  // Called directly, because the helper waits for a finished commit and this one stops at the
  // dialog.
  prod->commit();
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_EQ(modals()[0]->ok_label, "Commit on Production");
  EXPECT_TRUE(modals()[0]->danger);
  EXPECT_NE(modals()[0]->body.find("DELETE FROM"), std::string::npos);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM t").rows[0][0], "1");  // nothing until OK
}

using PostgresEdits = ResultEditsTest;

TEST_P(PostgresEdits, QueryResultsAreRefusedWithTheirColumns) {
  setup("CREATE TABLE t (id INT PRIMARY KEY, a TEXT, b TEXT, c TEXT)");
  auto tab = open_tab(profile_);
  // Even a plain SELECT * is refused here, and the reason names only the first three of the four
  // columns.
  EXPECT_EQ(run(*tab, "SELECT * FROM t"), Editability::read_only("it uses expressions (id, a, b)"));
}

// Both suite names are aliases of one fixture class. GoogleTest registers tests under the name
// written in the macro, so each group runs only against its own driver.
INSTANTIATE_TEST_SUITE_P(Maria, MariaEdits, testing::Values(Driver::Mysql), engine_param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, PostgresEdits, testing::Values(Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace session_test
