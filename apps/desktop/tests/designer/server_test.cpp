// The designer on real sessions of the test servers, hosted by a plain
// widget standing in for the table tab: edits made with the widgets and the
// operations, applied, then read back from the server.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "server_support.hpp"
#include "tavix/sql/confirm.hpp"

namespace tavix::designer {
namespace {

using tavix_core::Driver;
using K = ApplyState::Kind;

// Applies designer changes to real database servers and checks the outcome both in the model and
// with queries of its own. A test usually creates a table with setup, opens it, edits it through
// inputs, buttons or the draft, clicks Apply and calls settle, which waits until no run is active.
// A change written straight to the draft needs refresh to rebuild the statements and then sync to
// update the widgets before a click. DesignerServer runs on MySQL and PostgreSQL; DesignerMariaDb,
// derived from it, runs on the MySQL driver alone.
class DesignerServer : public designer_server::DesignerServerTest {};

TEST_P(DesignerServer, EditApplyAndTheDraftIsTheReload) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), qty INT)");
  // The row is there to show at the end that the rename kept the column's data.
  setup("INSERT INTO items VALUES (1, 'bolt', 7)");
  auto* view = open("items");
  auto& d = view->model();
  ASSERT_EQ(d.draft.columns.size(), 3u);
  const auto name = d.draft.columns[1].id;
  type_into(view->input({KeyKind::ColumnName, name}, "name"), "title");
  type_into(view->input({KeyKind::ColumnLength, name}, "length"), "40");
  // A new column goes after the selected one. With the last column selected it lands at index 3
  // and the renamed column stays at 1.
  d.selected_column = d.draft.columns[2].id;
  view->sync();
  click(view, "d-add-col");
  ASSERT_EQ(d.draft.columns.size(), 4u);
  EXPECT_EQ(d.draft.columns[3].name, "column_1");
  ASSERT_FALSE(d.statements.empty());
  // The streamed message is evaluated only when the check fails, so issues[0] isn't read while the
  // list may be empty.
  EXPECT_EQ(d.error_count(), 0u) << d.issues[0].message;
  click(view, "d-apply");
  settle(view);
  ASSERT_EQ(d.apply.kind, K::Done) << d.apply.text;
  EXPECT_NE(d.apply.text.find("structure reloaded"), std::string::npos);
  ASSERT_TRUE(d.original);
  // A finished apply loads the table again and makes that both draft and original, which leaves no
  // difference and so no statements.
  EXPECT_EQ(d.draft, *d.original);
  EXPECT_TRUE(d.statements.empty());
  EXPECT_EQ(d.draft.columns[1].name, "title");
  EXPECT_EQ(d.draft.columns[1].ty.length, 40u);
  // Had the rename been carried out as a drop and an add, title would exist but hold no value.
  EXPECT_EQ(cell("SELECT title FROM items WHERE id = 1"), "bolt") << "data kept";
}

TEST_P(DesignerServer, NewTableFromTheStarter) {
  // An empty table name opens the designer on a new table: there is no original, and the draft
  // holds the starter columns.
  auto* view = open("");
  auto& d = view->model();
  ASSERT_FALSE(d.original);
  ASSERT_FALSE(d.draft.columns.empty());
  auto* name = view->existing_input({KeyKind::TableName});
  ASSERT_TRUE(name);
  type_into(name, "fresh");
  EXPECT_EQ(d.draft.name, "fresh");
  EXPECT_EQ(d.statements.size(), 1u);
  click(view, "d-apply");
  settle(view);
  ASSERT_EQ(d.apply.kind, K::Done) << d.apply.text;
  ASSERT_TRUE(d.original);
  EXPECT_EQ(d.original->name, "fresh");
  EXPECT_TRUE(d.statements.empty());
  // On MySQL information_schema covers every database of the server, so the count is limited to
  // the current one.
  EXPECT_EQ(cell(is_mysql() ? "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                              "table_name = 'fresh'"
                            : "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'fresh'"),
            "1");
}

TEST_P(DesignerServer, SafeModeAndProductionStopAtConfirm) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, note VARCHAR(20))");
  for (bool production : {false, true}) {
    SCOPED_TRACE(production ? "production" : "safe mode");
    auto profile = profile_;
    // Exactly one reason to ask is active per pass: safe mode without production first, then
    // production without safe mode.
    profile.safe_mode = !production;
    if (production) profile.environment = tavix_core::config::Environment::Production;
    auto* view = open("items", profile);
    auto& d = view->model();
    // Dropping a column loses data. It is changed directly in the draft, hence the refresh and
    // sync before the click.
    d.draft.remove_column(d.draft.columns[1].id);
    d.refresh();
    view->sync();
    click(view, "d-apply");
    ASSERT_EQ(d.apply.kind, K::Confirm);
    // The expected text comes from the same function with the same two flags, so the test doesn't
    // fix its wording.
    EXPECT_EQ(d.apply.text,
              tavix_core::sql::confirmation_for(d.statements[0], !production, production, profile.driver));
    EXPECT_EQ(view->findChild<QWidget*>("d-confirm-production") != nullptr, production);
    EXPECT_FALSE(d.running);
    click(view, "d-cancel");
    QTest::qWait(10);
    EXPECT_EQ(d.apply.kind, K::Idle);
    // Still two columns, id and note: the question and its cancelling must not have sent the drop
    // to the server.
    EXPECT_EQ(cell(is_mysql() ? "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE() "
                                "AND table_name = 'items'"
                              : "SELECT COUNT(*) FROM information_schema.columns WHERE table_name = 'items'"),
              "2")
        << "nothing ran";
  }
}

TEST_P(DesignerServer, ReadOnlyAndErrorDraftsAreRefused) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, note VARCHAR(20))");
  auto ro = plain();
  ro.read_only = true;
  auto* view = open("items", ro);
  view->model().draft.columns[1].comment = "x";
  // The draft also has an error, an unnamed column. The read-only message must win, since mending
  // the draft would not make it applicable.
  view->model().draft.columns[1].name.clear();
  view->model().refresh();
  view->sync();
  click(view, "d-apply");
  EXPECT_EQ(view->model().apply.text, "This connection is read-only: structure changes can't be applied.");

  // Opening again destroys the host widget of the first designer, so view must not be used from
  // here on.
  auto* errors = open("items");
  auto* name = errors->input({KeyKind::ColumnName, errors->model().draft.columns[1].id}, "name");
  // Selecting all and pressing Backspace empties the input by keyboard, so the error comes from
  // the edit itself and no refresh is called here.
  name->setFocus();
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Backspace);
  ASSERT_GT(errors->model().error_count(), 0u);
  click(errors, "d-apply");
  EXPECT_EQ(errors->model().apply.kind, K::Failed);
  EXPECT_EQ(errors->model().apply.text, "Fix " + std::to_string(errors->model().error_count()) + " error(s) first.");
  EXPECT_FALSE(errors->model().running);
}

// Applying adds a column, so a second run of the same statement would be refused by the server as
// a duplicate and show up as a failure.
TEST_P(DesignerServer, ApplyClickedTwiceRunsOnce) {
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY)");
  auto* view = open("items");
  view->model().add_column();
  view->sync();
  click(view, "d-apply");
  // Closes the status while the run may still be going on. That must not let the next click start
  // another run.
  click(view, "d-status-x");
  click(view, "d-apply");
  settle(view);
  EXPECT_EQ(view->model().apply.kind, K::Done) << view->model().apply.text;
  // rfind with position 0 matches only at the start, so this checks how the text begins. The blank
  // after the word rules out a plural.
  EXPECT_EQ(view->model().apply.text.rfind("Applied 1 statement ", 0), 0u) << view->model().apply.text;
  // Gives a wrongly started second run time to fail before the state is read once more.
  QTest::qWait(300);
  EXPECT_EQ(view->model().apply.kind, K::Done) << "no second run failed afterwards";
}

// The three-statement ALTER (key drops, the table, key adds) is MySQL's.
class DesignerMariaDb : public DesignerServer {};

TEST_P(DesignerMariaDb, FailedStatementsReportWhatRan) {
  setup("CREATE TABLE owners (id INT NOT NULL PRIMARY KEY)");
  setup(
      "CREATE TABLE items (id INT NOT NULL PRIMARY KEY, code VARCHAR(10), owner INT, "
      "CONSTRAINT fk_old FOREIGN KEY (owner) REFERENCES owners (id))");
  // Both rows have the code a, so a unique index on it can't be built. Their owner is NULL, which
  // a foreign key accepts.
  setup("INSERT INTO items VALUES (1, 'a', NULL), (2, 'a', NULL)");
  auto* view = open("items");
  auto& d = view->model();
  // A unique index over duplicates fails; the foreign key's rename wraps it.
  d.selected_column = d.draft.columns[1].id;
  d.add_index(tavix_core::ddl::IndexKind::Unique);
  d.draft.foreign_keys[0].name = "fk_new";
  d.refresh();
  view->sync();
  // Statement 1 drops fk_old, 2 adds the unique index and 3 adds the key as fk_new. The second
  // fails on the duplicates, so the third is not reached.
  ASSERT_EQ(d.statements.size(), 3u);
  click(view, "d-apply");
  settle(view);
  ASSERT_EQ(d.apply.kind, K::Failed);
  EXPECT_EQ(d.apply.text.rfind("Statement 2 of 3 failed: ", 0), 0u) << d.apply.text;
  // The three bytes are an en dash in UTF-8. The literal is split after them because a hex escape
  // would otherwise take the following 1 as another digit.
  EXPECT_NE(d.apply.text.find("\nStatements 1\xE2\x80\x93"
                              "1 already ran"),
            std::string::npos)
      << d.apply.text;
  // The original is loaded again after a failure too, so it shows what the server has now and not
  // what it had before the run.
  EXPECT_TRUE(d.original->foreign_keys.empty()) << "the drop of the key ran";
  EXPECT_FALSE(d.statements.empty()) << "the preview shows what's left";

  auto* first = open("items");
  auto& f = first->model();
  f.selected_column = f.draft.columns[1].id;
  f.add_index(tavix_core::ddl::IndexKind::Unique);
  // add_index brings the statements up to date by itself, so only the widgets need a sync here.
  // Above, the key's name was written directly and needed a refresh.
  first->sync();
  // The table has lost its foreign key by now, so the index is the only change. When the first
  // statement fails, the report can say that nothing was changed.
  ASSERT_EQ(f.statements.size(), 1u);
  click(first, "d-apply");
  settle(first);
  EXPECT_EQ(f.apply.text.rfind("Statement 1 of 1 failed: ", 0), 0u) << f.apply.text;
  EXPECT_NE(f.apply.text.find("\nNothing was changed."), std::string::npos);
}

TEST_P(DesignerServer, PartialFailureKeepsTheRenamedColumnsData) {
  setup("CREATE TABLE owners (id INT NOT NULL PRIMARY KEY)");
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), owner INT)");
  // Owner 99 has no row in owners. The table takes it for now, but adding the foreign key later
  // will fail on it.
  setup("INSERT INTO items VALUES (1, 'bolt', 99)");
  auto* view = open("items");
  auto& d = view->model();
  type_into(view->input({KeyKind::ColumnName, d.draft.columns[1].id}, "name"), "title");
  // A key the row violates: the rename runs, the key fails after it.
  d.selected_column = d.draft.columns[2].id;
  d.add_fk();
  d.draft.foreign_keys.back().ref_table = "owners";
  d.draft.foreign_keys.back().ref_columns = {"id"};
  d.refresh();
  view->sync();
  ASSERT_EQ(d.error_count(), 0u) << d.issues[0].message;
  // Only a lower bound, as the test relies just on the rename coming in a statement before the
  // key.
  ASSERT_GE(d.statements.size(), 2u);
  click(view, "d-apply");
  settle(view);
  ASSERT_EQ(d.apply.kind, K::Failed) << d.apply.text;
  EXPECT_NE(d.apply.text.find("already ran"), std::string::npos) << d.apply.text;
  EXPECT_EQ(d.original->columns[1].name, "title");
  // original_name ties a draft column to the server's column. After the partial run it must say
  // title, or the next comparison could drop the column and add it anew.
  EXPECT_EQ(d.draft.columns[1].original_name, "title");
  for (const auto& s : d.statements) EXPECT_EQ(s.find("DROP COLUMN"), std::string::npos) << s;

  // Supplies the missing owner, so the same Apply succeeds without another edit and runs just what
  // was left.
  setup("INSERT INTO owners VALUES (99)");
  click(view, "d-apply");
  settle(view);
  ASSERT_EQ(d.apply.kind, K::Done) << d.apply.text;
  EXPECT_EQ(d.draft, *d.original);
  EXPECT_EQ(cell("SELECT title FROM items WHERE id = 1"), "bolt") << "data kept";
}

// Typing a column's name over another column's keeps that column's keys:
// the typed column's own index follows it, the other's unique key stays.
TEST_P(DesignerServer, RenameThroughAnotherColumnsNameLeavesItsKeys) {
  setup(
      "CREATE TABLE suppliers (id INT NOT NULL PRIMARY KEY, name VARCHAR(40), country_code CHAR(2), "
      "CONSTRAINT uq_suppliers_name UNIQUE (name))");
  setup("CREATE INDEX ix_suppliers_country ON suppliers (country_code)");
  auto* view = open("suppliers");
  auto& d = view->model();
  ASSERT_EQ(d.draft.columns.size(), 3u);
  auto* input = view->input({KeyKind::ColumnName, d.draft.columns[2].id}, "name");
  // Typing replaces country_code letter by letter, so for a moment two columns are called name.
  // The x then makes it namex, and only the keys that were on country_code may follow.
  type_into(input, "name");
  QTest::keyClicks(input, "x");
  EXPECT_EQ(d.draft.columns[2].name, "namex");
  // A statement that mentions the unique key would mean that it was taken along with the typed
  // column.
  for (const auto& s : d.statements) EXPECT_EQ(s.find("uq_suppliers_name"), std::string::npos) << s;
  ASSERT_EQ(d.error_count(), 0u) << d.issues[0].message;
  click(view, "d-apply");
  settle(view);
  ASSERT_EQ(d.apply.kind, K::Done) << d.apply.text;
  // Reads the indexed column from the server's own catalog. PostgreSQL lists an index's columns by
  // number, so they are matched with the table's attributes to get names. One cell is enough
  // because both indexes have a single column.
  auto indexed = [&](const std::string& index) {
    return cell(is_mysql() ? "SELECT column_name FROM information_schema.statistics WHERE table_schema = '" + db_ +
                                 "' AND table_name = 'suppliers' AND index_name = '" + index + "'"
                           : "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN "
                             "pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) WHERE "
                             "c.relname = '" +
                                 index + "'");
  };
  EXPECT_EQ(indexed("uq_suppliers_name"), "name");
  EXPECT_EQ(indexed("ix_suppliers_country"), "namex");
}

// Every DesignerServer test runs once per driver listed here.
INSTANTIATE_TEST_SUITE_P(Engines, DesignerServer, testing::Values(Driver::Mysql, Driver::Postgres),
                         session_test::engine_param_name);
// Tests belong to the suite they are declared for, so this runs the DesignerMariaDb test alone and
// doesn't repeat those of the base class.
INSTANTIATE_TEST_SUITE_P(Engines, DesignerMariaDb, testing::Values(Driver::Mysql), session_test::engine_param_name);

}  // namespace
}  // namespace tavix::designer
