// A query tab's model without a server: parameters and pending runs, and the
// poll of an execution the test builds and fills with real result sets.

#include <gtest/gtest.h>

#include "query/model/query_tab.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/execution.hpp"

namespace tavix::query::model {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::Execution;
using tavix_core::ResultSet;

// Drives one tab by hand: the foreground runs the tab's poll when a test calls fg.tick(), and what
// the tab sends is collected in events. The foreground is declared before the tab, so it is
// destroyed after it.
struct Harness {
  ui::ManualForeground fg;
  std::shared_ptr<QueryTab> tab;
  std::vector<app::TabEvent> events;
  // Points to the editor that the tab owns, so it must not be used once the tab is gone.
  TextEditor* editor = nullptr;

  explicit Harness(std::string text = {}, std::shared_ptr<ParamMemory> params = nullptr) {
    QueryTab::Init init;
    auto ed = std::make_unique<TextEditor>(std::move(text));
    // Taken before the move below, which leaves ed empty.
    editor = ed.get();
    init.editor = std::move(ed);
    init.title = "Query 1";
    QueryTabEnv env;
    if (params) env.params = std::move(params);
    tab = QueryTab::create(std::move(init), fg, std::move(env));
    // The handler holds the address of this harness, so a harness must stay where it was built;
    // that is why one is kept behind a unique_ptr when it has to live on the heap.
    tab->on_event = [this](app::TabEvent e) { events.push_back(std::move(e)); };
  }
  // Reduces the events to the index of their variant alternative, which is enough to check which
  // kinds came and in what order.
  std::vector<std::size_t> kinds() const {
    std::vector<std::size_t> k;
    for (const auto& e : events) k.push_back(e.index());
    return k;
  }
  // Searches from the newest event back and returns null if no modal was sent. The pointer leads
  // into events, so clearing the list or receiving another event can make it invalid.
  const app::Modal* last_modal() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (auto* m = std::get_if<app::tab_event::ShowModal>(&*it)) return &m->modal;
    return nullptr;
  }
};

// The result has columns but no rows yet and counts as still filling until the test calls complete
// or fail on it.
std::shared_ptr<ResultSet> with_columns(std::string sql, std::vector<std::string> names) {
  std::vector<ColumnMeta> cols;
  for (auto& n : names) {
    ColumnMeta m;
    m.name = n;
    cols.push_back(m);
  }
  return ResultSet::create(std::move(sql), cols);
}

// Adds one row with the same value in every column, as the batch is as wide as the result.
void add_row(ResultSet& r, const char* value) {
  tavix_core::RowBatch b(r.columns().size());
  for (std::size_t i = 0; i < r.columns().size(); ++i) b.add(value);
  r.append(b);
}

// Positions of the alternatives in app::TabEvent, as kinds() reports them. They must follow the
// order of that variant.
constexpr std::size_t kChanged = 0, kSelection = 1, kModal = 2;

TEST(QueryTabModel, ParametersArePromptedOnceRememberedAndBound) {
  auto params = std::make_shared<ParamMemory>();
  // :id occurs three times over two statements and is asked for once; :Id differs in case and is a
  // parameter of its own.
  Harness h("SELECT :id, :Id FROM t WHERE a = :id; SELECT :id", params);
  h.tab->run_all();
  const app::Modal* prompt = h.last_modal();
  ASSERT_TRUE(prompt);
  ASSERT_EQ(prompt->kind, app::Modal::Kind::Params);
  ASSERT_EQ(prompt->params, (std::vector<app::Param>{{"id", "", false}, {"Id", "", false}}));
  (*prompt->on_run)({{"id", "7", true}, {"Id", "o'k", false}});
  // No console: the bound run waits for one.
  ASSERT_TRUE(h.tab->pending());
  // The raw 7 goes in without quotes, while o'k is quoted with its quote doubled. The answer
  // applies to both statements of the run.
  EXPECT_EQ(h.tab->pending()->request.statements,
            (std::vector<std::string>{"SELECT 7, 'o''k' FROM t WHERE a = 7", "SELECT 7"}));
  // The memory keeps the raw flag together with the value, so a later prompt can restore both.
  EXPECT_EQ((*params)["id"], (std::pair<std::string, bool>{"7", true}));

  // A second tab with the same memory still asks, but its prompt is already filled in with 7 and
  // the raw flag.
  Harness other("SELECT :id", params);
  other.tab->run_statement();
  ASSERT_TRUE(other.last_modal());
  EXPECT_EQ(other.last_modal()->params, (std::vector<app::Param>{{"id", "7", true}}));
  // A tab handed other memory starts from nothing.
  Harness apart("SELECT :id");
  apart.tab->run_statement();
  ASSERT_TRUE(apart.last_modal());
  EXPECT_EQ(apart.last_modal()->params, (std::vector<app::Param>{{"id", "", false}}));
}

TEST(QueryTabModel, ALaterRequestReplacesThePendingOne) {
  Harness h("SELECT 1; SELECT 2");
  h.tab->run_statement();
  // Byte 12 lies inside the second statement, which starts at 10, so the next run_statement takes
  // SELECT 2 and replaces the waiting SELECT 1.
  h.editor->collapse(12);
  h.tab->run_statement();
  ASSERT_TRUE(h.tab->pending());
  EXPECT_EQ(h.tab->pending()->request.statements, (std::vector<std::string>{"SELECT 2"}));
  h.tab->explain();
  EXPECT_TRUE(h.tab->pending()->explain);
  // Without a console a switch changes nothing and says nothing.
  h.events.clear();
  h.tab->use_database("other");
  h.tab->stop();
  EXPECT_EQ(h.tab->database(), "");
  EXPECT_TRUE(h.events.empty());
}

TEST(QueryTabModel, AnsweredPromptForAGoneTabIsDropped) {
  auto params = std::make_shared<ParamMemory>();
  // Copied out of the modal because the harness and its events end with the block, while the
  // answer is given afterwards. The memory is held outside too, which is why the value can still
  // be stored.
  app::Modal::RunParams answer;
  {
    Harness h("SELECT :x", params);
    h.tab->run_all();
    answer = h.last_modal()->on_run;
  }
  (*answer)({{"x", "1", false}});  // no tab: nothing happens, the value is kept
  EXPECT_EQ((*params)["x"].first, "1");
}

// Both edits are counted, but the tab turns from unedited to edited once, and that is when the
// event is sent.
TEST(QueryTabModel, FirstEditSendsChangedOnce) {
  Harness h;
  h.tab->editor_changed();
  h.tab->editor_changed();
  EXPECT_EQ(h.kinds(), std::vector<std::size_t>{kChanged});
  EXPECT_EQ(h.tab->edits(), 2U);
}

TEST(QueryTabModel, ScriptOfAnUpdateAndTwoSelectsGivesTwoViews) {
  Harness h;
  auto exec = Execution::create();
  // Puts the tab on an execution made by the test, with the request as statements and repeats;
  // from here each tick reads what has been pushed.
  h.tab->observe(exec, {{"UPDATE t SET a = 1", "SELECT a FROM t", "SELECT b FROM t"}, {}});
  // Leaves out whatever observing sent, so that later checks see the events of the poll alone.
  h.events.clear();
  auto update = ResultSet::finished("UPDATE t SET a = 1", std::nullopt);
  exec->push(update);
  auto first = with_columns("SELECT a FROM t", {"a"});
  exec->push(first);
  h.fg.tick();
  // The UPDATE has no columns, so it is counted among the results but gets no view; the index of a
  // view is therefore not the index of its result.
  ASSERT_EQ(h.tab->views().size(), 1U);
  EXPECT_EQ(h.tab->results().size(), 2U);
  // Still filling: undecided.
  EXPECT_EQ(h.tab->views()[0].editability.state, Editability::State::Undecided);
  // Editability is settled once the result is complete. The column has nothing but a name in its
  // metadata, so it is treated as an expression and the grid becomes read-only with that reason.
  add_row(*first, "1");
  first->complete(tavix_core::kStatusDone);
  auto second = with_columns("SELECT b FROM t", {"b"});
  exec->push(second);
  // A result that has columns keeps its view even when it fails; without rows, its first cell has
  // no value.
  second->fail("boom");
  h.fg.tick();
  ASSERT_EQ(h.tab->views().size(), 2U);
  EXPECT_EQ(h.tab->results().size(), 3U);
  EXPECT_EQ(h.tab->active, 0U);
  EXPECT_EQ(h.tab->views()[0].editability, Editability::read_only("it uses expressions (a)"));
  EXPECT_EQ(h.tab->views()[0].grid->readonly_reason, "This result can't be edited: it uses expressions (a)");
  EXPECT_EQ(h.tab->views()[1].grid->cell_value(0, 0), std::nullopt);
  EXPECT_EQ(h.tab->views()[0].grid->cell_value(0, 0), "1");
  EXPECT_TRUE(h.tab->polling());
  h.events.clear();
  // Finishing the execution shows at the next tick: the poll ends after sending one change and one
  // selection event, and a further tick adds nothing.
  exec->finish();
  h.fg.tick();
  EXPECT_FALSE(h.tab->polling());
  EXPECT_EQ(h.kinds(), (std::vector<std::size_t>{kChanged, kSelection}));
  h.fg.tick();
  EXPECT_EQ(h.events.size(), 2U);
  EXPECT_EQ(h.fg.loops(), 0U);
}

TEST(QueryTabModel, AllFailingLeavesNoViewsAndTheMessagesTab) {
  Harness h;
  auto exec = Execution::create();
  h.tab->observe(exec, {{"SELEC 1"}, {}});
  // An index left over from earlier views; it has to return to 0, since there are no views that 3
  // could refer to.
  h.tab->active = 3;
  exec->push(ResultSet::finished("SELEC 1", std::string("syntax error")));
  exec->finish();
  h.fg.tick();
  EXPECT_TRUE(h.tab->views().empty());
  EXPECT_EQ(h.tab->results().size(), 1U);
  EXPECT_EQ(h.tab->active, 0U);
}

TEST(QueryTabModel, ConfirmationIsAskedOnceAndRunsFromTheStoppedStatement) {
  Harness h;
  auto exec = Execution::create();
  const std::vector<std::string> run = {"INSERT INTO log VALUES (1)", "DELETE FROM t", "SELECT 1"};
  // The repeat covers the first two statements, three times over. The stop at index 1 falls inside
  // it.
  h.tab->observe(exec, {run, {{0, 2, 3}}});
  h.events.clear();
  exec->push(ResultSet::finished(run[0], std::nullopt));
  exec->set_stopped_at(1);
  // The console asked about the text it would run, which no statement equals.
  exec->set_confirmation("DELETE without WHERE\n\nDELETE FROM t LIMIT 10");
  exec->finish();
  h.fg.tick();
  // The second tick checks that a confirmation already shown is not asked again.
  h.fg.tick();
  std::size_t modals = 0;
  for (auto k : h.kinds()) modals += k == kModal;
  EXPECT_EQ(modals, 1U);
  const app::Modal* ask = h.last_modal();
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->kind, app::Modal::Kind::Confirm);
  // The confirmation text is split at its first blank line: the part before it is the title, the
  // rest is the body.
  EXPECT_EQ(ask->title, "DELETE without WHERE");
  EXPECT_EQ(ask->body, "DELETE FROM t LIMIT 10");
  EXPECT_EQ(ask->ok_label, "Run Anyway");
  EXPECT_TRUE(ask->danger);
  (*ask->on_ok)();
  ASSERT_TRUE(h.tab->pending());
  // The recorded index 1 picks the start, as no statement equals the text with LIMIT 10; the
  // INSERT that has already run is left out.
  EXPECT_EQ(h.tab->pending()->request.statements, (std::vector<std::string>{"DELETE FROM t", "SELECT 1"}));
  // The repeat began before the stopped statement, so it is not carried over to the remainder.
  EXPECT_EQ(h.tab->pending()->request.repeats, (std::vector<tavix_core::RepeatedBatch>{}));
  EXPECT_TRUE(h.tab->pending()->confirmed);
}

TEST(QueryTabModel, GridEventsBecomeTabEvents) {
  Harness h;
  auto exec = Execution::create();
  h.tab->observe(exec, {{"SELECT 1"}, {}});
  auto r = with_columns("SELECT 1", {"1"});
  exec->push(r);
  h.fg.tick();
  ASSERT_EQ(h.tab->views().size(), 1U);
  h.events.clear();
  auto& grid = *h.tab->views()[0].grid;
  grid.readonly_reason = "Read-only result.";
  grid.explain_readonly();
  grid.selection_changed();
  // The 5 is the toast that explain_readonly makes of the grid's reason, read back on the next
  // line; the selection event follows in the order of the calls.
  ASSERT_EQ(h.kinds(), (std::vector<std::size_t>{5, kSelection}));
  EXPECT_EQ(std::get<app::tab_event::Toast>(h.events[0]).text, "Read-only result.");
}

TEST(QueryTabModel, ClosedTabStopsItsLoopAndSendsNothing) {
  auto h = std::make_unique<Harness>();
  auto exec = Execution::create();
  h->tab->observe(exec, {{"SELECT 1"}, {}});
  h->events.clear();
  ui::ManualForeground& fg = h->fg;
  // Drops the tab while its poll is still registered and the execution is alive. The next tick
  // must find the tab gone, end the loop and send nothing.
  h->tab.reset();
  exec->finish();
  fg.tick();
  EXPECT_TRUE(h->events.empty());
  EXPECT_EQ(fg.loops(), 0U);
}

TEST(QueryTabModel, SearchTextGoesToTheShownGrid) {
  Harness h;
  int redraws = 0;
  h.tab->on_redraw = [&] { ++redraws; };
  h.tab->find_changed("abc");  // no view: only a redraw
  EXPECT_EQ(redraws, 1);
  auto exec = Execution::create();
  h.tab->observe(exec, {{"SELECT 1"}, {}});
  exec->push(with_columns("SELECT 1", {"1"}));
  h.fg.tick();
  // There is a view now, so the text reaches the grid of the active one, where it can be read
  // back.
  h.tab->find_changed("abc");
  EXPECT_EQ(h.tab->views()[0].grid->find_text, "abc");
}

}  // namespace
}  // namespace tavix::query::model
