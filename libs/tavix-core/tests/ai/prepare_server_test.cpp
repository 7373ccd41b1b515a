// Request preparation and sample rows against the test servers.

#include <gtest/gtest.h>

#include "../session/session_test_support.hpp"
#include "tavix/ai/prepare.hpp"
#include "tavix/session/session.hpp"

namespace {

using namespace session_test;
namespace context = tavix_core::ai::context;
using tavix_core::ai::Task;

// Runs preparation over a live session to the server that the test parameter selects.
class AiPrepare : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure or skip in the base SetUp only returns from that function, so it has to be
    // checked here before connecting to a server that may not be there.
    if (HasFatalFailure() || IsSkipped()) return;
    session_ = connect(profile_);
  }
  // The input is filled by position, so the order here must follow the fields of PrepareInput. The
  // version comes from the connected session, while the host is only a label for the privacy line.
  context::PrepareResult prepare(Task task, std::string database, bool samples) {
    context::PrepareInput in{std::move(task),     std::move(database), samples,
                             session_->version(), "api.example:443",   session_};
    return sync(context::prepare(std::move(in)));
  }
  std::shared_ptr<Session> session_;
};

TEST_P(AiPrepare, NoDatabaseChosenReadsNothing) {
  // The result is a variant: a string is a message for the user, a Prepared is a request ready to
  // send.
  const auto r = prepare(Task{Task::Optimize{"SELECT 1", std::nullopt}}, "", true);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r), "Pick a database first: the assistant needs its schema.");
}

TEST_P(AiPrepare, OptimizeCarriesThePlan) {
  setup("CREATE TABLE orders (id INT PRIMARY KEY, total INT)");
  const auto r = prepare(Task{Task::Optimize{"SELECT * FROM orders WHERE id = 1", std::nullopt}}, db_, false);
  // The streamed std::get runs only when the assertion fails, which is when the variant should
  // hold the message; on success it would throw.
  ASSERT_TRUE(std::holds_alternative<context::Prepared>(r)) << std::get<std::string>(r);
  const auto& p = std::get<context::Prepared>(r);
  const auto& task = std::get<Task::Optimize>(p.task.kind);
  ASSERT_TRUE(task.plan.has_value()) << "MariaDB refuses the tree form; the plain plan follows";
  // The MySQL branch pins the header of the tabular plan. For PostgreSQL naming the table is
  // enough, as the plan's shape and costs can vary.
  if (is_mysql()) {
    EXPECT_TRUE(task.plan->starts_with("id | select_type")) << *task.plan;
  } else {
    EXPECT_NE(task.plan->find("orders"), std::string::npos) << *task.plan;
  }
  EXPECT_NE(p.system.find("orders"), std::string::npos) << "the schema is in the prompt";
  EXPECT_EQ(p.summary.database, db_);
  EXPECT_EQ(p.system.find("Sample rows"), std::string::npos);
}

TEST_P(AiPrepare, SamplesAreCutAndCapped) {
  // Holds both a line feed and a carriage return, to show that only the line feed is replaced.
  const std::string lf = is_mysql() ? "CONCAT('one', CHAR(10), 'two', CHAR(13), 'three')"
                                    : "'one' || CHR(10) || 'two' || CHR(13) || 'three'";
  // The value is 79 + 2 + 100 = 181 characters long. The sample must stop after 80, so the "b"
  // stays and the "c" is gone.
  const std::string first = "'" + std::string(79, 'a') + "bc" + std::string(100, 'd') + "'";
  // Four rows per table, one more than the limit of three passed below, so a missing id=4 proves
  // the cap.
  for (const char* t : {"alpha", "bravo", "charlie", "delta", "echo"}) {
    setup(std::string("CREATE TABLE ") + t + " (id INT PRIMARY KEY, v VARCHAR(300))");
    const std::string one = std::string(t) == "alpha" ? first : std::string(t) == "bravo" ? lf : "'x'";
    setup(std::string("INSERT INTO ") + t + " VALUES (1, " + one + "), (2, NULL), (3, 'y'), (4, 'z')");
  }
  setup("CREATE TABLE foxtrot (id INT PRIMARY KEY)");
  // foxtrot comes first so that the empty table uses up one of the four places; alpha, bravo and
  // charlie take the rest.
  const std::string text =
      sync(context::sample_rows(session_, db_, {"foxtrot", "alpha", "bravo", "charlie", "delta"}, 3));
  EXPECT_EQ(text.find("foxtrot:"), std::string::npos) << "an empty table gives no header";
  EXPECT_NE(text.find("alpha:\n  id=1, v=" + std::string(79, 'a') + "b\n  id=2, v=NULL\n  id=3, v=y\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  id=1, v=one two\rthree\n"), std::string::npos) << "line feeds become blanks";
  EXPECT_NE(text.find("charlie:"), std::string::npos);
  EXPECT_EQ(text.find("delta:"), std::string::npos) << "four tables at most, the empty one counted";
  EXPECT_EQ(text.find("id=4"), std::string::npos) << "three rows per table";

  // The question leaves out foxtrot, so this time the four places go to alpha through delta.
  const auto r = prepare(Task{Task::Ask{"compare alpha bravo charlie delta echo"}}, db_, true);
  ASSERT_TRUE(std::holds_alternative<context::Prepared>(r)) << std::get<std::string>(r);
  const auto& p = std::get<context::Prepared>(r);
  // The colon and line feed single out the sample header; the bare name also stands in the schema
  // part of the prompt.
  EXPECT_NE(p.system.find("alpha:\n"), std::string::npos);
  EXPECT_NE(p.system.find("delta:\n"), std::string::npos);
  EXPECT_EQ(p.system.find("echo:\n"), std::string::npos) << "the fifth mentioned table is not read";
  const auto without = prepare(Task{Task::Ask{"compare alpha bravo"}}, db_, false);
  const auto& q = std::get<context::Prepared>(without);
  EXPECT_EQ(q.system.find("alpha:\n"), std::string::npos) << "no samples without the flag";
  EXPECT_NE(p.privacy, q.privacy) << "the privacy line says samples are sent";
}

INSTANTIATE_TEST_SUITE_P(Engines, AiPrepare, testing::Values(Driver::Mysql, Driver::Postgres),
                         [](const auto& info) { return std::string(server_name(info.param)); });

// Needs no server. Surrounding blanks are trimmed, a repeated name is removed each time, and a
// text that does not start with the name keeps its content, as with MariaDB's version under the
// MySQL name.
TEST(AiPrepareVersion, EngineNameRemovedFromTheFront) {
  EXPECT_EQ(context::version_without("PostgreSQL 15.4 on x86_64", "PostgreSQL"), "15.4 on x86_64");
  EXPECT_EQ(context::version_without("  10.11.6-MariaDB ", "MySQL"), "10.11.6-MariaDB");
  EXPECT_EQ(context::version_without("MySQLMySQL 8.0", "MySQL"), "8.0");
}

}  // namespace
