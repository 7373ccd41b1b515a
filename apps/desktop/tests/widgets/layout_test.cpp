// Narrow rows and hints: a row of toolbar buttons never draws a button cut
// in two and lists every button it cuts off; wrapping hints stay whole.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include "layout_check.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/elements.hpp"
#include "widgets/overflow_row.hpp"
#include "widgets/widgets.hpp"

namespace tavix::widgets {
namespace {

TEST(OverflowRowLayout, CutsWholeButtonsAndListsThem) {
  // The widths run from roomy to very narrow, so the same six buttons are checked with different
  // numbers of them cut off.
  for (const int width : {900, 420, 260, 120}) {
    SCOPED_TRACE(width);
    QWidget window;
    auto* col = new QHBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new OverflowRow("more", &window);
    col->addWidget(row);
    std::vector<Button*> buttons;
    for (int i = 0; i < 4; ++i) {
      auto* b =
          tbtn(QString("b%1").arg(i), "play", QString("Button %1").arg(i), theme::PaletteEntry::Text, row->strip());
      // Adding to the layout places the button, while track() makes the row watch it. Both are
      // needed for a button to turn up in cut_off().
      row->row()->addWidget(b);
      row->track(b);
      buttons.push_back(b);
    }
    // Two buttons inside a group count by their place in the row.
    auto* group = segs(row->strip());
    // The group is one item in the row's layout, but its two segments are tracked one by one, so
    // the first can stay in view while the second is listed.
    for (int i = 4; i < 6; ++i) {
      auto* b = seg_sized(QString("b%1").arg(i), QString("Segment %1").arg(i), false, 30, group);
      group->add(b);
      row->track(b);
      buttons.push_back(b);
    }
    row->row()->addWidget(group);
    row->row()->addStretch(1);
    window.resize(width, 40);
    window.show();
    // Positions are settled only once the window is on screen; before that the geometry read below
    // could be stale.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A short run of the event loop lets layout work posted by showing the window finish before
    // cut_off() is read.
    QTest::qWait(10);
    const auto cut = row->cut_off();
    for (Button* b : buttons) {
      SCOPED_TRACE(b->objectName().toStdString());
      const bool listed = std::find(cut.begin(), cut.end(), b) != cut.end();
      // Each button is either drawn whole or offered under "more", never both or neither.
      EXPECT_NE(tavix_test::shown_whole(b, &window), listed);
    }
    // The "more" button is there exactly when it has something to offer.
    EXPECT_EQ(row->more()->isVisible(), !cut.empty());
    if (!cut.empty()) tavix_test::expect_laid_out(&window, {"more"});
  }
}

TEST(WrappingHint, StaysWholeWhenNarrow) {
  for (const int width : {600, 240, 140}) {
    SCOPED_TRACE(width);
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    Look look;
    look.font_px = 12.5F;
    auto* hint = new Chip(look, "Run a statement with Ctrl+Enter  ·  all with Ctrl+Shift+Enter", &window);
    hint->setObjectName("hint");
    // With wrapping on, the height depends on the width, so the layout has to ask for
    // heightForWidth() rather than rely on a fixed size hint.
    hint->set_wraps(true);
    col->addWidget(hint);
    col->addStretch(1);
    window.resize(width, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tavix_test::expect_laid_out(&window, {"hint"});
    // Compared at the width the hint really got: a lower height would cut off its last line.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  }
}

TEST(WrappingHint, EditorPlaceholderWrapsInsideTheEditor) {
  for (const int width : {700, 260}) {
    SCOPED_TRACE(width);
    CodeEditor editor("sql");
    editor.set_placeholder("SELECT …   (Ctrl+Enter runs the statement at the cursor)");
    editor.resize(width, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // The rectangle is in viewport coordinates, which is why it is compared with the viewport and
    // not with the editor's outer frame.
    const QRect text = editor.placeholder_rect();
    EXPECT_TRUE(editor.viewport()->rect().contains(text)) << text.width() << "x" << text.height();
    // Whole division by the font's line height turns the height of the text into a number of
    // lines.
    const int lines = text.height() / QFontMetrics(editor.font()).height();
    // At 700 pixels the text has to fit on one line, and at 260 it has to take more than one.
    EXPECT_EQ(lines > 1, width < 400);
  }
}

}  // namespace
}  // namespace tavix::widgets
