// The review panel's rules and the apply without a window: change lines,
// the SQL lines, the apply prompt, what a run's result does, and the
// designer's refusals around it.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "designer_fixture.hpp"
#include "erd/model/designer/link.hpp"
#include "erd/model/designer/review.hpp"
#include "tavix/text/ascii.hpp"

namespace {

namespace ddl = tavix_core::ddl;
using designer_test::Fixture;
using designer_test::last_modal;
using tavix::erd::St;
using tavix::erd::designer::ChangeLine;
using tavix::erd::designer::RunResult;
using tavix::erd::designer::SqlLine;
using tavix::erd::designer::State;

// Byte order puts "B" before "a". Under each table the columns come first, by name, then the
// relationships. A new table doesn't list its columns, so `id` is absent, but does list its
// relationships; a table with status None is left out along with its column `x`.
TEST(ErdReview, ChangeLinesInByteOrder) {
  tavix::erd::Overlay ov;
  ov.tables = {{"a", St::Changed}, {"B", St::New}, {"c", St::None}};
  ov.columns = {{{"a", "z"}, St::Dropped}, {{"a", "m"}, St::New}, {{"B", "id"}, St::New}, {{"c", "x"}, St::New}};
  ov.edges = {{{"B", "fk_b"}, St::New}, {{"a", "fk_a"}, St::Dropped}};
  using I = ChangeLine::Icon;
  const std::vector<ChangeLine> want = {
      {St::New, I::Table, "New table B"},         {St::New, I::Link, "    add relationship fk_b"},
      {St::Changed, I::Table, "Alter table a"},   {St::New, I::Dot, "    add column m"},
      {St::Dropped, I::Dot, "    drop column z"}, {St::Dropped, I::Link, "    drop relationship fk_a"},
  };
  EXPECT_EQ(tavix::erd::designer::change_lines(ov), want);
}

TEST(ErdReview, SqlScriptAndLines) {
  // Each statement gets its own semicolon, with a blank line between statements and nothing after
  // the last.
  EXPECT_EQ(tavix::erd::designer::copy_text({"A", "B"}), "A;\n\nB;");
  EXPECT_EQ(tavix::erd::designer::copy_text({}), "");
  // Each line splits into a head, which is the indentation plus the leading keywords, and the
  // rest, which keeps its leading space. A line that starts with no keyword has only its
  // indentation as head, and the carriage return before a line break is dropped.
  const std::vector<SqlLine> want = {
      {"ALTER TABLE", " `t`"},
      {"  ADD COLUMN", " `note` varchar(20) NULL,"},
      {"  DROP FOREIGN KEY", " `fk`"},
      {"  ", "`x` int"},
  };
  EXPECT_EQ(tavix::erd::designer::sql_lines("ALTER TABLE `t`\n  ADD COLUMN `note` varchar(20) NULL,\n  DROP FOREIGN "
                                            "KEY `fk`\r\n  `x` int"),
            want);
  EXPECT_EQ(tavix::erd::designer::sql_lines("CREATE TABLE x (id INT)")[0].head, "CREATE TABLE");
}

TEST(ErdReview, ApplyPrompt) {
  const std::vector<std::string> three = {"ALTER TABLE `a`\n  ADD COLUMN `b` int", "ALTER TABLE `a`\n  DROP COLUMN `c`",
                                          "CREATE TABLE `d` (id int)"};
  struct Row {
    const char* what;
    std::vector<std::string> statements;
    bool safe, production;
    const char *title, *button;
  };
  // A null title means that no prompt is expected. Production asks with or without safe mode, and
  // its wording replaces the one that mentions the DROP. Safe mode asks even when nothing is
  // dropped.
  const Row rows[] = {
      {"nothing asks", three, false, false, nullptr, nullptr},
      {"safe mode with a drop", three, true, false, "Apply 3 schema changes? (ALTER \xE2\x80\xA6 DROP)",
       "Apply 3 statements"},
      {"production", three, true, true, "Apply 3 schema changes on Production?", "Apply on Production"},
      {"production without safe mode", three, false, true, "Apply 3 schema changes on Production?",
       "Apply on Production"},
      {"one without a drop", {"CREATE TABLE `d` (id int)"}, true, false, "Apply 1 schema change?", "Apply 1 statement"},
  };
  for (const auto& r : rows) {
    auto p = tavix::erd::designer::apply_prompt(r.statements, r.safe, r.production);
    ASSERT_EQ(p.has_value(), r.title != nullptr) << r.what;
    // The assertion above already ended the test on a mismatch, so an empty prompt here is the
    // expected one and must not be dereferenced.
    if (!p) continue;
    EXPECT_EQ(p->title, r.title) << r.what;
    EXPECT_EQ(p->button, r.button) << r.what;
  }
}

TEST(ErdReview, OutcomesOfARun) {
  struct Row {
    const char* what;
    RunResult result;
    const char* error;
    bool drop, close, reload;
    const char* log;
  };
  // A result holds the task's own error, then the number of statements applied and the error that
  // stopped them. With none applied, the drafts still fit the server and stay. With some applied,
  // the drafts are dropped and the diagram reloaded, but the review stays open to show the error.
  // The failing statement's number is the applied count plus one.
  const Row rows[] = {
      {"success", {std::nullopt, {3, std::nullopt}}, nullptr, true, true, true, "[erd] applied 3 statement(s)\n"},
      {"the first fails",
       {std::nullopt, {0, "Duplicate column"}},
       "Statement 1 failed, nothing was changed: Duplicate column",
       false,
       false,
       false,
       "[erd] apply failed at statement 1: Duplicate column\n"},
      {"the second of three fails",
       {std::nullopt, {1, "No such table"}},
       "Statements 1\xE2\x80\x93"
       "1 of 3 were applied; statement 2 failed: No such table. The diagram was refreshed "
       "from the server.",
       true,
       false,
       true,
       "[erd] apply failed at statement 2: No such table\n"},
      {"stopped early",
       {std::nullopt, {2, "Stopped before every statement ran"}},
       "Statements 1\xE2\x80\x93"
       "2 of 3 were applied; statement 3 failed: Stopped before every statement ran. The "
       "diagram was refreshed from the server.",
       true,
       false,
       true,
       "[erd] apply failed at statement 3: Stopped before every statement ran\n"},
      {"the console didn't open",
       {std::nullopt, {0, "Connection refused"}},
       "Statement 1 failed, nothing was changed: Connection refused",
       false,
       false,
       false,
       "[erd] apply failed at statement 1: Connection refused\n"},
      {"the task failed", {std::string("task cancelled"), {}}, "task cancelled", false, false, false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto o = tavix::erd::designer::outcome_of(r.result, 3, "shop");
    EXPECT_EQ(o.error, r.error ? std::optional<std::string>(r.error) : std::nullopt);
    EXPECT_EQ(o.drop_drafts, r.drop);
    EXPECT_EQ(o.close_review, r.close);
    EXPECT_EQ(o.reload, r.reload);
    EXPECT_EQ(o.log, r.log);
  }
  // The toast counts the statements and uses the singular for one.
  EXPECT_EQ(tavix::erd::designer::outcome_of({std::nullopt, {1, std::nullopt}}, 1, "shop").toast,
            std::optional<std::string>("Applied 1 statement to shop"));
  EXPECT_EQ(tavix::erd::designer::outcome_of({std::nullopt, {2, std::nullopt}}, 2, "shop").toast,
            std::optional<std::string>("Applied 2 statements to shop"));
}

TEST(ErdApply, RunsAtOnceAndTakesInTheOutcome) {
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  f.state->add_column(*f.tab, "users");
  f.state->toggle_review();
  // Taken before the apply, because a successful finish clears the drafts these statements are
  // built from.
  const auto statements = f.state->statements();
  ASSERT_EQ(statements.size(), 2u);
  f.state->apply(*f.tab);
  ASSERT_EQ(f.runs.size(), 1u) << "no confirmation on an ordinary connection";
  EXPECT_EQ(f.runs[0], statements);
  // The fixture only stores the completion in `finish`, so the apply counts as running until the
  // test calls it.
  EXPECT_TRUE(f.state->applying());
  // Staging while it runs is refused: its drafts would go with the apply.
  f.state->new_table(*f.tab, 0, 0);
  f.state->add_column(*f.tab, "orders");
  f.state->link(*f.tab, 0, 0, 1, std::nullopt);
  f.state->drop_fk(*f.tab, "orders", "orders_user");
  // The whole list is compared, so each of the four refused edits gives exactly one toast and the
  // staging before the apply gave none.
  EXPECT_EQ(f.toasts(), std::vector<std::string>(4, "Wait for the apply to finish"));
  EXPECT_EQ(f.keys().size(), 2u);
  f.state->apply(*f.tab);
  EXPECT_EQ(f.runs.size(), 1u) << "a second apply waits";
  // Only the growth of this list matters: building the fixture may already have asked for
  // refreshes.
  const std::size_t reloads = f.h.refreshes.size();
  f.finish[0]({std::nullopt, {2, std::nullopt}});
  EXPECT_FALSE(f.state->applying());
  EXPECT_TRUE(f.keys().empty());
  EXPECT_FALSE(f.state->review());
  EXPECT_EQ(f.toasts().back(), "Applied 2 statements to shop");
  EXPECT_EQ(f.logs, std::vector<std::string>{"[erd] applied 2 statement(s)\n"});
  ASSERT_EQ(f.h.refreshes.size(), reloads + 1);
  EXPECT_TRUE(f.h.refreshes.back()) << "reloaded from the server";
}

TEST(ErdApply, AFailingFirstStatementKeepsTheDrafts) {
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  f.state->toggle_review();
  f.state->apply(*f.tab);
  f.finish[0]({std::nullopt, {0, "Table exists"}});
  // A new table's draft is keyed by a plus sign and a number instead of its name. The draft and
  // the open review both survive, so the user can correct the table and apply again.
  EXPECT_EQ(f.keys(), std::vector<std::string>{"+1"});
  EXPECT_TRUE(f.state->review());
  EXPECT_EQ(f.state->error(), std::optional<std::string>("Statement 1 failed, nothing was changed: Table exists"));
  // The next apply clears the error when it starts.
  f.state->apply(*f.tab);
  // The second run isn't finished here, so it is the start of the apply that removes the old
  // message, not its result.
  EXPECT_FALSE(f.state->error());
}

TEST(ErdApply, RefusalsAndTheConfirmation) {
  // Findings of severity error stop it.
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  // A column with a blank name is a finding of severity error, which stops the apply before any
  // prompt or run.
  f.change("new_table", [](ddl::TableDesign& d) { d.columns[0].name = ""; });
  f.state->apply(*f.tab);
  EXPECT_TRUE(f.runs.empty());
  EXPECT_EQ(f.toasts().back(), "Fix the errors in the review panel first");
  // On Production it asks, and runs what it showed on OK.
  Fixture g(tavix_core::Driver::Mysql, [](erd_test::Harness& h) { h.production = true; });
  g.state->new_table(*g.tab, 0, 0);
  g.state->apply(*g.tab);
  const auto* m = last_modal(g);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Apply 1 schema change on Production?");
  EXPECT_EQ(m->ok_label, "Apply on Production");
  EXPECT_TRUE(m->danger);
  // The modal shows the same text that the copy action gives, so what the user confirms is the
  // full script.
  EXPECT_EQ(m->body, tavix::erd::designer::copy_text(g.state->statements()));
  EXPECT_TRUE(g.runs.empty());
  (*m->on_ok)();
  EXPECT_EQ(g.runs.size(), 1u);
  // Confirming after designer mode was left does nothing.
  Fixture h(tavix_core::Driver::Mysql, [](erd_test::Harness& x) { x.safe_mode = true; });
  h.state->new_table(*h.tab, 0, 0);
  h.state->apply(*h.tab);
  // Taken out of the modal while the designer still exists, to be called after it is gone.
  auto ok = last_modal(h)->on_ok;
  // This destroys the State that asked, and `h.state` dangles from here on. The callback must find
  // out that its designer is gone before it touches it.
  h.tab->designer.reset();
  (*ok)();
  EXPECT_TRUE(h.runs.empty());
}

TEST(ErdApply, ARelationshipOntoNoKeyOfItsTableIsAnErrorThatStopsTheApply) {
  struct Row {
    const char* what;
    const char* parent_table;
    const char* parent_column;
    const char* type;
    bool stage_unique_code;  // "users" first gets a unique "code" column, staged
    bool error;
  };
  for (const auto driver : {tavix_core::Driver::Mysql, tavix_core::Driver::Postgres}) {
    const auto& dialect = ddl::dialect_for(driver);
    const char q = driver == tavix_core::Driver::Mysql ? '`' : '"';
    // The designs served by the fixture give `users` a primary key only, so the unique `email` has
    // to be known from the catalog. The staged `code` exists only in a draft, so drafts must count
    // as well.
    for (const auto& r : {Row{"the primary key", "users", "id", "int", false, false},
                          Row{"a unique column", "users", "email", "varchar(100)", false, false},
                          Row{"a staged unique column", "users", "code", "int", true, false},
                          Row{"a column with a plain index", "orders", "user_id", "int", false, true}}) {
      SCOPED_TRACE(std::string(dialect.name()) + ": " + r.what);
      Fixture f(driver);
      if (r.stage_unique_code)
        f.change("users", [&](ddl::TableDesign& d) {
          d.columns.push_back(ddl::ColumnDef::create("code", dialect.parse_type("int")));
          d.indexes.push_back(ddl::IndexDef::create("users_code", ddl::IndexKind::Unique, {"code"}));
        });
      f.state->new_table(*f.tab, 0, 0);
      // Filled in by hand in place of the popover. `column_to_add` names the column that the edit
      // adds to the child table together with the key.
      tavix::erd::designer::FkPop p;
      p.child_table = "new_table";
      p.child_column = "ref";
      p.column_to_add = "ref";
      p.parent_table = r.parent_table;
      p.parent_column = r.parent_column;
      p.parent_type = r.type;
      p.name = "fk_new_table_ref";
      f.state->stage(*f.tab, "new_table", tavix::erd::designer::link_edit(p, dialect));
      // Without this check, the rows that expect no error would also pass if the relationship had
      // never been staged.
      ASSERT_EQ(f.edited("new_table").foreign_keys.size(), 1u);
      std::vector<std::string> errors;
      // Only errors are collected, because findings of lower severity don't stop an apply and
      // aren't the subject here.
      for (const auto& i : f.state->issues())
        if (i.issue.severity == ddl::Severity::Error) errors.push_back(i.key + ": " + i.issue.message);
      std::vector<std::string> want;
      if (r.error)
        want.push_back(
            fmt::format("+1: {0}{1}{0} has no primary or unique key on {0}{2}{0}", q, r.parent_table, r.parent_column));
      EXPECT_EQ(errors, want);
      f.state->apply(*f.tab);
      EXPECT_EQ(f.runs.size(), r.error ? 0u : 1u);
      if (r.error) {
        EXPECT_EQ(f.toasts().back(), "Fix the errors in the review panel first");
      }
    }
  }
}

// A relationship onto a table created in the same change: the table exists
// for the checks, and its own keys decide.
TEST(ErdApply, ARelationshipOntoANewTableIsCheckedAgainstThatTablesKeys) {
  for (const auto driver : {tavix_core::Driver::Mysql, tavix_core::Driver::Postgres}) {
    const auto& dialect = ddl::dialect_for(driver);
    const char q = driver == tavix_core::Driver::Mysql ? '`' : '"';
    for (const bool onto_key : {true, false}) {
      SCOPED_TRACE(std::string(dialect.name()) + (onto_key ? ": its key" : ": a plain column"));
      Fixture f(driver);
      f.state->new_table(*f.tab, 0, 0);
      // A copy, because the next line appends to the same vector and could leave a reference into
      // it dangling.
      const ddl::ColumnDef key = f.edited("new_table").columns.at(0);
      // `label` has the key's own type, so a type mismatch can't be the reason for the finding;
      // only the missing key can.
      f.change("new_table", [&](ddl::TableDesign& d) { d.columns.push_back(ddl::ColumnDef::create("label", key.ty)); });
      // The name is taken by the first draft, so this table becomes `new_table_2`, with the draft
      // key "+2".
      f.state->new_table(*f.tab, 0, 0);
      tavix::erd::designer::FkPop p;
      p.child_table = "new_table_2";
      p.child_column = "parent_id";
      p.column_to_add = "parent_id";
      p.parent_table = "new_table";
      p.parent_column = onto_key ? key.name : "label";
      p.parent_type = tavix_core::chars::lowered(dialect.type_sql(key.ty));
      p.name = "fk_new_table_2_parent";
      f.state->stage(*f.tab, "new_table_2", tavix::erd::designer::link_edit(p, dialect));
      ASSERT_EQ(f.edited("new_table_2").foreign_keys.size(), 1u);
      std::vector<std::string> findings;
      // Findings of every severity are collected this time, so a relationship onto the new table's
      // key must give none at all.
      for (const auto& i : f.state->issues()) findings.push_back(i.key + ": " + i.issue.message);
      std::vector<std::string> want;
      if (!onto_key) want.push_back(fmt::format("+2: {0}new_table{0} has no primary or unique key on {0}label{0}", q));
      EXPECT_EQ(findings, want);
      f.state->apply(*f.tab);
      if (!onto_key) {
        EXPECT_TRUE(f.runs.empty());
        continue;
      }
      ASSERT_EQ(f.runs.size(), 1u);
      // Both tables are created before the key that references one of them.
      const auto& run = f.runs[0];
      // Two creates and a separate statement for the key. With the key inside a CREATE TABLE, the
      // order of the two tables would matter.
      ASSERT_EQ(run.size(), 3u);
      // Searching backwards from position 0 can match only at the very start, so this tests the
      // prefix.
      EXPECT_EQ(run[0].rfind("CREATE TABLE", 0), 0u) << run[0];
      EXPECT_EQ(run[1].rfind("CREATE TABLE", 0), 0u) << run[1];
      EXPECT_NE(run[2].find("FOREIGN KEY"), std::string::npos) << run[2];
    }
  }
}

TEST(ErdApply, AResultOfAnotherDesignerIsDropped) {
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  f.state->apply(*f.tab);
  f.tab->designer.reset();  // left while it ran
  f.tab->toggle_designer();
  // `f.state` still points at the destroyed designer, so the new one is fetched from the tab.
  auto* now = dynamic_cast<State*>(f.tab->designer.get());
  now->new_table(*f.tab, 0, 0);
  // The late result reports success, which would normally clear the drafts. The tab is the same
  // one, so the completion has to tell the designers apart, not just check that one is open.
  f.finish[0]({std::nullopt, {1, std::nullopt}});
  EXPECT_EQ(now->drafts().size(), 1u) << "the new designer's drafts stay";
  EXPECT_FALSE(now->applying());
}

TEST(ErdApply, DiscardDropsQueuedEditsAndLoadsInFlight) {
  Fixture f;
  // Table loads now wait in `held`, so an edit to an existing table stays queued until the test
  // lets its load finish.
  f.deferred = true;
  f.state->new_table(*f.tab, 0, 0);
  f.tab->saved.positions["new_table"] = {10, 20};
  f.state->add_column(*f.tab, "users");
  ASSERT_EQ(f.held.size(), 1u);
  f.state->discard_all(*f.tab);
  EXPECT_TRUE(f.keys().empty());
  EXPECT_TRUE(f.state->loading().empty());
  // A saved position for a table that was only a draft would otherwise outlive it, so Discard
  // removes that too.
  EXPECT_FALSE(f.tab->saved.positions.count("new_table"));
  f.held[0]();  // the load in flight at the Discard ends
  EXPECT_TRUE(f.keys().empty()) << "the discarded edit doesn't come back";
  // A later edit loads again and stages.
  f.state->add_column(*f.tab, "users");
  // The edit asks for a load of its own; the one left over from before the Discard doesn't serve
  // it.
  ASSERT_EQ(f.held.size(), 2u);
  f.held[1]();
  EXPECT_EQ(f.keys(), std::vector<std::string>{"users"});
}

// The result of a metadata load that failed: only the error is set, with neither a design nor
// metadata.
tavix::erd::designer::Loaded failed_meta() {
  tavix::erd::designer::Loaded l;
  l.error = "no metadata";
  return l;
}

TEST(ErdHooks, TheDemoStagesTwoTablesAndTheApplyHookRunsThem) {
  Fixture f(tavix_core::Driver::Mysql, [](erd_test::Harness& h) {
    h.vars["TAVIX_DEV_ERD_DEMO"] = "1";
    h.vars["TAVIX_DEV_ERD_APPLY"] = "1";
  });
  // Entering designer mode starts one metadata load, and the demo waits for it to end, even if it
  // fails.
  ASSERT_EQ(f.meta_loads.size(), 1u);
  f.meta_loads[0](failed_meta());  // the default metadata serves the starter tables
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"+demo1", "+demo2"}));
  EXPECT_TRUE(f.state->review());
  EXPECT_TRUE(f.state->demo_done());
  const auto& posts = f.edited("erd_demo_posts");
  ASSERT_EQ(posts.foreign_keys.size(), 1u);
  EXPECT_EQ(posts.foreign_keys[0].name, "fk_erd_demo_posts_author_id");
  EXPECT_EQ(posts.foreign_keys[0].on_delete, "SET NULL");
  EXPECT_EQ(f.edited("erd_demo_authors").columns.size(), 2u);
  EXPECT_TRUE(f.tab->saved.positions.count("erd_demo_posts"));
  // The apply hook doesn't run at once but arms a timer of 2500 ms, which the test fires by hand.
  ASSERT_EQ(f.timers.size(), 1u);
  EXPECT_EQ(f.timers[0].first, 2500);
  const auto statements = f.state->statements();
  f.timers[0].second();
  ASSERT_EQ(f.runs.size(), 1u);
  EXPECT_EQ(f.runs[0], statements);
  // One log entry per statement, each with the confirmation that the apply would have asked for;
  // "None" on this ordinary connection.
  ASSERT_EQ(f.logs.size(), statements.size());
  EXPECT_EQ(f.logs[0], "[erd] " + statements[0] + ";\n[erd]   confirmation: None\n");
  // Entering again runs the demo again, counting new tables from the start.
  f.finish[0]({std::nullopt, {3, std::nullopt}});
  f.tab->toggle_designer();
  f.tab->toggle_designer();
  // Entering again builds a new State, so the old pointer must not be used. The new designer's
  // metadata load is the last one in the list.
  f.state = dynamic_cast<State*>(f.tab->designer.get());
  f.meta_loads.back()(failed_meta());
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"+demo1", "+demo2"}));
}

TEST(ErdHooks, TheHooksRefuse) {
  struct Row {
    const char* what;
    unsigned port;
    bool dev;
    const char* line;
  };
  for (const auto& r : {Row{"port 3306", 3306, true, "[erd] designer hooks never run on port 3306\n"},
                        Row{"a connection the user opened", 3307, false,
                            "[erd] designer hooks act only on the developer connection\n"}}) {
    SCOPED_TRACE(r.what);
    Fixture f(tavix_core::Driver::Mysql, [](erd_test::Harness& h) {
      h.vars["TAVIX_DEV_ERD_DEMO"] = "1";
      h.vars["TAVIX_DEV_ERD_APPLY"] = "1";
    });
    // The fixture's constructor has already entered designer mode with port 3307 on the developer
    // connection. Port and flag are read only when a designer is built, so the test leaves and
    // enters again. The first designer's load is never finished, so its hooks don't run.
    f.port = r.port;
    f.dev_connection = r.dev;
    f.tab->toggle_designer();
    f.tab->toggle_designer();
    f.state = dynamic_cast<State*>(f.tab->designer.get());
    f.meta_loads.back()(failed_meta());
    EXPECT_TRUE(f.keys().empty());
    EXPECT_TRUE(f.timers.empty());
    // Both hooks are requested, yet the refusal is logged once.
    EXPECT_EQ(f.logs, std::vector<std::string>{r.line});
  }
  // The apply hook while an apply runs.
  Fixture f(tavix_core::Driver::Mysql, [](erd_test::Harness& h) {
    // This value stages no tables, but the variable being set is enough to arm the apply timer.
    h.vars["TAVIX_DEV_ERD_DEMO"] = "other";
    h.vars["TAVIX_DEV_ERD_APPLY"] = "1";
  });
  f.meta_loads[0](failed_meta());
  f.state->new_table(*f.tab, 0, 0);
  f.state->apply(*f.tab);
  ASSERT_EQ(f.timers.size(), 1u);
  // The timer fires while the apply above is unfinished, so the hook must refuse instead of
  // starting a second run.
  f.timers[0].second();
  EXPECT_EQ(f.runs.size(), 1u);
  EXPECT_EQ(f.logs, std::vector<std::string>{"[erd] apply hook refused: an apply is running\n"});
  // Without the demo variable the apply hook is never armed.
  Fixture g(tavix_core::Driver::Mysql, [](erd_test::Harness& h) { h.vars["TAVIX_DEV_ERD_APPLY"] = "1"; });
  g.meta_loads[0](failed_meta());
  EXPECT_TRUE(g.timers.empty());
}

TEST(ErdHooks, ALinkValueOpensThePopover) {
  struct Row {
    const char* value;
    bool set;
  };
  // Column names match without regard to case, and the parent column may be left out. A missing
  // child column, an unknown table or a missing parent side leaves no link pending.
  for (const auto& r : {Row{"link:orders.user_id>users.id", true}, Row{"link:orders.USER_ID>users", true},
                        Row{"link:orders>users.id", false}, Row{"link:orders.user_id>nope", false},
                        Row{"link:orders.user_id", false}}) {
    Fixture f(tavix_core::Driver::Mysql, [&](erd_test::Harness& h) { h.vars["TAVIX_DEV_ERD_DEMO"] = r.value; });
    f.meta_loads[0](failed_meta());
    EXPECT_EQ(f.tab->pending_link.has_value(), r.set) << r.value;
    if (!r.set) continue;
    // Finishing the metadata load only records the pending link on the tab; the popover opens when
    // the tab is next rendered.
    f.tab->render(tavix::theme::Ui{});
    ASSERT_NE(f.state->pop(), nullptr) << r.value;
    EXPECT_EQ(f.state->pop()->child_table, "orders");
    EXPECT_EQ(f.state->pop()->parent_table, "users");
  }
}

}  // namespace
