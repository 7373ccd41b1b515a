// The designer view's seam for the developer hooks: without hooks (every
// release build) a load changes nothing; given hooks, they run once per load
// on the loaded model and their apply run starts.

#include <gtest/gtest.h>

#include "designer/designer_view.hpp"
#include "fixtures.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;

// Gives a view a load that the test finishes by hand and an apply that just records its run, to
// observe when the optional dev_hooks callback acts. Both callbacks hold references, so finish and
// runs must outlive the view.
DesignerInit init_on(std::uint16_t port, std::function<void(LoadOutcome)>& finish, std::vector<ApplyRun>& runs) {
  DesignerInit i;
  i.profile.port = port;
  i.version = kMariaDb;
  i.database = "shop";
  i.table = "users";
  i.load = [&finish](std::function<void(LoadOutcome)> done) { finish = std::move(done); };
  i.apply = [&runs](ApplyRun run, std::function<void(tavix_core::Result<ApplyOutcome>)>) {
    runs.push_back(std::move(run));
  };
  return i;
}

TEST(DesignerHooksOff, NothingIsReadOrChanged) {
  std::function<void(LoadOutcome)> finish;
  std::vector<ApplyRun> runs;
  DesignerView view(init_on(3307, finish, runs));
  // The constructor must already have started the load; calling an empty std::function would
  // throw.
  ASSERT_TRUE(finish);
  finish(loaded(users()));
  const Designer& d = view.model();
  ASSERT_TRUE(d.original);
  EXPECT_EQ(d.draft, *d.original);
  EXPECT_TRUE(d.statements.empty());
  EXPECT_EQ(d.apply.kind, ApplyState::Kind::Idle);
  EXPECT_EQ(d.section, Section::Columns);
  EXPECT_TRUE(runs.empty());
}

TEST(DesignerHooksSeam, GivenHooksRunOnTheLoadedModel) {
  std::function<void(LoadOutcome)> finish;
  std::vector<ApplyRun> runs;
  auto init = init_on(3307, finish, runs);
  int calls = 0;
  init.dev_hooks = [&calls](Designer& d) -> std::optional<ApplyRun> {
    ++calls;
    EXPECT_TRUE(d.original) << "the hooks see the loaded design";
    d.section = Section::Options;
    d.draft.rename_column(d.draft.columns[1].id, "contact_email");
    // The rename edits the draft directly, so refresh comes before request_apply.
    d.refresh();
    auto run = d.request_apply();
    // request_apply can return no run and wait in Confirm instead; confirm_run then supplies it.
    if (!run && d.apply.kind == ApplyState::Kind::Confirm) run = d.confirm_run();
    return run;
  };
  DesignerView view(std::move(init));
  finish(loaded(users()));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(view.model().section, Section::Options);
  // One load gives one hook call and one recorded run.
  EXPECT_EQ(runs.size(), 1u) << "the hooks' apply run starts";
}

}  // namespace
}  // namespace tavix::designer
