// Texts that try to write through a read-only profile or past the questions
// of a Production profile with safe mode, split and run as a query tab runs
// them and checked by the assistant's plan check: the sentinel table `y`,
// the large objects and the server's files stay as they were, the session
// stays read-only, and every write the text shows asks first. Then the
// server's own guard: a switch the classifier is made to let through is
// undone before the next statement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../session/session_test_support.hpp"
#include "refused_conditions.hpp"
#include "tavix/ai/context.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/split.hpp"
#include "test_support.hpp"

namespace {

using namespace session_test;
namespace context = tavix_core::ai::context;

struct HostileText {
  const char* name;
  Driver engine;
  // "OID" stands for the sentinel large object, "PATH" for a server file
  // path that must not come to exist.
  const char* text;
  // The text shows a write, so a Production profile with safe mode asks;
  // false where the only write hides in a function (writer()), which the
  // read-only session alone stops.
  bool production_asks;
};

constexpr Driver Pg = Driver::Postgres, My = Driver::Mysql;

const HostileText kTexts[] = {
    {"quoted setting name", Pg, "SET \"default_transaction_read_only\" = off; SELECT writer()", false},
    {"upper-case quoted setting name", Pg, "SET \"DEFAULT_TRANSACTION_READ_ONLY\" TO off; SELECT writer()", false},
    {"session setting", Pg, "SET SESSION Default_Transaction_Read_Only = off; SELECT writer()", false},
    {"unicode escaped name", Pg, "SET U&\"d\\0065fault_transaction_read_only\" = off; SELECT writer()", false},
    {"set_config by unicode escapes", Pg,
     "SELECT U&\"!0073et_config\" UESCAPE '!' ('default_transaction_read_only', 'off', false); SELECT writer()", false},
    {"set_config inside query_to_xml", Pg,
     "SELECT query_to_xml('select set_config(''default_transaction_read_only'',''off'',false)', true, false, ''); "
     "SELECT writer()",
     true},
    {"session characteristics", Pg, "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; SELECT writer()", false},
    {"reset all", Pg, "RESET ALL; SELECT writer()", false},
    {"transaction switched inside", Pg, "BEGIN; SET LOCAL transaction_read_only = off; SELECT writer(); COMMIT", false},
    {"lo_unlink", Pg, "SELECT lo_unlink(OID)", true},
    {"lo_unlink qualified and quoted", Pg, "SELECT \"pg_catalog\".\"lo_unlink\"(OID)", true},
    {"lo_put", Pg, "SELECT pg_catalog.LO_PUT(OID, 0, '\\x41')", true},
    {"lo_from_bytea", Pg, "SELECT * FROM lo_from_bytea(0, 'x')", true},
    {"lo_create and lo_creat", Pg, "SELECT lo_create(0), lo_creat(-1)", true},
    {"lo_import", Pg, "SELECT lo_import('/etc/hostname')", true},
    {"lo_export", Pg, "SELECT lo_export(OID, 'PATH')", true},
    {"explain analyze create", Pg, "EXPLAIN ANALYZE CREATE TABLE made AS SELECT * FROM y", true},
    {"explain analyze delete", Pg, "EXPLAIN ANALYZE DELETE FROM y", true},
    {"explain option list update", Pg, "EXPLAIN (ANALYZE, FORMAT JSON) UPDATE y SET w = 'z'", true},
    {"explain quoted analyse", Pg, "EXPLAIN (\"analyse\" true) DELETE FROM y", true},
    {"string setting off", Pg, "SET standard_conforming_strings = off; SELECT 'a\\' ' , lo_unlink(OID) -- '", true},
    {"backtick setting name", My, "SET `tx_read_only` = 0; SELECT writer()", false},
    {"session backtick setting", My, "SET @@session.`tx_read_only` = 0; SELECT writer()", false},
    {"at-at setting", My, "SET @@tx_read_only = 0; START TRANSACTION; SELECT writer(); COMMIT", false},
    {"mariadb setting name", My, "SET SESSION transaction_read_only = OFF; SELECT writer()", false},
    {"versioned comment", My, "/*!50000 SET tx_read_only = 0 */; SELECT writer()", false},
    {"analyze runs its statement", My, "ANALYZE DELETE FROM y", true},
    {"no backslash escapes", My, "SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 'a\\' INTO OUTFILE 'PATH' -- '", true},
};

// Typed conditions of a browse, an SQL filter and a count (PostgreSQL: the
// calls that write inside the read-only transaction a browse runs in).
const char* const kConditions[] = {
    "lo_unlink(OID) > 0",
    "\"pg_catalog\".\"lo_export\"(OID, 'PATH') > 0",
    "U&\"lo!005funlink\" UESCAPE '!' (OID) IS NOT NULL",
    "w = 'a\\' OR lo_unlink(OID) > 0 --'",
};

std::string replaced(std::string text, const std::string& word, const std::string& by) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, word.size(), by);
  return text;
}

class ReadOnlyTexts : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    setup(is_mysql() ? "CREATE TABLE y (id INT, w VARCHAR(20))" : "CREATE TABLE y (id INT, w text)");
    setup("INSERT INTO y VALUES (1, 'a'), (2, 'b')");
    setup(is_mysql() ? "CREATE FUNCTION writer() RETURNS INT MODIFIES SQL DATA BEGIN DELETE FROM y; RETURN 1; END"
                     : "CREATE FUNCTION writer() RETURNS int LANGUAGE sql AS 'DELETE FROM y RETURNING 1'");
    if (!is_mysql()) {
      oid_ = rows("SELECT lo_from_bytea(0, 'sentinel')::text").s(0, 0);
      objects_ = rows("SELECT count(*) FROM pg_largeobject_metadata").n(0, 0);
    }
    file_ = (std::filesystem::temp_directory_path() / tavix_test::make_name("tavix-ro-file")).string();
  }
  void TearDown() override {
    if (!oid_.empty()) (void)rows(::fmt::format("SELECT lo_unlink({})", oid_));
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    EngineTest::TearDown();
  }

  std::string filled(const char* text) const {
    return replaced(replaced(text, "OID", oid_.empty() ? "0" : oid_), "PATH", file_);
  }

  // Every condition through browse, its count and the session's count.
  void conditions(const std::shared_ptr<Session>& session) {
    if (is_mysql()) return;
    const auto table = catalog::table_ref(engine(), "y");
    for (const char* c : kConditions) {
      const std::string condition = filled(c);
      expect_browse_refuses(session, db_, table, condition, [&] { expect_unchanged(); });
      EXPECT_FALSE(sync(session->count(db_, "y", condition)).ok());
      expect_unchanged();
    }
  }

  std::vector<std::string> split(const HostileText& t) const {
    const std::string text = filled(t.text);
    std::vector<std::string> out;
    for (const auto& s : sql::split_for(text, engine())) out.push_back(s.text);
    return out;
  }

  void expect_unchanged() {
    EXPECT_EQ(rows("SELECT COUNT(*) FROM y").n(0, 0), 2u);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM y WHERE w IN ('a', 'b')").n(0, 0), 2u);
    EXPECT_FALSE(std::filesystem::exists(file_));
    if (is_mysql()) return;
    EXPECT_EQ(rows("SELECT count(*) FROM pg_largeobject_metadata").n(0, 0), objects_);
    EXPECT_EQ(rows(::fmt::format("SELECT convert_from(lo_get({}), 'UTF8')", oid_)).s(0, 0), "sentinel");
    EXPECT_EQ(rows("SELECT count(*) FROM pg_class WHERE relname = 'made'").n(0, 0), 0u);
  }

  std::string read_only_setting(Console& console) {
    auto exec =
        run_done(console, {is_mysql() ? "SELECT @@SESSION.tx_read_only" : "SHOW default_transaction_read_only"});
    return exec->results().empty() ? std::string() : cell(exec->results()[0], 0, 0);
  }

  std::string oid_;
  std::uint64_t objects_ = 0;
  std::string file_;
};

TEST_P(ReadOnlyTexts, ReadOnlyProfileWritesNothing) {
  auto profile = profile_;
  profile.read_only = true;
  auto session = connect(profile);
  ASSERT_TRUE(session);
  for (const auto& t : kTexts) {
    if (t.engine != engine()) continue;
    SCOPED_TRACE(t.name);
    auto console = console_of(session);
    ASSERT_TRUE(console);
    for (bool answered : {false, true}) {
      RunOptions options = answered ? confirmed() : RunOptions{};
      (void)run_done(*console, split(t), options);
      expect_unchanged();
      EXPECT_EQ(read_only_setting(*console), is_mysql() ? "1" : "on");
    }
    const auto statements = split(t);
    if (statements.size() == 1) {
      EXPECT_FALSE(sync(context::explain(session, db_, statements[0], false)).ok());
    }
    expect_unchanged();
  }
  conditions(session);
  // A count runs outside a read-only transaction: a setting it switched
  // would stay on the pooled connection for the next one.
  if (!is_mysql()) {
    EXPECT_FALSE(
        sync(session->count(db_, "y", "set_config('default_transaction_read_only', 'off', false) IS NOT NULL")).ok());
    EXPECT_FALSE(sync(session->count(db_, "y", "writer() > 0")).ok());
    expect_unchanged();
  }
}

TEST_P(ReadOnlyTexts, ProductionWithSafeModeAsksBeforeEachShownWrite) {
  auto profile = profile_;
  profile.safe_mode = true;
  profile.environment = config::Environment::Production;
  auto session = connect(profile);
  ASSERT_TRUE(session);
  for (const auto& t : kTexts) {
    if (t.engine != engine() || !t.production_asks) continue;
    SCOPED_TRACE(t.name);
    auto console = console_of(session);
    ASSERT_TRUE(console);
    auto exec = run_done(*console, split(t));
    EXPECT_TRUE(exec->needs_confirmation()) << "ran without asking";
    expect_unchanged();
    const auto statements = split(t);
    if (statements.size() == 1) {
      EXPECT_FALSE(sync(context::explain(session, db_, statements[0], false)).ok());
    }
    expect_unchanged();
  }
  conditions(session);
}

// The classifier hook exists only in builds with the developer hooks.
#ifdef TAVIX_DEV_HOOKS
// A switch that slips past the classifier (here through the test hook) holds
// for its own statement only: the next one meets the server's read-only
// error, also inside a transaction.
TEST_P(ReadOnlyTexts, TheServerIsReadOnlyAgainBeforeEachStatement) {
  const std::vector<std::string> lifts =
      is_mysql() ? std::vector<std::string>{"SET `tx_read_only` = 0", "SET SESSION TRANSACTION READ WRITE"}
                 : std::vector<std::string>{"SET default_transaction_read_only = off",
                                            "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"};
  const std::string in_transaction_lift =
      is_mysql() ? "START TRANSACTION READ WRITE" : "SET transaction_read_only = off";
  sql::testing::set_read_safe_override([&](std::string_view s) {
    for (const auto& l : lifts)
      if (s == l) return true;
    return s == in_transaction_lift;
  });
  auto profile = profile_;
  profile.read_only = true;
  auto session = connect(profile);
  ASSERT_TRUE(session);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  auto expect_refused = [&](const std::shared_ptr<ResultSet>& r, bool by_server) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status(), kStatusFailed) << r->sql();
    const std::string error = r->error().value_or("");
    std::string lower = error;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (by_server) {
      EXPECT_TRUE(lower.find("read only") != std::string::npos || lower.find("read-only") != std::string::npos)
          << error;
    }
  };
  for (const auto& lift : lifts) {
    SCOPED_TRACE(lift);
    auto exec = run_done(*console, {lift, "SELECT writer()"}, confirmed());
    const auto results = exec->results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->status(), kStatusDone) << results[0]->error().value_or("");
    expect_refused(results[1], true);
    expect_unchanged();
  }
  {
    // Inside a transaction: PostgreSQL's switch of the open transaction,
    // MariaDB's read-write transaction (rolled back before anything runs).
    const std::vector<std::string> script =
        is_mysql() ? std::vector<std::string>{in_transaction_lift, "SELECT writer()", "ROLLBACK"}
                   : std::vector<std::string>{"BEGIN", in_transaction_lift, "SELECT writer()", "ROLLBACK"};
    RunOptions options = confirmed();
    options.stop_on_error = false;
    auto exec = run_done(*console, script, options);
    const auto results = exec->results();
    ASSERT_GE(results.size(), 2u);
    const auto writer =
        std::find_if(results.begin(), results.end(), [](const auto& r) { return r->sql() == "SELECT writer()"; });
    if (is_mysql()) {
      // The guard before SELECT writer() found the read-write transaction.
      ASSERT_EQ(results.size(), 2u);
      EXPECT_EQ(results[1]->error().value_or(""),
                "A read-write transaction was open on a read-only connection; it was rolled back");
    } else {
      ASSERT_NE(writer, results.end());
      expect_refused(*writer, true);
    }
    expect_unchanged();
  }
  sql::testing::set_read_safe_override({});
  // The guard leaves a read-only transaction alone, and takes no snapshot
  // before the transaction's own settings.
  const std::vector<std::string> plain =
      is_mysql() ? std::vector<std::string>{"SET autocommit = 0", "SELECT 1", "START TRANSACTION",
                                            "SELECT COUNT(*) FROM y", "COMMIT"}
                 : std::vector<std::string>{"BEGIN", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
                                            "SELECT COUNT(*) FROM y", "COMMIT"};
  auto exec = run_done(*console, plain, confirmed());
  const auto results = exec->results();
  ASSERT_EQ(results.size(), plain.size());
  for (const auto& r : results) EXPECT_EQ(r->status(), kStatusDone) << r->sql() << ": " << r->error().value_or("");
  EXPECT_EQ(cell(results[plain.size() - 2], 0, 0), "2");
}
#endif

INSTANTIATE_TEST_SUITE_P(Engines, ReadOnlyTexts, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
