// The developer hook runner: bound to the auto-connect's connection, on
// injected timers.

#include <gtest/gtest.h>

#include <map>

#include "app/hooks.hpp"
#include "workspace/workspace.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::offline_conn;
using Vars = std::map<std::string, std::string>;

// The returned reader owns the map, so it can outlive the caller's variables. A name that is not
// in the map gives nullopt, while one mapped to an empty text gives that empty text.
EnvReader reader(Vars vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

/// A workspace with two offline connections, the first the developer's.
struct DevWorkspace {
  // Relies on the member order: home is declared before ws, so it exists when the options are
  // built and is destroyed after the workspace.
  explicit DevWorkspace(Vars vars) : ws(nullptr, workspace_test::options(home, false, reader(std::move(vars)))) {
    // Collects the delayed steps instead of waiting for them; none runs until fire is called.
    ws.dev_timer = [this](int ms, std::function<void()> fn) { timers.emplace_back(ms, std::move(fn)); };
    dev_id = ws.add_conn(offline_conn("dev")).id;
    other_id = ws.add_conn(offline_conn("other")).id;
    // Bound by id and not by index, so the binding survives a change of tab or a removed
    // connection.
    ws.dev_conn = dev_id;
    ws.active = 0;
  }
  void fire() {
    // The queue is emptied before anything runs: a step that sets a new timer adds it for the next
    // fire and does not disturb this loop. The delays are ignored.
    auto due = std::move(timers);
    timers.clear();
    for (auto& [ms, fn] : due) fn();
  }
  tavix_test::TempHome home;
  Workspace ws;
  std::uint64_t dev_id = 0;
  std::uint64_t other_id = 0;
  std::vector<std::pair<int, std::function<void()>>> timers;
};

TEST(DevRun, NoUsableUrlArmsNothing) {
  tavix_test::TempHome home;
  Workspace ws(
      nullptr,
      workspace_test::options(
          home, true,
          reader({{"TAVIX_DEV_SQL", "SELECT 1"}, {"TAVIX_DEV_SETTINGS", "1"}, {"TAVIX_DEV_URL", "not a url"}})));
  EXPECT_FALSE(ws.dev_hooks_pending);
  EXPECT_TRUE(ws.conns.empty());
  // Called directly although nothing is pending. Without a developer's connection even
  // TAVIX_DEV_SETTINGS must open no modal.
  ws.run_dev_hooks();
  EXPECT_FALSE(ws.modal);
}

TEST(DevRun, HooksActOnlyOnTheDevelopersConnection) {
  enum class Active { Developers, Another, DevelopersClosed };
  struct Case {
    const char* name;
    Active active;
    bool acts;
  } cases[] = {{"the developer's", Active::Developers, true},
               {"another", Active::Another, false},
               {"the developer's, closed", Active::DevelopersClosed, false}};
  for (const auto& c : cases) {
    // At once: the settings page.
    {
      DevWorkspace d(Vars{{"TAVIX_DEV_SETTINGS", "1"}});
      if (c.active == Active::Another) d.ws.active = 1;
      // dev_conn still holds the closed connection's id, which now matches none, and the remaining
      // connection must not take its place.
      if (c.active == Active::DevelopersClosed) d.ws.remove_conn(0);
      d.ws.run_dev_hooks();
      EXPECT_EQ(d.ws.modal.has_value(), c.acts) << c.name;
    }
    // Delayed: a grid script's "confirm" step, bound when it acts.
    {
      DevWorkspace d(Vars{{"TAVIX_DEV_GRID", "confirm"}});
      d.ws.run_dev_hooks();
      ASSERT_EQ(d.timers.size(), 1U) << c.name;
      EXPECT_EQ(d.timers[0].first, 3200);
      bool confirmed = false;
      d.ws.show_modal(Modal::confirm("Commit", "Sure?", "OK", [&] { confirmed = true; }));
      // The switch happens after the step was scheduled and before it fires.
      if (c.active == Active::Another) d.ws.active = 1;
      if (c.active == Active::DevelopersClosed) d.ws.remove_conn(0);
      d.fire();
      // The step needs a grid; "confirm" without one does nothing either way.
      EXPECT_FALSE(confirmed) << c.name;
    }
  }
}

TEST(DevRun, GridScriptStepsAreSpacedAndZoomWaitsASecond) {
  DevWorkspace d(Vars{{"TAVIX_DEV_GRID", "a,b,c"}, {"TAVIX_DEV_ZOOM", "-3"}, {"TAVIX_DEV_SELECT", "0,0,5"}});
  d.ws.run_dev_hooks();
  std::vector<int> delays;
  for (const auto& t : d.timers) delays.push_back(t.first);
  // Steps start at 3200 ms and lie 900 ms apart: a at 3200, b at 4100, c at 5000. The zoom's 1000
  // comes last because the list keeps the order of scheduling, not of time.
  EXPECT_EQ(delays, (std::vector<int>{3200, 4100, 5000, 1000})) << "three numbers start no selection";
}

TEST(DevRun, LaterModalsReplaceEarlierOnes) {
  DevWorkspace d(Vars{{"TAVIX_DEV_SETTINGS", "1"}, {"TAVIX_DEV_ABOUT", "1"}});
  d.ws.run_dev_hooks();
  ASSERT_TRUE(d.ws.modal);
  // Both hooks act in one call and the workspace holds a single modal, so the settings page must
  // have been replaced.
  EXPECT_NE(d.ws.modal->modal.kind, Modal::Kind::Settings);
}

}  // namespace
}  // namespace tavix::app
