// Query tabs on SQL Server through the scripted TDS responder: plan batches
// go on after an error and give plan views; a user script that switches
// SHOWPLAN itself is an ordinary run under the confirmation rules.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "home_environment.hpp"
#include "pump.hpp"
#include "query/model/query_tab.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"

namespace {

using namespace tavix_core;
namespace tds = tavix_test::tds;
using tavix::query::model::QueryTab;
using tavix::query::model::Request;
using tavix::query::model::TextEditor;
using tds::Type;
using tds::Value;

// Registered at namespace scope, hence before main runs the tests. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Scripts the server's answers, opens a real session and tab against them, and collects the tab's
// events. The tab posts its work to fg_, so nothing moves on unless a test pumps through until()
// or finished(). The constructor covers the batches that opening a tab needs; each test adds the
// answers for its own statements before it calls open_tab().
class MssqlQueryTab : public testing::Test {
 protected:
  MssqlQueryTab() {
    // Matched by prefix, because the value after it is not part of what these tests fix; the other
    // answers are bound to the exact batch text.
    server_.on([](const std::string& sql) { return sql.starts_with("set textsize "); }, tds::Response().done());
    server_.on(std::string(kMssqlVersionQuery),
               tds::Response().result(
                   {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
                   {{Value::text("16.0.1000.6"), Value::text("Developer Edition (64-bit)"), Value::integer(51),
                     Value::integer(3)}}));
    server_.on(std::string(kMssqlConsoleQuery), tds::Response().result({{"", Type::nvarchar(256)}, {"", Type::intn(2)}},
                                                                       {{Value::text("sales"), Value::integer(57)}}));
    server_.on(std::string(kMssqlAliveQuery), tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
    server_.on("USE [sales]", tds::Response().use_database("sales", "sales").done());
    server_.on("SET SHOWPLAN_TEXT ON", tds::Response().done());
    server_.on("SET SHOWPLAN_TEXT OFF", tds::Response().done());
  }

  // Returns null after recording a failure when the connection can't be made, so callers assert on
  // the tab before using it. A console that doesn't open also records a failure, but the tab is
  // still returned.
  std::shared_ptr<QueryTab> open_tab() {
    config::ConnectionConfig profile;
    profile.name = "responder";
    profile.driver = Driver::Mssql;
    profile.host = server_.address();
    profile.port = server_.port();
    profile.user = "tavix";
    profile.database = "sales";
    profile.trust_cert = true;
    auto session = block_on(Session::connect(profile, "secret"));
    if (!session.ok() || !session->ok()) {
      ADD_FAILURE() << "connect failed";
      return nullptr;
    }
    QueryTab::Init init;
    init.session = std::move(*session).value();
    init.database = "sales";
    init.editor = std::make_unique<TextEditor>();
    auto tab = QueryTab::create(std::move(init), fg_);
    // Set before open_console(), so that a message raised while opening lands in events_ and can
    // be printed by the check below.
    tab->on_event = [this](tavix::app::TabEvent e) { events_.push_back(std::move(e)); };
    tab->open_console();
    EXPECT_TRUE(until([&] { return tab->console() != nullptr; }))
        << (modals().empty() ? std::string("no message") : modals().front()->text);
    return tab;
  }

  template <class F>
  bool until(F done) {
    return tavix::query::model::pump_until(fg_, done);
  }

  bool finished(QueryTab& tab) {
    return until([&] { return tab.idle() && !tab.polling(); });
  }

  // Compares whole batches, so a statement sent as part of a longer batch doesn't count.
  bool sent(const std::string& sql) const {
    for (const auto& b : server_.batches())
      if (b == sql) return true;
    return false;
  }

  // The pointers lead into events_ and are valid only until it grows or is cleared. Call this
  // again after pumping instead of keeping the list.
  std::vector<const tavix::app::Modal*> modals() const {
    std::vector<const tavix::app::Modal*> out;
    for (const auto& e : events_)
      if (auto* m = std::get_if<tavix::app::tab_event::ShowModal>(&e)) out.push_back(&m->modal);
    return out;
  }

  tds::Responder server_;
  tavix::ui::ManualForeground fg_;
  std::vector<tavix::app::TabEvent> events_;
};

TEST_F(MssqlQueryTab, PlanBatchGoesOnAfterAnError) {
  server_.on("SELECT * FROM nope",
             tds::Response()
                 .error(tds::Message{208, 1, 16, "Invalid object name 'nope'.", "TAVIXTDS", "", 1})
                 .done(tds::kDoneFinal | tds::kDoneError));
  auto tab = open_tab();
  ASSERT_TRUE(tab);
  static_cast<TextEditor&>(tab->editor()).replace("SELECT * FROM nope;");
  tab->explain();
  ASSERT_TRUE(finished(*tab));
  // The closing OFF has to go out even though the statement failed: while SHOWPLAN_TEXT is on, SQL
  // Server describes statements instead of executing them, and later runs on this console would
  // return plans.
  EXPECT_EQ(tab->statements(),
            (std::vector<std::string>{"SET SHOWPLAN_TEXT ON", "SELECT * FROM nope", "SET SHOWPLAN_TEXT OFF"}));
  EXPECT_TRUE(sent("SET SHOWPLAN_TEXT OFF"));
  EXPECT_TRUE(modals().empty());
}

TEST_F(MssqlQueryTab, StmtTextMakesAPlanView) {
  server_.on("SELECT * FROM t", tds::Response().result({{"StmtText", Type::nvarchar(4000)}},
                                                       {{Value::text("SELECT * FROM t")},
                                                        {Value::text("  |--Table Scan(OBJECT:([t]))")}}));
  auto tab = open_tab();
  ASSERT_TRUE(tab);
  static_cast<TextEditor&>(tab->editor()).replace("SELECT * FROM t");
  tab->explain();
  ASSERT_TRUE(finished(*tab));
  // Three batches were sent, but the two switches return no columns, so only the answer in the
  // middle becomes a view.
  ASSERT_EQ(tab->views().size(), 1U);
  EXPECT_TRUE(tab->views()[0].plan);
  EXPECT_EQ(tab->views()[0].grid->cell_value(1, 0), "  |--Table Scan(OBJECT:([t]))");
}

TEST_F(MssqlQueryTab, UserScriptSwitchingShowplanIsNoPlanBatch) {
  server_.on("DELETE FROM t", tds::Response().done(tds::kDoneFinal | tds::kDoneCount, 3, tds::kCmdDelete));
  auto tab = open_tab();
  ASSERT_TRUE(tab);
  // An earlier run of the script, answered; then Refresh runs it again
  // unconfirmed and the console stops at the DELETE.
  tab->execute(Request{{"SET SHOWPLAN_TEXT ON", "SET SHOWPLAN_TEXT OFF", "DELETE FROM t"}, {}}, true, false);
  ASSERT_TRUE(finished(*tab));
  ASSERT_TRUE(sent("DELETE FROM t"));
  // Taken after the first run, DELETE included, so that the difference below counts only what
  // Refresh sends.
  const auto deletes = server_.batches_seen();
  tab->refresh();
  ASSERT_TRUE(finished(*tab));
  EXPECT_TRUE(sent("SET SHOWPLAN_TEXT OFF"));
  EXPECT_EQ(server_.batches_seen(), deletes + 2);  // ON and OFF, no DELETE
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_EQ(modals()[0]->ok_label, "Run Anyway");
  EXPECT_EQ(modals()[0]->body, "DELETE FROM t");
  // The same through Run All asks before anything runs.
  events_.clear();
  static_cast<TextEditor&>(tab->editor()).replace("SET SHOWPLAN_TEXT ON;\nSET SHOWPLAN_TEXT OFF;\nDELETE FROM t;");
  tab->run_all();
  // Nothing is pumped between run_all() and this check: the question has to be there when the call
  // returns. Its label "Run" sets it apart from "Run Anyway", which is offered after a run has
  // already stopped.
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_EQ(modals()[0]->kind, tavix::app::Modal::Kind::Confirm);
  EXPECT_EQ(modals()[0]->ok_label, "Run");
}

// In a bracketed name a closing bracket is written twice, so a]b becomes [a]]b]. The scripted
// answer is bound to that exact text, and a single bracket would end the name after "a".
TEST_F(MssqlQueryTab, SwitchDoublesTheClosingBracket) {
  server_.on("USE [a]]b]", tds::Response().use_database("a]b", "sales").done());
  auto tab = open_tab();
  ASSERT_TRUE(tab);
  tab->use_database("a]b");
  // The tab's name for its database changes only once the answer has been handled, so it is
  // awaited here, not read right after the call.
  ASSERT_TRUE(until([&] { return tab->database() == "a]b"; }));
  EXPECT_TRUE(sent("USE [a]]b]"));
  EXPECT_TRUE(modals().empty());
}

}  // namespace
