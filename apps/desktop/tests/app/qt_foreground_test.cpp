// The application's foreground over Qt's event loop: timer loops end when
// their tick says so or when dropped; posted work runs on the UI thread.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

#include "app/qt_foreground.hpp"

namespace tavix::ui {
namespace {

void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(QtForeground, LoopsEndByTheirTickOrWhenDropped) {
  QtForeground fg;
  int a = 0, b = 0;
  auto first = fg.every(std::chrono::milliseconds(5), [&] { return ++a < 3; });
  auto second = fg.every(std::chrono::milliseconds(5), [&] {
    ++b;
    return true;
  });
  spin(120);
  EXPECT_EQ(a, 3);
  EXPECT_GT(b, 2);
  second.reset();
  const int seen = b;
  spin(60);
  EXPECT_EQ(b, seen);
}

TEST(QtForeground, PostedWorkRunsOnTheUiThread) {
  QtForeground fg;
  std::thread::id ran;
  std::thread worker([&] { fg.post([&] { ran = std::this_thread::get_id(); }); });
  worker.join();
  spin(30);
  EXPECT_EQ(ran, std::this_thread::get_id());
}

}  // namespace
}  // namespace tavix::ui
