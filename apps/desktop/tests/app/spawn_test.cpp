// Foreground tasks: results come back on the UI thread, or not at all once
// the view is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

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
