// The dump dialog against both test servers, with a scripted save prompt:
// a saved line, Stop without a file, and a closed dialog that removes its
// partial file.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <fmt/format.h>

#include "app/desktop.hpp"
#include "dump_dialog/dump_dialog.hpp"
#include "session/session_test_support.hpp"
#include "test_support.hpp"
#include "widgets/save_file.hpp"
#include "widgets/ticks.hpp"

namespace tavix::dump_dialog {
namespace {

using session_test::EngineTest;
using tavix_core::Driver;

// Runs real dumps through the view, once per engine. SetUp connects a session and installs prompt_
// as the global save prompt, so a test queues its answer before calling start(). The dump goes on
// after start() returns, so the tests run the Qt event loop with qWaitFor until the model or the
// disk shows the state they need, and then check the line and the files.
class DumpDialogServer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so it has to be
    // checked here before connecting.
    if (HasFatalFailure() || IsSkipped()) return;
    session_ = connect(profile_);
    widgets::set_save_prompt(&prompt_);
  }
  void TearDown() override {
    // prompt_ is a member of the fixture, so the global pointer must be cleared before the fixture
    // is destroyed.
    widgets::set_save_prompt(nullptr);
    EngineTest::TearDown();
  }

  // Creates the table and fills it with ids 1 to rows. The row source differs by engine: a
  // seq_1_to_N sequence table on one side, generate_series on the other.
  void table(const std::string& name, int rows) {
    setup(fmt::format("CREATE TABLE {} (id INT PRIMARY KEY, name VARCHAR(40))", name));
    if (rows == 0) return;
    setup(is_mysql() ? fmt::format("INSERT INTO {} SELECT seq, CONCAT('row ', seq) FROM seq_1_to_{}", name, rows)
                     : fmt::format("INSERT INTO {} SELECT g, 'row ' || g FROM generate_series(1, {}) g", name, rows));
  }

  std::unique_ptr<DumpDialogView> view(std::optional<std::string> object) {
    return std::make_unique<DumpDialogView>(DumpDialog(db_, std::move(object)), session_, widgets::timer_ticks());
  }

  // Dereferences the job, so call it only once the model has one.
  std::string line(DumpDialogView& v) { return job_line(*v.model().job, Clock::now()).text; }

  std::shared_ptr<tavix_core::Session> session_;
  widgets::ScriptedSavePrompt prompt_;
  tavix_test::TempDir dir_;
};

TEST_P(DumpDialogServer, ADumpShowsTheSavedLine) {
  table("orders", 3);
  const auto path = dir_.path() / "orders.sql";
  prompt_.answers.push_back({path, {}});
  auto v = view(std::string("orders"));
  v->start();
  // Both conditions are needed: before the job exists the model isn't running either, and the wait
  // would end too early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->model().job && !v->model().running(); }, 30000));
  // Only the start of the line is compared, since the size and duration after it vary.
  EXPECT_EQ(line(*v).rfind("Saved 1 table · 3 rows · ", 0), 0u) << line(*v);
  ASSERT_EQ(prompt_.asked.size(), 1u);
  EXPECT_EQ(prompt_.asked[0].name.rfind(db_ + ".orders-", 0), 0u) << prompt_.asked[0].name;
  EXPECT_TRUE(std::filesystem::exists(path));

  app::RecordingDesktop desktop;
  app::set_desktop(&desktop);
  auto* reveal = v->findChild<QAbstractButton*>("dump-reveal");
  ASSERT_TRUE(reveal && !reveal->isHidden());
  reveal->click();
  // The recording desktop is a local, so it is uninstalled before it goes out of scope.
  app::set_desktop(nullptr);
  EXPECT_EQ(desktop.revealed, std::vector<std::filesystem::path>{path});
}

TEST_P(DumpDialogServer, CancelledPromptStartsNothing) {
  auto v = view(std::nullopt);
  v->start();  // the prompt runs dry: cancelled
  // Gives queued work a chance to run, so that a missing job means nothing started, not that it
  // hasn't started yet.
  QTest::qWait(50);
  EXPECT_FALSE(v->model().job);
  EXPECT_EQ(prompt_.asked.size(), 1u);
}

TEST_P(DumpDialogServer, StopWritesNoFile) {
  // Many rows keep the dump going long enough to be seen running and then stopped.
  table("big", 300000);
  const auto path = dir_.path() / "big.sql";
  prompt_.answers.push_back({path, {}});
  auto v = view(std::nullopt);
  v->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->model().running(); }, 10000));
  auto* stop = v->findChild<QAbstractButton*>("dump-stop");
  ASSERT_TRUE(stop && !stop->isHidden());
  auto* data = v->findChild<QWidget*>("dump-data");
  ASSERT_TRUE(data);
  EXPECT_FALSE(data->graphicsEffect() == nullptr) << "option rows are disabled while running";
  stop->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v->model().running(); }, 30000));
  EXPECT_EQ(line(*v), "Stopped. No file was written.");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
}

TEST_P(DumpDialogServer, ClosingWhileRunningRemovesThePartialFile) {
  table("big", 300000);
  const auto path = dir_.path() / "closed.sql";
  const std::filesystem::path partial = path.string() + ".partial";
  prompt_.answers.push_back({path, {}});
  auto v = view(std::nullopt);
  v->start();
  // Waiting for the partial file makes sure the view is closed in the middle of writing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(partial); }, 30000));
  v.reset();
  // The view is gone by now, so the disk is the only place left to watch for the clean-up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(partial); }, 30000));
  // A partial file would also vanish if it were renamed to its final path. The extra wait and the
  // check after it tell removal from completion.
  QTest::qWait(200);
  EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Engines, DumpDialogServer, testing::Values(Driver::Mysql, Driver::Postgres),
                         session_test::engine_param_name);

}  // namespace
}  // namespace tavix::dump_dialog
