// The Restore form's model on a scripted exec: the name suggestion, the
// debounced restore preflight, the safety verdict, the fixes and the start.
#include <algorithm>

#include <gtest/gtest.h>

#include "view_fixture.hpp"

namespace {

using namespace bk_test;

// The scripted exec stores each request with its callback, so the test decides when each one is
// answered. Every step depends on the one before: the inspected dump leads to the schema load, the
// database list yields the name, and the fired timer asks for the preflight.
TEST_F(BackupViewModel, RestoreStartsOnlyOnTheVerdictOfTheNewestPreflight) {
  auto v = make(profile("a", "Alpha"));
  v->open_dump("/d");
  auto d = dump_of({"shop"});
  d.complete = true;
  exec_->inspections.back().second(d);
  ASSERT_FALSE(exec_->schema_loads.empty()) << "the suggestion asks the target for its databases";
  // The list already holds shop_restored_20250301, so the suggestion moves on to the suffix _2.
  exec_->schema_loads.back().second(schemas_of({"shop", "shop_restored_20250301"}));
  EXPECT_EQ(v->restore.name_input, "shop_restored_20250301_2");
  EXPECT_EQ(v->restore.pending_name, "shop_restored_20250301_2");
  ASSERT_TRUE(v->safety().has_value());
  EXPECT_EQ(v->safety()->blockers.front(), "Run the preflight checks first.");
  exec_->fire_timers();
  ASSERT_EQ(exec_->restore_asks.size(), 1u);
  EXPECT_EQ(exec_->restore_asks[0].options.name, "shop_restored_20250301_2");
  EXPECT_FALSE(v->safety()->ok) << "not while the preflight runs";
  // Without an ok verdict start_restore() does nothing: no restore reaches the exec.
  v->start_restore();
  EXPECT_TRUE(exec_->restores.empty());

  exec_->restore_asks[0].done(target_with({"shop", "shop_restored_20250301"}));
  EXPECT_TRUE(v->safety()->ok) << ::testing::PrintToString(v->safety()->blockers);

  // The typed name of an existing database under Keep blocks; so does an invalid one.
  v->set_restore_name("shop");
  // No timer has fired since the name changed, so the block has to show at once and not only after
  // the next preflight's answer.
  EXPECT_FALSE(v->safety()->ok);
  v->set_restore_name("bad.name");
  EXPECT_FALSE(v->safety()->ok);
  v->set_restore_name("shop_copy");
  // The new name needs a preflight of its own; the verdict given for the suggested name does not
  // carry over to shop_copy.
  exec_->fire_timers();
  exec_->restore_asks.back().done(target_with({"shop"}));
  v->restore.options.reset_progress = true;
  v->start_restore();
  ASSERT_EQ(exec_->restores.size(), 1u);
  EXPECT_EQ(exec_->restores[0].options.name, "shop_copy");
  EXPECT_EQ(exec_->restores[0].dump, "/d");
  EXPECT_EQ(exec_->restores[0].credentials.profile.id, "a");
  EXPECT_FALSE(v->restore.options.reset_progress) << "starting over is a one-time choice";
  EXPECT_EQ(v->last_restore_target, std::make_pair(std::string("a"), std::string("shop_copy")));

  // Over an existing database: Replace waits for its name typed.
  v->set_restore_name("shop");
  v->set_restore_mode(bk::types::RestoreMode::Replace);
  exec_->fire_timers();
  // The target still has shop, so under Replace the verdict puts that name in confirm. It turns ok
  // once confirm_input equals it, with no further preflight.
  exec_->restore_asks.back().done(target_with({"shop"}));
  EXPECT_FALSE(v->safety()->ok);
  EXPECT_EQ(v->safety()->confirm, "shop");
  v->restore.confirm_input = "shop";
  EXPECT_TRUE(v->safety()->ok);
}

TEST_F(BackupViewModel, RestorePreflightsAreDebouncedAndOlderAnswersDropped) {
  auto v = make(profile("a", "Alpha"));
  v->open_dump("/d");
  auto d = dump_of({"b", "a", "c"});
  d.complete = true;
  exec_->inspections.back().second(d);
  exec_->fire_timers();
  // This first preflight is left unanswered on purpose; its answer arrives further down, after
  // that of the second.
  ASSERT_EQ(exec_->restore_asks.size(), 1u);
  v->toggle_restore(bk::RestoreSwitch::DryRun);
  v->toggle_restore(bk::RestoreSwitch::Analyze);
  v->set_restore_mode(bk::types::RestoreMode::Merge);
  // One timer for each of the three changes, the earlier ones having fired already. When these
  // fire, a timer overtaken by a later change asks for nothing.
  ASSERT_EQ(exec_->timers.size(), 3u);
  EXPECT_EQ(exec_->timers.back().delay, std::chrono::milliseconds(400));
  exec_->fire_timers();
  ASSERT_EQ(exec_->restore_asks.size(), 2u) << "three changes, one preflight";
  EXPECT_TRUE(exec_->restore_asks[1].options.dry_run);
  // The answers come in reverse order: the newer with one failed check, then the older with none.
  // If the older one were taken, the list of checks would shrink from one to zero.
  exec_->restore_asks[1].done(target_with({}, {bk::preflight::Check(3, "Can't connect to h:1", "")}));
  exec_->restore_asks[0].done(target_with({}));
  ASSERT_TRUE(v->restore.preflight.has_value());
  ASSERT_EQ(v->restore.preflight->checks.size(), 1u) << "the older answer is dropped";
  EXPECT_FALSE(v->safety()->ok);
  v->restore.override_blockers = true;
  EXPECT_TRUE(v->safety()->ok);

  // A failed run keeps the held checks and says why.
  v->toggle_restore(bk::RestoreSwitch::DryRun);
  exec_->fire_timers();
  EXPECT_EQ(v->safety()->blockers.front(), "Preflight checks are running\u2026");
  exec_->restore_asks.back().done(tavix_core::Error::message("The task was cancelled."));
  EXPECT_EQ(v->restore.preflight_error, "The task was cancelled.");
  EXPECT_EQ(v->restore.preflight->checks.size(), 1u);

  // Every database deselected: nothing to restore, whatever the preflight says.
  for (const char* n : {"a", "b", "c"}) v->toggle_restore_database(n);
  // Kept in a variable so that begin() and end() below belong to the same vector. The test set
  // override_blockers above and does not clear it, yet an empty selection still blocks.
  const auto verdict = v->safety();
  EXPECT_FALSE(verdict->ok);
  EXPECT_NE(std::find(verdict->blockers.begin(), verdict->blockers.end(),
                      "Nothing to restore: the dump has no databases selected."),
            verdict->blockers.end());
  // One selected database is enough to lift the block, again without waiting for a timer.
  v->toggle_restore_database("b");
  EXPECT_TRUE(v->safety()->ok);

  v->set_restore_conn("gone");
  EXPECT_FALSE(v->safety().has_value()) << "no verdict for an unknown target";
}

TEST_F(BackupViewModel, FixesChangeTheOptionsOrRunOnTheServerThenCheckAgain) {
  auto v = make(profile("a", "Alpha"));
  v->open_dump("/d");
  auto d = dump_of({"x", "y"});
  d.complete = true;
  exec_->inspections.back().second(d);
  exec_->fire_timers();
  bk::preflight::Check infile(3, "local_infile is OFF", "");
  infile.fix = bk::preflight::CheckFix::EnableLocalInfile;
  exec_->restore_asks.back().done(target_with({}, {infile}));

  // Both fixes only set options, ignore_version to true and skip_binlog to false, and then go
  // through the same debounced preflight as a change made by hand.
  v->fix_restore(bk::preflight::CheckFix::IgnoreVersion);
  v->fix_restore(bk::preflight::CheckFix::KeepBinlog);
  EXPECT_TRUE(exec_->fixes.empty()) << "option fixes never reach the server";
  exec_->fire_timers();
  EXPECT_TRUE(exec_->restore_asks.back().options.ignore_version);
  EXPECT_FALSE(exec_->restore_asks.back().options.skip_binlog);

  struct Case {
    const char* what;
    std::optional<std::string> error;
    std::string toast;
  };
  const Case cases[] = {
      {"the server enables it", std::nullopt, "local_infile is now ON"},
      {"the server refuses", "Access denied; you need the SUPER privilege",
       "Couldn't enable local_infile: Access denied; you need the SUPER privilege"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A preflight is under way with the server's old state when the fix runs.
    v->toggle_restore(bk::RestoreSwitch::Analyze);
    exec_->fire_timers();
    // Marks the preflight in flight: with before at 3, index 2 is the old request and index 3 the
    // one that follows the fix.
    const std::size_t before = exec_->restore_asks.size();
    // In the second case the held preflight has no checks left from the first, and the exec must
    // still receive EnableLocalInfile.
    v->apply_fix();
    EXPECT_TRUE(v->restore.fixing);
    ASSERT_FALSE(exec_->fixes.empty());
    EXPECT_EQ(exec_->fixes.back().first, bk::preflight::CheckFix::EnableLocalInfile);
    if (c.error)
      exec_->fixes.back().second(tavix_core::Error::message(*c.error));
    else
      exec_->fixes.back().second(tavix_core::Status());
    EXPECT_FALSE(v->restore.fixing);
    EXPECT_EQ(exec_->events.back(), c.toast);
    // No timers are fired here, so this preflight skips the debounce. It follows a refused fix as
    // well as a successful one.
    ASSERT_EQ(exec_->restore_asks.size(), before + 1) << "the preflight follows at once";
    exec_->restore_asks.back().done(target_with({}));
    // The overtaken preflight answers last and still reports local_infile as OFF; taking it would
    // bring the failed check back.
    exec_->restore_asks[before - 1].done(target_with({}, {infile}));
    EXPECT_TRUE(v->restore.preflight->checks.empty()) << "the check read before the fix never comes back";
    EXPECT_TRUE(v->safety()->ok);
  }
}

}  // namespace
