// The shared popup list: optional search, height cap, separators and the
// order of closing and choosing.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "widgets/popup_list.hpp"

namespace tavix::widgets {
namespace {

// Makes n rows labelled "row 0", "row 1" and so on. The default separator_at of -1 matches no
// index, so no row gets a separator.
std::vector<PopupRow> rows(int n, int separator_at = -1) {
  std::vector<PopupRow> out;
  for (int i = 0; i < n; ++i) {
    PopupRow row;
    row.label = QString("row %1").arg(i);
    row.separator_above = i == separator_at;
    out.push_back(row);
  }
  return out;
}

TEST(PopupList, HeightFollowsTheRowsUpToTheCap) {
  struct Case {
    const char* name;
    int rows, separator_at, cap, height;
    bool scrolls;
  };
  // The height is rows × kRowHeight, plus kSeparator for a separator, cut at the cap. An empty
  // list still counts as one row, which leaves room for its message.
  const Case cases[] = {
      {"no rows keep one row for the empty text", 0, -1, 320, PopupRows::kRowHeight, false},
      {"three rows", 3, -1, 320, 3 * PopupRows::kRowHeight, false},
      {"a separator adds its space", 3, 1, 320, 3 * PopupRows::kRowHeight + PopupRows::kSeparator, false},
      {"many rows stop at the cap", 400, 2, 320, 320, true},
      {"a smaller cap", 20, -1, 100, 100, true},
  };
  for (const auto& c : cases) {
    // The first option turns the search field on or off and the last one is the height cap for the
    // list.
    PopupList popup({false, {}, 280, c.cap});
    popup.set_rows(rows(c.rows, c.separator_at));
    popup.show();
    EXPECT_EQ(popup.list()->height(), c.height) << c.name;
    // A scroll bar has a maximum above 0 only when the content is higher than the view, so this
    // tells whether the list scrolls.
    EXPECT_EQ(popup.list()->verticalScrollBar()->maximum() > 0, c.scrolls) << c.name;
  }
}

TEST(PopupList, RowsUnderThePointerAccountForSeparatorsAndScrolling) {
  PopupList popup({false, {}, 280, 320});
  EXPECT_EQ(popup.search_input(), nullptr);
  // The separator lies above row 1: row 0 ends at kRowHeight, then come kSeparator pixels that
  // belong to no row, and then row 1 begins.
  popup.set_rows(rows(50, 1));
  popup.show();
  auto* list = popup.list();
  EXPECT_EQ(list->row_at(QPoint(5, 5)), 0);
  EXPECT_EQ(list->row_at(QPoint(5, PopupRows::kRowHeight + 2)), -1) << "the separator's space is no row";
  EXPECT_EQ(list->row_at(QPoint(5, PopupRows::kRowHeight + PopupRows::kSeparator + 1)), 1);
  // Scrolls by ten row heights. row_at() and row_rect() both work in viewport coordinates, so both
  // have to take the scroll offset into account.
  list->verticalScrollBar()->setValue(10 * PopupRows::kRowHeight);
  EXPECT_EQ(list->row_at(list->row_rect(20).center()), 20);
  // Row 20 has twenty rows and one separator above it; less the ten rows scrolled away, its top is
  // at 10 × kRowHeight + kSeparator.
  EXPECT_EQ(list->row_rect(20).top(), 20 * PopupRows::kRowHeight + PopupRows::kSeparator - 10 * PopupRows::kRowHeight);
}

TEST(PopupList, AClickClosesThePopupBeforeChoosing) {
  PopupList popup({true, "Search", 300, 320});
  ASSERT_NE(popup.search_input(), nullptr);
  EXPECT_EQ(popup.search_input()->placeholderText(), "Search");
  popup.set_rows(rows(5));
  std::vector<QString> typed;
  QObject::connect(&popup, &PopupList::query_changed, [&](const QString& t) { typed.push_back(t); });
  std::optional<std::pair<int, bool>> chosen;
  // Visibility is recorded inside the handler, at the moment of the signal. Checked after the
  // click, it could not tell closing first from closing last.
  QObject::connect(&popup, &PopupList::chosen, [&](int i) { chosen = {i, popup.isVisible()}; });
  popup.open_below(nullptr);
  QTest::keyClicks(popup.search_input(), "ab");
  // Each key sends the whole text so far, not just the new character.
  EXPECT_EQ(typed, (std::vector<QString>{"a", "ab"}));
  // The click goes to the viewport, because that is the widget whose coordinates row_rect() uses.
  QTest::mouseClick(popup.list()->viewport(), Qt::LeftButton, {}, popup.list()->row_rect(3).center());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first, 3);
  EXPECT_FALSE(chosen->second) << "hidden when chosen is emitted";
}

TEST(PopupList, HeadingsAreNeitherHoveredNorChosen) {
  PopupList popup({false, {}, 280, 320});
  auto list_rows = rows(3);
  // A heading stays an ordinary entry in the list and takes up an index, so the row after it is
  // still reported as 1 and not as 0.
  list_rows[0].heading = true;
  popup.set_rows(list_rows);
  std::vector<int> chosen;
  QObject::connect(&popup, &PopupList::chosen, [&](int i) { chosen.push_back(i); });
  popup.open_below(nullptr);
  QTest::mouseClick(popup.list()->viewport(), Qt::LeftButton, {}, popup.list()->row_rect(0).center());
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(popup.isVisible()) << "a heading does not close the menu";
  QTest::mouseClick(popup.list()->viewport(), Qt::LeftButton, {}, popup.list()->row_rect(1).center());
  EXPECT_EQ(chosen, (std::vector<int>{1}));
}

}  // namespace
}  // namespace tavix::widgets
