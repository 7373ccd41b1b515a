// The object tree's rows: levels, counts, filter, collapse, and the sidebar
// widget's open and menu actions, over small object lists.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "sidebar/model/tree.hpp"
#include "sidebar/sidebar.hpp"

namespace tavix::sidebar {
namespace {

using tavix_core::Driver;
using tavix_core::ObjectKind;
using tavix_core::SchemaObjects;
using tavix_core::TableInfo;

// Checks the object tree first on its own, with its rows drawn as text, and then inside a Sidebar
// whose actions only record their calls. The tree gets a pointer to the objects, so these must
// outlive its use, and build has to run after each change of objects, filter or collapsed keys
// before the rows are read. The table helper prefixes a name with its schema unless that is empty
// or "public": archive's table is named "archive.orders", yet its row reads "orders".
TableInfo table(std::string schema, std::string name, bool view = false, std::uint64_t rows = 0) {
  TableInfo t;
  t.schema = schema;
  t.name = schema.empty() || schema == "public" ? name : schema + "." + name;
  t.is_view = view;
  t.rows = rows;
  return t;
}

// The names overlap on purpose: "orders" is in both schemas, and "order" occurs in a table, a
// view, a function and a trigger, so one filter can reach each group.
SchemaObjects pg_objects() {
  SchemaObjects o;
  o.database = "shop";
  o.schemas = {"public", "archive"};
  o.tables = {table("public", "customers", false, 1234567), table("public", "orders"), table("public", "a.b"),
              table("public", "order_totals", true), table("archive", "orders")};
  o.routines = {{"order_count", "public", ObjectKind::Function, "bigint"}};
  o.triggers = {{"orders_touch", "public", "orders", "BEFORE", "UPDATE"}};
  return o;
}

// Rows as "depth:label(count)" texts.
std::vector<std::string> draw(const ObjectTree& tree) {
  std::vector<std::string> out;
  for (const auto& r : tree.rows()) {
    std::string s = std::to_string(r.depth) + ":" + tree.label(r);
    // Only headers carry a count here; placeholder rows such as "No objects" are drawn without
    // one.
    if (r.kind == TreeRow::Kind::Group || r.kind == TreeRow::Kind::Schema) s += "(" + std::to_string(r.count) + ")";
    out.push_back(s);
  }
  return out;
}

TEST(ObjectTreeTest, SchemasGroupsAndObjects) {
  SchemaObjects o = pg_objects();
  ObjectTree tree;
  tree.set_objects(&o, Driver::Postgres);
  tree.build("", {}, false);
  // A schema's count sums its groups: 3 tables, 1 view, 1 function and 1 trigger make 6 for
  // public. Groups without objects get no header, so archive has Tables alone.
  EXPECT_EQ(draw(tree),
            (std::vector<std::string>{"0:public(6)", "1:Tables(3)", "2:customers", "2:orders", "2:a.b", "1:Views(1)",
                                      "2:order_totals", "1:Functions(1)", "2:order_count", "1:Triggers(1)",
                                      "2:orders_touch", "0:archive(1)", "1:Tables(1)", "2:orders"}));
  // MySQL has no schema level.
  SchemaObjects m;
  m.database = "shop";
  m.tables = {table("", "customers"), table("", "v", true)};
  m.events = {{"nightly", "ENABLED"}};
  m.routines = {{"refill", "", ObjectKind::Procedure, ""}};
  // The same tree is reused, so no Postgres rows may survive the change of objects. Without
  // schemas the groups move up to depth 0.
  tree.set_objects(&m, Driver::Mysql);
  tree.build("", {}, false);
  EXPECT_EQ(draw(tree), (std::vector<std::string>{"0:Tables(1)", "1:customers", "0:Views(1)", "1:v", "0:Procedures(1)",
                                                  "1:refill", "0:Events(1)", "1:nightly"}));
}

TEST(ObjectTreeTest, FilterIgnoresCaseAndShowsMatchesInsideCollapsedGroups) {
  SchemaObjects o = pg_objects();
  // Raises public from 6 objects to 7 and its tables from 3 to 4, as the unfiltered rows at the
  // end show.
  o.tables.push_back(table("public", "ÉCOLE"));
  ObjectTree tree;
  tree.set_objects(&o, Driver::Postgres);
  struct Case {
    std::string filter;
    std::vector<std::string> rows;
  } cases[] = {
      {"ORD",
       {"0:public(4)", "1:Tables(1)", "2:orders", "1:Views(1)", "2:order_totals", "1:Functions(1)", "2:order_count",
        "1:Triggers(1)", "2:orders_touch", "0:archive(1)", "1:Tables(1)", "2:orders"}},
      {"a.B", {"0:public(1)", "1:Tables(1)", "2:a.b"}},
      {"école", {"0:public(1)", "1:Tables(1)", "2:ÉCOLE"}},
      {"archive", {"0:No matches"}},
  };
  // One key folds a single group, the other a whole schema.
  std::set<std::string> collapsed{"shop/public/Tables", "shop/archive"};
  for (const auto& c : cases) {
    // While a filter is set the counts cover the matches only: "ORD" leaves 4 of public's objects.
    // "archive" finds nothing, as neither a schema's name nor the prefix in "archive.orders" is
    // searched.
    tree.build(c.filter, collapsed, false);
    EXPECT_EQ(draw(tree), c.rows) << c.filter;
  }
  // Without a filter the collapsed keys hide their rows but keep the counts.
  tree.build("", collapsed, false);
  EXPECT_EQ(draw(tree),
            (std::vector<std::string>{"0:public(7)", "1:Tables(4)", "1:Views(1)", "2:order_totals", "1:Functions(1)",
                                      "2:order_count", "1:Triggers(1)", "2:orders_touch", "0:archive(1)"}));
}

TEST(ObjectTreeTest, GroupKeysBelongToTheirDatabase) {
  SchemaObjects a = pg_objects();
  SchemaObjects b = pg_objects();
  b.database = "other";
  ObjectTree tree;
  std::set<std::string> collapsed{"shop/public/Tables"};
  tree.set_objects(&b, Driver::Postgres);
  tree.build("", collapsed, false);
  // The collapsed key starts with "shop", so it must not touch the equally named group of "other".
  EXPECT_EQ(draw(tree)[1], "1:Tables(3)");
  EXPECT_EQ(draw(tree)[2], "2:customers") << "another database keeps its own groups open";
  tree.set_objects(&a, Driver::Postgres);
  tree.build("", collapsed, false);
  // With the three tables hidden, Views follows directly after the Tables header.
  EXPECT_EQ(draw(tree)[2], "1:Views(1)");
}

TEST(ObjectTreeTest, LoadingAndEmpty) {
  ObjectTree tree;
  // Null objects while loading and a list that is there but empty are separate states, each with a
  // placeholder row of its own.
  tree.set_objects(nullptr, Driver::Mysql);
  tree.build("", {}, true);
  EXPECT_EQ(draw(tree), (std::vector<std::string>{"0:Loading…"}));
  SchemaObjects none;
  none.database = "empty";
  tree.set_objects(&none, Driver::Mysql);
  tree.build("", {}, false);
  EXPECT_EQ(draw(tree), (std::vector<std::string>{"0:No objects"}));
}

TEST(ObjectTreeTest, FoldCase) {
  EXPECT_EQ(fold_case("ABC_xyz09"), "abc_xyz09");
  EXPECT_EQ(fold_case("ÀÉÖØÞ"), "àéöøþ");
  // The multiplication sign, U+00D7, sits among the Latin-1 capitals, which fold by adding 0x20.
  // Doing that here would turn it into the division sign, U+00F7.
  EXPECT_EQ(fold_case("×"), "×");
  EXPECT_EQ(fold_case("ΑΩ"), "αω");
  // Cyrillic needs two offsets: U+0414 becomes U+0434, 0x20 higher, but U+0401 becomes U+0451,
  // 0x50 higher.
  EXPECT_EQ(fold_case("ДЁ"), "дё");
  // In this block a small letter directly follows its capital, but capitals are even in some
  // stretches (U+0100, U+014A) and odd in others (U+0141, U+0179), so a single parity test would
  // not do.
  EXPECT_EQ(fold_case("ĀŁŊŹ"), "āłŋź");
  EXPECT_EQ(fold_case("日本"), "日本");
}

// Rows open their listed schema and name, so "a.b" in public opens that
// table and archive.orders the one in archive.
TEST(SidebarWidgetTest, OpenAndMenusAddressTheListedTable) {
  SchemaObjects o = pg_objects();
  std::vector<std::pair<std::string, std::string>> opened;
  std::vector<std::string> queries;
  std::vector<std::string> toggled;
  SidebarActions actions;
  actions.open_table = [&](std::string db, tavix_core::catalog::TableRef t) {
    // An unset schema is recorded as an empty one, so a table in public appears as "|a.b".
    opened.emplace_back(db, t.schema.value_or("") + "|" + t.name);
  };
  actions.new_query = [&](std::string sql) { queries.push_back(sql); };
  actions.toggle_group = [&](std::string key) { toggled.push_back(key); };
  // The sidebar takes the filter box over.
  Sidebar sidebar(actions, new QLineEdit);
  std::vector<tavix_core::DatabaseInfo> dbs(3);
  dbs[0].name = "shop";
  dbs[1].name = "postgres";
  dbs[2].name = "template1";
  dbs[2].system = true;
  SidebarState state;
  state.conn = 1;
  state.driver = Driver::Postgres;
  // The state points at dbs and o, so both locals must stay alive and in place while the sidebar
  // shows them.
  state.databases = &dbs;
  state.current_database = "shop";
  state.objects = &o;
  state.limit = 50;
  sidebar.render(state);
  EXPECT_EQ(sidebar.picker()->count(), 3);
  EXPECT_EQ(sidebar.picker()->currentIndex(), 0);
  EXPECT_TRUE(sidebar.picker()->itemText(2).contains("system"));
  // nth counts down only on a matching label, because && stops before it otherwise. For "orders"
  // with nth 1 the first match lowers it to 0 and the second, archive's, is returned.
  auto row_of = [&](const std::string& label, std::size_t nth = 0) {
    const auto& rows = sidebar.model()->tree().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (sidebar.model()->tree().label(rows[i]) == label && nth-- == 0) return static_cast<int>(i);
    return -1;
  };
  sidebar.open_row(row_of("a.b"));
  sidebar.open_row(row_of("orders", 1));
  // A function row and a group header open no table, so four calls leave just two entries.
  sidebar.open_row(row_of("order_count"));
  sidebar.open_row(row_of("Tables"));
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"shop", "|a.b"}, {"shop", "archive|orders"}}));
  // Enter and a double click open the current row.
  sidebar.show();
  // Key events go by focus, which a widget holds only in the active window, so the sidebar is
  // shown and activated first.
  QApplication::setActiveWindow(&sidebar);
  sidebar.view()->setFocus();
  sidebar.view()->setCurrentIndex(sidebar.model()->index(row_of("customers")));
  QTest::keyClick(sidebar.view(), Qt::Key_Return);
  Q_EMIT sidebar.view()->doubleClicked(sidebar.model()->index(row_of("orders")));
  // Fatal on a mismatch, since entries 2 and 3 are read next.
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[2].second, "|customers");
  EXPECT_EQ(opened[3].second, "|orders");

  auto menu = sidebar.menu_for(row_of("a.b"));
  ASSERT_GE(menu.size(), 2u);
  EXPECT_EQ(menu[0].first, "New Query Here");
  EXPECT_EQ(menu[1].first, "Refresh");
  // Row -1 means no row at all, and is also what row_of returns for a label it cannot find.
  EXPECT_EQ(sidebar.menu_for(-1)[0].first, "New Query") << "the database menu";
  // The second member of an entry is its action. The three calls run in the order in which queries
  // is read below.
  menu[0].second();
  sidebar.menu_for(row_of("orders", 1))[0].second();
  sidebar.menu_for(-1)[0].second();
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_NE(queries[0].find("\"a.b\""), std::string::npos) << queries[0];
  // The 50 is the limit given in the state.
  EXPECT_NE(queries[0].find("50"), std::string::npos) << queries[0];
  EXPECT_NE(queries[1].find("\"archive\".\"orders\""), std::string::npos) << queries[1];
  EXPECT_EQ(queries[2], "");

  // A left press on a group header asks to toggle it by its database's key;
  // a right press (the menu's) does not.
  const QPoint tables = sidebar.view()->visualRect(sidebar.model()->index(row_of("Tables"))).center();
  QTest::mousePress(sidebar.view()->viewport(), Qt::RightButton, {}, tables);
  QTest::mouseRelease(sidebar.view()->viewport(), Qt::RightButton, {}, tables);
  EXPECT_TRUE(toggled.empty());
  QTest::mouseClick(sidebar.view()->viewport(), Qt::LeftButton, {}, tables);
  // A click is a press and a release, yet the key may arrive only once; a second toggle would undo
  // the first.
  EXPECT_EQ(toggled, (std::vector<std::string>{"shop/public/Tables"}));
}

}  // namespace
}  // namespace tavix::sidebar
