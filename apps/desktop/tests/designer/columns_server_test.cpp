// The Columns and Options sections on the test servers: each edit made with
// the widgets, applied, then read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "designer/controls.hpp"
#include "designer/registry.hpp"
#include "server_support.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {
namespace {

using tavix_core::Driver;
using K = ApplyState::Kind;

// Drives the column widgets of a designer view against live databases and checks the outcome in
// information_schema. Each test creates an items table with setup, opens it, picks widgets and
// inputs by column id, then calls apply before reading back through cell. The ids come from the
// draft model and stay with a column when it moves, so they are read once and reused.
class ColumnsServer : public designer_server::DesignerServerTest {};

// Separate fixture types let each engine's tests be instantiated with its own driver alone, which
// keeps engine-specific SQL such as backquoted names off the other server.
class ColumnsMariaDb : public ColumnsServer {};
class ColumnsPostgres : public ColumnsServer {};

TEST_P(ColumnsMariaDb, TypeFromTheMenuWithADefaultMode) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, qty VARCHAR(10))");
  auto* view = open("items");
  const auto qty = view->model().draft.columns[1].id;
  choose(view, pid("d-type", qty), "INT");
  choose(view, pid("d-defm", qty), "Value");
  auto* def = view->existing_input(Key{KeyKind::ColumnDefault, qty});
  ASSERT_TRUE(def);
  type_into(def, "5");
  apply(view);
  // information_schema spans every database on the server, so the DATABASE() filter keeps an items
  // table elsewhere from matching.
  EXPECT_EQ(cell("SELECT DATA_TYPE FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                 "table_name = 'items' AND column_name = 'qty'"),
            "int");
  EXPECT_EQ(cell("SELECT COLUMN_DEFAULT FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                 "table_name = 'items' AND column_name = 'qty'"),
            "5");
}

TEST_P(ColumnsMariaDb, GeneratedInvisibleAndCharsetColumns) {
  // The table default is utf8mb4, so a latin1 answer for label can only come from the column's own
  // setting.
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY) DEFAULT CHARSET=utf8mb4");
  auto* view = open("items");
  auto& d = view->model();
  // A new column lands at the end of the draft, so back() right after the click is the one just
  // added; its id is returned for the later edits.
  auto add = [&](const QString& name) {
    QTest::mouseClick(find(view, "d-add-col2"), Qt::LeftButton);
    const auto id = d.draft.columns.back().id;
    type_into(view->input(Key{KeyKind::ColumnName, id}, "name"), name);
    return id;
  };
  const auto label = add("label");
  // label keeps the type a new column starts with, which must be a character type for
  // CHARACTER_SET_NAME to be filled.
  choose(view, pid("d-cs", label), "latin1");
  const auto twice = add("twice");
  choose(view, pid("d-type", twice), "INT");
  QTest::mouseClick(find(view, pid("d-gen", twice)), Qt::LeftButton);
  type_into(view->existing_input(Key{KeyKind::ColumnGenerated, twice}), "`id` * 2");
  const auto hidden = add("hidden");
  QTest::mouseClick(find(view, pid("d-inv", hidden)), Qt::LeftButton);
  // The message is evaluated only when the check fails, so issues[0] is not touched while the list
  // is empty.
  ASSERT_EQ(d.error_count(), 0u) << d.issues[0].message;
  apply(view);
  auto info = [&](const char* column, const char* field) {
    return cell(std::string("SELECT ") + field +
                " FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = 'items' AND "
                "column_name = '" +
                column + "'");
  };
  EXPECT_EQ(info("label", "CHARACTER_SET_NAME"), "latin1");
  // EXTRA can hold several attributes in one string, hence the search instead of an equality test.
  EXPECT_NE(info("twice", "EXTRA").find("VIRTUAL GENERATED"), std::string::npos) << info("twice", "EXTRA");
  EXPECT_NE(info("hidden", "EXTRA").find("INVISIBLE"), std::string::npos) << info("hidden", "EXTRA");
}

TEST_P(ColumnsMariaDb, DragReordersAndRestoreKeepsTheData) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, a VARCHAR(5), b VARCHAR(5))");
  setup("INSERT INTO items VALUES (1, 'x', 'y')");
  auto* view = open("items");
  auto& d = view->model();
  // Taken while b is at index 2; the id still names b after the delete shifts it to index 1 and
  // the restore shifts it back.
  const auto b = d.draft.columns[2].id;
  // The dropped column comes back with its data.
  QTest::mouseClick(find(view, pid("d-del", d.draft.columns[1].id)), Qt::LeftButton);
  ASSERT_EQ(d.draft.columns.size(), 2u);
  QTest::mouseClick(find(view, "d-restore-a"), Qt::LeftButton);
  // Delete and restore must cancel out: a DROP followed by an ADD would bring the column back
  // without its 'x'.
  EXPECT_TRUE(d.statements.empty());
  // b dragged onto the row of a.
  std::unique_ptr<QMimeData> data(DragCol{b}.mime());
  auto* target = find(view, pid("d-col", d.draft.columns[1].id));
  // Qt passes a drop to the widget that accepted the enter, so the enter goes first. Both events
  // only point at the mime data, which data keeps alive.
  QDragEnterEvent enter(QPoint(30, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(30, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  EXPECT_EQ(d.draft.columns[1].name, "b");
  apply(view);
  EXPECT_EQ(cell("SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) FROM information_schema.columns WHERE "
                 "table_schema = DATABASE() AND table_name = 'items'"),
            "id,b,a");
  EXPECT_EQ(cell("SELECT CONCAT(a, b) FROM items WHERE id = 1"), "xy") << "data kept";
}

TEST_P(ColumnsPostgres, RetypedTimestampKeepsItsDefault) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, seen TIMESTAMP)");
  auto* view = open("items");
  auto& d = view->model();
  const auto seen = d.draft.columns[1].id;
  choose(view, pid("d-defm", seen), "CURRENT_TIMESTAMP");
  ASSERT_EQ(d.column(seen)->default_value.kind, tavix_core::ddl::DefaultValue::Kind::CurrentTimestamp);
  // The retype comes after the default is chosen, since keeping that choice through a type change
  // is what is tested.
  choose(view, pid("d-type", seen), "TIMESTAMPTZ");
  EXPECT_EQ(d.column(seen)->default_value.kind, tavix_core::ddl::DefaultValue::Kind::CurrentTimestamp);
  ASSERT_FALSE(d.statements.empty());
  bool sets = false;
  for (const auto& s : d.statements) {
    EXPECT_EQ(s.find("DROP DEFAULT"), std::string::npos) << s;
    sets = sets || s.find("SET DEFAULT") != std::string::npos;
  }
  EXPECT_TRUE(sets) << "the preview still sets the default";
  apply(view);
  EXPECT_EQ(cell("SELECT data_type FROM information_schema.columns WHERE table_name = 'items' AND column_name = "
                 "'seen'"),
            "timestamp with time zone");
  // Only the presence of a default is checked, as the server returns the expression in its own
  // spelling.
  EXPECT_FALSE(cell("SELECT column_default FROM information_schema.columns WHERE table_name = 'items' AND "
                    "column_name = 'seen'")
                   .empty())
      << "the column still has a default";
}

INSTANTIATE_TEST_SUITE_P(Engines, ColumnsMariaDb, testing::Values(Driver::Mysql), session_test::engine_param_name);
INSTANTIATE_TEST_SUITE_P(Engines, ColumnsPostgres, testing::Values(Driver::Postgres), session_test::engine_param_name);

}  // namespace
}  // namespace tavix::designer
