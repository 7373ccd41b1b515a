// Foreground tasks: results come back on the UI thread, or not at all once
// the view is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/spawn.hpp"

namespace {

asio::awaitable<int> answer() { co_return 42; }

}  // namespace

TEST(Spawn, DeliversTheResultOnTheUiThread) {
  QWidget view;
  std::optional<int> got;
  QThread* done_thread = nullptr;
  tavix::ui::spawn(&view, answer(), [&](tavix_core::Result<int> r) {
    done_thread = QThread::currentThread();
    got = r.ok() ? *r : -1;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }));
  EXPECT_EQ(*got, 42);
  EXPECT_EQ(done_thread, QCoreApplication::instance()->thread());
}

TEST(Spawn, BlockingWorkRunsOffTheUiThread) {
  QWidget view;
  std::optional<bool> off_ui;
  const auto ui_id = std::this_thread::get_id();
  tavix::ui::spawn_blocking(
      &view, [ui_id] { return std::this_thread::get_id() != ui_id; },
      [&](tavix_core::Result<bool> r) { off_ui = r.ok() && *r; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return off_ui.has_value(); }));
  EXPECT_TRUE(*off_ui);
}

TEST(Spawn, DropsTheResultWhenTheViewIsGone) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  bool called = false;
  {
    auto view = std::make_unique<QWidget>();
    tavix::ui::spawn_blocking(
        view.get(),
        [release, finished] {
          while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          finished->store(true);
          return 1;
        },
        [&](tavix_core::Result<int>) { called = true; });
  }
  release->store(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished->load(); }));
  // A later task's result arrives; the first one's never does.
  QWidget other;
  bool later = false;
  tavix::ui::spawn(&other, answer(), [&](tavix_core::Result<int>) { later = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
  QTest::qWait(50);
  EXPECT_FALSE(called);
}

namespace {

asio::awaitable<tavix_core::Result<int>> counted(bool fails) {
  if (fails) co_return tavix_core::Error::message("no rows");
  co_return 7;
}

asio::awaitable<tavix_core::Result<int>> throws() {
  throw std::runtime_error("boom");
  co_return 0;
}

asio::awaitable<tavix_core::Status> checked() { co_return tavix_core::Error::message("refused"); }

// Waits for `fg`'s next posted work and runs it.
bool delivered(tavix::ui::ManualForeground& fg) { return fg.wait_posted(std::chrono::seconds(10)); }

}  // namespace

// A task that returns a Result hands `done` that Result: the work's own error
// stays the work's, the runtime's failure becomes the error, told apart by
// task_died.
TEST(Spawn, DoneGetsOneResultWithTheRuntimesFailureFoldedIn) {
  QWidget view;
  std::vector<tavix_core::Result<int>> got;
  // One at a time: the runtime may finish two tasks in either order.
  tavix::ui::spawn(&view, counted(false), [&](tavix_core::Result<int> r) { got.push_back(std::move(r)); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 1; }));
  tavix::ui::spawn(&view, counted(true), [&](tavix_core::Result<int> r) { got.push_back(std::move(r)); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 2; }));
  tavix::ui::spawn(&view, throws(), [&](tavix_core::Result<int> r) { got.push_back(std::move(r)); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 3; }));
  std::optional<tavix_core::Status> status;
  tavix::ui::spawn(&view, checked(), [&](tavix_core::Status s) { status = std::move(s); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }));

  ASSERT_TRUE(got[0].ok());
  EXPECT_EQ(*got[0], 7);
  ASSERT_FALSE(got[1].ok());
  EXPECT_EQ(got[1].error().text(), "no rows");
  EXPECT_FALSE(tavix::ui::task_died(got[1].error()));
  ASSERT_FALSE(got[2].ok());
  EXPECT_TRUE(tavix::ui::task_died(got[2].error())) << got[2].error().text();
  EXPECT_NE(got[2].error().text().find("boom"), std::string::npos);
  ASSERT_FALSE(status->ok());
  EXPECT_EQ(status->error().text(), "refused");
}

// A model's task: the outcome goes to the model through its foreground,
// flattened; a model gone by the time the work ends gets nothing posted.
TEST(SpawnFor, HandsTheOutcomeToTheLiveModelOnly) {
  struct Model {
    std::vector<tavix_core::Result<int>> outcomes;
  };
  tavix::ui::ManualForeground fg;
  auto model = std::make_shared<Model>();
  tavix::ui::spawn_for(model, fg, counted(true),
                       [](Model& m, tavix_core::Result<int> r) { m.outcomes.push_back(std::move(r)); });
  ASSERT_TRUE(delivered(fg));
  ASSERT_EQ(model->outcomes.size(), 1u);
  ASSERT_FALSE(model->outcomes[0].ok());
  EXPECT_EQ(model->outcomes[0].error().text(), "no rows");

  auto release = std::make_shared<std::atomic<bool>>(false);
  auto gone = std::make_shared<Model>();
  bool called = false;
  tavix::ui::spawn_for(gone, fg, tavix_core::run_blocking([release] {
                         while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         return tavix_core::Result<int>(1);
                       }),
                       [&](Model&, tavix_core::Result<int>) { called = true; });
  gone.reset();
  release->store(true);
  EXPECT_FALSE(fg.wait_posted(std::chrono::milliseconds(300)));
  EXPECT_FALSE(called);
}

// CPU work runs on the foreground's background pool, never inline; its value
// comes back through the queue unless the view went meanwhile.
TEST(SpawnBackground, RunsOnThePoolAndDeliversToALiveView) {
  tavix::ui::ManualForeground fg;
  QWidget view;
  std::optional<std::string> text;
  bool parsed = false, ran = false;
  tavix::ui::spawn_background(
      &view, [] { return std::string(3, 'x'); }, [&](std::string t) { text = std::move(t); }, fg);
  tavix::ui::spawn_background(
      &view, [&ran] { ran = true; }, [&] { parsed = true; }, fg);
  EXPECT_FALSE(ran);
  EXPECT_EQ(fg.background_jobs(), 2u);
  EXPECT_EQ(fg.run_background(), 2u);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(text);
  EXPECT_EQ(fg.drain(), 2u);
  EXPECT_EQ(text, "xxx");
  EXPECT_TRUE(parsed);

  bool late = false;
  {
    QWidget closed;
    tavix::ui::spawn_background(
        &closed, [] { return 1; }, [&](int) { late = true; }, fg);
    fg.run_background();
  }
  fg.drain();
  EXPECT_FALSE(late);
}
