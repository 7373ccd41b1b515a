// The Indexes and Foreign keys sections on the test servers: each edit made
// with the widgets, applied, then read back.

#include <gtest/gtest.h>

#include <QLineEdit>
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

// Drives the Indexes and Foreign keys sections through their widgets against live servers, then
// checks the server's system catalogs or the options a picker offers. A test creates its tables
// with setup(), loads one with open(), edits by clicks and choices, and where it changes the table
// calls apply() and reads values back with cell(). The reference d is the view's own model, so new
// ids are read from it as the clicks create them. After setting the section by hand a test calls
// sync(), so that the widgets it looks up next match the section.
class KeysServer : public designer_server::DesignerServerTest {
 protected:
  // A test that makes a second database puts its name in other_db_, which is otherwise empty. The
  // drop needs admin_, so it runs before the base class tears down, and its result is ignored so
  // that cleanup can't fail the test. IF EXISTS covers a test that stopped before creating the
  // database.
  void TearDown() override {
    if (!other_db_.empty() && admin_)
      (void)session_test::sync(admin_->query_text("", "DROP DATABASE IF EXISTS " + other_db_));
    EngineTest::TearDown();
  }

  /// Selects the column through its row in the Columns section.
  static void select_column(DesignerView* view, std::size_t position) {
    // The row belongs to the Columns section, so that section has to be shown before the click. It
    // stays open afterwards, and callers switch back themselves.
    view->model().section = Section::Columns;
    view->sync();
    click(view, pid("d-col", view->model().draft.columns[position].id));
  }

  std::string other_db_;
};

class KeysMariaDb : public KeysServer {};
class KeysPostgres : public KeysServer {};

TEST_P(KeysMariaDb, PrefixAndDescPartsAndAKindChange) {
  setup(
      "CREATE TABLE items (id INT NOT NULL PRIMARY KEY, email VARCHAR(100), name VARCHAR(50), code INT, "
      "UNIQUE KEY uq_code (code))");
  auto* view = open("items");
  auto& d = view->model();
  select_column(view, 1);
  // The new index starts with the selected column, email, as its first part, and the view moves on
  // to Indexes.
  choose(view, "d-add-idx", "INDEX");
  const auto ix = d.draft.indexes.back().id;
  ASSERT_EQ(d.section, Section::Indexes);
  auto* prefix = view->existing_input(Key{KeyKind::PartPrefix, ix, 0});
  ASSERT_TRUE(prefix);
  prefix->setFocus();
  QTest::keyClicks(prefix, "10");
  choose(view, pid("d-ipadd", ix), "name");
  // Part widgets are numbered by index id times 64 plus the part's position, so this is the name
  // part just added at position 1. For an index id of 3 the number would be 193.
  QTest::mouseClick(find(view, pid("d-desc", ix * 64 + 1)), Qt::LeftButton);
  const auto uq = d.draft.indexes[1].id;
  choose(view, pid("d-ixk", uq), "INDEX");
  apply(view);
  // The test never typed a name, so it takes the designer's own from the draft to find the index
  // on the server.
  const std::string name = d.draft.indexes.back().name;
  EXPECT_EQ(cell("SELECT SUB_PART FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
                 "table_name = 'items' AND index_name = '" +
                 name + "' AND seq_in_index = 1"),
            "10");
  // COLLATION holds the sort direction of an index part: D for descending, A for ascending.
  EXPECT_EQ(cell("SELECT COLLATION FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
                 "table_name = 'items' AND index_name = '" +
                 name + "' AND seq_in_index = 2"),
            "D");
  EXPECT_EQ(cell("SELECT NON_UNIQUE FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
                 "table_name = 'items' AND column_name = 'code'"),
            "1");
}

TEST_P(KeysMariaDb, CompositeAndSelfReferencingKeys) {
  setup("CREATE TABLE parent (a INT NOT NULL, b INT NOT NULL, PRIMARY KEY (a, b))");
  setup("CREATE TABLE child (id INT NOT NULL PRIMARY KEY, pa INT, pb INT, up INT, KEY (up))");
  auto* view = open("child");
  auto& d = view->model();
  select_column(view, 1);
  d.section = Section::ForeignKeys;
  view->sync();
  click(view, "d-add-fk");
  const auto fk = d.draft.foreign_keys.back().id;
  choose(view, pid("d-fkt", fk), "parent");
  // The key has one local column so far, so only the first column of the parent's two-column
  // primary key is filled in.
  EXPECT_EQ(d.draft.foreign_keys.back().ref_columns, (std::vector<std::string>{"a"}));
  QTest::mouseClick(find(view, pid("d-fkadd", fk)), Qt::LeftButton);
  // d-fka picks the local side of a pair and d-fkb the referenced side, both at position 1, the
  // pair just added.
  choose(view, pid("d-fka", fk * 64 + 1), "pb");
  choose(view, pid("d-fkb", fk * 64 + 1), "b");
  select_column(view, 3);
  d.section = Section::ForeignKeys;
  view->sync();
  click(view, "d-add-fk");
  const auto self = d.draft.foreign_keys.back().id;
  choose(view, pid("d-fkt", self), "child");
  EXPECT_EQ(d.draft.foreign_keys.back().ref_columns, (std::vector<std::string>{"id"}));
  apply(view);
  // This view has one row for each column of a key, so a single key over two columns counts as 2.
  EXPECT_EQ(cell("SELECT COUNT(*) FROM information_schema.key_column_usage WHERE table_schema = DATABASE() AND "
                 "table_name = 'child' AND referenced_table_name = 'parent'"),
            "2");
  EXPECT_EQ(cell("SELECT referenced_column_name FROM information_schema.key_column_usage WHERE table_schema = "
                 "DATABASE() AND table_name = 'child' AND referenced_table_name = 'child'"),
            "id");
}

TEST_P(KeysMariaDb, KeyIntoAnotherDatabaseOffersThatTablesColumns) {
  // Stored before the database is created, so that TearDown drops it even if a later step fails.
  other_db_ = db_ + "_other";
  ASSERT_TRUE(session_test::sync(admin_->query_text("", "CREATE DATABASE " + other_db_)).ok());
  ASSERT_TRUE(session_test::sync(
                  admin_->query_text(other_db_, "CREATE TABLE people (pid BIGINT NOT NULL PRIMARY KEY, extra INT)"))
                  .ok());
  // A table of the same name in the design's own database, but with other columns, so options read
  // from the wrong place would show.
  setup("CREATE TABLE people (id INT NOT NULL PRIMARY KEY)");
  setup(
      "CREATE TABLE child (id INT NOT NULL PRIMARY KEY, who BIGINT, CONSTRAINT fk_who FOREIGN KEY (who) "
      "REFERENCES " +
      other_db_ + ".people (pid))");
  auto* view = open("child");
  auto& d = view->model();
  ASSERT_EQ(d.draft.foreign_keys.size(), 1u);
  ASSERT_EQ(d.draft.foreign_keys[0].ref_schema, other_db_);
  const auto fk = d.draft.foreign_keys[0].id;
  d.section = Section::ForeignKeys;
  d.selected_fk = fk;
  view->sync();
  // The other database's columns can arrive after the panel is shown, so the test polls for up to
  // ten seconds. The picker is looked up again each time, which avoids holding a pointer to one
  // that has been replaced.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto* ref = view->findChild<Pick*>(pid("d-fkb", fk * 64));
        return ref && !ref->options().empty();
      },
      10000));
  auto* ref = view->findChild<Pick*>(pid("d-fkb", fk * 64));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->options(), (std::vector<std::string>{"pid", "extra"})) << "not the table beside the design";
  // Showing and selecting a key must not count as an edit, so no SQL is pending.
  EXPECT_TRUE(d.statements.empty());
}

TEST_P(KeysPostgres, DescPartAndCascadingKey) {
  setup("CREATE TABLE owners (id INT NOT NULL PRIMARY KEY)");
  setup("CREATE TABLE items (id INT NOT NULL PRIMARY KEY, owner INT, seen TIMESTAMP)");
  auto* view = open("items");
  auto& d = view->model();
  select_column(view, 2);
  choose(view, "d-add-idx", "INDEX");
  const auto ix = d.draft.indexes.back().id;
  QTest::mouseClick(find(view, pid("d-desc", ix * 64)), Qt::LeftButton);
  select_column(view, 1);
  d.section = Section::ForeignKeys;
  view->sync();
  click(view, "d-add-fk");
  const auto fk = d.draft.foreign_keys.back().id;
  choose(view, pid("d-fkt", fk), "owners");
  // The number 2 * fk belongs to the ON DELETE picker, as the check of confdeltype below confirms,
  // where c stands for CASCADE.
  choose(view, pid("d-fkr", 2 * fk), "CASCADE");
  apply(view);
  EXPECT_NE(cell("SELECT indexdef FROM pg_indexes WHERE tablename = 'items' AND indexdef LIKE '%seen%'").find("DESC"),
            std::string::npos);
  EXPECT_EQ(cell("SELECT confdeltype FROM pg_constraint WHERE conrelid = 'items'::regclass AND contype = 'f'"), "c");
}

TEST_P(KeysPostgres, KeyIntoAnotherSchemaOffersThatTablesColumns) {
  setup("CREATE SCHEMA other");
  setup("CREATE TABLE other.people (pid BIGINT NOT NULL PRIMARY KEY, extra INT)");
  setup("CREATE TABLE people (id INT NOT NULL PRIMARY KEY)");
  setup("CREATE TABLE child (id INT NOT NULL PRIMARY KEY, who BIGINT REFERENCES other.people (pid))");
  auto* view = open("child");
  auto& d = view->model();
  ASSERT_EQ(d.draft.foreign_keys.size(), 1u);
  // PostgreSQL's reader keeps the schema in the table key.
  EXPECT_EQ(d.draft.foreign_keys[0].ref_table, "other.people");
  const auto fk = d.draft.foreign_keys[0].id;
  d.section = Section::ForeignKeys;
  d.selected_fk = fk;
  view->sync();
  // No wait is needed as in the MariaDB test: one PostgreSQL catalog spans the schemas, so the
  // options must be there right after sync().
  auto* ref = view->findChild<Pick*>(pid("d-fkb", fk * 64));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->options(), (std::vector<std::string>{"pid", "extra"})) << "not public.people's";
}

// The MariaDB suite runs with Driver::Mysql, as both servers share that driver.
INSTANTIATE_TEST_SUITE_P(Engines, KeysMariaDb, testing::Values(Driver::Mysql), session_test::engine_param_name);
INSTANTIATE_TEST_SUITE_P(Engines, KeysPostgres, testing::Values(Driver::Postgres), session_test::engine_param_name);

}  // namespace
}  // namespace tavix::designer
