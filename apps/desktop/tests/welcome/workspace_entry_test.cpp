// The connection list inside the workspace: the menus' New Connection and
// the application icon.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>

#include "about/about.hpp"
#include "app/services.hpp"
#include "home_environment.hpp"
#include "welcome/editor.hpp"
#include "welcome/welcome.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

TEST(WelcomeInWorkspace, NewConnectionShowsTheListWithAnEmptyForm) {
  tavix_test::TempHome home;
  QWidget window;
  auto* ws = new Workspace(&window, workspace_test::options(home));
  Conn conn = workspace_test::offline_conn("Other");
  ws->add_conn(std::move(conn));
  ws->show_connections = false;
  ws->services().new_connection();
  workspace_test::settle();
  EXPECT_TRUE(ws->show_connections);
  ASSERT_TRUE(ws->welcome->form_open());
  EXPECT_TRUE(ws->welcome->form()->form().is_new);
}

TEST(WelcomeInWorkspace, TheAppIconIsSharedAndAboutShowsIt) {
  const QImage& icon = welcome::app_icon();
  EXPECT_EQ(&icon, &welcome::app_icon());
  ASSERT_FALSE(icon.isNull());
  EXPECT_GT(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 200) << "a filled tile";
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "rounded corners";
  // The window's icon draws the same picture at the size asked for.
  const QIcon window_icon = welcome::app_window_icon();
  EXPECT_EQ(window_icon.pixmap(256, 256).toImage().convertToFormat(icon.format()), icon);
  const QImage small = window_icon.pixmap(64, 64).toImage();
  ASSERT_EQ(small.size(), QSize(64, 64));
  EXPECT_GT(qAlpha(small.pixel(32, 32)), 200) << "a filled tile";
  EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0) << "rounded corners";
  QApplication::setWindowIcon(window_icon);
  about::About view;
  auto* shown = view.findChild<QLabel*>("about-icon");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->pixmap().isNull());
}

}  // namespace
}  // namespace tavix::app
