// Designer-mode state on in-memory designs: keys, overlay statuses, the
// statements in run order, names, type checks and the edits.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "designer_fixture.hpp"
#include "erd/model/toolbar.hpp"

namespace {

namespace ddl = tavix_core::ddl;
using designer_test::Fixture;
using designer_test::last_modal;
using tavix::erd::St;
using tavix::erd::designer::State;

TEST(ErdDesigner, EnteringAndLeaving) {
  Fixture f;
  ASSERT_NE(f.state, nullptr);
  EXPECT_TRUE(f.keys().empty());
  // With nothing staged, leaving needs no confirmation and takes effect at once.
  f.tab->toggle_designer();
  EXPECT_EQ(f.tab->designer, nullptr);
}

TEST(ErdDesigner, LeavingAsksWhenChangesAreStaged) {
  struct Row {
    int tables;
    const char* title;
  };
  for (const auto& r : {Row{1, "Discard 1 staged change?"}, Row{3, "Discard 3 staged changes?"}}) {
    Fixture f;
    // Each new table is one staged change, so the count in the title follows the number of tables,
    // including the singular for one.
    for (int i = 0; i < r.tables; ++i) f.state->new_table(*f.tab, 0, 0);
    f.tab->toggle_designer();
    ASSERT_NE(f.tab->designer, nullptr) << "nothing is dropped before the user confirms";
    const auto* m = last_modal(f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, tavix::app::Modal::Kind::Confirm);
    EXPECT_EQ(m->title, r.title);
    EXPECT_EQ(m->ok_label, "Discard and leave");
    EXPECT_TRUE(m->danger);
    auto s = f.state->statements();
    std::string body;
    // The confirmation shows what would be lost: the statements in run order, each closed with a
    // semicolon and separated by a blank line.
    for (const auto& sql : s) body += (body.empty() ? "" : "\n\n") + sql + ";";
    EXPECT_EQ(m->body, body);
    (*m->on_ok)();
    EXPECT_EQ(f.tab->designer, nullptr);
    // Leaving also takes the staged tables out of the diagram.
    EXPECT_FALSE(f.tab->model->table("new_table").has_value());
  }
  // The callback after the tab closed does nothing.
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  f.tab->toggle_designer();
  // Copied before the tab is destroyed, so that it can still be called afterwards.
  auto ok = last_modal(f)->on_ok;
  f.tab.reset();
  (*ok)();
}

TEST(ErdDesigner, KeysFollowRenamesAndSortByBytes) {
  Fixture f;
  // The draft stays under the name the table was loaded with, so later edits through the new name
  // still find it. The old name no longer leads anywhere.
  f.state->rename_table(*f.tab, "users", "clients");
  EXPECT_EQ(f.state->key_for("clients"), std::optional<std::string>("users"));
  EXPECT_EQ(f.state->key_for("users"), std::nullopt);
  EXPECT_EQ(f.tab->model->table("clients").has_value(), true);

  for (int i = 0; i < 10; ++i) f.state->new_table(*f.tab, 0, 0);
  auto keys = f.keys();
  ASSERT_EQ(keys.size(), 11u);
  // Keys of new tables are a plus sign and a number, compared as text: +10 comes before +2 because
  // 1 sorts before 2. The plus sign sorts before letters, so new tables precede loaded ones.
  EXPECT_EQ(keys[0], "+1");
  EXPECT_EQ(keys[1], "+10");
  EXPECT_EQ(keys[2], "+2");
  EXPECT_EQ(keys.back(), "users");
  // Positions follow the sorted keys, not the order of creation: index 2 holds +2 and index 1
  // holds +10.
  EXPECT_EQ(f.state->drafts()[2].second->edited.name, "new_table_2");
  EXPECT_EQ(f.state->drafts()[1].second->edited.name, "new_table_10");
}

TEST(ErdDesigner, OverlayStatuses) {
  Fixture f;
  // The overlay is asked by the edited name for kept columns, and by the loaded name for a dropped
  // one, which has no edited name any more.
  f.state->rename_column(*f.tab, "users", "email", "Email");  // case only: still a change
  f.state->add_column(*f.tab, "users");
  f.state->drop_column(*f.tab, "order_items", "order_id");
  f.state->new_table(*f.tab, 0, 0);
  const auto& ov = *f.tab->overlay;
  EXPECT_EQ(ov.table("users"), St::Changed);
  EXPECT_EQ(ov.col("users", "Email"), St::Changed);
  EXPECT_EQ(ov.col("users", "column"), St::New);
  // A column without changes stays unmarked even though its table is marked as changed.
  EXPECT_EQ(ov.col("users", "id"), St::None);
  EXPECT_EQ(ov.col("order_items", "order_id"), St::Dropped);
  EXPECT_EQ(ov.table("new_table"), St::New);
  for (const auto& c : f.tab->model->tables[*f.tab->model->table("new_table")].columns)
    EXPECT_EQ(ov.col("new_table", c.name), St::New) << c.name;
  // The dropped column is drawn last.
  const auto& items = f.tab->model->tables[*f.tab->model->table("order_items")];
  // A dropped column is no longer in the edited design, but the diagram still draws it, behind the
  // remaining ones.
  EXPECT_EQ(items.columns.back().name, "order_id");
}

TEST(ErdDesigner, EditedBackToTheLoadedStateDropsTheDraft) {
  Fixture f;
  f.state->toggle_null(*f.tab, "users", "email");
  EXPECT_EQ(f.keys().size(), 1u);
  // The second toggle restores the loaded value. Drafts are compared with the loaded design after
  // an edit, so an equal one is removed rather than kept without any statement.
  f.state->toggle_null(*f.tab, "users", "email");
  EXPECT_TRUE(f.keys().empty());
  EXPECT_EQ(f.tab->overlay->table("users"), St::None);
}

TEST(ErdDesigner, StatementsRunForeignKeyDropsFirstAndAdditionsLast) {
  for (auto driver : {tavix_core::Driver::Mysql, tavix_core::Driver::Postgres}) {
    SCOPED_TRACE(static_cast<int>(driver));
    Fixture f(driver);
    // users.id goes: orders' key to it is dropped before the column.
    f.state->drop_column(*f.tab, "users", "id");
    auto s = f.state->statements();
    ASSERT_GE(s.size(), 2u);
    EXPECT_NE(s.front().find("orders"), std::string::npos) << s.front();
    EXPECT_NE(s.back().find("users"), std::string::npos) << s.back();

    // A key to a table still to create runs after its CREATE.
    Fixture g(driver);
    g.state->new_table(*g.tab, 0, 0);
    g.change("order_items", [](ddl::TableDesign& d) {
      // order_items references a table that doesn't exist on the server yet, so the statement with
      // the key can run only after the CREATE.
      d.foreign_keys.push_back(ddl::ForeignKeyDef::create("to_new", {"order_id"}, "new_table", {"id"}));
    });
    auto t = g.state->statements();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].find("CREATE TABLE"), std::string::npos) << t[0];
    EXPECT_NE(t[1].find("FOREIGN KEY"), std::string::npos) << t[1];
  }
}

TEST(ErdDesigner, IssuesOfDraftsWithTheDefaultMetadata) {
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  f.state->add_column(*f.tab, "new_table");
  EXPECT_TRUE(f.state->issues().empty());
  // The refusal matters for the next line: the second column is still called column, and its name
  // is then emptied directly in the design, past the checks of rename_column.
  f.state->rename_column(*f.tab, "new_table", "column", "id");  // refused: taken
  f.change("new_table", [](ddl::TableDesign& d) { d.columns[1].name = ""; });
  auto issues = f.state->issues();
  ASSERT_FALSE(issues.empty());
  // Issues carry the draft's key, not the table's name.
  EXPECT_EQ(issues[0].key, "+1");
}

TEST(ErdDesigner, ColumnRenames) {
  // result is the name the column has afterwards; a refused rename gives email.
  struct Row {
    const char* what;
    const char* to;
    const char* result;
  };
  // Names clash regardless of case, so ID is refused because of id. The column itself is left out
  // of that comparison, which is why email can become Email.
  for (const auto& r :
       {Row{"to an existing name refused", "id", "email"}, Row{"a case change accepted", "Email", "Email"},
        Row{"differently cased existing name refused", "ID", "email"}, Row{"empty refused", "", "email"}}) {
    Fixture f;
    f.state->rename_column(*f.tab, "users", "email", r.to);
    // A refused rename leaves no draft, so there is no edited design to read and the loaded name
    // stands in.
    EXPECT_EQ(f.state->draft("users") ? f.edited("users").columns[1].name : "email", r.result) << r.what;
  }
  Fixture f;
  f.state->rename_column(*f.tab, "users", "email", "email");
  EXPECT_TRUE(f.keys().empty()) << "the same name changes nothing";
}

TEST(ErdDesigner, NewNamesSkipTakenOnes) {
  Fixture f;
  f.state->new_table(*f.tab, 0, 0);
  f.state->new_table(*f.tab, 0, 0);
  f.state->new_table(*f.tab, 0, 0);
  EXPECT_EQ(f.state->drafts()[2].second->edited.name, "new_table_3");
  f.state->add_column(*f.tab, "users");
  EXPECT_EQ(f.edited("users").columns.back().name, "column");
  // Taken names are compared ignoring ASCII case.
  f.change("users", [](ddl::TableDesign& d) { d.columns.back().name = "COLUMN"; });
  f.state->add_column(*f.tab, "users");
  EXPECT_EQ(f.edited("users").columns.back().name, "column_2");
  f.state->add_column(*f.tab, "users");
  EXPECT_EQ(f.edited("users").columns.back().name, "column_3");
}

TEST(ErdDesigner, NewTableLandsAtItsPointSelectedWithItsNameEditorOpen) {
  // create is the full statement expected after the table has been named people.
  struct Row {
    tavix_core::Driver driver;
    const char* create;
  };
  const Row rows[] = {
      {tavix_core::Driver::Mysql,
       "CREATE TABLE `shop`.`people` (\n  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,\n  PRIMARY KEY (`id`)\n) "
       "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
      {tavix_core::Driver::Postgres,
       "CREATE TABLE \"public\".\"people\" (\n  \"id\" BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n  "
       "PRIMARY KEY (\"id\")\n)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.driver));
    Fixture f(r.driver);
    // An earlier selection, so that the test shows it being replaced and not extended.
    f.tab->selection = {"users"};
    // The position is saved in whole units, rounded to the nearest: 120.4 becomes 120 and 59.6
    // becomes 60.
    f.state->new_table(*f.tab, 120.4f, 59.6f);
    ASSERT_EQ(f.keys().front(), "+1");
    const auto& made = f.state->drafts().front().second->edited;
    ASSERT_EQ(made.columns.size(), 1u) << "the starter's first column only";
    EXPECT_EQ(made.columns[0].name, "id");
    ASSERT_EQ(made.indexes.size(), 1u);
    EXPECT_EQ(made.indexes[0].kind, ddl::IndexKind::Primary);
    EXPECT_EQ(f.tab->saved.positions.at("new_table"), (std::pair<float, float>{120, 60}));
    EXPECT_EQ(f.tab->selection, std::vector<std::string>{"new_table"});
    // The editor already holds the proposed name, so committing it unchanged would keep new_table.
    ASSERT_TRUE(f.tab->inline_edit);
    EXPECT_EQ(f.tab->inline_edit->target,
              (tavix::erd::EditTarget{tavix::erd::EditTarget::Kind::Table, 0, "new_table", {}, false}));
    EXPECT_EQ(f.tab->inline_edit->text, "new_table");

    // Naming it moves its card and selection and stages the CREATE TABLE.
    f.tab->inline_edit->text = "people";
    f.tab->commit_inline();
    EXPECT_FALSE(f.tab->inline_edit);
    // Position and selection are stored by table name. Without moving them on a rename, the card
    // would lose its place and the selection would point at a name that is gone.
    EXPECT_EQ(f.tab->saved.positions.at("people"), (std::pair<float, float>{120, 60}));
    EXPECT_FALSE(f.tab->saved.positions.count("new_table"));
    EXPECT_EQ(f.tab->selection, std::vector<std::string>{"people"});
    const auto statements = f.state->statements();
    EXPECT_EQ(statements, std::vector<std::string>{r.create});
  }
  // The toolbar's point: 100 x 60 screen points up-left of the canvas centre.
  Fixture f;
  f.tab->pan_x = 10;
  f.tab->pan_y = 20;
  f.tab->zoom = 2;
  // The canvas centre is (500, 300). Less 100 and 60 that is (400, 240); divided by the zoom of 2
  // and moved by the pan it is 400 / 2 + 10 = 210 and 240 / 2 + 20 = 140.
  f.tab->designer_new_table(tavix::erd::new_table_point(f.tab->pan_x, f.tab->pan_y, f.tab->zoom, {0, 0, 1000, 600}));
  EXPECT_EQ(f.tab->saved.positions.at("new_table"), (std::pair<float, float>{210, 140}));
}

TEST(ErdDesigner, AddColumnOpensItsNameThenItsType) {
  using K = tavix::erd::EditTarget::Kind;
  struct Row {
    const char* what;
    const char* name;  // typed into the name editor
    const char* column;
  };
  // The blanks around nick are typed on purpose: the committed name is trimmed.
  for (const auto& r : {Row{"the name kept", "column", "column"}, Row{"renamed", " nick ", "nick"}}) {
    SCOPED_TRACE(r.what);
    Fixture f;
    f.state->add_column(*f.tab, "users");
    ASSERT_TRUE(f.tab->inline_edit);
    EXPECT_EQ(f.tab->inline_edit->target, (tavix::erd::EditTarget{K::ColumnName, 0, "users", "column", true}));
    EXPECT_EQ(f.tab->inline_edit->text, "column");
    f.tab->inline_edit->text = r.name;
    f.tab->commit_inline();
    // Committing the name opens the type editor even when the name was left as proposed. Its
    // target uses the name after the commit, so a renamed column is still found.
    ASSERT_TRUE(f.tab->inline_edit) << "the type editor follows";
    EXPECT_EQ(f.tab->inline_edit->target, (tavix::erd::EditTarget{K::ColumnType, 0, "users", r.column, false}));
    EXPECT_EQ(f.tab->inline_edit->text, "varchar(255)");
    f.tab->inline_edit->text = "bigint";
    f.tab->commit_inline();
    EXPECT_FALSE(f.tab->inline_edit);
    EXPECT_EQ(f.edited("users").columns.back().name, r.column);
    EXPECT_EQ(f.edited("users").columns.back().ty.name, "BIGINT");
    // Adding, naming and typing make one statement, because statements are derived from the
    // difference between the loaded and the edited design, not from the list of edits.
    EXPECT_EQ(f.state->statements(), std::vector<std::string>{fmt::format(
                                         "ALTER TABLE `shop`.`users`\n  ADD COLUMN `{}` BIGINT NULL", r.column)});
  }
  // The editor opens at once while the table's design still loads.
  Fixture f;
  // From here on a load stays open until its held callback is called.
  f.deferred = true;
  f.state->add_column(*f.tab, "orders");
  ASSERT_TRUE(f.tab->inline_edit);
  EXPECT_EQ(f.tab->inline_edit->target, (tavix::erd::EditTarget{K::ColumnName, 0, "orders", "column", true}));
  // Only the editor is open; the draft needs the loaded design, so it appears once the held
  // callback has run.
  EXPECT_TRUE(f.keys().empty());
  ASSERT_EQ(f.held.size(), 1u);
  f.held[0]();
  EXPECT_EQ(f.edited("orders").columns.back().name, "column");
  // A table the diagram doesn't hold: nothing is loaded, staged or opened.
  Fixture g;
  // The table is looked up in the diagram before anything else, so this ends silently. Renaming a
  // column of ghost does report a message, as a later test shows.
  g.state->add_column(*g.tab, "ghost");
  EXPECT_FALSE(g.tab->inline_edit);
  EXPECT_TRUE(g.loads.empty());
  EXPECT_TRUE(g.toasts().empty());
}

TEST(ErdDesigner, TypeErrorsPerDialect) {
  // refused tells whether type_error gives a message; which one is checked in the next test.
  struct Row {
    tavix_core::Driver driver;
    const char* type;
    bool refused;
  };
  using D = tavix_core::Driver;
  // Two kinds of refusal: a type the dialect doesn't know, and a known type whose arguments are
  // missing or too large. varchar without a length and enum without values belong to the second
  // kind on MySQL.
  for (const auto& r :
       {Row{D::Mysql, "varchar", true}, Row{D::Mysql, "varchar(70000)", true}, Row{D::Mysql, "varchar(20)", false},
        Row{D::Mysql, "enum", true}, Row{D::Mysql, "enum('a','b')", false}, Row{D::Mysql, "foo", true},
        Row{D::Mysql, "decimal(99,40)", false}, Row{D::Mysql, "decimal(10,2)", false}, Row{D::Postgres, "foo", true},
        Row{D::Postgres, "text", false}, Row{D::Postgres, "numeric(10,2)", false}, Row{D::Mssql, "foo", true},
        Row{D::Mssql, "nvarchar(50)", false}}) {
    Fixture f(r.driver);
    EXPECT_EQ(f.state->type_error(r.type).has_value(), r.refused) << r.type << " " << static_cast<int>(r.driver);
  }
}

TEST(ErdDesigner, TypeErrorMessages) {
  struct Row {
    const char* type;
    const char* message;
  };
  for (const auto& r : {Row{"varchar", "VARCHAR needs a length, e.g. varchar(255)"},
                        Row{"varchar(70000)", "VARCHAR length is at most 65535"},
                        Row{"enum", "ENUM needs values, e.g. enum('a','b')"}, Row{"foo", "Unknown type FOO"}}) {
    Fixture f;
    EXPECT_EQ(f.state->type_error(r.type), std::optional<std::string>(r.message)) << r.type;
  }
}

TEST(ErdDesigner, RetypeKeepsAutoIncrementOnIntegersOnly) {
  Fixture f;
  f.change("users", [](ddl::TableDesign& d) { d.columns[0].auto_increment = true; });
  f.state->retype(*f.tab, "users", "id", "bigint");
  // A reference into the draft, so the later retypes show through it without another lookup. The
  // draft stays in place because the design keeps differing from the loaded one.
  auto& id = f.edited("users").columns[0];
  EXPECT_EQ(id.ty.name, "BIGINT");
  EXPECT_TRUE(id.auto_increment);
  f.state->retype(*f.tab, "users", "id", "varchar(20)");
  EXPECT_EQ(id.ty.name, "VARCHAR");
  // A string column can't count up, so the flag is cleared along with the change; left set, it
  // would end up in the statement for a VARCHAR.
  EXPECT_FALSE(id.auto_increment);
  f.state->retype(*f.tab, "users", "id", "foo");
  EXPECT_EQ(id.ty.name, "VARCHAR") << "a refused type stages nothing";
}

TEST(ErdDesigner, KeyColumnsAndPrimaryKeys) {
  Fixture f;
  // id is the primary key of users, so the toggle is refused with a message and no draft is made.
  f.state->toggle_null(*f.tab, "users", "id");
  EXPECT_TRUE(f.keys().empty());
  ASSERT_EQ(f.toasts().size(), 1u);
  EXPECT_EQ(f.toasts()[0], "Primary key columns can't allow NULL");

  f.change("users", [](ddl::TableDesign& d) {
    // Widens the primary key to two columns, so the next step can show a key being narrowed.
    d.indexes[0] = ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {"id", "email"});
  });
  // The primary key is replaced, not extended: id leaves it, and the design still has one primary
  // index.
  f.state->set_primary(*f.tab, "users", "email");
  const auto& d = f.edited("users");
  ASSERT_EQ(d.indexes.size(), 1u);
  EXPECT_EQ(d.indexes[0].column_names(), std::vector<std::string>{"email"});
  // A primary key column can't be nullable, so the same edit has to leave email NOT NULL.
  EXPECT_FALSE(d.columns[1].nullable);
}

TEST(ErdDesigner, MakingAColumnNotNullDropsItsNullDefault) {
  struct Row {
    const char* what;
    ddl::DefaultValue before;
    ddl::DefaultValue after;
  };
  for (const Row& r : {Row{"DEFAULT NULL goes", ddl::DefaultValue::null(), ddl::DefaultValue::none()},
                       Row{"a literal stays", ddl::DefaultValue::literal("x"), ddl::DefaultValue::literal("x")}}) {
    Fixture f;
    f.change("users", [&](ddl::TableDesign& d) {
      // email is made nullable first, so that the toggle below goes towards NOT NULL.
      d.columns[1].nullable = true;
      d.columns[1].default_value = r.before;
    });
    f.state->toggle_null(*f.tab, "users", f.edited("users").columns[1].name);
    const auto& c = f.edited("users").columns[1];
    EXPECT_FALSE(c.nullable) << r.what;
    // DEFAULT NULL contradicts NOT NULL, so it is removed together with the flag. A literal
    // default fits both states and is left as it was.
    EXPECT_EQ(c.default_value, r.after) << r.what;
  }
}

TEST(ErdDesigner, DroppingAReferencedColumnDropsTheKeysUsingIt) {
  Fixture f;
  f.change("order_items", [](ddl::TableDesign& d) {
    d.foreign_keys.push_back(ddl::ForeignKeyDef::create("items_user", {"order_id"}, "users", {"id"}));
  });
  f.change("users", [](ddl::TableDesign& d) {
    // This key starts from id, so it has to go with the column although it belongs to the same
    // table.
    d.foreign_keys.push_back(ddl::ForeignKeyDef::create("self", {"id"}, "users", {"email"}));
  });
  f.state->drop_column(*f.tab, "users", "id");
  // order_items is back at its loaded state; orders was loaded for its key.
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"orders", "users"}));
  // The two change calls load order_items and users; the drop then loads just orders, since the
  // other two already have drafts.
  EXPECT_EQ(f.loads, (std::vector<std::string>{"order_items", "users", "orders"}));
  EXPECT_EQ(f.state->draft("order_items"), nullptr);
  EXPECT_TRUE(f.edited("orders").foreign_keys.empty());
  EXPECT_TRUE(f.edited("users").foreign_keys.empty());
}

TEST(ErdDesigner, FailedLoadsLeaveNoTrace) {
  Fixture f;
  // The load of orders fails, while ghost is a table unknown to the diagram. Each case has its own
  // message, and neither leaves a draft.
  f.failures["orders"] = "timeout";
  f.state->add_column(*f.tab, "orders");
  f.state->rename_column(*f.tab, "ghost", "a", "b");
  EXPECT_TRUE(f.keys().empty());
  EXPECT_EQ(f.toasts(), (std::vector<std::string>{"Couldn't load orders: timeout", "Table ghost wasn't found"}));
}

TEST(ErdDesigner, DraftedTablesAreLoadedOnce) {
  Fixture f;
  f.state->add_column(*f.tab, "users");
  f.state->add_column(*f.tab, "users");
  f.state->new_table(*f.tab, 0, 0);
  f.state->add_column(*f.tab, "new_table");
  // The second edit works on the existing draft, and a new table has no design on the server to
  // load.
  EXPECT_EQ(f.loads, std::vector<std::string>{"users"});
  // discard hands back the draft it removed: two loaded columns and the two added ones.
  EXPECT_EQ(f.state->discard("users")->edited.columns.size(), 4u);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"+1"});
}

TEST(ErdDesigner, EditsDuringOneLoadRunOnceInOrder) {
  Fixture f;
  f.deferred = true;
  // The baseline is taken before the edits, because setting up the fixture may already have
  // counted changes.
  const int changed = f.h.changed;
  f.state->add_column(*f.tab, "users");
  // This edit renames a column that exists only once the queued edit before it has run, so the
  // queue must keep its order. Run the other way round, the rename would find no column.
  f.state->rename_column(*f.tab, "users", "column", "nick");
  EXPECT_EQ(f.loads, std::vector<std::string>{"users"});
  EXPECT_TRUE(f.keys().empty());
  // Both edits wait for the same load; the second one doesn't start another.
  ASSERT_EQ(f.held.size(), 1u);
  f.held[0]();
  EXPECT_EQ(f.edited("users").columns.back().name, "nick");
  EXPECT_EQ(f.h.changed, changed + 1) << "one after_edit for the queue";
  EXPECT_TRUE(f.state->loading().empty());
}

TEST(ErdDesigner, TheFirstMetadataIsKept) {
  Fixture f;
  f.state->add_column(*f.tab, "users");
  f.state->add_column(*f.tab, "orders");
  // Two loads have finished here, for users and for orders. The metadata of the first stays, so
  // the defaults don't change between edits of one session.
  EXPECT_EQ(f.state->meta().default_engine, "meta 1");
}

TEST(ErdDesigner, LoadsOutlivingTheirDesignerAreDropped) {
  Fixture f;
  f.deferred = true;
  f.state->add_column(*f.tab, "users");
  // Copied because the fixture's list is cleared below, while the old callback is still to be
  // called.
  auto stale = f.held;
  // The edit is still waiting for its load, so nothing is staged and leaving doesn't ask.
  f.tab->toggle_designer();  // leave during the load
  f.tab->toggle_designer();  // and enter again
  // The earlier pointer belongs to the designer that was just destroyed.
  f.state = dynamic_cast<State*>(f.tab->designer.get());
  f.held.clear();
  f.state->rename_column(*f.tab, "users", "email", "mail");
  stale[0]();  // the old load finishes first
  EXPECT_TRUE(f.keys().empty());
  // The new designer's own load of users is still open: the old result is neither used for it nor
  // allowed to end it, although both are for the same table.
  ASSERT_EQ(f.state->loading().size(), 1u);
  f.held[0]();
  EXPECT_EQ(f.edited("users").columns[1].name, "mail");
  EXPECT_EQ(f.edited("users").columns.size(), 2u) << "the old designer's column never arrives";
}

}  // namespace
