// Window-level actions reached by real keystrokes through the key map, from
// different places of the focus path; the HUD loop and the zoom toast timer.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/build_info.hpp"
#include "app/desktop.hpp"
#include "app/services.hpp"
#include "grid/model/grid_owner.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap.hpp"
#include "keys/keymap_filter.hpp"
#include "query/query_tab_view.hpp"
#include "scoped_hook.hpp"
#include "widgets/palette_now.hpp"
#include "workspace/hud.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/status_bar.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::offline_conn;
using workspace_test::settle;

// Drives a shown workspace window with key events and direct calls, then checks its tabs,
// connection list, modal, HUD and zoom toast. The fixture installs the key map once for the suite
// and builds a new window on a temporary home for each test. `press` focuses a widget, sends it
// the key and settles, so the chosen widget decides where on the focus path the key starts.
// Connections are offline. The timer tests shorten an interval field first and then wait in real
// time.
class Actions : public testing::Test {
 protected:
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }
  Actions() : ws(nullptr, workspace_test::options(home)) {
    ws.resize(1200, 800);
    ws.show();
    // QApplication::focusWidget() gives a widget only while its window is active, and the dialog
    // tests send their keys to that widget.
    ws.activateWindow();
    settle();
  }
  // A keystroke on the focused widget.
  void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    focus->setFocus();
    QTest::keyClick(focus, key, mods);
    settle();
  }
  // Tab 0 is active afterwards, whatever number of tabs was opened.
  void with_tabs(std::size_t n) {
    ws.add_conn(offline_conn("one"));
    for (std::size_t i = 0; i < n; ++i) ws.new_query("");
    ws.activate_tab(0);
    settle();
  }
  // Declared before `ws` because the constructor hands it to the workspace options. Members are
  // destroyed in reverse, so the window goes before its home directory.
  tavix_test::TempHome home;
  Workspace ws;
};

TEST_F(Actions, CmdDigitsSelectTabsByCount) {
  struct Case {
    std::size_t tabs;
    Qt::Key key;
    std::size_t active;
  };
  // Keys 1 to 8 pick the tab at that place if there is one: with 5 tabs, key 4 gives index 3 and
  // key 8 leaves index 0. Key 9 picks the last tab, index 4 of 5. Without tabs the index stays 0.
  const Case kCases[] = {
      {1, Qt::Key_1, 0}, {1, Qt::Key_9, 0}, {2, Qt::Key_3, 0}, {2, Qt::Key_2, 1},
      {5, Qt::Key_9, 4}, {5, Qt::Key_4, 3}, {5, Qt::Key_8, 0}, {0, Qt::Key_1, 0},
  };
  for (const auto& c : kCases) {
    tavix_test::TempHome h;
    // A new window per case, so an active tab left over from one case cannot make the next one
    // pass.
    Workspace w(nullptr, workspace_test::options(h));
    w.show();
    w.activateWindow();
    w.add_conn(offline_conn("one"));
    for (std::size_t i = 0; i < c.tabs; ++i) w.new_query("");
    w.activate_tab(0);
    settle();
    // Read after settling, so syncs still queued by the setup are not counted as the key's.
    std::size_t syncs = w.sync_count();
    press(&w, c.key);
    EXPECT_EQ(w.conns[0].active_tab, c.active) << c.tabs << " tabs, key " << c.key;
    // Redrawn even when nothing changed.
    EXPECT_GT(w.sync_count(), syncs);
  }
}

TEST_F(Actions, CmdWWithoutATabDoesNothing) {
  ws.add_conn(offline_conn("one"));
  settle();
  press(&ws, Qt::Key_W);
  EXPECT_EQ(ws.conns.size(), 1u);
  EXPECT_TRUE(ws.conns[0].tabs.empty());
}

// A tab view that records the commits asked of it.
class CommitRecorder : public QWidget, public grid::GridOwner {
 public:
  explicit CommitRecorder(std::vector<QWidget*>& committed) : committed_(committed) {}
  std::shared_ptr<grid::DataGrid> shown_grid() const override { return nullptr; }
  // Records itself, so a test can tell which of several tabs was asked and not just how often.
  void commit() override { committed_.push_back(this); }

 private:
  std::vector<QWidget*>& committed_;
};

TEST_F(Actions, CmdSInTheSidebarCommitsTheActiveQueryTab) {
  std::vector<QWidget*> committed;
  ws.add_conn(offline_conn("one"));
  for (int i = 0; i < 2; ++i) ws.add_tab(TabView{TabKind::Query, next_tab_id(), new CommitRecorder(committed)});
  ws.activate_tab(0);
  settle();
  // The key starts in the sidebar's filter field, outside both tabs, so the commit has to find its
  // way to the active tab. A size of 1 also shows that the second query tab was left alone.
  press(ws.tree_filter, Qt::Key_S);
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0], ws.conns[0].tabs[0].view.view.data());
  // A server tab ignores it.
  ws.add_tab(TabView{TabKind::Server, next_tab_id(), new QWidget});
  settle();
  press(ws.tree_filter, Qt::Key_S);
  // Still the 1 from the first press: neither the server tab nor a query tab behind it was
  // committed.
  EXPECT_EQ(committed.size(), 1u);
}

TEST_F(Actions, AltCmdCShowsTheListExceptInsideAGrid) {
  with_tabs(1);
  ws.show_connections = false;
  auto* grid = new QWidget(ws.conns[0].tabs[0].view.view.data());
  // A plain widget takes the grid's part: the declared context makes the key map read the chord as
  // the grid's own, and the handler below receives it.
  keys::declare_context(grid, keys::kDataGrid);
  grid->setFocusPolicy(Qt::StrongFocus);
  grid->show();
  bool copied = false;
  keys::on_action(grid, keys::Action::GridCopyValue, [&] { copied = true; });
  settle();
  press(grid, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(copied);
  EXPECT_FALSE(ws.show_connections);
  press(&ws, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(ws.show_connections);
}

// The mend: cmd-w still closes the tab behind a dialog, and then OK does nothing.
TEST_F(Actions, CmdWBehindAConfirmThenOkRunsNothing) {
  with_tabs(1);
  auto* q = ws.conns[0].tabs[0].view.as<query::QueryTabView>();
  int oks = 0;
  // Raised through the tab's own signal rather than show_modal, so the dialog comes from the tab
  // that is closed next.
  Q_EMIT q->tab_event(tab_event::ShowModal{Modal::confirm("Run", "UPDATE t SET a = 1", "Run", [&] { ++oks; })});
  settle();
  ASSERT_TRUE(ws.modal);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus && ws.modal_layer()->isAncestorOf(focus));
  // The key goes to a widget inside the modal layer, yet it still reaches the window's close
  // action.
  press(focus, Qt::Key_W);
  EXPECT_TRUE(ws.conns[0].tabs.empty());
  ASSERT_TRUE(ws.modal);
  // The dialog outlives its tab. Return closes it, but `oks` stays 0 because the tab it would act
  // for is gone.
  press(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(oks, 0);
  EXPECT_FALSE(ws.modal);
}

TEST_F(Actions, EnterConfirmsAndEscapeCancelsThroughTheOverlay) {
  int oks = 0;
  ws.show_modal(Modal::confirm("Run", "x", "Run", [&] { ++oks; }));
  settle();
  press(QApplication::focusWidget(), Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(ws.modal);
  ws.show_modal(Modal::ask_params({{"a", "1", false}, {"b", "2", false}}, [&](std::vector<Param>) { ++oks; }));
  settle();
  press(ws.modal->inputs[1].data(), Qt::Key_Return, Qt::NoModifier);
  // The counter is shared by both dialogs: had Escape run the first callback, this would be 2.
  EXPECT_EQ(oks, 1);
  EXPECT_FALSE(ws.modal);
}

TEST_F(Actions, OpenWebsiteGoesThroughTheDesktop) {
  RecordingDesktop recorder;
  set_desktop(&recorder);
  keys::dispatcher().dispatch(keys::Action::OpenWebsite, &ws);
  // The recorder is a local passed by pointer, so it is taken out again before it goes out of
  // scope.
  set_desktop(nullptr);
  EXPECT_EQ(recorder.urls, std::vector<std::string>{std::string(kWebsite)});
}

TEST_F(Actions, HudToggledTwiceQuicklyKeepsOneLoop) {
  ws.hud_interval_ms = 40;
  press(&ws, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(ws.hud_open);
  // Closes and reopens at once, while a tick of the first loop may still be waiting. That tick
  // must not carry on beside the new loop.
  press(&ws, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  press(&ws, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(ws.hud_open);
  EXPECT_TRUE(ws.hud()->isVisible());
  std::size_t before = ws.hud_ticks();
  QTest::qWait(210);
  std::size_t ticks = ws.hud_ticks() - before;
  // One loop at 40 ms gives about five ticks; two loops would give about ten.
  EXPECT_GE(ticks, 2u);
  // The upper bound separates one loop from two; the low lower bound leaves room for a slow
  // machine.
  EXPECT_LE(ticks, 6u);
  press(&ws, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  // Lets a tick that was already due pass before counting. The next 100 ms span more than two
  // intervals of 40 ms and must add none.
  QTest::qWait(100);
  before = ws.hud_ticks();
  QTest::qWait(100);
  EXPECT_EQ(ws.hud_ticks(), before);
  EXPECT_FALSE(ws.hud()->isVisible());
}

TEST_F(Actions, ZoomToastStaysUntilTheDelayAfterTheLastStep) {
  // The second step comes at 100 ms, so a timer left from the first would hide the toast at 140
  // ms. The restarted one ends at about 240 ms, between the two checks at 180 and 300 ms.
  ws.zoom_flash_ms = 140;
  int steps = 0;
  tavix_test::ScopedHook zoom_in(ws.services().zoom_in, [&] { ++steps; });
  ws.zoom_step([this] { ws.services().zoom_in(); });
  QTest::qWait(100);
  ws.zoom_step([this] { ws.services().zoom_in(); });
  QTest::qWait(80);
  // 180 ms after the first step, 80 after the second: still shown.
  EXPECT_TRUE(ws.zoom_flash);
  QTest::qWait(120);
  EXPECT_FALSE(ws.zoom_flash);
  EXPECT_EQ(steps, 2);
}

TEST_F(Actions, ZoomChipResetsTheZoom) {
  int resets = 0;
  tavix_test::ScopedHook zoom_reset(ws.services().zoom_reset, [&] { ++resets; });
  StatusInfo info;
  info.zoom = 110;
  // The figures go straight to the status bar, so the chip appears without any real zoom change.
  ws.status_bar()->show_info(info, widgets::palette_now());
  QWidget* chip = ws.findChild<QWidget*>("status-zoom");
  ASSERT_TRUE(chip);
  QTest::mouseClick(chip, Qt::LeftButton);
  settle();
  EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace tavix::app
