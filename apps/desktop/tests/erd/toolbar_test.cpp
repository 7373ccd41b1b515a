// The toolbar: roomy or compact, its texts, and a click on every element
// reaching its action, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "erd/erd_view.hpp"
#include "erd/model/toolbar.hpp"
#include "erd/toolbar_view.hpp"
#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "home_environment.hpp"
#include "layout_check.hpp"
#include "view_fixture.hpp"
#include "widgets/overflow_row.hpp"

namespace {

// Checks the toolbar's width rules and texts as plain functions, then clicks the real buttons in
// an offscreen view and looks at what changed in the tab. Most clicks are preceded by writes
// straight to the tab, which after_input() carries over to the toolbar. Designer mode is tested
// with a fake that records its calls, and the layout test narrows the view until controls move
// into the overflow menu. The temporary home is registered while globals are initialised, before
// the tests run; GoogleTest owns and deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

TEST(Toolbar, RoomyOrCompact) {
  struct Case {
    float width;
    bool designer, focused, roomy, compact;
  };
  // The bar is roomy from 1000 wide, or from 1320 in designer mode. Widths of 0 and below count as
  // roomy too. Compact needs more than a lack of room: at 999 it holds only with a focus, and at
  // 1319 designer mode alone is enough.
  const Case cases[] = {
      {0, false, true, true, false},    {999, false, false, false, false}, {999, false, true, false, true},
      {1000, false, true, true, false}, {1319, true, false, false, true},  {1320, true, false, true, false},
      {-5, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " designer " << c.designer << " focused " << c.focused);
    EXPECT_EQ(tavix::erd::toolbar_roomy(c.width, c.designer), c.roomy);
    EXPECT_EQ(tavix::erd::toolbar_compact(c.width, c.designer, c.focused), c.compact);
  }
}

TEST(Toolbar, Texts) {
  EXPECT_EQ(tavix::erd::review_label(0, true), "Review & Apply");
  EXPECT_EQ(tavix::erd::review_label(3, true), "Review & Apply (3)");
  EXPECT_EQ(tavix::erd::review_label(0, false), "Review");
  EXPECT_EQ(tavix::erd::review_label(2, false), "Review (2)");
  EXPECT_EQ(tavix::erd::zoom_percent(1), "100%");
  // Pins the rounding of halves: 12.5 gives 12 and 13.5 gives 14, whereas rounding halves up would
  // give 13 for the first.
  EXPECT_EQ(tavix::erd::zoom_percent(0.125f), "12%");
  EXPECT_EQ(tavix::erd::zoom_percent(0.135f), "14%");
  EXPECT_EQ(tavix::erd::zoom_percent(2.5f), "250%");
  // The point lies 40% of the way across and down the canvas, 400 and 240 pixels. Divided by the
  // zoom of 2 and added to the pan, that is 210 and 140 in world units.
  auto p = tavix::erd::new_table_point(10, 20, 2, {0, 0, 1000, 600});
  EXPECT_FLOAT_EQ(p.first, 10 + 400 / 2.0f);
  EXPECT_FLOAT_EQ(p.second, 20 + 240 / 2.0f);
  EXPECT_EQ(tavix::erd::designer_tip(true, false), "Designer mode is off: this connection is read-only");
  EXPECT_EQ(tavix::erd::designer_tip(false, true), "Leave designer mode");
}

// A view 1400 wide, past the 1320 that designer mode needs for a roomy bar, so the buttons can be
// clicked on the bar itself.
struct Shown : erd_test::ShownView {
  // Borrowed: the tab owns the designer. It is null until a test installs one and must not be used
  // once the tab has dropped it.
  erd_test::FakeDesigner* fake = nullptr;
  explicit Shown(bool read_only = false) : ShownView("toolbar-test", "shop", read_only, 1400) {}
  // Finds the element by its object name and refuses a hidden one, because a user could not click
  // it. A failed ASSERT here leaves only this helper, so the calling test carries on. Pending
  // events are run before returning, so callers can check results at once.
  void click(const char* id) {
    auto* w = view->findChild<QWidget*>(id);
    ASSERT_TRUE(w) << id;
    ASSERT_TRUE(w->isVisible()) << id;
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
  }
};

TEST(Toolbar, EveryElementReachesItsAction) {
  Shown s;
  auto& t = s.tab();
  // An animation still running from the opening would change the zoom underneath the cases.
  t.anim.reset();
  struct Case {
    const char* id;
    std::function<void(tavix::erd::ErdTab&)> before;
    std::function<void(tavix::erd::ErdTab&)> check;
  };
  // The cases share one tab and run in order, so each leaves its state to the next. "erd-d-all"
  // comes third for that reason: its 0 is then a change from 2 and not just the starting value.
  const Case cases[] = {
      {"erd-d-keys", nullptr, [](auto& t) { EXPECT_EQ(t.detail, 1); }},
      {"erd-d-names", nullptr, [](auto& t) { EXPECT_EQ(t.detail, 2); }},
      {"erd-d-all", nullptr, [](auto& t) { EXPECT_EQ(t.detail, 0); }},
      {"erd-zoom-in", [](auto& t) { t.zoom = 1; }, [](auto& t) { EXPECT_FLOAT_EQ(t.zoom, 1.25f); }},
      {"erd-zoom-out", [](auto& t) { t.zoom = 1; }, [](auto& t) { EXPECT_FLOAT_EQ(t.zoom, 0.8f); }},
      {"erd-zoom-pct", [](auto& t) { t.zoom = 0.3f; }, [](auto& t) { EXPECT_FLOAT_EQ(t.zoom, 1); }},
      {"erd-fit", [](auto& t) { t.anim.reset(); }, [](auto& t) { EXPECT_TRUE(t.anim); }},
      // The next frame lays everything out again, which clears the manual flag.
      {"erd-layout", [](auto& t) { t.saved.manual = true; },
       [](auto& t) { EXPECT_TRUE(t.force_layout || !t.saved.manual); }},
      {"erd-depth-2", [](auto& t) { t.set_focus(std::string("users")); }, [](auto& t) { EXPECT_EQ(t.depth, 2u); }},
      {"erd-focus-x", [](auto& t) { t.set_focus(std::string("users")); }, [](auto& t) { EXPECT_FALSE(t.focus); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.before) c.before(t);
    s.view->after_input();
    s.click(c.id);
    c.check(t);
  }
  // The zoom text follows the zoom.
  t.zoom = 0.5f;
  s.view->after_input();
  auto* pct = s.view->findChild<QAbstractButton*>("erd-zoom-pct");
  EXPECT_EQ(pct->text(), "50%");
  // Also the zoom that Fit animates to.
  t.zoom = 2;
  s.view->after_input();
  s.click("erd-fit");
  // Fit only starts an animation, so the final zoom is known once `anim` is empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.anim; }, 5000));
  QTest::qWait(30);
  // Without this check, a Fit that left the zoom at 2 would still pass the comparison of texts
  // below.
  EXPECT_NE(t.zoom, 2);
  EXPECT_EQ(pct->text().toStdString(), tavix::erd::zoom_percent(t.zoom));
}

TEST(Toolbar, DesignerControls) {
  Shown s;
  // The raw pointer is taken before ownership moves to the tab, so the test can still reach the
  // fake.
  s.tab().designer = [&] {
    auto d = std::make_unique<erd_test::FakeDesigner>();
    s.fake = d.get();
    return d;
  }();
  s.fake->staged = {"CREATE TABLE a (id int)", "ALTER TABLE b ADD c int"};
  s.view->after_input();
  auto* review = s.view->findChild<QAbstractButton*>("erd-review");
  ASSERT_TRUE(review && review->isVisible());
  EXPECT_EQ(review->text(), "Review & Apply (2)");
  s.click("erd-review");
  EXPECT_TRUE(s.fake->review_open);
  s.click("erd-add-table");
  ASSERT_EQ(s.fake->calls.size(), 1u);
  // rfind() with position 0 tests for a prefix; the arguments recorded after the name are left
  // open.
  EXPECT_EQ(s.fake->calls[0].rfind("new_table ", 0), 0u);
  // With two statements staged, the first click must keep the designer. Once the list is emptied,
  // the same click removes it, and s.fake is not used after that.
  s.click("erd-designer");
  EXPECT_TRUE(s.tab().designer) << "staged changes: the toggle asks first";
  s.fake->staged.clear();
  s.click("erd-designer");
  EXPECT_FALSE(s.tab().designer) << "nothing staged: the toggle leaves designer mode";
  EXPECT_FALSE(s.view->findChild<QWidget*>("erd-review")->isVisible());
}

TEST(Toolbar, ReadOnlyRefusesDesignerMode) {
  Shown s(true);
  s.click("erd-designer");
  EXPECT_FALSE(s.tab().designer);
  EXPECT_EQ(s.toasts, std::vector<std::string>{"This connection is read-only, so designer mode is unavailable."});
  EXPECT_EQ(s.view->findChild<QWidget*>("erd-designer")->toolTip(),
            "Designer mode is off: this connection is read-only");
}

}  // namespace

namespace layout {

// The tab's width beside the sidebar at 1024×700 (the inspector yields
// there), at 1440×900 with the inspector open, and the narrowest tab: each
// control is drawn whole or offered under "⋯", and none covers another.
TEST(ToolbarLayout, NarrowTabsOverflowIntoMore) {
  const char* ids[] = {"erd-d-all",    "erd-d-keys",  "erd-d-names", "erd-layout", "erd-zoom-out",
                       "erd-zoom-pct", "erd-zoom-in", "erd-fit",     "erd-export", "erd-designer"};
  for (const int width : {824, 708, 460}) {
    SCOPED_TRACE(width);
    erd_test::ShownView shown("toolbar-layout", "shop", false, width);
    QTest::qWait(30);
    tavix::erd::ErdToolbar* toolbar = shown.view->toolbar();
    ASSERT_TRUE(toolbar);
    // The buttons the row has moved under "⋯" at this width. The others are collected in `whole`
    // and must be laid out completely.
    const auto cut = toolbar->row()->cut_off();
    std::vector<std::string> whole;
    for (const char* id : ids) {
      auto* b = toolbar->findChild<tavix::widgets::Button*>(id);
      ASSERT_TRUE(b) << id;
      const bool listed = std::find(cut.begin(), cut.end(), b) != cut.end();
      if (!listed) whole.emplace_back(id);
      // At the two window sizes the switch and the zoom stay on the bar.
      if (width >= 708 && std::string(id).rfind("erd-d-", 0) == 0) {
        EXPECT_FALSE(listed) << id;
      }
    }
    tavix_test::expect_laid_out(toolbar, whole);
    // The "⋯" button is checked only when something was cut off.
    if (!cut.empty()) tavix_test::expect_laid_out(toolbar, {"erd-more"});
  }
}

}  // namespace layout
