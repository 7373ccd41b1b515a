// The table picker: ranking of choices by the search text, and the chooser
// on the shared popup list (opening, the shared search text, clicks).

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <fmt/format.h>

#include "join_builder/model/join_builder.hpp"
#include "join_builder/picker.hpp"
#include "widgets/elements.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::join_builder {
namespace {

// Tests the table picker in two layers: the ranking of choices by a query as a plain function,
// then the chooser driven by key presses and mouse clicks. A ranking holds indexes into the
// caller's list, and labels turns them back into text so that the cases read as names. The pickers
// of one builder share the search text kept in that builder, so opening one has to clear what was
// typed in another. Row ids and shown() use the caller's indexes too, which is how a filtered row
// still leads to its own choice.
std::vector<std::string> labels(const std::vector<PickChoice>& choices, const Ranking& r) {
  std::vector<std::string> out;
  for (auto i : r.order) out.push_back(choices[i].label);
  return out;
}

// The last field marks a suggested choice. It is false for each entry here, so these lists have no
// suggested part and get no separator.
std::vector<PickChoice> plain(std::initializer_list<const char*> names) {
  std::vector<PickChoice> out;
  for (const char* n : names) out.push_back({n, n, "", false});
  return out;
}

TEST(PickerRanking, OrdersChoicesBySearchText) {
  struct Case {
    const char* name;
    std::vector<PickChoice> choices;
    const char* query;
    std::vector<std::string> shown;
  };
  // A choice that does not match is left out, not moved to the end, so "qqq" gives an empty list.
  // The labels ab2, ab1 and ab3 tie on "ab" and must not fall back to alphabetical order.
  const Case cases[] = {
      {"empty query keeps the caller's order", plain({"zeta", "alpha", "mid"}), "", {"zeta", "alpha", "mid"}},
      {"only spaces is the empty query", plain({"zeta", "alpha"}), "   ", {"zeta", "alpha"}},
      {"exact above prefix", plain({"orders_archive", "orders"}), "orders", {"orders", "orders_archive"}},
      {"capitals rank like small letters", plain({"orders_archive", "Orders"}), "ORDERS", {"Orders", "orders_archive"}},
      {"word start after a dot above contains",
       plain({"xcustomerx", "o.customer_id"}),
       "cust",
       {"o.customer_id", "xcustomerx"}},
      {"equal scores keep the caller's order", plain({"ab2", "ab1", "ab3"}), "ab", {"ab2", "ab1", "ab3"}},
      {"no match", plain({"orders", "customers"}), "qqq", {}},
      {"no choices", {}, "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(labels(c.choices, rank_choices(c.choices, c.query)), c.shown) << c.name;
}

TEST(PickerRanking, SeparatorOnlyAboveTheFirstPlainChoiceOfAnEmptyQuery) {
  std::vector<PickChoice> mixed = {
      {"o", "orders", "", true}, {"i", "invoices", "", true}, {"c", "customers", "", false}, {"n", "notes", "", false}};
  // The separator is a row position: orders and invoices are suggested and take rows 0 and 1, so
  // the line belongs above row 2, customers.
  EXPECT_EQ(rank_choices(mixed, "").separator, 2u);
  EXPECT_EQ(rank_choices(mixed, " ").separator, 2u);
  EXPECT_FALSE(rank_choices(mixed, "o").separator) << "typing removes the separator";
  EXPECT_FALSE(rank_choices(plain({"a", "b"}), "").separator) << "nothing suggested";
  std::vector<PickChoice> all = {{"a", "a", "", true}};
  EXPECT_FALSE(rank_choices(all, "").separator) << "nothing plain";
}

// The redraw hook keeps the bare log pointer, so the log must outlive the builder.
std::shared_ptr<JoinBuilder> model(std::vector<std::string>* log = nullptr) {
  JoinBuilder::Options options;
  options.first = "orders";
  if (log) options.host.redraw = [log] { log->push_back("redraw"); };
  return std::make_shared<JoinBuilder>(std::move(options));
}

TEST(Picker, OpeningResetsTheSharedSearchAndAClickClosesThenCalls) {
  std::vector<std::string> log;
  auto b = model(&log);
  QWidget host;
  auto* tables = picker(
      b, "jb-base", "orders", "Search tables",
      {{"orders", "orders", "3 cols", false}, {"customers", "customers", "", false}},
      [&](JoinBuilder& j, const std::string& v) {
        log.push_back("callback " + v);
        // The search text is still there while the callback runs. It is cleared when a picker
        // opens, not when one closes on a click.
        EXPECT_FALSE(j.search.text().empty());
      },
      230, &host);
  auto* columns = picker(b, "jb-l0-0", "id", "Search columns", {{"c.id", "c.id", "", false}}, {}, 150, &host);
  host.show();
  EXPECT_EQ(tables->trigger()->objectName(), "jb-base-btn");
  EXPECT_EQ(tables->trigger()->size(), QSize(230, 36));
  EXPECT_GE(columns->popup()->width(), 280) << "the list is at least 280 px wide";

  // Leaves "id" in the shared search text, so that the next picker has something to reset.
  columns->open();
  QTest::keyClicks(columns->popup()->search_input(), "id");
  EXPECT_EQ(b->search.text(), "id");
  columns->popup()->hide();

  tables->trigger()->click();
  ASSERT_TRUE(tables->popup()->isVisible());
  // The input field and the builder each hold the text and the placeholder, so both sides are
  // checked after opening.
  EXPECT_EQ(tables->popup()->search_input()->text(), "");
  EXPECT_EQ(tables->popup()->search_input()->placeholderText(), "Search tables");
  EXPECT_EQ(b->search.text(), "");
  EXPECT_EQ(b->search.placeholder(), "Search tables");

  auto* list = tables->popup()->list();
  EXPECT_EQ(list->row_with_id("pick-0"), 0);
  EXPECT_EQ(list->row_with_id("pick-1"), 1);
  QTest::keyClicks(tables->popup()->search_input(), "CUST");
  ASSERT_EQ(tables->shown(), std::vector<std::size_t>{1});
  EXPECT_EQ(list->row_with_id("pick-1"), 0) << "the id keeps the index in the caller's list";
  EXPECT_EQ(list->row_with_id("pick-0"), -1);
  // Drops whatever opening and typing logged, so the check below sees the effects of the click
  // alone.
  log.clear();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->row_rect(0).center());
  EXPECT_FALSE(tables->popup()->isVisible()) << "closed before the callback";
  // The redraw comes after the callback, so it draws the state that the callback left behind.
  EXPECT_EQ(log, (std::vector<std::string>{"callback customers", "redraw"}));

  // The builder gone: a click changes nothing.
  tables->open();
  // Taken after the opening, so that a redraw logged by open() is not blamed on the click.
  const std::size_t before = log.size();
  b.reset();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->row_rect(0).center());
  EXPECT_EQ(log.size(), before);
}

TEST(Picker, ThousandsOfTablesScrollWithinTheCap) {
  auto b = model();
  std::vector<PickChoice> many;
  for (int i = 0; i < 5000; ++i) {
    // Zero padding makes "table_49" the start of exactly 100 names, table_4900 to table_4999.
    // Without it table_49 and table_490 would match as well.
    const std::string name = fmt::format("table_{:04}", i);
    many.push_back({name, name, "2 cols", i < 3});
  }
  QWidget host;
  auto* p = picker(b, "jb-t1", "table_0000", "Search tables", many, {}, 180, &host);
  host.show();
  p->open();
  auto* list = p->popup()->list();
  EXPECT_EQ(p->shown().size(), 5000u) << "no limit on rows";
  EXPECT_EQ(list->height(), 320);
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
  // Rows 0 to 2 are the suggested ones, so the separator sits above row 3. The next line checks
  // that hit testing agrees with the row rectangles there.
  EXPECT_EQ(list->rows()[3].separator_above, true);
  EXPECT_EQ(list->row_at(list->row_rect(3).center()), 3);
  // Scrolled to the end, the last row is the one under the pointer.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  EXPECT_EQ(list->row_at(QPoint(10, list->viewport()->height() - 5)), 4999);
  QTest::keyClicks(p->popup()->search_input(), "table_49");
  ASSERT_GE(p->shown().size(), 100u) << "prefix matches, then looser ones";
  for (std::size_t i = 0; i < 100; ++i) EXPECT_TRUE(many[p->shown()[i]].label.starts_with("table_49"));
  EXPECT_FALSE(many[p->shown()[100]].label.starts_with("table_49"));
  EXPECT_EQ(list->height(), 320);
  // The keys are added to the text already typed, so the query is now "table_49zz".
  QTest::keyClicks(p->popup()->search_input(), "zz");
  EXPECT_TRUE(list->rows().empty()) << "shows No match";
  // The list has no rows but keeps the height of one, which leaves room for the message.
  EXPECT_EQ(list->height(), widgets::PopupRows::kRowHeight);
}

TEST(Picker, OnlyTheFirstStepTableOpensByItself) {
  JoinDevSettings dev;
  dev.pick = true;
  JoinBuilder::Options options;
  options.dev = dev;
  auto b = std::make_shared<JoinBuilder>(std::move(options));
  ASSERT_TRUE(b->pick_open);
  QWidget host;
  auto* first = picker(b, "jb-t0", "t", "Search tables", plain({"a"}), {}, 180, &host);
  // Differs from the first picker in its id alone, so the id must decide which one opens.
  auto* other = picker(b, "jb-t1", "t", "Search tables", plain({"a"}), {}, 180, &host);
  host.show();
  // Runs the event loop, so that an opening put off until after construction can happen before the
  // checks.
  QTest::qWait(20);
  EXPECT_TRUE(first->popup()->isVisible());
  EXPECT_FALSE(other->popup()->isVisible());
}

}  // namespace
}  // namespace tavix::join_builder
