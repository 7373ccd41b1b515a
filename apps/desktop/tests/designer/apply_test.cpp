// The designer's load and apply handlers fed outcomes, without a window.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "tavix/sql/confirm.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using tavix_core::Error;
using tavix_core::ddl::Executed;
using tavix_core::ddl::Loaded;
using K = ApplyState::Kind;

// The flags are positional: profile(true) is read-only, profile(false, true) is safe mode and
// profile(false, false, true) is Production.
tavix_core::config::ConnectionConfig profile(bool read_only = false, bool safe_mode = false, bool production = false) {
  tavix_core::config::ConnectionConfig p;
  p.read_only = read_only;
  p.safe_mode = safe_mode;
  p.port = 3307;
  if (production) p.environment = tavix_core::config::Environment::Production;
  return p;
}

// The refusal text for tests where the number of errors comes from the draft and is not known
// beforehand.
std::string fmt_errors(std::size_t n) { return "Fix " + std::to_string(n) + " error(s) first."; }

// Builds what on_applied() receives when the task ends. run says how many statements succeeded and
// what stopped the rest, count how many were sent: {2, "m"} with count 3 means the third failed.
// Without a design in reload, the reload itself becomes an error.
ApplyOutcome outcome(Executed run, std::size_t count, std::optional<TableDesign> reload) {
  ApplyOutcome o;
  o.run = std::move(run);
  o.count = count;
  if (reload) {
    Loaded l;
    l.design = std::move(reload);
    l.console = fake_console();
    o.reload = std::move(l);
  } else {
    o.reload = Error::message("Table shop.users not found");
  }
  return o;
}

TEST(DesignerLoad, OutcomesOfTheLoad) {
  // Built but not loaded, so the draft is still a placeholder. A failed load has to end the
  // loading state, keep the message and leave that placeholder alone.
  Designer failed_task({}, kMariaDb, "shop", "users");
  failed_task.on_loaded(Error::message("cancelled"));
  EXPECT_FALSE(failed_task.loading);
  EXPECT_EQ(failed_task.load_error, "cancelled");
  EXPECT_TRUE(failed_task.draft.columns.empty()) << "the placeholder stays";

  Designer failed_load({}, kMariaDb, "shop", "users");
  failed_load.on_loaded(Error::server("Access denied"));
  EXPECT_EQ(failed_load.load_error, "Access denied");
  EXPECT_FALSE(failed_load.console);

  // A successful load of an existing table: the draft starts as a copy of the original, so there
  // is no difference to turn into statements.
  auto d = designer_with(users());
  EXPECT_FALSE(d.loading);
  EXPECT_FALSE(d.load_error);
  ASSERT_TRUE(d.original);
  EXPECT_EQ(d.draft, *d.original);
  EXPECT_TRUE(d.statements.empty());
  EXPECT_TRUE(d.console);

  // No design means a new table. It has no original to compare with, so the starter table already
  // yields one statement.
  auto n = designer_with(std::nullopt);
  EXPECT_FALSE(n.original);
  EXPECT_FALSE(n.draft.columns.empty()) << "the starter table";
  EXPECT_EQ(n.statements.size(), 1u);
}

// The order matters: the first case is read-only and has an error too, and must report read-only.
// An unchanged draft is not a failure, it just goes back to idle.
TEST(DesignerApply, RefusalsInOrder) {
  struct Case {
    const char* name;
    tavix_core::config::ConnectionConfig profile;
    int errors;
    bool change;
    ApplyState state;
  } cases[] = {
      {"read-only before errors", profile(true), 1, true,
       ApplyState::failed("This connection is read-only: structure changes can't be applied.")},
      {"two errors", profile(), 2, true, ApplyState::failed("Fix 2 error(s) first.")},
      {"nothing to do", profile(), 0, false, ApplyState::idle()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = designer_with(users(), c.profile);
    // Gives the refused cases something to apply, so the rule under test stops them and not an
    // empty list of statements.
    if (c.change) d.draft.columns[1].comment = "x";
    d.refresh();
    // Planted after refresh() and not caused by the draft, so the count in the message is known:
    // two entries give "Fix 2 error(s) first."
    for (int k = 0; k < c.errors; ++k) d.issues.push_back({"bad", {}, tavix_core::ddl::Severity::Error, {}});
    EXPECT_FALSE(d.request_apply());
    EXPECT_EQ(d.apply, c.state);
    EXPECT_FALSE(d.running);
  }
}

TEST(DesignerApply, FirstStatementThatAsksStopsAtConfirm) {
  auto d = designer_with(users(), profile(false, true));
  // Set by hand, without refresh(), to fix their order. The SELECT must pass without a question,
  // so the text has to come from index 1, not from the first or the last statement.
  d.statements = {"SELECT 1", "DROP TABLE `users`", "ALTER TABLE `users` COMMENT='x'"};
  EXPECT_FALSE(d.request_apply()) << "nothing runs before the answer";
  ASSERT_EQ(d.apply.kind, K::Confirm);
  EXPECT_EQ(d.apply.text, tavix_core::sql::confirmation_for(d.statements[1], true, false, tavix_core::Driver::Mysql))
      << "the first statement that asks";
  EXPECT_NE(d.apply.text, tavix_core::sql::confirmation_for(d.statements[2], true, false, tavix_core::Driver::Mysql));
  // The whole list is remembered, not just the statement that asked, so that confirm_run() can
  // notice a later change anywhere in it.
  EXPECT_EQ(d.confirmed, d.statements);
  d.cancel_confirm();
  EXPECT_EQ(d.apply.kind, K::Idle);

  auto prod = designer_with(users(), profile(false, false, true));
  prod.statements = {"ALTER TABLE `users` COMMENT='x'"};
  EXPECT_FALSE(prod.request_apply());
  EXPECT_EQ(prod.apply.kind, K::Confirm) << "Production asks about any DDL";

  // With neither safe mode nor Production there is no question: the request returns the run at
  // once and the state goes straight to Applying.
  auto plain = designer_with(users(), profile());
  plain.statements = {"ALTER TABLE `users` COMMENT='x'"};
  auto run = plain.request_apply();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->statements, plain.statements);
  EXPECT_EQ(run->table, "users");
  EXPECT_EQ(run->original_name, "users");
  EXPECT_FALSE(run->created);
  EXPECT_EQ(plain.apply.kind, K::Applying);
}

TEST(DesignerApply, TheRunRebuildsItsStatementsForTheServersStringRules) {
  auto d = designer_with(users(), profile());
  // The C++ literal is the three characters a\b.
  d.draft.options.comment = "a\\b";
  d.refresh();
  auto run = d.request_apply();
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->build);
  // A run carries a function that writes its statements again for a given server, because quoting
  // depends on the server's string rules. Under unchanged rules the result must equal the list
  // already shown.
  EXPECT_EQ(run->build(run->server), run->statements) << "the preview is what runs under the same rules";
  ASSERT_EQ(run->statements.size(), 1u);
  // With backslash escapes on, the single backslash has to be doubled in the SQL literal, or the
  // server would read it as the start of an escape.
  EXPECT_NE(run->statements[0].find("COMMENT='a\\\\b'"), std::string::npos) << run->statements[0];
  ddl::ServerInfo plain = run->server;
  // With escapes off a backslash is an ordinary character, and doubling it would store two of
  // them, so the comment now goes out as typed.
  plain.quoting.backslash_escapes = false;
  const auto rebuilt = run->build(plain);
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_NE(rebuilt[0].find("COMMENT='a\\b'"), std::string::npos) << rebuilt[0];
}

TEST(DesignerApply, ConfirmRunsOnlyWhatWasShown) {
  auto d = designer_with(users(), profile(false, true));
  d.draft.options.comment = "harmless";
  d.refresh();
  ASSERT_FALSE(d.request_apply());
  ASSERT_EQ(d.apply.kind, K::Confirm);
  // A copy, since the member is overwritten when the question is asked again.
  const auto asked = d.confirmed;

  // An edit under the question: the new statements are asked about again.
  d.draft.remove_column(d.draft.columns[1].id);
  d.refresh();
  ASSERT_EQ(d.apply.kind, K::Confirm);
  // The current statements no longer match the confirmed ones, so the answer is not accepted. The
  // state stays at Confirm and the new list takes the place of the old, which makes the next
  // answer count for what is shown now.
  EXPECT_FALSE(d.confirm_run()) << "a DROP typed after the question does not run under it";
  EXPECT_EQ(d.apply.kind, K::Confirm);
  EXPECT_EQ(d.confirmed, d.statements);
  EXPECT_NE(d.confirmed, asked);

  // A draft that gained errors is refused.
  d.draft.name.clear();
  d.refresh();
  // Clearing the table name must count as an error, otherwise the refusal below would prove
  // nothing.
  ASSERT_GT(d.error_count(), 0u);
  // Errors are checked on this path as well as in request_apply(), and they end the question: the
  // state leaves Confirm for Failed.
  EXPECT_FALSE(d.confirm_run());
  EXPECT_EQ(d.apply.kind, K::Failed);
  EXPECT_EQ(d.apply.text, fmt_errors(d.error_count()));

  // Unchanged: the shown statements run.
  auto e = designer_with(users(), profile(false, true));
  // The edit comes before the question this time, so even a dropped column runs once it is
  // confirmed.
  e.draft.remove_column(e.draft.columns[1].id);
  e.refresh();
  ASSERT_FALSE(e.request_apply());
  auto run = e.confirm_run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->statements, e.statements);
}

TEST(DesignerApply, NoSecondRunBeforeTheFirstEnds) {
  auto d = designer_with(users(), profile());
  d.draft.columns[1].comment = "x";
  d.refresh();
  ASSERT_TRUE(d.request_apply());
  EXPECT_FALSE(d.request_apply());
  // Clears only the status line. The running flag is separate, and it is what keeps a second run
  // out while the first is under way.
  d.dismiss_status();
  EXPECT_EQ(d.apply.kind, K::Idle) << "the line goes";
  EXPECT_TRUE(d.running) << "the run goes on";
  EXPECT_FALSE(d.request_apply());
  // run_apply() refuses by itself too, so the guard does not rest on request_apply() alone.
  EXPECT_FALSE(d.run_apply());
  auto done = users();
  done.columns[1].comment = "x";
  // The end of the task is what clears running.
  d.on_applied(outcome({1, std::nullopt}, 1, done), false);
  EXPECT_FALSE(d.running);
  EXPECT_EQ(d.apply.kind, K::Done);
}

TEST(DesignerApply, RunRefusedWithoutConsoleOrOnReadOnly) {
  // No on_loaded() call, so there is no console to run on; the refusal leaves the state at Idle.
  Designer unloaded(profile(), kMariaDb, "shop", "users");
  unloaded.statements = {"ALTER TABLE `users` COMMENT='x'"};
  EXPECT_FALSE(unloaded.run_apply());
  EXPECT_EQ(unloaded.apply.kind, K::Idle);
  auto ro = designer_with(users(), profile(true));
  ro.statements = {"ALTER TABLE `users` COMMENT='x'"};
  // Called directly to show that read-only holds here as well and not only in request_apply().
  EXPECT_FALSE(ro.run_apply());
}

TEST(DesignerApply, ResultTexts) {
  // The failing statement is the one after those that ran: ran 2 of count 3 names statement 3 and
  // lists 1 to 2 as done, while ran 0 says nothing was changed.
  struct Case {
    const char* name;
    std::size_t ran;
    const char* error;
    std::size_t count;
    bool reloaded;
    K kind;
    // A hex escape takes in every hex digit that follows it, so the last row's literal is split
    // after the en dash; otherwise the 2 would become part of the escape.
    std::string text;
    std::optional<std::string> load_error;
  } cases[] = {
      {"one statement", 1, nullptr, 1, true, K::Done, "Applied 1 statement \xC2\xB7 structure reloaded", {}},
      {"three statements", 3, nullptr, 3, true, K::Done, "Applied 3 statements \xC2\xB7 structure reloaded", {}},
      {"reload failed after a full run", 2, nullptr, 2, false, K::Failed, "", {}},
      {"first fails", 0, "m", 3, true, K::Failed, "Statement 1 of 3 failed: m\nNothing was changed.", {}},
      {"third fails",
       2,
       "m",
       3,
       true,
       K::Failed,
       "Statement 3 of 3 failed: m\nStatements 1\xE2\x80\x93"
       "2 already ran (DDL can't be rolled back); the preview now shows what's left.",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Executed ran{c.ran, c.error ? std::optional<std::string>(c.error) : std::nullopt};
    auto d = designer_with(users(), profile());
    d.draft.columns[1].comment = "edited";
    d.refresh();
    ASSERT_TRUE(d.request_apply());
    // Comes back without the edit, so a draft equal to it shows that the reload replaced the
    // draft.
    auto reloaded = users();
    const auto event = d.on_applied(outcome(ran, c.count, c.reloaded ? std::optional(reloaded) : std::nullopt), false);
    if (ran.ok() && !c.reloaded) {
      // Every statement ran: reported as done, the reload's failure named.
      EXPECT_EQ(d.apply, ApplyState::done("Applied 2 statements \xC2\xB7 reloading the structure failed"));
      EXPECT_EQ(d.load_error, "Reload failed: Table shop.users not found");
    } else {
      EXPECT_EQ(d.apply.kind, c.kind);
      EXPECT_EQ(d.apply.text, c.text);
      EXPECT_FALSE(d.load_error);
    }
    // A full run yields an event even if the reload failed; a run that stopped early yields none.
    EXPECT_EQ(event.has_value(), ran.ok());
    if (ran.ok() && c.reloaded) {
      EXPECT_EQ(d.draft, reloaded) << "the draft is the reload";
      EXPECT_TRUE(d.statements.empty());
    }
    // After a partial run only the original moves to the server's state. The draft keeps the edit,
    // and the statements are the difference that remains.
    if (!ran.ok()) {
      EXPECT_EQ(d.draft.columns[1].comment, "edited") << "the draft keeps what is left to do";
      EXPECT_EQ(*d.original, reloaded);
      EXPECT_FALSE(d.statements.empty());
    }
  }
}

TEST(DesignerApply, TaskEndingWithoutAResultFails) {
  auto d = designer_with(users(), profile());
  d.draft.columns[1].comment = "x";
  d.refresh();
  ASSERT_TRUE(d.request_apply());
  // The task gave an error in place of an outcome, so neither a count nor a reload is known.
  // running must still be cleared, or no later run could start.
  EXPECT_FALSE(d.on_applied(Error::message("runtime stopped"), false));
  EXPECT_EQ(d.apply, ApplyState::failed("Apply stopped before it finished: runtime stopped"));
  EXPECT_FALSE(d.running);
  EXPECT_TRUE(d.request_apply()) << "a new run may start";
}

TEST(DesignerApply, NewTableEvents) {
  auto d = designer_with(std::nullopt, profile());
  d.draft.name = "fresh";
  d.refresh();
  auto run = d.request_apply();
  ASSERT_TRUE(run);
  // A new table has no earlier name; created and the empty original_name both tell the run so.
  EXPECT_TRUE(run->created);
  EXPECT_FALSE(run->original_name);

  // The CREATE failed and no table exists: no reload error, still new.
  EXPECT_FALSE(d.on_applied(outcome({0, std::string("denied")}, 1, std::nullopt), true));
  // After a failed CREATE the table is expected to be missing, so the reload's "not found" is not
  // shown as a load error. With no original set, the next request is a CREATE again.
  EXPECT_FALSE(d.load_error);
  EXPECT_FALSE(d.original);

  ASSERT_TRUE(d.request_apply());
  // The server's copy of the new table: the draft, with the name it is now stored under.
  auto made = d.draft;
  made.original_name = "fresh";
  const auto event = d.on_applied(outcome({1, std::nullopt}, 1, made), true);
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, (DesignerEvent{true, "shop", "fresh"}));
  // From here on the designer edits an existing table.
  EXPECT_TRUE(d.original);
}

TEST(DesignerApply, PartialFailureRebasesRenamesThatRan) {
  auto d = designer_with(users(), profile());
  // Renames of a column, an index and a key, then one more change that fails.
  d.draft.rename_column(d.draft.columns[1].id, "mail");
  d.draft.indexes[1].name = "ix_mail";
  d.draft.foreign_keys[0].name = "fk_owner";
  d.draft.options.comment = "late";
  d.refresh();
  ASSERT_TRUE(d.request_apply());
  // The server after the first of two statements: the three renames are in place, the table
  // comment is not.
  auto server = users();
  server.columns[1].name = "mail";
  server.columns[1].original_name = "mail";
  server.indexes[1].name = "ix_mail";
  server.indexes[1].original_name = "ix_mail";
  server.indexes[1].parts[0].column = "mail";
  server.foreign_keys[0].name = "fk_owner";
  server.foreign_keys[0].original_name = "fk_owner";
  d.on_applied(outcome({1, std::string("boom")}, 2, server), false);
  // The draft's old names have to follow the renames that ran. Left at "email", the column would
  // be looked up under a name the server no longer has, and the next diff would ask for the change
  // again.
  EXPECT_EQ(d.draft.columns[1].original_name, "mail");
  EXPECT_EQ(d.draft.indexes[1].original_name, "ix_mail");
  EXPECT_EQ(d.draft.foreign_keys[0].original_name, "fk_owner");
  ASSERT_EQ(d.statements.size(), 1u);
  EXPECT_EQ(d.statements[0].find("DROP"), std::string::npos) << d.statements[0];
  EXPECT_NE(d.statements[0].find("COMMENT"), std::string::npos) << "what is left stays";
}

TEST(DesignerApply, PartialFailureLeavesNamesOthersWereLoadedAs) {
  auto plain = users();
  // Keeps just the first index and no foreign keys, so only the columns take part.
  plain.indexes.resize(1);
  plain.foreign_keys.clear();
  auto d = designer_with(plain, profile());
  // email -> name and name -> nick swap places; the server holds both old names.
  const auto email = d.draft.columns[1].id;
  const auto name = d.draft.columns[2].id;
  d.draft.columns[2].name = "nick";
  d.draft.columns[1].name = "name";
  d.refresh();
  ASSERT_TRUE(d.request_apply());
  auto server = plain;
  // The first column's old name "email" is now missing on the server, while its new name "name" is
  // there, but as the other column. Matching by new name alone would tie both draft columns to the
  // same server column.
  server.columns[1].name = "gone";
  server.columns[1].original_name = "gone";
  d.on_applied(outcome({1, std::string("boom")}, 2, server), false);
  EXPECT_EQ(d.column(email)->original_name, "email") << "\"name\" is still claimed by the other column";
  EXPECT_EQ(d.column(name)->original_name, "name");
}

TEST(DesignerApply, FailedRenameReloadedUnderTheOldName) {
  auto d = designer_with(users(), profile());
  d.draft.name = "members";
  d.refresh();
  auto run = d.request_apply();
  ASSERT_TRUE(run);
  // The run carries the new and the old name, since a rename that fails leaves the table under the
  // old one.
  EXPECT_EQ(run->table, "members");
  EXPECT_EQ(run->original_name, "users");
  d.on_applied(outcome({0, std::string("denied")}, 1, users()), false);
  EXPECT_EQ(d.original->name, "users");
  EXPECT_EQ(d.draft.name, "members");
  // The original is still "users" and the draft still "members", so the rename is again what is
  // left to do.
  ASSERT_EQ(d.statements.size(), 1u);
  EXPECT_NE(d.statements[0].find("RENAME TO"), std::string::npos);
}

}  // namespace
}  // namespace tavix::designer
