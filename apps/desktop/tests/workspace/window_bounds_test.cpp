// The first window's bounds on screens of every size, and the narrowest
// layout where the row inspector yields to the tab.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "workspace/state.hpp"
#include "workspace/window_bounds.hpp"

namespace tavix::app {
namespace {

TEST(WindowBounds, FitsTheAvailableArea) {
  struct Case {
    const char* name;
    QRect available;
    QMargins frame;
    QRect client;
  };
  const Case cases[] = {
      {"room: centred", {0, 0, 1920, 1080}, {}, {240, 90, 1440, 900}},
      {"room with a panel above", {0, 28, 1920, 1052}, {}, {240, 104, 1440, 900}},
      {"room for the frame too", {0, 0, 1600, 1000}, {4, 30, 4, 4}, {80, 63, 1440, 900}},
      {"small screen: the whole area", {0, 0, 1024, 700}, {}, {0, 0, 1024, 700}},
      {"small screen: the frame on it", {0, 0, 1024, 700}, {4, 30, 4, 4}, {4, 30, 1016, 666}},
      {"narrow only", {0, 0, 1280, 1024}, {}, {0, 62, 1280, 900}},
      {"low only", {0, 0, 1920, 768}, {}, {240, 0, 1440, 768}},
      {"second screen at an offset", {1920, 24, 1366, 744}, {}, {1920, 24, 1366, 744}},
      {"no screen", {}, {}, {0, 0, 1440, 900}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect got = window_bounds(kWindowSize, c.available, c.frame);
    EXPECT_EQ(got, c.client);
    if (!c.available.isEmpty()) {
      EXPECT_TRUE(c.available.contains(got.marginsAdded(c.frame)));
    }
  }
}

// The offscreen platform's screen (800×800) is smaller than the window.
TEST(WindowBounds, MainWindowOnASmallScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const QRect area = screen->availableGeometry();
  ASSERT_LT(area.width(), kWindowSize.width());
  QMainWindow window;
  window.setMinimumSize(kWindowMinimum);
  place_window(window);
  window.show();
  // Placed for its frame before it showed: nothing left to move.
  const QRect shown = window.frameGeometry();
  EXPECT_TRUE(area.contains(shown)) << shown.width() << "x" << shown.height();
  keep_frame_on_screen(window);
  EXPECT_EQ(window.frameGeometry(), shown);
  // The frame (the offscreen platform draws one) takes the whole area.
  EXPECT_EQ(window.frameGeometry().size(), area.size());
  EXPECT_LE(window.minimumWidth(), area.width());
  EXPECT_LE(window.minimumHeight(), area.height());
}

TEST(NarrowLayout, InspectorYieldsToTheTab) {
  struct Case {
    int main_width;
    bool library, fits;
  };
  // 1024 px window: rail 48 + sidebar 264 + handle 4 leave 708; 1440 leave 1124.
  const Case cases[] = {
      {708, false, false}, {708, true, false},  {1124, false, true}, {1124, true, true},
      {760, false, true},  {759, false, false}, {1000, true, true},  {999, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.main_width << " library " << c.library);
    EXPECT_EQ(inspector_fits(c.main_width, c.library), c.fits);
  }
}

}  // namespace
}  // namespace tavix::app
