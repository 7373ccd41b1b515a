// Staging through the tab: with_design, the drop confirmation, the
// metadata load of entering designer mode and the run order of statements
// between staged tables.

#include <gtest/gtest.h>

#include "designer_fixture.hpp"

namespace {

namespace ddl = tavix_core::ddl;
using designer_test::Fixture;
using designer_test::last_modal;
using tavix::erd::designer::Loaded;
using tavix::erd::designer::State;

TEST(ErdStaging, WithDesignDoesNothingOutsideDesignerMode) {
  Fixture f;
  // The fixture starts in designer mode, so one toggle leaves it.
  f.tab->toggle_designer();
  bool ran = false;
  f.tab->with_design("users", [&](tavix::erd::ErdTab&, ddl::TableDesign&) { return ran = true; });
  EXPECT_FALSE(ran);
  // The table isn't even loaded, so the call ends before any request is made.
  EXPECT_TRUE(f.loads.empty());
}

TEST(ErdStaging, DropsAskOnProductionOrInSafeMode) {
  // asks is true as soon as one of the two flags is set.
  struct Row {
    const char* what;
    bool production, safe_mode, asks;
  };
  for (const auto& r : {Row{"ordinary", false, false, false}, Row{"safe mode", false, true, true},
                        Row{"production", true, false, true}, Row{"both", true, true, true}}) {
    SCOPED_TRACE(r.what);
    // The harness is configured before the tab is built.
    Fixture f(tavix_core::Driver::Mysql, [&](erd_test::Harness& h) {
      h.production = r.production;
      h.safe_mode = r.safe_mode;
    });
    f.state->drop_fk(*f.tab, "orders", "orders_user");
    const auto* m = last_modal(f);
    // On an ordinary connection there is no modal at all, so a null result is the expected one
    // there and m must not be used in that branch.
    ASSERT_EQ(m != nullptr, r.asks);
    if (!r.asks) {
      EXPECT_TRUE(f.edited("orders").foreign_keys.empty()) << "staged at once";
      continue;
    }
    // The modal is built from what is already known; the draft appears only when on_ok runs.
    EXPECT_EQ(f.state->draft("orders"), nullptr) << "nothing staged before the user confirms";
    EXPECT_EQ(m->title, "Drop relationship orders_user?");
    EXPECT_EQ(m->body,
              "Staged only: nothing runs until you Review & Apply.\n\nALTER TABLE `orders` DROP FOREIGN KEY "
              "`orders_user`");
    EXPECT_EQ(m->ok_label, "Stage");
    EXPECT_TRUE(m->danger);
    (*m->on_ok)();
    EXPECT_TRUE(f.edited("orders").foreign_keys.empty());
  }
  // Confirming after the tab closed stages nothing and does not crash.
  Fixture f(tavix_core::Driver::Mysql, [](erd_test::Harness& h) { h.production = true; });
  f.state->drop_column(*f.tab, "users", "email");
  // The callback is copied out first, because it is called after the tab is gone.
  auto ok = last_modal(f)->on_ok;
  f.tab.reset();
  (*ok)();
  EXPECT_TRUE(f.loads.empty());
}

TEST(ErdStaging, DroppingAColumnListsTheKeysOfOtherTables) {
  Fixture f(tavix_core::Driver::Mysql, [](erd_test::Harness& h) { h.safe_mode = true; });
  // This key exists only as a staged change, while the one of orders is already in the diagram.
  // The drop has to find both.
  f.change("order_items", [](ddl::TableDesign& d) {
    d.foreign_keys.push_back(ddl::ForeignKeyDef::create("items_user", {"order_id"}, "users", {"id"}));
  });
  // users references itself through id: its own column stays, so it is left alone.
  f.server["users"].foreign_keys.push_back(ddl::ForeignKeyDef::create("self_ref", {"email"}, "users", {"id"}));
  f.state->drop_column(*f.tab, "users", "id");
  const auto* m = last_modal(f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Drop column users.id?");
  // The column comes first, then the keys of other tables that reference it. The key of users to
  // itself isn't listed.
  EXPECT_EQ(m->body,
            "Staged only: nothing runs until you Review & Apply.\n\n"
            "ALTER TABLE `users` DROP COLUMN `id`  (its data is deleted)\n"
            "ALTER TABLE `orders` DROP FOREIGN KEY `orders_user`\n"
            "ALTER TABLE `order_items` DROP FOREIGN KEY `items_user`");
  (*m->on_ok)();
  // The added key was the only change to order_items. Removing it makes the design equal to the
  // loaded one, so the draft disappears instead of staying as an empty change.
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"orders", "users"})) << "order_items went back to its loaded state";
  EXPECT_TRUE(f.edited("orders").foreign_keys.empty());
  EXPECT_EQ(f.edited("users").columns.size(), 1u);
  // self_ref came from the server with the load and is still there after the drop.
  ASSERT_EQ(f.edited("users").foreign_keys.size(), 1u);
}

TEST(ErdStaging, TheMetadataLoadOfEnteringGoesToTheCurrentDesigner) {
  Fixture f;
  // Entering designer mode starts one metadata load; the fixture keeps its callback, so the test
  // decides when and how it finishes.
  ASSERT_EQ(f.meta_loads.size(), 1u);
  Loaded failed;
  failed.error = "access denied";
  f.meta_loads[0](failed);
  EXPECT_EQ(f.state->error(), std::optional<std::string>("Couldn't read server metadata: access denied"));
  f.state->add_column(*f.tab, "users");
  EXPECT_NE(f.state->draft("users"), nullptr) << "staging goes on after a failed load";

  // Left and entered again before the first load finished: it fills the new designer.
  Fixture g;
  // Nothing is staged yet, so the first toggle leaves without asking and the second builds a new
  // designer.
  g.tab->toggle_designer();
  g.tab->toggle_designer();
  auto* now = dynamic_cast<State*>(g.tab->designer.get());
  ASSERT_EQ(g.meta_loads.size(), 2u);
  Loaded ok;
  ok.meta = ddl::ServerMeta{};
  ok.meta->default_engine = "Aria";
  // This is the callback of the first designer's load, yet its result reaches the designer that is
  // open now.
  g.meta_loads[0](ok);
  EXPECT_EQ(now->meta().default_engine, "Aria");
  EXPECT_FALSE(now->error());
  // A later table load's metadata doesn't replace it.
  g.state = now;
  g.state->add_column(*g.tab, "users");
  EXPECT_EQ(now->meta().default_engine, "Aria");
  // After leaving, a load finishing changes nothing.
  g.tab->toggle_designer();
  g.tab->toggle_designer();
  g.meta_loads[1](failed);
}

TEST(ErdStaging, KeysBetweenNewTablesAreAddedAfterBothExist) {
  for (auto driver : {tavix_core::Driver::Mysql, tavix_core::Driver::Postgres}) {
    SCOPED_TRACE(static_cast<int>(driver));
    Fixture f(driver);
    f.state->new_table(*f.tab, 0, 0);
    f.state->new_table(*f.tab, 0, 0);
    // +1 references +2, which sorts after it.
    f.change("new_table", [](ddl::TableDesign& d) {
      d.foreign_keys.push_back(ddl::ForeignKeyDef::create("to_second", {"id"}, "new_table_2", {"id"}));
    });
    auto s = f.state->statements();
    // Two CREATE statements and one that adds the key. Tables are created in key order, +1 before
    // +2, so a key inside the first CREATE would name a table that doesn't exist yet.
    ASSERT_EQ(s.size(), 3u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // statement.
    EXPECT_EQ(s[0].rfind("CREATE TABLE", 0), 0u) << s[0];
    EXPECT_EQ(s[0].find("to_second"), std::string::npos) << "created without its key: " << s[0];
    EXPECT_EQ(s[1].rfind("CREATE TABLE", 0), 0u) << s[1];
    EXPECT_NE(s[2].find("to_second"), std::string::npos) << s[2];
    EXPECT_NE(s[2].find("FOREIGN KEY"), std::string::npos) << s[2];
  }
}

}  // namespace

namespace console_test {

using tavix::erd::designer::Opened;

// Compares the control blocks, not the pointers, so it still works after the console has been
// released, when lock() would give null for both. Two empty pointers also count as the same.
bool same(const std::weak_ptr<tavix_core::Console>& a, const std::weak_ptr<tavix_core::Console>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Leaves designer mode and enters it again; the fixture follows the new designer.
State* reenter(Fixture& f) {
  // This leaves at once only while nothing is staged; with drafts the first toggle would just open
  // the confirmation, and the second would not enter anew. The old state pointer is dead after it,
  // hence the new lookup.
  f.tab->toggle_designer();
  f.tab->toggle_designer();
  f.state = dynamic_cast<State*>(f.tab->designer.get());
  return f.state;
}

TEST(ErdDesignerConsole, LoadsAndTheApplyShareOneConsoleReleasedOnLeaving) {
  Fixture f;
  ASSERT_EQ(f.opens, 1);
  // A weak pointer, so watching the console doesn't keep it alive.
  const auto first = f.used.at(0);
  // From here on, opening a console stays pending until the test calls the stored callback.
  f.hold_console = true;
  reenter(f);
  EXPECT_TRUE(first.expired()) << "leaving releases the designer's console";
  ASSERT_EQ(f.opens, 2);
  // The one load counted here belongs to the first designer.
  EXPECT_EQ(f.meta_loads.size(), 1u) << "the metadata load waits for the console";

  // Needs arriving while it opens wait for the same console.
  f.state->add_column(*f.tab, "users");
  f.state->add_column(*f.tab, "orders");
  EXPECT_EQ(f.opens, 2);
  EXPECT_TRUE(f.loads.empty());
  f.opening.at(0)(Opened{tavix_test::fake_console(), {}});
  EXPECT_EQ(f.meta_loads.size(), 2u);
  // Loads run in the order the edits were asked for, while drafts are listed in key order.
  EXPECT_EQ(f.loads, (std::vector<std::string>{"users", "orders"}));
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"orders", "users"}));
  f.state->add_column(*f.tab, "order_items");
  f.state->apply_now(*f.tab, f.state->statements());
  ASSERT_EQ(f.runs.size(), 1u);
  EXPECT_EQ(f.opens, 2) << "one console for every load and the apply";
  // One use by the first designer's metadata load, then five on the second console: metadata,
  // users, orders, order_items and the apply. The comparison below therefore starts at index 1.
  ASSERT_EQ(f.used.size(), 6u);
  for (std::size_t i = 1; i < f.used.size(); ++i) EXPECT_TRUE(same(f.used[i], f.used[1])) << i;
  EXPECT_FALSE(f.used[1].expired());
  EXPECT_EQ(f.state->console(), f.used[1].lock());

  // The run ends without an error, which clears the drafts; otherwise the toggle below would ask
  // instead of leaving.
  f.finish.at(0)({std::nullopt, {3, std::nullopt}});
  EXPECT_FALSE(f.state->console() == nullptr) << "the console outlives the apply";
  f.tab->toggle_designer();
  EXPECT_EQ(f.tab->designer, nullptr);
  EXPECT_TRUE(f.used[1].expired());
}

TEST(ErdDesignerConsole, AFailedOpenIsReportedAndTheNextNeedRetries) {
  Fixture f;
  // Set after the fixture has entered designer mode, so the first open succeeded and the second
  // one, on entering again, fails.
  f.console_failure = "Can't connect to server on 'db'";
  reenter(f);
  EXPECT_EQ(f.opens, 2);
  EXPECT_EQ(f.state->error(),
            std::optional<std::string>("Couldn't read server metadata: Can't connect to server on 'db'"));
  // That one is from the fixture's first designer.
  EXPECT_EQ(f.meta_loads.size(), 1u) << "no load ran without a console";

  // Each need retries; a failed table load leaves no trace.
  f.state->add_column(*f.tab, "users");
  EXPECT_EQ(f.opens, 3);
  EXPECT_EQ(f.toasts().back(), "Couldn't load users: Can't connect to server on 'db'");
  EXPECT_EQ(f.state->draft("users"), nullptr);
  EXPECT_TRUE(f.state->loading().empty());
  EXPECT_EQ(f.state->console(), nullptr);

  // An apply that can't open one fails at statement 1 and keeps the drafts.
  f.state->new_table(*f.tab, 0, 0);
  f.state->apply_now(*f.tab, f.state->statements());
  EXPECT_EQ(f.opens, 4);
  EXPECT_TRUE(f.runs.empty());
  EXPECT_FALSE(f.state->applying());
  EXPECT_EQ(f.state->error(),
            std::optional<std::string>("Statement 1 failed, nothing was changed: Can't connect to server on 'db'"));
  EXPECT_EQ(f.keys(), std::vector<std::string>{"+1"});

  // Back up: the next need opens it, and later ones keep it.
  f.console_failure.reset();
  f.state->add_column(*f.tab, "users");
  f.state->apply_now(*f.tab, f.state->statements());
  // The edit opens the console and the apply reuses it, so both needs together add one open.
  EXPECT_EQ(f.opens, 5);
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"+1", "users"}));
  ASSERT_EQ(f.runs.size(), 1u);
  // The CREATE of the new table, which survived the failed apply, and the ALTER of users.
  EXPECT_EQ(f.runs[0].size(), 2u);
}

TEST(ErdDesignerConsole, NeedsOfADiscardOrAnEndedDesignerAreDropped) {
  Fixture f;
  f.hold_console = true;
  reenter(f);
  // Discarded while the console opened: the queued edit doesn't come back.
  f.state->add_column(*f.tab, "users");
  // The edit is still waiting for the console, so there is no draft yet; discarding has to empty
  // the queue too.
  f.state->discard_all(*f.tab);
  f.opening.at(0)(Opened{tavix_test::fake_console(), {}});
  EXPECT_TRUE(f.loads.empty());
  EXPECT_TRUE(f.keys().empty());
  EXPECT_NE(f.state->console(), nullptr) << "the console is kept for the next need";

  // A console opening for a designer that was left is released when it arrives.
  reenter(f);
  ASSERT_EQ(f.opening.size(), 2u);
  f.tab->toggle_designer();
  auto late = tavix_test::fake_console();
  // The only strong reference is moved into the callback below, so the console expires as soon as
  // the designer's side lets go of it.
  std::weak_ptr<tavix_core::Console> watch = late;
  f.opening[1](Opened{std::move(late), {}});
  EXPECT_TRUE(watch.expired());
  // One load from the fixture and one from the console that arrived after the discard: discarding
  // edits doesn't cancel the metadata load.
  EXPECT_EQ(f.meta_loads.size(), 2u) << "the left designer's metadata load never starts";
}

}  // namespace console_test
