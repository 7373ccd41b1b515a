// The backup tab at the tab sizes of a 1024×700 and a 1440×900 window: its
// tab names, the Back Up form's buttons and a long error drawn whole.

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "backup/backup_tab.hpp"
#include "layout_check.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"
#include "widgets/elements.hpp"
#include "widgets/widgets.hpp"

namespace {

namespace bk = tavix::backup;

// One pass is not enough, since handling events can post new ones, such as a layout that follows a
// resize. Three rounds with a short wait let these run out before sizes are read.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

class BackupLayout : public ::testing::Test {
 protected:
  // Declared first because the store's path is built from it; members are destroyed in reverse
  // order, so the folder also outlives the store.
  tavix_test::TempHome home_;
  tavix_test::ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  tavix_test::ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  std::shared_ptr<tavix_core::config::ConnectionStore> store_ = tavix_core::config::ConnectionStore::open_at(
      home_.path() / "connections.json", tavix_core::memory_secret_store());
};

TEST_F(BackupLayout, TabsButtonsAndErrorsAreWholeAtWindowSizes) {
  // Lives for the whole test, as the text widths measured below depend on the font in use.
  const tavix_test::AppFont font;
  const QString error = QString::fromUtf8(
      "Access denied for user 'backup_operator'@'10.20.30.40' (using password: YES) while listing the databases of "
      "the server: check the account's grants and try again");
  for (const auto& size : tavix_test::kTabSizes) {
    SCOPED_TRACE(size.name);
    bk::BackupTabView tab(store_, std::nullopt);
    tab.resize(size.size);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    // Written straight into the view model, so no server has to refuse a login; the sync below
    // carries it to the label.
    tab.view().backup.databases_error = error.toStdString();
    tab.sync();
    settle();
    // A window grows to the minimum size its layout asks for, so content that is too wide or tall
    // shows up as a different size here.
    EXPECT_EQ(tab.size(), size.size) << "asks for no more room than the tab has";

    // The tab names: each segment as wide as its text.
    tavix_test::expect_laid_out(&tab, {"t-b", "t-r", "t-h", "t-s"});
    for (const char* id : {"t-b", "t-r", "t-h", "t-s"}) {
      auto* seg = tab.findChild<tavix::widgets::Button*>(id);
      ASSERT_TRUE(seg) << id;
      tavix_test::expect_text_room(seg, tavix::widgets::look_font(seg->look(), seg), seg->text(), seg->look().pad_x);
    }

    // The form's controls, each scrolled into view in turn.
    auto* body = tab.findChild<QScrollArea*>("backup-body");
    ASSERT_TRUE(body);
    for (const char* id : {"sc-s", "sc-t", "sc-i", "b-pick", "b-reveal", "b-start", "b-sched"}) {
      auto* w = tab.findChild<QWidget*>(id);
      ASSERT_TRUE(w) << id;
      // The form is longer than its scroll area may show, so each control is brought into view
      // before its place in the tab is checked.
      body->ensureWidgetVisible(w, 0, 0);
      settle();
      tavix_test::expect_laid_out(&tab, {id});
    }
    for (const char* id : {"b-pick", "b-reveal"}) {
      // Not tested for null, since the loop above has already asserted that both ids exist.
      auto* b = tab.findChild<tavix::widgets::Button*>(id);
      tavix_test::expect_text_room(b, tavix::widgets::look_font(b->look(), b), b->text(), b->look().pad_x);
    }

    // The error wraps inside the tab: every line of it drawn.
    QLabel* shown = nullptr;
    for (auto* l : tab.findChildren<QLabel*>())
      if (l->text() == error) shown = l;
    ASSERT_TRUE(shown);
    body->ensureWidgetVisible(shown, 0, 0);
    settle();
    EXPECT_TRUE(tavix_test::shown_whole(shown, &tab));
    EXPECT_TRUE(shown->wordWrap());
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << "no line cut";
    // Twice the font height less a few pixels: with a height of 16 the label must exceed 28, which
    // a single line cannot reach.
    EXPECT_GT(shown->height(), 2 * shown->fontMetrics().height() - 4) << "on more than one line";
  }
}

}  // namespace
