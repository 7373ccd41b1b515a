// Plan checks on SQL Server, against the scripted TDS responder: the
// statement goes out only after SHOWPLAN_TEXT is on, which always ends off.

#include <gtest/gtest.h>

#include <algorithm>

#include "tavix/ai/context.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix_core;
namespace tds = tavix_test::tds;
using tds::Type;
using tds::Value;

// Holds the temporary home for the length of the test run. The optional delays its creation to
// SetUp, after static initialisation, and TearDown destroys it before static destruction begins.
class HomeEnvironment : public testing::Environment {
 public:
  void SetUp() override { home_.emplace(); }
  void TearDown() override { home_.reset(); }

 private:
  std::optional<tavix_test::TempHome> home_;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may free the
// pointer. Registering during static initialisation puts it in place before any test starts.
const auto* const kHome = testing::AddGlobalTestEnvironment(new HomeEnvironment);

// Matches by prefix, so the size that follows can change without breaking the script.
bool is_textsize(const std::string& sql) { return sql.starts_with("set textsize "); }

// The constructor scripts the connection and the shared answers but leaves "SET SHOWPLAN_TEXT ON"
// open. Each test has to script that batch itself before it calls explain().
class MssqlPlanCheck : public testing::Test {
 protected:
  MssqlPlanCheck() {
    server_.on(is_textsize, tds::Response().done());
    server_.on(std::string(kMssqlVersionQuery),
               tds::Response().result(
                   {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
                   {{Value::text("16.0.1000.6"), Value::text("Developer Edition (64-bit)"), Value::integer(51),
                     Value::integer(3)}}));
    server_.on(std::string(kMssqlConsoleQuery), tds::Response().result({{"", Type::nvarchar(256)}, {"", Type::intn(2)}},
                                                                       {{Value::text("sales"), Value::integer(57)}}));
    server_.on(std::string(kMssqlAliveQuery), tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
    server_.on("USE [sales]", tds::Response().done());
    server_.on("SET SHOWPLAN_TEXT OFF", tds::Response().done());
    server_.on(kQuery, tds::Response().result({{"StmtText", Type::nvarchar(200)}},
                                              {{Value::text("  |--Clustered Index Scan(canary)")}}));
    profile_.name = "responder";
    profile_.driver = Driver::Mssql;
    profile_.host = server_.address();
    profile_.port = server_.port();
    profile_.user = "tavix";
    profile_.database = "sales";
    profile_.trust_cert = true;
  }

  // Two results are nested here: the outer one, from block_on, is checked on the spot, while the
  // inner one goes back to the test because a refused plan is an expected outcome.
  Result<std::string> explain() {
    auto session = block_on(Session::connect(profile_, "secret"));
    EXPECT_TRUE(session.ok() && session->ok());
    // The text goes in with a trailing semicolon but the responder is scripted for it without one,
    // so the semicolon has to be gone by the time the batch is sent.
    auto plan = block_on(ai::context::explain(std::move(**session), "sales", std::string(kQuery) + ";", false));
    EXPECT_TRUE(plan.ok());
    return std::move(plan).value();
  }

  // Keeps the order of arrival and drops the connection's own batches, such as the version query,
  // so a test can compare the exact sequence.
  std::vector<std::string> plan_batches() const {
    std::vector<std::string> out;
    for (auto& b : server_.batches())
      if (b.find("SHOWPLAN") != std::string::npos || b == kQuery) out.push_back(b);
    return out;
  }

  static constexpr const char* kQuery = "SELECT * FROM canary";
  tds::Responder server_;
  config::ConnectionConfig profile_;
};

TEST_F(MssqlPlanCheck, PlanBetweenShowplanOnAndOff) {
  server_.on("SET SHOWPLAN_TEXT ON", tds::Response().done());
  auto plan = explain();
  ASSERT_TRUE(plan.ok()) << plan.error().text();
  // The single StmtText row keeps its leading blanks and gains a line feed.
  EXPECT_EQ(*plan, "  |--Clustered Index Scan(canary)\n");
  EXPECT_EQ(plan_batches(), (std::vector<std::string>{"SET SHOWPLAN_TEXT ON", kQuery, "SET SHOWPLAN_TEXT OFF"}));
}

TEST_F(MssqlPlanCheck, RefusedShowplanMeansTheTextNeverArrives) {
  tds::Message refused;
  refused.number = 262;
  refused.text = "SHOWPLAN permission denied in database 'sales'.";
  server_.on("SET SHOWPLAN_TEXT ON", tds::Response().error(refused).done(tds::kDoneFinal | 0x2));
  auto plan = explain();
  ASSERT_FALSE(plan.ok());
  EXPECT_NE(plan.error().text().find("SHOWPLAN permission denied"), std::string::npos) << plan.error().text();
  auto sent = server_.batches();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(kQuery)), 0);
  // OFF is expected even after ON was refused, so the session is not left depending on how the
  // refusal was handled.
  EXPECT_EQ(plan_batches().back(), "SET SHOWPLAN_TEXT OFF");
}

}  // namespace
