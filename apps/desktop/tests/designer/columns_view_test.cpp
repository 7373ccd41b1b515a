// The Columns and Options sections offscreen, with stand-in tasks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "designer/columns_view.hpp"
#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "fixtures.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;

// Exercises the sections through Qt events on a view whose load answers at once from memory and
// whose apply never reports back. A test opens a design, takes column ids from the draft, reaches
// widgets by id-based object names or inputs by key, and compares the model with what the widgets
// show. An empty design stands for a new table and gives an empty table name. The view is shown
// and active before it is returned, which the focus and visibility checks depend on.
std::unique_ptr<DesignerView> open(std::optional<TableDesign> design,
                                   tavix_core::Driver driver = tavix_core::Driver::Mysql,
                                   const char* version = kMariaDb) {
  DesignerInit init;
  init.profile.driver = driver;
  init.version = version;
  init.database = "shop";
  init.table = design ? design->name : "";
  // Captures by value, because the callback moves into the view together with init and must not
  // refer to open's parameters.
  init.load = [design, version](std::function<void(LoadOutcome)> done) {
    auto out = loaded(design);
    // loaded() fills in the MariaDB version, so it is replaced here for a Postgres view to see its
    // own server.
    out->meta.server = tavix_core::ddl::ServerInfo::parse(version);
    done(std::move(out));
  };
  init.apply = [](ApplyRun, std::function<void(tavix_core::Result<ApplyOutcome>)>) {};
  auto view = std::make_unique<DesignerView>(std::move(init));
  view->resize(1300, 700);
  view->show();
  view->activateWindow();
  // EXPECT is used because ASSERT returns without a value, which a function with a result can't
  // do.
  EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
  view->sync();
  return view;
}

// Searches all descendants by object name and gives null when none matches, so a caller that is
// unsure checks first.
QWidget* find(QWidget* root, const QString& id) { return root->findChild<QWidget*>(id); }
QString pid(const char* name, std::uint32_t id) { return widgets::element_id(name, id); }

std::vector<std::string> names(const Designer& d) {
  std::vector<std::string> out;
  for (const auto& c : d.draft.columns) out.push_back(c.name);
  return out;
}

TEST(DesignerColumnsView, ControlsReachTheirColumnAfterMoves) {
  auto view = open(users());
  auto& d = view->model();
  const auto id = d.draft.columns[0].id;
  const auto email = d.draft.columns[1].id;
  QTest::mouseClick(find(view.get(), pid("d-down", id)), Qt::LeftButton);
  EXPECT_EQ(names(d), (std::vector<std::string>{"email", "id", "name"}));
  // email now sits at index 0. A box bound to its old index 1 would change id instead.
  QTest::mouseClick(find(view.get(), pid("d-null", email)), Qt::LeftButton);
  EXPECT_FALSE(d.column(email)->nullable) << "the moved row's box still edits its column";
  QTest::mouseClick(find(view.get(), pid("d-up", email)), Qt::LeftButton);
  EXPECT_EQ(names(d), (std::vector<std::string>{"email", "id", "name"})) << "the first row's up does nothing";
  QTest::mouseClick(find(view.get(), pid("d-del", id)), Qt::LeftButton);
  EXPECT_EQ(names(d), (std::vector<std::string>{"email", "name"}));
  ASSERT_TRUE(find(view.get(), "d-restore-id"));
  // id was deleted from index 1 but returns to index 0, the position it had when loaded.
  QTest::mouseClick(find(view.get(), "d-restore-id"), Qt::LeftButton);
  EXPECT_EQ(names(d), (std::vector<std::string>{"id", "email", "name"})) << "back at its loaded place";
}

TEST(DesignerColumnsView, ADropOnAnotherRowReorders) {
  auto view = open(users());
  auto& d = view->model();
  const auto first = d.draft.columns[0].id;
  auto* target = find(view.get(), pid("d-col", d.draft.columns[2].id));
  ASSERT_TRUE(target);
  std::unique_ptr<QMimeData> data(DragCol{first}.mime());
  QDragEnterEvent enter(QPoint(30, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // Dropping index 0 on index 2 gives the dragged column the target's place: id, email, name
  // becomes email, name, id.
  QDropEvent drop(QPointF(30, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  EXPECT_EQ(names(d), (std::vector<std::string>{"email", "name", "id"})) << "first on last";
  // Plain text lacks the column drag's data, so the row must refuse it at the enter.
  QMimeData other;
  other.setText("x");
  QDragEnterEvent foreign(QPoint(30, 10), Qt::MoveAction, &other, Qt::LeftButton, {});
  QApplication::sendEvent(target, &foreign);
  EXPECT_FALSE(foreign.isAccepted());
}

TEST(DesignerColumnsView, TypingKeepsFocusAcrossRefreshesInALongTable) {
  TableDesign big;
  big.schema = "shop";
  big.name = "wide";
  big.original_name = "wide";
  for (int i = 0; i < 1000; ++i) big.columns.push_back(col("c" + std::to_string(i)));
  auto view = open(big);
  auto& d = view->model();
  auto* list = view->columns_section()->list();
  EXPECT_LT(list->live_rows(), 60u) << "only the rows in view and a margin";
  // Scrolls to 500 * 36 = 18000, far enough that column 505 has a live row and column 0 has lost
  // its own.
  list->verticalScrollBar()->setValue(500 * 36);
  QApplication::processEvents();
  const auto id = d.draft.columns[505].id;
  auto* row = list->row(id);
  ASSERT_TRUE(row);
  EXPECT_FALSE(list->row(d.draft.columns[0].id)) << "rows scrolled away are gone";
  auto* input = view->existing_input(Key{KeyKind::ColumnName, id});
  ASSERT_TRUE(input);
  input->setFocus();
  // The cursor goes after the "c" of "c505", so typing "xy" gives "cxy505" with the cursor at 3.
  // Setting the text again during a refresh would throw the cursor to the end.
  input->setCursorPosition(1);
  QTest::keyClicks(input, "xy");
  EXPECT_EQ(d.draft.columns[505].name, "cxy505");
  EXPECT_TRUE(input->hasFocus());
  EXPECT_EQ(input->cursorPosition(), 3);
  EXPECT_EQ(view->existing_input(Key{KeyKind::ColumnName, id}), input) << "never recreated";
  // A row scrolled away gives its inputs back to the view.
  list->verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  EXPECT_FALSE(list->row(id));
  // The old pointer is still valid: the input is hidden and reparented to the view, not destroyed
  // with its row.
  EXPECT_EQ(input->parentWidget(), view.get());
  EXPECT_FALSE(input->isVisible());
}

TEST(DesignerColumnsView, TypeMenuRetypesAndRefillsTheLength) {
  auto view = open(users());
  auto& d = view->model();
  const auto email = d.draft.columns[1].id;
  auto* type = qobject_cast<Pick*>(find(view.get(), pid("d-type", email)));
  ASSERT_TRUE(type);
  auto* menu = type->open_menu();
  const auto& rows = menu->list()->rows();
  int heading = -1, charrow = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].heading && heading < 0) heading = static_cast<int>(i);
    if (rows[i].label == "INT") charrow = static_cast<int>(i);
  }
  // Row 0 has to be a heading, because the first click below aims at it.
  ASSERT_EQ(heading, 0);
  ASSERT_GE(charrow, 0);
  EXPECT_GE(menu->width(), 220);
  QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->list()->row_rect(0).center());
  EXPECT_EQ(d.column(email)->ty.name, "VARCHAR") << "a heading is no choice";
  // This click uses the same menu, so it also shows that clicking the heading left the menu
  // usable.
  QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->list()->row_rect(charrow).center());
  EXPECT_EQ(d.column(email)->ty.name, "INT");
  // email was VARCHAR(100); INT takes over without a length, so the 100 must vanish from the field
  // too.
  EXPECT_EQ(view->existing_input(Key{KeyKind::ColumnLength, email})->text(), "") << "the length field follows";
}

TEST(DesignerColumnsView, DetailPanelUnderTheSelectedRow) {
  auto view = open(users());
  auto& d = view->model();
  const auto email = d.draft.columns[1].id;
  QTest::mouseClick(find(view.get(), pid("d-col", email)), Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(d.selected_column, email);
  auto* detail = find(view.get(), pid("d-detail", email));
  ASSERT_TRUE(detail);
  // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: a top of 0 and
  // a height of 36 give a bottom of 35, and the panel starts at 36.
  EXPECT_EQ(detail->geometry().top(), find(view.get(), pid("d-col", email))->geometry().bottom() + 1);
  ASSERT_TRUE(find(detail, pid("d-cs", email)));
  QTest::mouseClick(find(detail, pid("d-gen", email)), Qt::LeftButton);
  ASSERT_TRUE(d.column(email)->generated);
  auto* expr = view->existing_input(Key{KeyKind::ColumnGenerated, email});
  ASSERT_TRUE(expr);
  expr->setFocus();
  QTest::keyClicks(expr, "1+1");
  EXPECT_EQ(d.column(email)->generated->expression, "1+1");
  EXPECT_TRUE(expr->hasFocus());
  // Comes last because the click moves the designer on to the Indexes section.
  QTest::mouseClick(find(view.get(), pid("d-mkuq", email)), Qt::LeftButton);
  EXPECT_EQ(d.section, Section::Indexes);
}

// Narrower than its cells (a 1440 px window with the inspector open), the
// grid scrolls sideways: the Default cell takes its narrowest width and ends
// before the Comment input instead of being drawn under it ("NUL").
TEST(DesignerColumnsView, ANarrowGridScrollsInsteadOfOverlappingItsCells) {
  auto view = open(users());
  // Inside a tab that is given 800 px whatever the designer asks for.
  QWidget tab;
  tab.setFixedSize(800, 700);
  auto* l = new QVBoxLayout(&tab);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(view.get());
  tab.show();
  QCoreApplication::processEvents();
  auto& d = view->model();
  auto* section = find(view.get(), "d-columns");
  ASSERT_TRUE(section);
  // The cells may have different parents, so both rectangles are mapped into the section's
  // coordinates before they are compared.
  const auto in_section = [&](QWidget* w) { return QRect(w->mapTo(section, QPoint(0, 0)), w->size()); };
  for (const auto& c : d.draft.columns) {
    SCOPED_TRACE(c.name);
    auto* def = find(view.get(), pid("r-def", c.id));
    auto* comment = view->existing_input(Key{KeyKind::ColumnComment, c.id});
    ASSERT_TRUE(def && comment);
    EXPECT_EQ(def->width(), grid_widths(section->width()).def - 2);
    EXPECT_LE(in_section(def).right(), in_section(comment).left()) << "the cells do not overlap";
    EXPECT_GE(comment->width(), 80);
  }
  auto* wide = view->findChild<QAbstractScrollArea*>("d-col-wide");
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->horizontalScrollBar()->isVisible());
  // tab is destroyed before view and would delete it as its child, although the unique_ptr owns
  // it. Taking the view out leaves a single owner.
  l->removeWidget(view.get());
  view->setParent(nullptr);
}

TEST(DesignerOptionsView, PostgresShowsNameCommentAndSummaryOnly) {
  auto view = open(users(), tavix_core::Driver::Postgres, "PostgreSQL 16.2");
  // The section is set straight on the model, so sync is needed before the widgets follow.
  view->model().section = Section::Options;
  view->sync();
  EXPECT_TRUE(find(view.get(), "r-tn")->isVisible());
  // The MySQL controls exist on Postgres as well and are merely hidden; find must return a widget
  // here for isVisible to be called.
  EXPECT_FALSE(find(view.get(), "d-eng")->isVisible());
  EXPECT_FALSE(find(view.get(), "d-tcs")->isVisible());
  EXPECT_FALSE(find(view.get(), "r-aiv")->isVisible());
  auto* comment = view->existing_input(Key{KeyKind::TableComment});
  ASSERT_TRUE(comment);
  EXPECT_TRUE(comment->isVisible());
  // The version is shown with three parts, so "16.2" reads as "16.2.0".
  EXPECT_TRUE(qobject_cast<QLabel*>(find(view.get(), "d-opt-summary"))->text().startsWith("PostgreSQL 16.2.0"));

  auto my = open(users());
  my->model().section = Section::Options;
  my->sync();
  // The same control is visible with the MySQL driver, which ties the hiding above to the driver.
  EXPECT_TRUE(find(my.get(), "d-eng")->isVisible());
  EXPECT_FALSE(find(my.get(), "d-conv")->isVisible());
}

}  // namespace
}  // namespace tavix::designer
