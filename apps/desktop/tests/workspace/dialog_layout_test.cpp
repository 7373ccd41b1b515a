// Hosted dialogs in a 1024×700 and a 1440×900 window: the join builder's
// buttons stay inside the window while its body scrolls, and the dump
// dialog keeps its rows apart once a dump has finished.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "dump_dialog/dump_dialog.hpp"
#include "join_builder/view.hpp"
#include "layout_check.hpp"
#include "shop_catalog.hpp"
#include "widgets/checkbox.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

// Opens each hosted dialog in a real workspace window, once for each size in kWindowSizes, and
// measures the laid-out widgets. The fixture makes the window, show_modal puts the view into the
// modal layer's box, and the checks read geometry from that box. Geometry is valid only after
// pending layout events have run, so settle comes between each change and its measurements.
void settle() {
  // One pass over the event queue can post further layout requests, so several passes run, with at
  // least 40 ms of waiting in total.
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

class DialogLayout : public testing::Test {
 protected:
  // A window of `size`; false when it would not take that size.
  bool window_of(QSize size) {
    ws = std::make_unique<Workspace>(nullptr, workspace_test::options(home));
    ws->resize(size);
    ws->show();
    settle();
    // The window system may refuse or clamp a size, and the height checks would then compare
    // against the wrong window.
    return ws->size() == size;
  }
  QWidget* box() const { return ws->modal_layer()->box(); }

  tavix_test::TempHome home;
  tavix_test::AppFont font;
  // Declared last, so it is destroyed first, while the home and the font are still there.
  std::unique_ptr<Workspace> ws;
};

TEST_F(DialogLayout, TheJoinBuildersButtonsStayInTheWindowAndItsBodyScrolls) {
  for (const auto& size : tavix_test::kWindowSizes) {
    SCOPED_TRACE(size.name);
    ASSERT_TRUE(window_of(size.size));
    join_builder::JoinBuilder::Options o;
    o.database = "shop";
    o.first = "orders";
    o.second = "customers";
    auto opened = join_builder::open_builder(std::move(o), nullptr);
    opened.builder->loaded(join_builder::test::shop());
    // Made without a parent, the view is a top-level window of its own until the box takes it in,
    // so it stays hidden until then.
    opened.view->hide();
    ws->show_modal(Modal::hosted(opened.view, opened.view, 1120));
    settle();
    ASSERT_TRUE(box());
    EXPECT_TRUE(ws->rect().contains(box()->geometry()));
    tavix_test::expect_laid_out(box(),
                                {"jb-header", "jb-body", "jb-footer", "jb-close", "jb-copy", "jb-insert", "jb-run"});
    // Shorter than its body needs, the dialog scrolls the body and keeps
    // header and footer; where the window has room nothing scrolls.
    auto* body = box()->findChild<QScrollArea*>("jb-body");
    ASSERT_TRUE(body);
    const bool short_window = box()->height() < join_builder::JoinBuilderView::kHeight;
    // The 700 pixel window has to give a shortened box and the 900 pixel one a box of full height.
    EXPECT_EQ(short_window, size.size.height() < 800);
    // A scroll bar's maximum is 0 when the content fits, so a value above 0 means there is
    // something to scroll.
    EXPECT_EQ(body->verticalScrollBar()->maximum() > 0, short_window);
    auto* hero = box()->findChild<QWidget*>("jb-hero");
    ASSERT_TRUE(hero);
    EXPECT_TRUE(tavix_test::shown_whole(hero, ws.get()));
    if (short_window) {
      body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
      settle();
      auto* sql = box()->findChild<QWidget*>("jb-sql");
      ASSERT_TRUE(sql);
      EXPECT_TRUE(tavix_test::shown_whole(sql, ws.get())) << "the preview is reached by scrolling";
    }
    // Assigning a new window in window_of frees the old one only after the new one is built; the
    // reset keeps two workspaces from sharing the home at once.
    ws.reset();
  }
}

TEST_F(DialogLayout, TheDumpDialogKeepsItsRowsApartOnceTheDumpHasFinished) {
  for (const auto& size : tavix_test::kWindowSizes) {
    SCOPED_TRACE(size.name);
    ASSERT_TRUE(window_of(size.size));
    auto* view = dump_dialog::make_dump_dialog(nullptr, "shop", std::nullopt);
    view->hide();
    ws->show_modal(Modal::hosted(view, view, 560));
    settle();
    // Taken after settling, so the later growth comes from the finished job alone.
    const int before = box()->height();

    dump_dialog::Job job;
    job.path = "/tmp/shop-20250301-0200.sql";
    job.started = dump_dialog::Clock::now();
    tavix_core::dump::DumpSummary summary;
    summary.path = job.path;
    summary.tables = 12;
    summary.rows = 125'400;
    summary.bytes = 18'400'000;
    summary.foreign_keys_left_out = 2;
    job.finish(summary, dump_dialog::Clock::now());
    view->model().job = std::move(job);
    // The job was written straight into the model; sync makes the view show it.
    view->sync();
    settle();

    EXPECT_GT(box()->height(), before) << "the box grows by the finished job's lines";
    EXPECT_TRUE(ws->rect().contains(box()->geometry()));
    tavix_test::expect_laid_out(box(), {"dump-structure", "dump-data", "dump-drop", "dump-line", "dump-reveal",
                                        "dump-note", "dump-close", "dump-save"});
    for (const char* id : {"dump-structure", "dump-data", "dump-drop"})
      EXPECT_EQ(box()->findChild<widgets::CheckRow*>(id)->height(), 30) << id;
    ws.reset();
  }
}

}  // namespace
}  // namespace tavix::app
