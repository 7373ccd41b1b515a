// A diagram view on a real session of each test server: the fixture
// schema's cards and relationships, and the error view of an unreadable one.

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "erd/erd_view.hpp"
#include "erd/model/canvas/routes.hpp"
#include "erd/model/designer/state.hpp"
#include "erd/model/saved_writer.hpp"
#include "fixture_schema.hpp"
#include "home_environment.hpp"
#include "session/session_test_support.hpp"
#include "tavix/ddl/dialects.hpp"
#include "tavix/ddl/load.hpp"

namespace tavix::erd {
namespace {

using session_test::EngineTest;
using tavix_core::Driver;

// Registered during static initialisation, before main runs the tests, so the environment is set
// up ahead of the first test and torn down after the last. GoogleTest owns the object; the
// variable is there to force the registration.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Runs diagram views against a real server, once per engine. A test prepares tables with setup(),
// opens a view on the shared session, then drives the view's tab or its designer state directly.
// Loads and runs finish asynchronously, so results are awaited with QTest::qWaitFor, which keeps
// the Qt event loop turning; a plain sleep would not deliver them.
class ErdViewServer : public EngineTest {
 protected:
  // Builds and shows a view on the given schema and returns when its loading flag clears. A
  // timeout is recorded with EXPECT, so the caller still gets the view. Passing vars also marks
  // the connection as the developer's.
  std::unique_ptr<ErdView> open(const std::string& schema, bool read_only = false,
                                std::map<std::string, std::string> vars = {}) {
    // The first call connects; later calls in the same test reuse that session, as does a test
    // that set session_ itself.
    session_ = session_ ? session_ : connect(profile_);
    ErdViewInit init;
    init.session = session_;
    init.read_only = read_only;
    if (!vars.empty()) {
      init.dev_connection = true;
      // vars is captured by value because the view keeps this callback after open() has returned
      // and the parameter is gone. A name not in the map reads as unset, whatever the process
      // environment holds.
      init.env = [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
      };
    }
    init.profile_id = "erd-server";
    init.schema = schema;
    auto view = std::make_unique<ErdView>(std::move(init));
    view->resize(1280, 800);
    view->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->tab().loading; }, 20000));
    // Another 30 ms of event processing, so that events queued while loading ended are handled
    // before the caller looks at the widgets.
    QTest::qWait(30);
    return view;
  }
  std::shared_ptr<tavix_core::Session> session_;
};

TEST_P(ErdViewServer, FixtureSchemaDrawsItsCardsAndRelationships) {
  // The statements run one by one, in order, and before open(), because the view reads the schema
  // when it opens.
  for (const auto& sql : erd_test::fixture_schema()) setup(sql);
  auto view = open(db_);
  auto& tab = view->tab();
  // Fatal, since the lines below dereference the model. The streamed *tab.error is evaluated only
  // when the assertion fails, which is when it holds a value.
  ASSERT_FALSE(tab.error) << *tab.error;
  EXPECT_EQ(view->body()->currentWidget()->objectName(), "erd-canvas");
  ASSERT_EQ(tab.model->tables.size(), erd_test::kFixtureTables);
  EXPECT_EQ(tab.model->edges.size(), erd_test::kFixtureKeys);
  // The model is there before the cards are laid out. Routes need a rectangle for both ends, so
  // counting them earlier would come out short.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab.cards.size() == erd_test::kFixtureTables; }, 5000));
  // The composite key's first column anchors its connector; every relationship has a route.
  std::size_t drawn = 0;
  // routes gives one entry per relationship, empty when it can't be drawn. Adding has_value()
  // counts the drawn ones, which size() would not.
  for (const auto& r : canvas::routes(*tab.model, *tab.geoms, tab.cards, *tab.visible)) drawn += r.has_value();
  EXPECT_EQ(drawn, erd_test::kFixtureKeys);
  auto items = tab.model->table("order_items");
  ASSERT_TRUE(items);
  EXPECT_EQ((*tab.geoms)[*items].rows.size(), 5u);
  // The escape is the middle dot in UTF-8. Only the start of the label is compared, so it may go
  // on after the counts.
  EXPECT_TRUE(view->status_label()->text().startsWith("12 tables \xC2\xB7 17 relationships"))
      << view->status_label()->text().toStdString();
  // The first full layout was written (on the blocking pool) and reads back.
  tab.persist();
  // The key is the profile id that open() sets plus the schema name; both must match for the
  // positions to be found.
  auto back = SavedWriter::shared().load("erd-server", db_);
  EXPECT_EQ(back.positions, tab.saved.positions);
}

TEST_P(ErdViewServer, UnreadableSchemaShowsTheErrorView) {
  // PostgreSQL connects to the named database; MariaDB reads an unknown one as empty.
  if (engine() == Driver::Postgres) {
    // open() returns normally here too, because a failed load also clears the loading flag.
    auto view = open("no_such_db_for_erd");
    EXPECT_EQ(view->body()->currentWidget()->objectName(), "erd-error");
    EXPECT_FALSE(view->error_label()->text().isEmpty());
    EXPECT_TRUE(view->error_label()->text().contains("no_such_db_for_erd"))
        << view->error_label()->text().toStdString();
  } else {
    auto view = open("no_such_db_for_erd");
    // An empty schema counts as a successful load: the canvas is shown with no cards rather than
    // the error view.
    EXPECT_EQ(view->body()->currentWidget()->objectName(), "erd-canvas");
    EXPECT_EQ(view->tab().model->tables.size(), 0u);
    EXPECT_TRUE(view->status_label()->text().startsWith("0 tables"));
  }
}

// Nothing here asks for an export: the two environment variables make the view start one itself
// after it opens. The toast is the signal that the file has been written, and the extension of the
// target selects the format.
TEST_P(ErdViewServer, DeveloperExportWritesSvgThenPng) {
  for (const auto& sql : erd_test::fixture_schema()) setup(sql);
  session_ = session_ ? session_ : connect(profile_);
  auto dir = std::filesystem::path(std::getenv("HOME")) / ("erd-export-" + db_);
  std::filesystem::create_directories(dir);
  for (const char* name : {"fixture.svg", "fixture.png"}) {
    SCOPED_TRACE(name);
    auto target = dir / name;
    ErdViewInit init;
    init.session = session_;
    init.profile_id = "erd-server-export";
    init.schema = db_;
    // target is captured by reference, which holds because it is declared before the view in the
    // loop body and so is destroyed after it.
    init.env = [&](const char* var) -> std::optional<std::string> {
      if (std::string(var) == "TAVIX_DEV_ERD_EXPORT") return target.string();
      if (std::string(var) == "TAVIX_DEV_ERD") return std::string("1");
      return std::nullopt;
    };
    std::vector<std::string> toasts;
    auto view = std::make_unique<ErdView>(std::move(init));
    // Connected before show(), so a toast sent during loading is not missed. This is why the test
    // builds its view by hand instead of calling open(), which returns only after the load.
    QObject::connect(view.get(), &ErdView::tab_event, [&](const app::TabEvent& e) {
      if (auto* t = std::get_if<app::tab_event::Toast>(&e)) toasts.push_back(t->text);
    });
    view->resize(1280, 800);
    view->show();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.empty(); }, 30000));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(toasts[0], "Saved " + target.string());
    EXPECT_NE(err.find("[erd] export " + target.string() + " \xE2\x86\x92 Ok(())"), std::string::npos) << err;
    std::ifstream in(target, std::ios::binary);
    // Eight bytes is the length of the PNG signature. If the file is shorter, the remaining
    // characters stay zero and the comparison below fails.
    std::string head(8, '\0');
    in.read(head.data(), 8);
    if (std::string(name).ends_with(".png")) {
      EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    } else {
      EXPECT_EQ(head.substr(0, 4), "<svg");
      // With --noout a well-formed document prints nothing. Parser errors go to stderr, so 2>&1
      // brings them into the pipe for the failure message.
      std::string cmd = "xmllint --noout --nonet '" + target.string() + "' 2>&1";
      FILE* p = popen(cmd.c_str(), "r");
      ASSERT_TRUE(p);
      char buf[256];
      std::string out;
      while (fgets(buf, sizeof buf, p)) out += buf;
      // pclose waits for xmllint and returns its status; the loop above has read to the end of the
      // pipe by then.
      EXPECT_EQ(pclose(p), 0) << out;
      EXPECT_TRUE(out.empty()) << out;
    }
  }
}

TEST_P(ErdViewServer, StagedChangesRunOnTheServerInOrder) {
  namespace ddl = tavix_core::ddl;
  // A table that already exists on the server, so the change mixes an altered table with new ones.
  setup("CREATE TABLE parent (id INT NOT NULL PRIMARY KEY, note VARCHAR(20))");
  auto view = open(db_);
  auto& tab = view->tab();
  tab.toggle_designer();
  auto* state = dynamic_cast<designer::State*>(tab.designer.get());
  ASSERT_NE(state, nullptr);
  // A server table staged through its real load, which brings the metadata.
  state->add_column(tab, "parent");
  // The draft of a server table appears only once its load has finished, so draft("parent") can't
  // be checked before loading() is empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->loading().empty(); }, 20000));
  ASSERT_NE(state->draft("parent"), nullptr);
  EXPECT_NE(state->meta().server.major, 0u);
  // Two new tables, one referencing the other, under hostile names.
  state->new_table(tab, 0, 0);
  // The second table becomes new_table_2 because new_table is still taken; the renames come after
  // both calls.
  state->new_table(tab, 0, 0);
  // The names hold both engines' identifier quotes, a semicolon and a comment marker, so a name
  // that is not quoted correctly breaks its statement on either engine.
  const std::string table = "q\"`;--x", column = "c\"`;--";
  state->rename_table(tab, "new_table", table);
  state->add_column(tab, table);
  state->rename_column(tab, table, "column", column);
  // The key refers to the first table by its new name, so this has to follow the rename.
  state->stage(tab, "new_table_2", [&](ErdTab&, ddl::TableDesign& d) {
    d.foreign_keys.push_back(ddl::ForeignKeyDef::create("to_first", {"id"}, table, {"id"}));
    return true;
  });
  auto statements = state->statements();
  // Two CREATE TABLE statements and the added column make three; the key may add another.
  ASSERT_GE(statements.size(), 3u);
  auto done = session_test::sync(ddl::execute(console_of(session_), statements));
  // count is the number of statements that succeeded, so it is also the index of the one that
  // failed.
  ASSERT_TRUE(done.ok()) << *done.error << "\n" << statements[done.count];
  const auto& dialect = ddl::dialect_for(engine());
  // The query succeeds only if both quoted names exist exactly as typed; a new table has no rows.
  EXPECT_EQ(rows("SELECT " + dialect.quote_ident(column) + " FROM " + dialect.quote_ident(table)).rows.size(), 0u);
}

TEST_P(ErdViewServer, EnteringReadsTheServerMetadataButNotOnReadOnlyConnections) {
  setup("CREATE TABLE parent (id INT NOT NULL PRIMARY KEY)");
  {
    // Read-only is set on the view, not on the session, so the second view below can share the
    // session and still enter designer mode.
    auto view = open(db_, true);
    std::vector<std::string> toasts;
    QObject::connect(view.get(), &ErdView::tab_event, [&](const app::TabEvent& e) {
      if (auto* t = std::get_if<app::tab_event::Toast>(&e)) toasts.push_back(t->text);
    });
    view->tab().toggle_designer();
    EXPECT_EQ(view->tab().designer, nullptr);
    auto* button = view->findChild<QWidget*>("erd-designer");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(view->tab().designer, nullptr);
    // One toast is expected over both attempts, the direct toggle and the click.
    EXPECT_EQ(toasts, std::vector<std::string>{"This connection is read-only, so designer mode is unavailable."});
  }
  auto view = open(db_);
  auto& tab = view->tab();
  tab.toggle_designer();
  auto* state = dynamic_cast<designer::State*>(tab.designer.get());
  ASSERT_NE(state, nullptr);
  // Stops on either outcome, so a failed metadata read reports its own message instead of running
  // into the timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->has_meta() || state->error(); }, 20000));
  EXPECT_FALSE(state->error()) << *state->error();
  EXPECT_NE(state->meta().server.major, 0u);
  EXPECT_TRUE(state->loading().empty()) << "no table was loaded for it";
}

// Designer mode on a view: entered, with its metadata read.
designer::State* enter(ErdView& view) {
  // Yields null if designer mode was not entered, which callers must check. The tab owns the
  // state, so the pointer is good only until the mode is left.
  view.tab().toggle_designer();
  auto* state = dynamic_cast<designer::State*>(view.tab().designer.get());
  if (state) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->has_meta() || state->error(); }, 20000));
  }
  return state;
}

// Applies what is staged and waits for the run and the reload.
void apply_all(ErdView& view, designer::State& state) {
  state.apply_now(view.tab(), state.statements());
  // A fatal failure here leaves only this helper; the calling test goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.applying(); }, 20000));
  // Waited for second: loading is still false until the run starts the reload, so checking it
  // first could pass too early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.tab().loading; }, 20000));
}

// Three runs build on each other's tables: one that succeeds, one that fails halfway and one that
// fails at once. They pin down what happens to the drafts and the error text in each case.
TEST_P(ErdViewServer, ApplyRunsInOrderAndReportsWhatRan) {
  namespace ddl = tavix_core::ddl;
  setup("CREATE TABLE parent (id INT NOT NULL PRIMARY KEY)");
  auto view = open(db_);
  auto& tab = view->tab();
  auto* state = enter(*view);
  ASSERT_NE(state, nullptr);
  // Two new tables with a relationship between them.
  state->new_table(tab, 0, 0);
  state->new_table(tab, 0, 0);
  // The referencing table is created first and its target second, so the key can't be part of the
  // first CREATE and must become a statement of its own.
  state->rename_table(tab, "new_table", "erd_b");
  state->rename_table(tab, "new_table_2", "erd_a");
  state->stage(tab, "erd_b", [](ErdTab&, ddl::TableDesign& d) {
    d.foreign_keys.push_back(ddl::ForeignKeyDef::create("fk_b_a", {"id"}, "erd_a", {"id"}));
    return true;
  });
  // The key onto a table of the same change is no finding, and comes after both CREATEs.
  const auto issues = state->issues();
  EXPECT_TRUE(issues.empty()) << issues.front().issue.message;
  const auto statements = state->statements();
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_NE(statements[2].find("FOREIGN KEY"), std::string::npos) << statements[2];
  apply_all(*view, *state);
  EXPECT_FALSE(state->error()) << *state->error();
  EXPECT_TRUE(state->drafts().empty());
  ASSERT_TRUE(tab.model->table("erd_a") && tab.model->table("erd_b"));
  EXPECT_EQ(tab.model->edges.size(), 1u) << "the reload shows the relationship";

  // Statement 2 of 3 fails: the first stays, the drafts go.
  state->new_table(tab, 0, 0);
  state->rename_table(tab, "new_table", "erd_c");
  state->new_table(tab, 0, 0);
  // The previous rename freed the name new_table, so this second table gets it again without a
  // suffix.
  state->rename_table(tab, "new_table", "erd_a");  // exists: its CREATE fails
  // Gives the run a third statement behind the failing one, so that the message has something left
  // unapplied to count.
  state->add_column(tab, "parent");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->loading().empty(); }, 20000));
  ASSERT_EQ(state->statements().size(), 3u);
  apply_all(*view, *state);
  ASSERT_TRUE(state->error());
  // rfind with position 0 tests for a prefix; the server's own message follows it. The literal is
  // split after the en dash because a hex escape would otherwise take in the digit 1.
  EXPECT_EQ(state->error()->rfind("Statements 1\xE2\x80\x93"
                                  "1 of 3 were applied; statement 2 failed: ",
                                  0),
            0u)
      << *state->error();
  EXPECT_TRUE(state->drafts().empty());
  // The model knows erd_c, so the reload also happens after a run that failed partway.
  EXPECT_TRUE(tab.model->table("erd_c").has_value());

  // Statement 1 fails: nothing changed, the drafts stay.
  state->new_table(tab, 0, 0);
  // erd_b exists since the first run, which makes the only statement fail.
  state->rename_table(tab, "new_table", "erd_b");
  apply_all(*view, *state);
  ASSERT_TRUE(state->error());
  EXPECT_EQ(state->error()->rfind("Statement 1 failed, nothing was changed: ", 0), 0u) << *state->error();
  EXPECT_EQ(state->drafts().size(), 1u);
}

TEST_P(ErdViewServer, LoadsAndTheApplyRunOnTheDesignersOneConsole) {
  setup("CREATE TABLE parent (id INT NOT NULL PRIMARY KEY)");
  setup("CREATE TABLE child (id INT NOT NULL PRIMARY KEY, parent_id INT)");
  auto view = open(db_);
  auto& tab = view->tab();
  auto* state = enter(*view);
  ASSERT_NE(state, nullptr);
  ASSERT_FALSE(state->error()) << *state->error();
  // Held weakly so that the test doesn't keep the console alive; otherwise the expiry check at the
  // end could not succeed.
  std::weak_ptr<tavix_core::Console> console = state->console();
  ASSERT_FALSE(console.expired()) << "the metadata load opened it";
  state->add_column(tab, "parent");
  state->add_column(tab, "child");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->loading().empty(); }, 20000));
  ASSERT_NE(state->draft("parent"), nullptr);
  ASSERT_NE(state->draft("child"), nullptr);
  EXPECT_EQ(state->console(), console.lock());
  ASSERT_EQ(state->statements().size(), 2u);
  apply_all(*view, *state);
  EXPECT_FALSE(state->error()) << *state->error();
  EXPECT_EQ(state->console(), console.lock());
  const auto& dialect = tavix_core::ddl::dialect_for(engine());
  EXPECT_EQ(rows("SELECT " + dialect.quote_ident("column") + " FROM child").rows.size(), 0u) << "the column exists";
  tab.toggle_designer();
  EXPECT_EQ(tab.designer, nullptr);
  // Polled, because the last reference may be released a little after the toggle returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return console.expired(); }, 5000)) << "leaving closes it";
}

TEST_P(ErdViewServer, AKeyIsDroppedBeforeTheColumnItReferences) {
  // code is UNIQUE because a foreign key needs a unique column to refer to.
  setup("CREATE TABLE parent (id INT NOT NULL PRIMARY KEY, code INT NOT NULL UNIQUE)");
  setup(
      "CREATE TABLE child (id INT NOT NULL PRIMARY KEY, pcode INT, "
      "CONSTRAINT child_code FOREIGN KEY (pcode) REFERENCES parent (code))");
  auto view = open(db_);
  auto& tab = view->tab();
  std::vector<app::Modal> modals;
  QObject::connect(view.get(), &ErdView::tab_event, [&](const app::TabEvent& e) {
    if (auto* m = std::get_if<app::tab_event::ShowModal>(&e)) modals.push_back(m->modal);
  });
  auto* state = enter(*view);
  ASSERT_NE(state, nullptr);
  state->drop_column(tab, "parent", "code");
  if (!modals.empty()) (*modals.back().on_ok)();  // safe mode asks first
  // Dropping the column touches two tables: parent loses the column and child its constraint. The
  // second draft depends on a load, so both conditions are awaited.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->loading().empty() && state->drafts().size() == 2; }, 20000));
  const auto statements = state->statements();
  ASSERT_GE(statements.size(), 2u);
  // The constraint has to go first, as the server refuses to drop a column that a key still
  // references.
  EXPECT_NE(statements.front().find("child_code"), std::string::npos) << statements.front();
  apply_all(*view, *state);
  EXPECT_FALSE(state->error()) << *state->error();
  const auto& child = tab.model->tables[*tab.model->table("child")];
  // child keeps id and pcode; only the constraint is gone.
  EXPECT_EQ(child.columns.size(), 2u);
  EXPECT_TRUE(tab.model->edges.empty());
}

TEST_P(ErdViewServer, ACommentedTableIsOneStatement) {
  namespace ddl = tavix_core::ddl;
  auto view = open(db_);
  auto& tab = view->tab();
  std::vector<std::string> toasts;
  QObject::connect(view.get(), &ErdView::tab_event, [&](const app::TabEvent& e) {
    if (auto* t = std::get_if<app::tab_event::Toast>(&e)) toasts.push_back(t->text);
  });
  auto* state = enter(*view);
  ASSERT_NE(state, nullptr);
  state->new_table(tab, 0, 0);
  state->stage(tab, "new_table", [](ErdTab&, ddl::TableDesign& d) {
    d.options.comment = "staged";
    d.columns[0].comment = "the key";
    return true;
  });
  // PostgreSQL sets comments with COMMENT ON instead of inside CREATE TABLE, yet the change must
  // count as one statement on both engines.
  ASSERT_EQ(state->statements().size(), 1u);
  apply_all(*view, *state);
  EXPECT_FALSE(state->error()) << *state->error();
  EXPECT_EQ(toasts.back(), "Applied 1 statement to " + db_);
}

TEST_P(ErdViewServer, TheDemoAndApplyHooksEndToEnd) {
  {
    // Not the developer's connection: nothing happens.
    session_ = connect(profile_);
    ErdViewInit init;
    init.session = session_;
    init.schema = db_;
    init.profile_id = "erd-server";
    // dev_connection is left unset here, unlike in open() with vars, so the demo variable must
    // have no effect.
    init.env = [](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "TAVIX_DEV_ERD_DEMO") return std::string("1");
      return std::nullopt;
    };
    ErdView plain(std::move(init));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plain.tab().loading; }, 20000));
    auto* state = enter(plain);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->drafts().empty());
  }
  {
    auto view = open(db_, false, {{"TAVIX_DEV_ERD_DEMO", "1"}, {"TAVIX_DEV_ERD_APPLY", "1"}});
    auto* state = enter(*view);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->drafts().size(), 2u);
    // Both conditions are needed: applying() is also false before the run begins, while the drafts
    // are still there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->drafts().empty() && !state->applying(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->tab().loading; }, 20000));
    EXPECT_FALSE(state->error()) << *state->error();
    EXPECT_TRUE(view->tab().model->table("erd_demo_posts").has_value());
  }
  // Builds on the previous block, which created erd_demo_posts in the same database.
  auto view = open(db_, false, {{"TAVIX_DEV_ERD_DEMO", "2"}, {"TAVIX_DEV_ERD_APPLY", "1"}});
  auto* state = enter(*view);
  ASSERT_NE(state, nullptr);
  // Here the drafts are awaited rather than checked at once, and they must be seen before the
  // apply hook clears them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->drafts().size() == 2; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->drafts().empty() && !state->applying(); }, 20000));
  EXPECT_FALSE(state->error()) << *state->error();
  const auto& dialect = tavix_core::ddl::dialect_for(engine());
  EXPECT_EQ(rows("SELECT " + dialect.quote_ident("published_at") + " FROM " + dialect.quote_ident("erd_demo_posts"))
                .rows.size(),
            0u);
}

// Runs every test above once per engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ErdViewServer, testing::Values(Driver::Mysql, Driver::Postgres),
                         session_test::engine_param_name);

}  // namespace
}  // namespace tavix::erd
