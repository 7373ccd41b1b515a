// The builder's view offscreen: preview sync, count display, tiles, the
// picker that opens by itself, Copy, and opening from a query tab.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "join_builder/open.hpp"
#include "join_builder/picker.hpp"
#include "join_builder/view.hpp"
#include "query/query_tab_view.hpp"
#include "shop_catalog.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/elements.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/toast.hpp"

namespace tavix::join_builder {
namespace {

// Runs a fixed number of event loop passes instead of waiting on a condition, so that work queued
// by a handler in one pass gets a later pass to run in. A longer chain of posted events, or a
// timer, may still be pending on return.
void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Builds the view the way most of these tests need it: Postgres dialect, the shop catalog and up
// to two preselected tables. The local builder pointer ends here, so tests reach the same builder
// through `v->builder()`.
std::unique_ptr<JoinBuilderView> view_of(std::optional<std::string> first, std::optional<std::string> second,
                                         bool pick_open = false) {
  JoinBuilder::Options o;
  o.dialect = tavix_core::Driver::Postgres;
  o.database = "shop";
  o.first = std::move(first);
  o.second = std::move(second);
  auto b = std::make_shared<JoinBuilder>(std::move(o));
  // Set before the view is created and before the catalog arrives, so both steps already see the
  // flag.
  b->pick_open = pick_open;
  auto v = std::make_unique<JoinBuilderView>(b);
  v->resize(1120, 720);
  v->show();
  // The catalog comes after `show()`, so the view passes from its unloaded state to the loaded one
  // while visible, and the redraw this causes is run by `settle()`.
  b->loaded(test::shop());
  settle();
  return v;
}

TEST(JoinView, PreviewSync) {
  struct Case {
    const char* what;
    std::string shown, built;
    std::optional<std::string> next;
  };
  // The result is the text to put in the preview, or nullopt to leave the editor alone. The first
  // and last rows differ only in what is shown: with nothing built, an empty preview stays empty,
  // while one holding `SELECT 1;` is replaced by the hint.
  const Case cases[] = {
      {"empty from the start stays untouched", "", "", std::nullopt},
      {"new SQL replaces the text", "", "SELECT 1;", "SELECT 1;"},
      {"unchanged SQL is left alone", "SELECT 1;", "SELECT 1;", std::nullopt},
      {"SQL gone shows the hint", "SELECT 1;", "", "-- Pick the tables to join"},
  };
  for (const auto& c : cases) EXPECT_EQ(preview_update(c.shown, c.built), c.next) << c.what;
}

TEST(JoinView, CountDisplayPerCacheState) {
  // Results are cached by key. The lookups below use no key at all, a key that is not in the map,
  // and one key for each of the three stored states.
  std::map<std::string, Count> counts;
  counts["k-run"] = Count{Count::Counting{}};
  // The fields are left rows without a match, matched pairs and right rows without a match, in the
  // order the text prints them. 1234 becomes `1,234 orders`, so the numbers are grouped in
  // thousands and `public.` is dropped from the table names.
  counts["k-done"] = Count{Count::Done{1234, 56789, 0}};
  counts["k-msg"] = Count{Count::Message{"Counting took longer than 8 s and was stopped"}};
  const std::string a = "public.orders", b = "public.customers";
  // Without a key there is nothing to count, so no button is offered. A key with no cached result
  // does offer the button, undimmed and with no text.
  auto none = count_display(std::nullopt, counts, a, b);
  EXPECT_FALSE(none.button);
  auto fresh = count_display(std::string("k-new"), counts, a, b);
  EXPECT_TRUE(fresh.button);
  EXPECT_FALSE(fresh.dimmed);
  EXPECT_TRUE(fresh.text.empty());
  auto running = count_display(std::string("k-run"), counts, a, b);
  EXPECT_TRUE(running.dimmed && running.spinner);
  auto done = count_display(std::string("k-done"), counts, a, b);
  EXPECT_EQ(done.text, "1,234 orders without a match · 56,789 matched pairs · 0 customers without a match");
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(done.numbers);
  EXPECT_EQ(done.numbers->matched, 56789u);
  auto msg = count_display(std::string("k-msg"), counts, a, b);
  EXPECT_TRUE(msg.error);
  EXPECT_EQ(msg.text, "Counting took longer than 8 s and was stopped");
  // A message carries no numbers, so code that reads `numbers` has to check it first.
  EXPECT_FALSE(msg.numbers);
}

TEST(JoinView, TileClickSetsTheKindOnce) {
  auto v = view_of("orders", "customers");
  auto& b = *v->builder();
  ASSERT_EQ(b.query.steps.size(), 1u);
  // Tile names end in a number counted from 0, and number 4 stands for `LeftAnti`, as the check
  // after the click shows. Reordering the tiles changes which kind this test sets.
  auto* tile = v->findChild<QWidget*>("jb-tile-4");
  ASSERT_TRUE(tile);
  QTest::mouseClick(tile, Qt::LeftButton);
  settle();
  EXPECT_EQ(b.query.steps[0].kind, JoinKind::LeftAnti);
  // The tile is looked up again by name, since the click redraws the column and the earlier
  // pointer may no longer be the tile on show.
  EXPECT_TRUE(v->findChild<QWidget*>("jb-tile-4")->property("selected").toBool());
  auto sql = b.built().sql;
  // Clicking the tile that is already selected must neither toggle the kind back nor change the
  // SQL, and the preview must still match what the builder holds.
  QTest::mouseClick(v->findChild<QWidget*>("jb-tile-4"), Qt::LeftButton);
  settle();
  EXPECT_EQ(b.query.steps[0].kind, JoinKind::LeftAnti);
  EXPECT_EQ(b.built().sql, sql);
  EXPECT_EQ(v->preview()->text_utf8(), sql);
  // The limit input is the same widget after the redraws and keeps its text.
  QLineEdit* limit = v->limit_input();
  limit->setText("25");
  // `setText` emits `textChanged` but not `textEdited`, which Qt keeps for edits by the user, so
  // the signal is sent by hand to act as typing.
  Q_EMIT limit->textEdited("25");
  settle();
  EXPECT_EQ(v->limit_input(), limit);
  EXPECT_EQ(b.query.limit, std::optional<std::uint64_t>(25));
}

// The 440 px left column holds its rows without scrolling sideways: the
// column choosers shrink and elide (whole in the tooltip); redraws keep one
// SQL box, so the preview keeps its height; the small texts keep their
// fractional sizes instead of the application's font.
TEST(JoinView, EverythingFitsAndRedrawsKeepOneSqlBox) {
  auto v = view_of("orders", "customers");
  auto* left = v->findChild<QScrollArea*>("jb-left");
  ASSERT_TRUE(left);
  // Switching between tiles forces several redraws, so a SQL box left behind by one of them would
  // show up in the count below.
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(v->findChild<QWidget*>("jb-tile-" + QString::number(i)), Qt::LeftButton);
    settle();
  }
  EXPECT_EQ(v->findChildren<QWidget*>("jb-sql-box").size(), 1);
  // The box is 10 px taller than the preview inside it; a change to its margins has to change this
  // number too.
  EXPECT_EQ(v->preview()->height(), v->findChild<QWidget*>("jb-sql-box")->height() - 10) << "the preview fills it";
  auto* content = v->findChild<QWidget*>("jb-left-content");
  ASSERT_TRUE(content);
  EXPECT_LE(content->width(), left->viewport()->width());
  auto* card = v->findChild<QWidget*>("jb-step-0");
  ASSERT_TRUE(card);
  for (const char* id : {"jb-kind-0", "jb-t0", "jb-rm-0", "jb-l0-0", "jb-r0-0", "jb-rmc0-0"}) {
    auto* w = v->findChild<QWidget*>(id);
    ASSERT_TRUE(w) << id;
    // `mapTo` turns the control's origin into card coordinates, which makes the rectangle
    // comparable with `card->rect()` however deeply the control is nested.
    const QRect in_card(w->mapTo(card, QPoint(0, 0)), w->size());
    EXPECT_TRUE(card->rect().contains(in_card)) << id;
  }
  auto* right = v->findChild<Picker*>("jb-l0-0");
  ASSERT_TRUE(right);
  const QString whole = right->trigger()->text();
  EXPECT_EQ(whole, "o.customer_id");
  // At 70 px `o.customer_id` no longer fits, so the trigger text must end in an ellipsis (U+2026)
  // while the tooltip still gives the full name.
  right->resize(70, 36);
  EXPECT_TRUE(right->trigger()->text().endsWith(QChar(0x2026))) << right->trigger()->text().toStdString();
  EXPECT_FALSE(whole.endsWith(QChar(0x2026)));
  EXPECT_EQ(right->trigger()->toolTip(), whole);
  auto* caption = v->findChild<QWidget*>("jb-tile-0")->findChildren<QLabel*>().back();
  // `QFontInfo` reports the font really used, as a whole number of pixels. A size of 10.5 gives 10
  // or 11, and both stay below 12.
  EXPECT_LT(QFontInfo(caption->font()).pixelSize(), 12) << "10.5 px, not the application's size";
}

// Each keystroke redraws the left column; the limit input keeps the focus, so
// the next keystroke lands in it too.
TEST(JoinView, TypedLimitKeepsEveryKeystroke) {
  auto v = view_of("orders", "customers");
  v->activateWindow();
  // A widget gets keyboard focus only in an active window, so the focus checks below would fail
  // for the wrong reason without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  QLineEdit* limit = v->limit_input();
  limit->setFocus();
  // Selecting the old text makes the first key replace it, so the two keys give `2` and then `25`.
  limit->selectAll();
  for (Qt::Key key : {Qt::Key_2, Qt::Key_5}) {
    // Checked before each key: if the redraw after `2` had moved the focus, the loop would stop
    // here instead of sending `5` to another widget.
    ASSERT_EQ(QApplication::focusWidget(), limit);
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
  }
  EXPECT_EQ(limit->text(), "25");
  EXPECT_EQ(v->builder()->query.limit, std::optional<std::uint64_t>(25));
  EXPECT_NE(v->builder()->built().sql.find("LIMIT 25"), std::string::npos) << v->builder()->built().sql;
}

TEST(JoinView, FirstStepPickerOpensOnlyWithPickOpen) {
  for (bool pick : {false, true}) {
    auto v = view_of("orders", "customers", pick);
    settle();
    auto* p = v->findChild<Picker*>("jb-t0");
    ASSERT_TRUE(p) << pick;
    // With `pick` false the popup must stay closed, and with true it must be open without any
    // click.
    EXPECT_EQ(p->popup()->isVisible(), pick);
  }
}

TEST(JoinView, NoTablesDimsTheSqlButtonsAndShowsThePlaceholder) {
  JoinBuilder::Options o;
  o.database = "empty";
  auto b = std::make_shared<JoinBuilder>(std::move(o));
  JoinBuilderView v(b);
  v.show();
  // A catalog that is loaded but has no tables, which is a different state from one that has not
  // arrived yet.
  b->loaded(std::make_shared<const tavix_core::Catalog>(tavix_test::make_catalog("empty", {}, {})));
  settle();
  for (const char* id : {"jb-copy", "jb-insert", "jb-run"})
    EXPECT_TRUE(v.findChild<QWidget*>(id)->property("dimmed").toBool()) << id;
  EXPECT_TRUE(v.findChild<QWidget*>("jb-placeholder"));
  EXPECT_FALSE(v.findChild<QWidget*>("jb-add-table"));
  // Nothing was shown and nothing was built, so the preview stays empty instead of getting the
  // hint, as in the first row of `PreviewSync`.
  EXPECT_EQ(v.preview()->text_utf8(), "");
  // Insert does nothing without SQL.
  bool called = false;
  // The callback is set only now, after loading, and does nothing but raise the flag, so a click
  // that got through would be noticed.
  b->on_done = std::make_shared<OnDone>([&](const std::string&, bool) { called = true; });
  QTest::mouseClick(v.findChild<QWidget*>("jb-insert"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(called);
}

TEST(JoinView, CopyPutsTheBuiltSqlOnTheClipboard) {
  auto v = view_of("orders", "customers");
  // Emptied first so that text left by an earlier test cannot satisfy the comparison.
  QApplication::clipboard()->clear();
  QTest::mouseClick(v->findChild<QWidget*>("jb-copy"), Qt::LeftButton);
  settle();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), v->builder()->built().sql);
  // The toast is looked up on the top-level window, not on the view.
  auto* t = widgets::current_toast(v->window());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text(), "Join SQL copied");
}

TEST(JoinView, OpenForTabPrefillsBothTables) {
  query::QueryTabInit init;
  init.database = "shop";
  init.sql = "SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id";
  query::QueryTabView tab(std::move(init));
  std::optional<app::Modal> shown;
  // The tab does not show the modal itself but sends it as an event. The test takes the place of
  // the window that would receive it, and lets other events pass.
  QObject::connect(&tab, &query::QueryTabView::tab_event, [&](const app::TabEvent& e) {
    if (auto* m = std::get_if<app::tab_event::ShowModal>(&e)) shown = m->modal;
  });
  open_for_tab(&tab);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 1120);
  auto* view = qobject_cast<JoinBuilderView*>(shown->view.data());
  ASSERT_TRUE(view);
  auto builder = view->builder();
  // The test supplies the catalog itself, and the base table and step are checked after that.
  builder->loaded(test::shop());
  EXPECT_EQ(builder->query.base, "orders");
  ASSERT_EQ(builder->query.steps.size(), 1u);
  EXPECT_EQ(builder->query.steps[0].table, "customers");
  // Run: the SQL goes into the tab as its own statement and only its body runs.
  (*builder->on_done)("SELECT 1;", true);
  EXPECT_EQ(tab.editor()->text_utf8(),
            "SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id;\n\nSELECT 1;\n");
  EXPECT_EQ(tab.last_run(), std::vector<std::string>{"SELECT 1"});
  // No window took over the view from the event, so the test has to free it.
  delete view;
}

}  // namespace
}  // namespace tavix::join_builder
