// A saved query run in a new tab runs on the database it was saved with,
// never on the one the tab starts on, against both test servers.

#include <gtest/gtest.h>

#include <QMenu>
#include "home_environment.hpp"
#include "pump.hpp"
#include "query/model/query_tab.hpp"

#include "saved/library_panel.hpp"
#include "saved/library_text.hpp"
#include "saved/links.hpp"
#include "saved/saved.hpp"
#include "saved/tabs_registry.hpp"
#include "session_test_support.hpp"
#include "tavix/history/history.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

namespace core = tavix_core::saved;
using tavix::query::model::QueryTab;
using tavix::query::model::TextEditor;

// GoogleTest takes ownership of the environment, so the plain new is not deleted here. Registering
// it during static initialisation puts it in place before any test runs.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// The glue's handle of a query tab model.
class ModelTab final : public tavix::saved::TabRef {
 public:
  // Only the text, database, run and notice calls reach the model. The rest return fixed values or
  // do nothing, so a saved title, for example, never shows on this tab.
  ModelTab(std::shared_ptr<QueryTab> tab, std::uint64_t id) : tab_(std::move(tab)), id_(id) {}
  bool alive() const override { return true; }
  std::uint64_t id() const override { return id_; }
  std::string title() const override { return tab_->title(); }
  void set_title(std::string) override {}
  void set_modified(bool) override {}
  std::string text() const override { return tab_->editor().text(); }
  void set_text(std::string t) override { tab_->editor().replace(std::move(t)); }
  std::uint64_t edits() const override { return 0; }
  std::size_t cursor() const override { return 0; }
  void set_cursor(std::size_t) override {}
  void insert_at(std::size_t, const std::string&) override {}
  void focus_editor() override {}
  std::string database() const override { return tab_->database(); }
  void use_database(std::string name) override { tab_->use_database(std::move(name)); }
  void run_all() override {
    tab_->run_all();
    // Counts requests to run, not finished runs, so waiting for a result needs the model's own
    // state as well.
    ++runs;
  }
  void run_statements(std::vector<std::string>) override {}
  void redraw() override {}
  std::string connection_id() const override { return "p"; }
  std::string connection_name() const override { return "p"; }
  void toast(std::string text) override { toasts.push_back(std::move(text)); }
  QWidget* window() const override { return nullptr; }

  QueryTab& model() { return *tab_; }
  int runs = 0;
  std::vector<std::string> toasts;

 private:
  std::shared_ptr<QueryTab> tab_;
  std::uint64_t id_;
};

class SavedRunServerTest : public EngineTest, public tavix::saved::Host {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only. Without this check the
    // lines below would go on with a server connection that may not exist.
    if (HasFatalFailure()) return;
    // Derived from the test database's name, so the pair belongs together. Both get the same table
    // t, so an INSERT on the wrong database would succeed and be noticed by its row rather than by
    // an error.
    other_ = db_ + "_b";
    ASSERT_TRUE(sync(admin_->query_text("", "CREATE DATABASE " + other_)).ok());
    setup("CREATE TABLE t (x INT)");
    ASSERT_TRUE(sync(admin_->query_text(other_, "CREATE TABLE t (x INT)")).ok());
    session_ = connect(profile_);
    store_ = core::SavedStore::open_at(tmp_.path() / "saved_queries.json");
    // New tabs of the library open here.
    saved_.emplace(
        tavix::saved::SavedEnv{store_, nullptr, &fg_, [this] {
                                 // Saved deletes the host it receives, and the real host here is
                                 // the test object itself. The wrapper can be deleted and passes
                                 // new tabs on.
                                 struct Forward final : tavix::saved::Host {
                                   tavix::saved::Host& to;
                                   explicit Forward(tavix::saved::Host& h) : to(h) {}
                                   std::shared_ptr<tavix::saved::TabRef> new_query(std::string sql) override {
                                     return to.new_query(std::move(sql));
                                   }
                                   void redraw() override {}
                                 };
                                 return std::make_unique<Forward>(*this);
                               }});
  }
  void TearDown() override {
    // The library goes first, since its pending switches may still refer to tabs, then the tabs.
    // The second database is dropped after that, and on PostgreSQL with FORCE, because a database
    // that still has sessions cannot be dropped otherwise.
    saved_.reset();
    tabs_.clear();
    // SetUp may have stopped before these were set, and TearDown runs all the same.
    if (admin_ && !other_.empty()) {
      const std::string drop =
          is_mysql() ? "DROP DATABASE IF EXISTS " + other_ : "DROP DATABASE IF EXISTS " + other_ + " WITH (FORCE)";
      EXPECT_TRUE(sync(admin_->query_text("", drop)).ok());
    }
    EngineTest::TearDown();
  }

  // New tabs start on the test database, with their consoles still opening.
  std::shared_ptr<tavix::saved::TabRef> new_query(std::string sql) override {
    QueryTab::Init init;
    init.session = session_;
    // Starting on the test database, never on the other one, means a run can reach the other only
    // through a switch.
    init.database = db_;
    init.title = "Query 1";
    init.editor = std::make_unique<TextEditor>(std::move(sql));
    auto model = QueryTab::create(std::move(init), fg_);
    model->on_event = [this](tavix::app::TabEvent e) {
      // The test profile asks before writes: confirm.
      if (auto* m = std::get_if<tavix::app::tab_event::ShowModal>(&e)) {
        // Accepting a confirmation lets the write go ahead with nobody there to click. Dialogs
        // without an OK action are collected, so a test can report them.
        if (m->modal.on_ok)
          (*m->modal.on_ok)();
        else
          modals_.push_back(m->modal.title + ": " + m->modal.text);
      }
    };
    // The console is opened without waiting for it, so the library's first switch request can meet
    // one that is not ready yet.
    model->open_console();
    // The id is taken before the tab is added, so ids run 1, 2, 3 and match the order in the list.
    auto tab = std::make_shared<ModelTab>(model, tabs_.size() + 1);
    tabs_.push_back(tab);
    return tab;
  }
  void redraw() override {}

  // Reads through the admin connection on a named database, so the answer does not depend on where
  // a tab thinks it is.
  std::vector<std::string> values(const std::string& db) {
    auto r = sync(admin_->query_text(db, "SELECT x FROM t ORDER BY x"));
    EXPECT_TRUE(r.ok());
    std::vector<std::string> out;
    if (r.ok())
      for (std::size_t i = 0; i < r->rows.size(); ++i) out.push_back(r->s(i, 0));
    return out;
  }

  std::string save(std::string sql, std::string database) {
    auto q = core::SavedQuery::create("Insert", std::move(sql), "");
    q.database = std::move(database);
    return store_->upsert(q)->id;
  }

  template <class F>
  bool until(F done) {
    // The timers are manual, so nothing moves on by itself. The helper drives them while it waits
    // for the condition.
    return tavix::query::model::pump_until(fg_, done);
  }

  tavix_test::TempDir tmp_;
  tavix::ui::ManualForeground fg_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<core::SavedStore> store_;
  // Optional so that it can be built once the store exists and destroyed at a chosen point in
  // TearDown, ahead of the tabs.
  std::optional<tavix::saved::Saved> saved_;
  std::vector<std::shared_ptr<ModelTab>> tabs_;
  std::string other_;
  std::vector<std::string> modals_;
};

TEST_P(SavedRunServerTest, RunsOnTheSavedDatabase) {
  const auto id = save("INSERT INTO t VALUES (7)", other_);
  auto opened = saved_->links.open_in_workspace(*this, "INSERT INTO t VALUES (7)", id, true);
  ASSERT_TRUE(opened);
  auto& tab = *tabs_.back();
  // An idle model is not enough, since a tab that has not started yet is idle too. The run count
  // rules that out, and the other flags make sure no result is still on its way.
  ASSERT_TRUE(
      until([&] { return tab.runs == 1 && tab.model().idle() && !tab.model().pending() && !tab.model().polling(); }));
  EXPECT_EQ(tab.database(), other_);
  // GoogleTest evaluates the streamed message only on failure, that is when the list has an entry,
  // so front() is not reached on an empty one.
  EXPECT_TRUE(modals_.empty()) << modals_.front();
  EXPECT_EQ(tab.model().statements(), std::vector<std::string>{"INSERT INTO t VALUES (7)"});
  EXPECT_EQ(values(other_), std::vector<std::string>{"7"});
  EXPECT_TRUE(values(db_).empty());
  EXPECT_EQ(store_->get(id)->run_count, 1U);
}

TEST_P(SavedRunServerTest, NoRunWhenTheSwitchGivesUp) {
  // This database is never created, so each switch fails on the server and the retries run out.
  const std::string missing = db_ + "_missing";
  const auto id = save("INSERT INTO t VALUES (8)", missing);
  saved_->links.open_in_workspace(*this, "INSERT INTO t VALUES (8)", id, true);
  auto& tab = *tabs_.back();
  ASSERT_TRUE(until([&] { return !tab.toasts.empty(); }));
  EXPECT_EQ(tab.toasts, std::vector<std::string>{"Couldn't switch to " + missing + ", so the query was not run"});
  EXPECT_EQ(tab.runs, 0);
  // The failed requests must leave the tab on the database it started with, and the table there
  // must be untouched.
  EXPECT_EQ(tab.database(), db_);
  EXPECT_TRUE(values(db_).empty());
  EXPECT_EQ(store_->get(id)->run_count, 0U);
}

TEST_P(SavedRunServerTest, RunInNewTabFromTheLibraryMenu) {
  const auto id = save("INSERT INTO t VALUES (11)", other_);
  auto owner = std::static_pointer_cast<ModelTab>(new_query(""));
  {
    // The panel and menu are gone before the run has finished. The switch and the run must
    // therefore not depend on the panel that started them.
    tavix::saved::library::LibraryPanel panel(*saved_, owner);
    QMenu menu;
    panel.query_menu(menu, *store_->get(id), {});
    for (auto* a : menu.actions())
      if (a->text() == "Run in New Tab") a->trigger();
  }
  // The first tab is the panel's owner and the second is the one the menu opened, so the last
  // entry is the tab to watch.
  ASSERT_EQ(tabs_.size(), 2U);
  auto& tab = *tabs_.back();
  ASSERT_TRUE(
      until([&] { return tab.runs == 1 && tab.model().idle() && !tab.model().pending() && !tab.model().polling(); }));
  EXPECT_EQ(values(other_), std::vector<std::string>{"11"});
  EXPECT_TRUE(values(db_).empty());
}

TEST_P(SavedRunServerTest, RunsReachTheTabsHistory) {
  auto tab_ref =
      std::static_pointer_cast<ModelTab>(new_query("INSERT INTO t VALUES (5);\nSELECT x FROM t;\nSELECT nope FROM t"));
  const std::uint64_t id = tab_ref->id();
  // The tab is registered before it runs, and the model asks for the registry's list through the
  // callback below. Without both, the statements would not reach the list that the "tab" scope
  // filters by.
  saved_->tabs.register_tab(id, "k", tab_ref);
  tab_ref->model().registry_list = [this, id] { return saved_->tabs.runs_of(id); };
  tab_ref->run_all();
  // Requiring at least one statement keeps this from succeeding in the idle moment before the run
  // starts.
  ASSERT_TRUE(until([&] {
    return tab_ref->model().idle() && !tab_ref->model().pending() && !tab_ref->model().polling() &&
           !tab_ref->model().statements().empty();
  }));
  auto entries = tavix::saved::library::history_entries(*tavix_core::history::SHARED.get(), "", "tab", profile_.id,
                                                        saved_->tabs.runs_of(id));
  // The failing SELECT is recorded as well. It stands last in the script, so it is entries[0], as
  // history lists the newest first, and it cannot keep the two before it from running.
  ASSERT_EQ(entries.size(), 3U);
  // The console adds the auto limit: the entries begin with what the tab ran.
  EXPECT_EQ(entries[0].sql.rfind("SELECT nope FROM t", 0), 0U) << entries[0].sql;
  EXPECT_TRUE(entries[0].error);
  EXPECT_EQ(entries[1].sql.rfind("SELECT x FROM t", 0), 0U) << entries[1].sql;
  EXPECT_EQ(entries[1].rows, 1U);
  EXPECT_FALSE(entries[1].error);
  EXPECT_EQ(entries[2].sql, "INSERT INTO t VALUES (5)");
  EXPECT_EQ(entries[2].affected, 1U);
  EXPECT_EQ(entries[2].database, db_);
}

TEST_P(SavedRunServerTest, ARestoredTabEndsOnItsDatabase) {
  const std::string key = "restore-" + db_;
  tavix::saved::tabs::TabsFile file{1, {{"Mine", "SELECT 1", 0, other_, std::nullopt}}};
  // The file is written directly instead of by saving a tab, so the restore is tested on its own
  // from known content with the other database in it.
  ASSERT_TRUE(
      tavix_core::saved::write_atomic(tavix::saved::tabs::path(key), tavix::saved::tabs::tabs_file_text(file)).ok());
  saved_->tabs.restore(*this, key);
  ASSERT_EQ(tabs_.size(), 1U);
  auto& tab = *tabs_.back();
  // A restored tab also starts on the test database and is moved by a switch, so its database has
  // to be waited for.
  ASSERT_TRUE(until([&] { return tab.database() == other_; }));
  // Asks the server which database the connection is on. The tab's own answer could already name
  // the new one while the console was still on the old.
  tab.model().editor().replace(is_mysql() ? "SELECT DATABASE()" : "SELECT current_database()");
  tab.model().run_all();
  ASSERT_TRUE(until([&] {
    return tab.model().idle() && !tab.model().pending() && !tab.model().polling() && !tab.model().views().empty();
  }));
  EXPECT_EQ(tab.model().views()[0].grid->cell_value(0, 0), other_);
}

// Each test above runs once per engine, which is why the SQL that differs between them is chosen
// with is_mysql().
INSTANTIATE_TEST_SUITE_P(Engines, SavedRunServerTest, testing::Values(Driver::Mysql, Driver::Postgres),
                         engine_param_name);

}  // namespace
}  // namespace session_test
