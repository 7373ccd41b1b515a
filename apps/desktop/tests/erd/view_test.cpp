// The diagram view offscreen: body choice, loading text, status line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <QLineEdit>

#include "erd/erd_view.hpp"
#include "erd/model/designer/state.hpp"
#include "erd/model/saved_writer.hpp"
#include "erd_fixture.hpp"
#include "home_environment.hpp"
#include "keys/hints.hpp"
#include "tavix/ddl/dialects.hpp"
#include "view_fixture.hpp"

namespace {

using tavix::erd::ErdView;
using tavix::erd::ErdViewInit;

// Drives the diagram view through loading, errors, its status line and its inline editors, with
// the test deciding when each load ends. ViewHarness holds back the load callback for the body and
// status tests, the editor test uses the shared ShownView, and the last test needs only a loaded
// tab and no widget. Editor steps depend on real keyboard focus and on events being processed
// between keystrokes. The view saves on closing, so all tests run in a temporary home.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// The loader answers nothing by itself: it stores the callback, and a test completes the load by
// calling pending.back() with a catalog or an error. The lambda captures `this`, so the harness
// must stay in place for as long as its view lives. The view is sized but not shown.
struct ViewHarness {
  std::vector<std::function<void(tavix_core::Result<tavix::erd::CatalogPtr>)>> pending;
  std::unique_ptr<ErdView> view;
  explicit ViewHarness(std::string schema = "shop") {
    ErdViewInit init;
    init.profile_id = "view-test";
    init.schema = std::move(schema);
    init.load = [this](bool, std::function<void(tavix_core::Result<tavix::erd::CatalogPtr>)> done) {
      pending.push_back(std::move(done));
    };
    view = std::make_unique<ErdView>(std::move(init));
    view->resize(1000, 700);
  }
  // The view's closing write ends before the temporary home goes.
  ~ViewHarness() {
    view.reset();
    tavix::erd::SavedWriter::shared().drain();
  }
  QString current() const { return view->body()->currentWidget()->objectName(); }
};

TEST(View, BodyChoice) {
  // The bytes are UTF-8 for "ö". A hex escape runs on over following hex digits, and here the "p"
  // ends it.
  ViewHarness h("sh\xC3\xB6p");
  EXPECT_EQ(h.current(), "erd-loading");
  EXPECT_EQ(h.view->loading_label()->text(), QString::fromUtf8("Reading the schema of sh\xC3\xB6p\xE2\x80\xA6"));
  // An error wins over loading, and over an older catalog still held.
  h.pending.back()(tavix_core::Error::server("<b>denied</b>"));
  EXPECT_EQ(h.current(), "erd-error");
  EXPECT_EQ(h.view->error_label()->text(), "<b>denied</b>");
  // As plain text, the server's message shows its tags literally and is not read as markup.
  EXPECT_EQ(h.view->error_label()->textFormat(), Qt::PlainText);
  // Another load adds a new callback, so pending.back() now belongs to this one.
  h.view->tab().load(true);
  h.pending.back()(erd_test::shop());
  EXPECT_EQ(h.current(), "erd-canvas");
  h.view->tab().load(true);
  h.pending.back()(tavix_core::Error::server("gone"));
  // A failed reload keeps the earlier catalog, yet the body still shows the error.
  EXPECT_TRUE(h.view->tab().catalog);
  EXPECT_EQ(h.current(), "erd-error");
}

TEST(View, StatusLineTexts) {
  ViewHarness h;
  h.pending.back()(erd_test::shop());
  h.view->show();
  // The paint time and canvas size checked further down exist only after a real paint, so the
  // window must be exposed and its events processed first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.view.get()));
  QTest::qWait(50);
  auto& tab = h.view->tab();
  QString text = h.view->status_label()->text();
  // Only the start is compared, because the timings after "layout" differ from run to run.
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("3 tables \xC2\xB7 2 relationships \xC2\xB7 layout ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(" ms \xC2\xB7 paint ")) << text.toStdString();
  EXPECT_EQ(h.view->hint_label()->text(), QString::fromStdString(tavix::keys::diagram_hint()));
  // "ord*" matches orders and order_items, hence 2 of 3. The filter takes effect through
  // update_visible(), and the relationship count stays at 2.
  tab.filter_text = "ord*";
  tab.update_visible();
  tab.selection = {"orders"};
  EXPECT_EQ(tab.status_text().substr(
                0, std::string("2 of 3 tables \xC2\xB7 2 relationships \xC2\xB7 1 selected \xC2\xB7 layout").size()),
            "2 of 3 tables \xC2\xB7 2 relationships \xC2\xB7 1 selected \xC2\xB7 layout");
  // The painter recorded a real size and the first fit happened.
  EXPECT_GT(tab.canvas_bounds->w, 0);
  EXPECT_FALSE(tab.fit_pending);
  EXPECT_GT(*tab.paint_ms, 0);
}

// The inline editor on screen: shown, holding the keys, with this text.
QLineEdit* editing(ErdView& view, const char* text) {
  // Looked up on every try: a closed editor's field is deleted meanwhile.
  QLineEdit* field = nullptr;
  // Several editors can exist at once while an old one is being torn down; only a visible field
  // with keyboard focus counts. On a timeout the helper returns null, which callers must check
  // before typing.
  auto focused = [&] {
    field = nullptr;
    for (auto* f : view.findChildren<QLineEdit*>("erd-inline"))
      if (f->isVisible() && f->hasFocus()) field = f;
    return field != nullptr;
  };
  if (!QTest::qWaitFor(focused, 2000)) return nullptr;
  EXPECT_EQ(field->text(), text);
  return field;
}

TEST(View, NewTableAndColumnEditorsChainOnScreen) {
  erd_test::ShownView shown("view-test", "shop");
  auto& tab = shown.tab();
  tavix::erd::designer::StateEnv env;
  env.dialect = &tavix_core::ddl::dialect_for(tavix_core::Driver::Mysql);
  env.schema = "shop";
  env.catalog = tab.catalog;
  // A real designer state and not the fake, so that the typed names reach the model and the
  // drafts.
  tab.designer = std::make_unique<tavix::erd::designer::State>(std::move(env));
  // A field reports focus only in the active window, and editing() waits for exactly that.
  shown.view->activateWindow();
  shown.view->after_input();
  auto* add = shown.view->findChild<QWidget*>("erd-add-table");
  ASSERT_TRUE(add && QTest::qWaitFor([&] { return add->isVisible(); }, 2000));
  QTest::mouseClick(add, Qt::LeftButton);
  QLineEdit* field = editing(*shown.view, "new_table");
  ASSERT_TRUE(field) << "the new table's name editor";
  // The typed text replaces "new_table" instead of being appended, as the lookup of "authors"
  // below confirms.
  QTest::keyClicks(field, "authors");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(tab.model->table("authors"));
  tab.designer_add_column("authors");
  shown.view->after_input();
  field = editing(*shown.view, "column");
  ASSERT_TRUE(field) << "the new column's name editor";
  QTest::keyClicks(field, "name");
  QTest::keyClick(field, Qt::Key_Return);
  // The type editor follows the name; the name editor's view, still being
  // torn down, takes no part.
  field = editing(*shown.view, "varchar(255)");
  ASSERT_TRUE(field) << "the new column's type editor";
  field->selectAll();
  QTest::keyClicks(field, "int");
  QTest::keyClick(field, Qt::Key_Return);
  // The cast holds because this test itself installed a State as the tab's designer.
  auto* state = static_cast<tavix::erd::designer::State*>(tab.designer.get());
  const auto& columns = state->drafts().front().second->edited.columns;
  // The new table already came with one column, so the added one is at index 1.
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[1].name, "name");
  // The typed "int" is stored in upper case.
  EXPECT_EQ(columns[1].ty.name, "INT");
  EXPECT_FALSE(tab.inline_edit);
}

// Each table from t1 on points its column p at the id of the table before it. t0 has nothing to
// point to, so 12 tables give 11 relationships.
TEST(View, TwelveTablesElevenRelationships) {
  std::vector<std::pair<std::string, std::vector<tavix_core::ColumnInfo>>> tables;
  std::vector<erd_test::Fk> fks;
  for (int i = 0; i < 12; ++i) {
    tables.push_back({"t" + std::to_string(i), {erd_test::col("id", "int", "PRI"), erd_test::col("p", "int", "MUL")}});
    if (i > 0)
      fks.push_back({"fk" + std::to_string(i), "t" + std::to_string(i), "p", "t" + std::to_string(i - 1), "id"});
  }
  erd_test::Harness h;
  auto tab = erd_test::loaded(h, erd_test::catalog(tables, fks));
  EXPECT_EQ(tab->status_text().rfind("12 tables \xC2\xB7 11 relationships \xC2\xB7 layout ", 0), 0u)
      << tab->status_text();
  // Commas separate alternatives, and only "t1*" is a wildcard. Hiding tables leaves the
  // relationship count at 11.
  tab->filter_text = "t1*,t2,t3,t4";
  tab->update_visible();
  // t1, t10, t11, t2, t3, t4
  EXPECT_EQ(tab->status_text().rfind("6 of 12 tables \xC2\xB7 11 relationships", 0), 0u) << tab->status_text();
}

}  // namespace
