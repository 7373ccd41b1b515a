// What the results and messages panes show for tab states built by hand:
// chip labels, the body, footer texts, badges and message entries.

#include <gtest/gtest.h>

#include "query/model/pane_text.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/execution.hpp"

namespace tavix::query::model {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::Execution;
using tavix_core::ResultSet;

// Builds a one-column result and hands it back still running: the caller completes it, fails it or
// leaves it open, depending on the state the test needs. With zero rows no batch is appended at
// all.
std::shared_ptr<ResultSet> selecting(std::string sql, std::size_t rows) {
  ColumnMeta m;
  m.name = "a";
  auto r = ResultSet::create(std::move(sql), {m});
  tavix_core::RowBatch b(1);
  for (std::size_t i = 0; i < rows; ++i) b.add("x");
  if (rows) r->append(b);
  return r;
}

// Holds a tab together with the foreground that drives it. fg is declared before tab, so it exists
// when the constructor passes it on and is destroyed only after the tab pointer is released.
struct Tab {
  ui::ManualForeground fg;
  std::shared_ptr<QueryTab> tab;
  std::shared_ptr<Execution> exec;
  explicit Tab(QueryTabEnv env = {}) {
    QueryTab::Init init;
    tab = QueryTab::create(std::move(init), fg, std::move(env));
  }
  // Plays a run without a server. The tab gets the statement texts and the execution first, then
  // the results are pushed, and the closing tick lets the tab catch up before the test looks at
  // it. With done false the execution stays open, and a test that ends it through exec has to tick
  // again itself.
  void run(std::vector<std::shared_ptr<ResultSet>> results, bool done) {
    exec = Execution::create();
    std::vector<std::string> sql;
    sql.reserve(results.size());
    for (auto& r : results) sql.push_back(r->sql());
    tab->observe(exec, {sql, {}});
    for (auto& r : results) exec->push(r);
    if (done) exec->finish();
    fg.tick();
  }
};

// A single view gets no number. With several, the number is the position among all views: a plan
// at index 1 shows no number but still uses up 2, so the next label is "Result 3".
TEST(ResultsPane, ChipLabelsCountPlanViewsInTheNumbering) {
  std::vector<ResultView> views(1);
  EXPECT_EQ(chip_labels(views), std::vector<std::string>{"Result"});
  views.resize(3);
  views[1].plan = true;
  EXPECT_EQ(chip_labels(views), (std::vector<std::string>{"Result 1", "Plan", "Result 3"}));
  views.resize(1);
  views[0].plan = true;
  EXPECT_EQ(chip_labels(views), std::vector<std::string>{"Plan"});
}

TEST(ResultsPane, BodyAndFooterFollowTheTabState) {
  // An hour ahead of the clock, so that start times taken during the test all lie before it. The
  // elapsed times in the footers depend on the clock, which is why the checks below compare only
  // the text around them.
  const auto now = PaneClock::now() + std::chrono::hours(1);
  {
    Tab t;  // before any run
    EXPECT_EQ(body_of(*t.tab), Body::Empty);
    EXPECT_EQ(footer_text(*t.tab, now), "Ready");
  }
  {
    Tab t;  // statements without columns only: messages, then the count
    auto ins = ResultSet::finished("INSERT INTO t VALUES (1)", std::nullopt);
    t.run({ins}, false);
    EXPECT_EQ(body_of(*t.tab), Body::Messages);
    EXPECT_EQ(footer_text(*t.tab, now), "Running…");
    t.exec->finish();
    t.fg.tick();
    // rfind with position 0 can only match at the very start, so this is a "starts with" test that
    // leaves the varying time out.
    EXPECT_EQ(footer_text(*t.tab, now).rfind("1 statement(s) · ", 0), 0U) << footer_text(*t.tab, now);
  }
  {
    Tab t;  // a streaming result: fetching, its own time growing
    auto r = selecting("SELECT a FROM t", 1234);
    t.run({r}, false);
    ASSERT_EQ(body_of(*t.tab), Body::Grid);
    const std::string text = footer_text(*t.tab, now);
    EXPECT_EQ(text.rfind("Fetching… 1,234 rows · ", 0), 0U) << text;
    EXPECT_NE(text.find("(first row "), std::string::npos) << text;
    t.tab->result_mode = ResultMode::Text;
    EXPECT_EQ(body_of(*t.tab), Body::Text);
    // Capped and stopped, capped first.
    r->set_truncated(true);
    // Only the result is completed; the execution stays open and no tick follows. The footer must
    // therefore leave "Fetching…" by the state of the result itself.
    r->complete(tavix_core::kStatusStopped);
    const std::string done = footer_text(*t.tab, now);
    EXPECT_EQ(done.rfind("1,234 rows · ", 0), 0U) << done;
    EXPECT_EQ(done.substr(done.size() - std::string(" · capped · stopped").size()), " · capped · stopped");
    // An active index past the views shows messages.
    t.tab->active = SIZE_MAX;
    EXPECT_EQ(body_of(*t.tab), Body::Messages);
  }
  {
    Tab t;  // a finished plan view shows the plan text
    ColumnMeta m;
    m.name = "QUERY PLAN";
    auto plan = ResultSet::create("EXPLAIN SELECT 1", {m});
    tavix_core::RowBatch b(1);
    // One cell that holds two lines: the CRLF has to split it without leaving a carriage return
    // behind, and the tab has to come out as four spaces.
    b.add("Seq Scan\r\n\tFilter: x");
    plan->append(b);
    plan->complete(tavix_core::kStatusDone);
    t.run({plan}, true);
    ASSERT_EQ(t.tab->views().size(), 1U);
    // The flag is set by hand, so this checks what the body does with a plan view, not how a plan
    // is recognised.
    t.tab->views()[0].plan = true;
    EXPECT_EQ(body_of(*t.tab), Body::Plan);
    EXPECT_EQ(plan_lines(*plan), (std::vector<std::string>{"Seq Scan", "    Filter: x"}));
    // PostgreSQL's plan comes one line per row: every row is shown.
    auto rows = ResultSet::create("EXPLAIN SELECT * FROM t", {m});
    tavix_core::RowBatch lines(1);
    for (const char* line :
         {"Hash Join  (cost=1.09..2.21 rows=4 width=8)", "  Hash Cond: (a.id = b.id)", "", "  ->  Seq Scan on a"})
      lines.add(line);
    rows->append(lines);
    rows->complete(tavix_core::kStatusDone);
    // Four rows give four lines: the empty third row stays as a blank line, and the leading spaces
    // that show the nesting are kept.
    EXPECT_EQ(plan_lines(*rows), (std::vector<std::string>{"Hash Join  (cost=1.09..2.21 rows=4 width=8)",
                                                           "  Hash Cond: (a.id = b.id)", "", "  ->  Seq Scan on a"}));
  }
}

TEST(ResultsPane, Badges) {
  EXPECT_EQ(badge_text(Editability{}), std::nullopt);
  EXPECT_EQ(badge_text(Editability{Editability::State::Checking, "", ""}), std::nullopt);
  EXPECT_EQ(badge_text(Editability{Editability::State::Editable, "", "users"}), "editable · users");
  // The separator belongs to the reason, so an empty reason leaves no dangling " · ".
  EXPECT_EQ(badge_text(Editability::read_only("")), "read-only result");
  EXPECT_EQ(badge_text(Editability::read_only("no key")), "read-only result · no key");
}

TEST(MessagesPane, SummaryIsOneLineCutAt160Characters) {
  const struct {
    std::string sql, summary;
  } cases[] = {
      {"  SELECT a,\r\n\n\t  b\n  FROM t  \n", "SELECT a, b FROM t"},
      {std::string(200, 'x'), std::string(160, 'x')},
      {std::string(170, '\xC3') /* not UTF-8 */, ""},
  };
  // Each run of whitespace, even one that mixes CRLF, blank lines and a tab, becomes one space,
  // and both ends are trimmed.
  EXPECT_EQ(statement_summary(cases[0].sql), cases[0].summary);
  EXPECT_EQ(statement_summary(cases[1].sql), cases[1].summary);
  std::string wide;
  for (int i = 0; i < 170; ++i) wide += "é";
  // Each é takes two bytes, so the input has 170 characters in 340 bytes. A cut at 160 bytes would
  // keep just 80 characters.
  const std::string cut = statement_summary(wide);
  EXPECT_EQ(cut.size(), 320U);  // 160 characters of two bytes
}

TEST(MessagesPane, EntriesTellStatusCountAndError) {
  const auto now = PaneClock::now();
  auto ins = ResultSet::finished("INSERT INTO t VALUES (1)", std::nullopt);
  // With an affected count set, the entry reads "3 affected" instead of a row count.
  ins->set_affected(3);
  auto empty = selecting("SELECT a FROM t WHERE false", 0);
  empty->complete(tavix_core::kStatusDone);
  auto running = selecting("SELECT a FROM big", 2);
  auto stopped = selecting("SELECT a FROM slow", 5);
  stopped->complete(tavix_core::kStatusStopped);
  auto failed = ResultSet::finished("SELECT nope", std::string("column \"nope\" does not exist"));
  // An error text with a status other than failed still reads as failed.
  auto odd = selecting("SELECT 1", 1);
  odd->fail("boom");

  using S = MessageEntry::Status;
  // The count is empty wherever there is an error, even for the last case, which did receive a row
  // before it failed.
  const struct {
    std::shared_ptr<ResultSet> r;
    S status;
    std::string count;
    bool error;
  } cases[] = {
      {ins, S::Done, "3 affected", false},    {empty, S::Done, "0 rows", false}, {running, S::Running, "2 rows", false},
      {stopped, S::Stopped, "5 rows", false}, {failed, S::Failed, "", true},     {odd, S::Failed, "", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto e = message_entry(*cases[i].r, i, now);
    EXPECT_EQ(e.number, "#" + std::to_string(i + 1));
    EXPECT_EQ(e.status, cases[i].status) << i;
    EXPECT_EQ(e.count, cases[i].count) << i;
    EXPECT_EQ(e.error.has_value(), cases[i].error) << i;
    EXPECT_FALSE(e.time.empty()) << i;
  }
  EXPECT_EQ(*message_entry(*failed, 0, now).error, "column \"nope\" does not exist");
}

TEST(MessagesPane, AskFixGetsTheWholeStatement) {
  std::vector<std::pair<std::string, std::string>> asked;
  QueryTabEnv env;
  // The callback writes to asked by reference; asked is declared before the tab and so outlives
  // it.
  env.ask_fix = [&](const std::string& s, const std::string& e) { asked.emplace_back(s, e); };
  Tab t(std::move(env));
  // Over 300 characters and several lines, so a shortened one-line summary passed on in its place
  // would fail the comparison below.
  std::string long_sql = "SELECT\n  " + std::string(300, 'y') + "\nFROM t";
  auto failed = ResultSet::finished(long_sql, std::string("syntax error"));
  auto fine = ResultSet::finished("SELECT 1", std::nullopt);
  t.run({fine, failed}, true);
  t.tab->ask_fix(0);  // no error: nothing
  t.tab->ask_fix(1);
  t.tab->ask_fix(7);
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].first, long_sql);
  EXPECT_EQ(asked[0].second, "syntax error");
}

}  // namespace
}  // namespace tavix::query::model

namespace tavix::query::model {
namespace {

TEST(Toolbar, LimitAndDatabaseLabels) {
  EXPECT_EQ(limit_label(1000), "Limit 1,000");
  EXPECT_EQ(limit_label(0), "Limit Off");
  EXPECT_EQ(limit_label(500), "Limit 500");
  const auto items = limit_items(1000);
  ASSERT_EQ(items.size(), 5U);
  EXPECT_EQ(items[0], (LimitItem{"Off", 0, false}));
  EXPECT_EQ(items[2], (LimitItem{"1,000", 1000, true}));
  EXPECT_EQ(items[4].label, "100,000");
  // 500 is not among the offered limits, so no item may carry the check mark.
  for (const auto& item : limit_items(500)) EXPECT_FALSE(item.checked) << item.label;
  EXPECT_EQ(database_label(""), "No database");
  EXPECT_EQ(database_label("shop"), "shop");
}

TEST(Toolbar, RunningTextOnlyWhileTheExecutionRuns) {
  ui::ManualForeground fg;
  auto tab = QueryTab::create(QueryTab::Init{}, fg);
  EXPECT_FALSE(running_text(*tab, PaneClock::now()));
  auto exec = tavix_core::Execution::create();
  tab->observe(exec, {{"SELECT 1"}, {}});
  // The caller supplies the time, so 1.5 seconds pass here without sleeping.
  const auto text = running_text(*tab, PaneClock::now() + std::chrono::milliseconds(1500));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("Running… 1.50 s", 0), 0U) << *text;
  // No tick is needed: the text goes away as soon as the execution has finished.
  exec->finish();
  EXPECT_FALSE(running_text(*tab, PaneClock::now()));
}

}  // namespace
}  // namespace tavix::query::model
