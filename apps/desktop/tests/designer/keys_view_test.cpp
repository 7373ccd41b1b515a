// The Indexes and Foreign keys sections offscreen, with stand-in tasks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "fixtures.hpp"
#include "tavix/catalog/catalog.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using tavix_core::ddl::IndexPart;
using CatalogResult = tavix_core::Result<std::shared_ptr<const tavix_core::Catalog>>;

// Drives the index and foreign key panels of a DesignerView with mouse clicks and compares the
// widgets with the model behind them. Harness answers the design load at once but parks catalog
// requests with their callbacks in catalog_loads, so a test decides when a catalog arrives.
// Widgets are found by ids that pid builds from a name and a number; for index parts and key pairs
// that number is the owner's id times 64 plus the position. A test that changes the model directly
// has to call sync before it looks for the widgets that follow from the change.
struct Harness {
  std::vector<std::pair<std::string, std::function<void(CatalogResult)>>> catalog_loads;

  // The view keeps a callback that captures this, so the Harness must outlive it. The tests
  // declare the Harness first, and locals are destroyed in reverse order.
  std::unique_ptr<DesignerView> open(TableDesign design, std::shared_ptr<tavix_core::Catalog> catalog = nullptr) {
    DesignerInit init;
    init.version = kMariaDb;
    init.database = "shop";
    init.table = design.name;
    // Design and catalog are captured by value because the callback may run after the arguments
    // are gone. done runs inside the call, so the tests need no wait for the load.
    init.load = [design, catalog](std::function<void(LoadOutcome)> done) {
      auto out = loaded(design);
      out->catalog = catalog;
      done(std::move(out));
    };
    // Takes the run and never reports a result, so an apply started from this harness would stay
    // unfinished.
    init.apply = [](ApplyRun, std::function<void(tavix_core::Result<ApplyOutcome>)>) {};
    init.load_catalog = [this](std::string db, std::function<void(CatalogResult)> done) {
      catalog_loads.emplace_back(std::move(db), std::move(done));
    };
    auto view = std::make_unique<DesignerView>(std::move(init));
    view->resize(1300, 700);
    view->show();
    view->activateWindow();
    // A function that returns a value can't use ASSERT_TRUE, which returns without one, so a
    // failed wait is recorded and the view is still handed out.
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    return view;
  }
};

QWidget* find(QWidget* root, const QString& id) { return root->findChild<QWidget*>(id); }
QString pid(const char* name, std::uint32_t n) { return widgets::element_id(name, n); }

// Opens the menu and clicks the middle of the first row whose label matches. A missing pick or
// label ends only this helper; the calling test goes on after the recorded failure.
void pick(QWidget* root, const QString& id, const QString& label) {
  auto* p = qobject_cast<Pick*>(find(root, id));
  ASSERT_TRUE(p) << id.toStdString();
  auto* menu = p->open_menu();
  const auto& rows = menu->list()->rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].label == label) {
      QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->list()->row_rect(i).center());
      return;
    }
  FAIL() << label.toStdString();
}

// Builds a catalog in which a column is a primary key only if it is called id. For people with id
// and there, the first gets PRI and the second an empty key.
std::shared_ptr<tavix_core::Catalog> catalog_of(std::vector<std::pair<std::string, std::vector<std::string>>> tables) {
  auto c = std::make_shared<tavix_core::Catalog>();
  for (auto& [name, cols] : tables) {
    c->tables.push_back(name);
    for (const auto& col : cols) {
      tavix_core::ColumnInfo info;
      info.name = col;
      info.column_type = "int(11)";
      info.key = col == "id" ? "PRI" : "";
      c->table_columns[name].push_back(info);
    }
  }
  return c;
}

// The prefix inputs are keyed by position and not by part, so after a move they must be refilled
// from the parts that now stand there: 10 and 5 become 5 and 10.
TEST(DesignerIndexesView, MovedPartsShowTheirValuesAndControlsFollow) {
  Harness h;
  auto design = users();
  design.indexes[1].parts = {IndexPart{"email", {}, 10, false}, IndexPart{"name", {}, 5, true}};
  auto view = h.open(design);
  auto& d = view->model();
  const auto ix = d.draft.indexes[1].id;
  d.section = Section::Indexes;
  view->sync();
  QTest::mouseClick(find(view.get(), pid("d-ix", ix)), Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(d.selected_index, ix);
  ASSERT_TRUE(find(view.get(), pid("d-ixdetail", ix)));
  EXPECT_EQ(view->existing_input(Key{KeyKind::PartPrefix, ix, 0})->text(), "10");
  QTest::mouseClick(find(view.get(), pid("d-ipd", ix * 64)), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(d.draft.indexes[1].parts[0].column, "name");
  EXPECT_EQ(view->existing_input(Key{KeyKind::PartPrefix, ix, 0})->text(), "5") << "the moved part's prefix";
  EXPECT_EQ(view->existing_input(Key{KeyKind::PartPrefix, ix, 1})->text(), "10");
  // The controls of the new positions edit the right parts.
  QTest::mouseClick(find(view.get(), pid("d-asc", ix * 64)), Qt::LeftButton);
  // The part now at position 0 arrived with descending set, so the flag turning false shows that
  // the click reached the moved part.
  EXPECT_FALSE(d.draft.indexes[1].parts[0].descending);
  pick(view.get(), pid("d-ipc", ix * 64 + 1), "id");
  EXPECT_EQ(d.draft.indexes[1].parts[1].column, "id");
  pick(view.get(), pid("d-ixk", ix), "FULLTEXT");
  EXPECT_FALSE(d.draft.indexes[1].parts[1].prefix) << "FULLTEXT drops the prefixes";
  EXPECT_FALSE(find(view.get(), pid("d-using", ix))) << "no Using for FULLTEXT";
  QTest::mouseClick(find(view.get(), pid("d-ix", ix)), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(d.selected_index) << "a second click closes the panel";
}

// An issue of an index is listed in the frame while its panel is closed and in the panel while it
// is open, not in both.
TEST(DesignerIndexesView, PanelIssuesLeaveTheFramesList) {
  Harness h;
  auto design = users();
  design.indexes[1].parts[0].column = "missing";
  auto view = h.open(design);
  auto& d = view->model();
  const auto ix = d.draft.indexes[1].id;
  d.section = Section::Indexes;
  view->sync();
  // Looks through the rows numbered 0 to 4 and skips those that don't exist or have no child
  // widgets.
  auto frame_mentions = [&] {
    for (int k = 0; k < 5; ++k)
      if (auto* row = find(view.get(), pid("d-iss", k)); row && row->findChildren<QWidget*>().size() > 0)
        for (auto* l : row->findChildren<QLabel*>())
          if (l->text().contains("missing")) return true;
    return false;
  };
  EXPECT_TRUE(frame_mentions());
  d.selected_index = ix;
  view->sync();
  // The panel must show the issue first; otherwise the next check would also pass if the issue had
  // simply vanished.
  ASSERT_TRUE(find(view.get(), pid("d-ii", ix * 100)));
  EXPECT_FALSE(frame_mentions()) << "the open panel shows it instead";
}

// The key points to archive.people while the catalog beside the design has a people table too.
// Their columns differ (here against id and there), so the options tell which table was read.
TEST(DesignerKeysView, ReferencedColumnsWaitForTheOtherDatabase) {
  Harness h;
  auto design = users();
  design.foreign_keys[0].ref_schema = "archive";
  design.foreign_keys[0].ref_table = "people";
  design.foreign_keys[0].ref_columns = {"id"};
  auto view = h.open(design, catalog_of({{"people", {"here"}}}));
  auto& d = view->model();
  const auto fk = d.draft.foreign_keys[0].id;
  d.section = Section::ForeignKeys;
  d.selected_fk = fk;
  view->sync();
  auto* ref = qobject_cast<Pick*>(find(view.get(), pid("d-fkb", fk * 64)));
  ASSERT_TRUE(ref);
  EXPECT_TRUE(ref->options().empty()) << "not the same-named table beside the design";
  ASSERT_EQ(h.catalog_loads.size(), 1u);
  EXPECT_EQ(h.catalog_loads[0].first, "archive");
  // The first request is still unanswered at this point, and another sync must not queue a second
  // one for the same database.
  view->sync();
  EXPECT_EQ(h.catalog_loads.size(), 1u) << "loaded once";
  // Answers the parked request by hand, which stands for the other database's catalog arriving
  // late.
  h.catalog_loads[0].second(std::shared_ptr<const tavix_core::Catalog>(catalog_of({{"people", {"id", "there"}}})));
  // Looked up again because the answer may have rebuilt the panel, which would leave the earlier
  // pointer dangling.
  ref = qobject_cast<Pick*>(find(view.get(), pid("d-fkb", fk * 64)));
  EXPECT_EQ(ref->options(), (std::vector<std::string>{"id", "there"}));

  // Rule menus of the key, the pair controls and the table menu.
  EXPECT_TRUE(find(view.get(), pid("d-fkr", 2 * fk)));
  EXPECT_TRUE(find(view.get(), pid("d-fkr", 2 * fk + 1)));
  // A key takes two neighbouring numbers for its rule menus, so ids of different keys can't meet:
  // key 3 has 6 and 7, key 4 has 8 and 9. The odd one sets the update rule.
  pick(view.get(), pid("d-fkr", 2 * fk + 1), "CASCADE");
  EXPECT_EQ(d.draft.foreign_keys[0].on_update, "CASCADE");
  QTest::mouseClick(find(view.get(), pid("d-fkadd", fk)), Qt::LeftButton);
  EXPECT_EQ(d.draft.foreign_keys[0].columns.size(), 2u);
  pick(view.get(), pid("d-fka", fk * 64 + 1), "email");
  EXPECT_EQ(d.draft.foreign_keys[0].columns[1], "email");
  pick(view.get(), pid("d-fkt", fk), "people");
  EXPECT_EQ(d.draft.foreign_keys[0].ref_schema, "") << "a table chosen in the menu is the design's own schema's";
  // The earlier reference id doesn't exist in this people table and is replaced, while the second
  // pair keeps its empty reference until a column is chosen.
  EXPECT_EQ(d.draft.foreign_keys[0].ref_columns, (std::vector<std::string>{"here", ""}))
      << "the table beside the design now, its first column";
}

// Choosing a method that SQL Server doesn't know must leave it in the draft and report it, not
// refuse the click.
TEST(DesignerIndexesView, SqlServerMethodIssueRingsTheKind) {
  DesignerInit init;
  init.profile.driver = tavix_core::Driver::Mssql;
  init.version = "SQL Server 2022 (16.0.4135.4)";
  init.database = "shop";
  init.table = "users";
  init.load = [](std::function<void(LoadOutcome)> done) {
    auto out = loaded(users());
    // The load outcome carries its own server description next to init.version, so both get the
    // same version text.
    out->meta.server = tavix_core::ddl::ServerInfo::parse("SQL Server 2022 (16.0.4135.4)");
    done(std::move(out));
  };
  DesignerView view(std::move(init));
  view.resize(1300, 700);
  auto& d = view.model();
  const auto ix = d.draft.indexes[1].id;
  d.section = Section::Indexes;
  d.selected_index = ix;
  view.sync();
  auto* p = qobject_cast<Pick*>(find(&view, pid("d-using", ix)));
  ASSERT_TRUE(p);
  auto* menu = p->open_menu();
  QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->list()->row_rect(1).center());
  EXPECT_EQ(d.draft.indexes[1].method, "BTREE");
  // The ring shares its suffix and number with the kind menu d-ixk, not with the d-using menu that
  // was just changed.
  auto* ring = view.findChild<Ring*>(pid("r-ixk", ix));
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->toolTip(), "Unknown index method BTREE");
  EXPECT_TRUE(ring->frame_color());
}

}  // namespace
}  // namespace tavix::designer
