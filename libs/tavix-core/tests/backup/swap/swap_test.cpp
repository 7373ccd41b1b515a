// The Replace swap-in against the MariaDB test server: each shape of target,
// the refusals that change nothing, and a clean-up that fails after the RENAME.

#include <gtest/gtest.h>

#include <functional>

#include "../backup_kit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace backup = tavix_core::backup;
namespace db = tavix_core::backup::db;
using tavix_core::backup::types::Credentials;

using backup_kit::sync;

// Runs swap_in and drop_temp on real databases and checks the result through a separate
// administrator connection. SetUp picks a target name and derives the temporary name from it, a
// test fills the temporary database and calls the code, and TearDown drops whatever may be left.
// Tests with several cases also call TearDown between them, so it has to work when nothing exists
// yet.
class SwapIn : public ::testing::Test {
 public:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    admin_ = {parsed->first, parsed->second};
    auto c = sync(db::connect(admin_));
    ASSERT_TRUE(c.ok()) << c.error().text();
    conn_ = *c;
    target_ = tavix_test::make_name("tvx_sw");
    temp_ = backup::replace_temp_name("/dumps/swap-test", target_);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp skipped or failed, and then there is no connection
    // to clean up with.
    if (!conn_) return;
    for (const auto& n : {target_, temp_}) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(n)));
    // Set-aside names end in a timestamp, so they have to be looked up. The backslashes make LIKE
    // take the underscores around `old` literally instead of as wildcards.
    auto old = sync(db::strings(conn_, "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE " +
                                           conn_->literal(target_ + "\\_\\_old\\_%")));
    if (old.ok())
      for (const auto& r : *old) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(*r[0])));
    // Accounts belong to the server, not to a database, so dropping the databases leaves them
    // behind.
    for (const auto& u : users_) (void)sync(db::strings(conn_, "DROP USER IF EXISTS " + conn_->literal(u) + "@'%'"));
  }
  void exec(const std::string& sql) {
    auto r = sync(db::strings(conn_, sql));
    // A fatal assertion leaves only this helper: the test is marked as failed, but its caller
    // carries on with the next statement.
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }
  // Returns the first field of each row, with NULL as the text "NULL". A failed query is reported
  // and gives an empty list; ASSERT can't be used here because the function returns a value.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    auto r = sync(db::strings(conn_, sql));
    EXPECT_TRUE(r.ok()) << sql;
    if (r.ok())
      for (const auto& row : *r) out.push_back(row[0].value_or("NULL"));
    return out;
  }
  std::vector<std::string> schemas_like(const std::string& prefix) {
    return column("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE " +
                  conn_->literal(prefix + "%") + " ORDER BY SCHEMA_NAME");
  }
  std::string count(const std::string& db_name, const std::string& table) {
    auto c = column("SELECT COUNT(*) FROM " + db::ident(db_name) + "." + db::ident(table));
    // After a failed query the empty text simply doesn't match the expected count, where c[0]
    // would read past the end.
    return c.empty() ? "" : c[0];
  }
  // Needs temp_ to be absent, since a plain CREATE DATABASE fails on an existing one. The three
  // rows in items and none in fresh are what tests later look for in the target.
  void loaded_copy() {
    exec("CREATE DATABASE " + db::ident(temp_));
    exec("CREATE TABLE " + db::ident(temp_) + ".items (id INT PRIMARY KEY)");
    exec("INSERT INTO " + db::ident(temp_) + ".items VALUES (1), (2), (3)");
    exec("CREATE TABLE " + db::ident(temp_) + ".fresh (id INT)");
  }

  Credentials admin_;
  std::shared_ptr<db::Connection> conn_;
  std::string target_, temp_;
  // Accounts a test creates; add the name before CREATE USER so that TearDown drops it even if a
  // later step fails.
  std::vector<std::string> users_;
};

TEST_F(SwapIn, EachShapeOfTarget) {
  struct Case {
    const char* what;
    std::function<void(SwapIn&)> target;
    // Whether the old tables should end up in an __old_ database. An existing but empty target
    // expects none.
    bool set_aside;
  };
  const std::vector<Case> cases = {
      {"a missing target is created", [](SwapIn&) {}, false},
      {"an empty target takes the tables without a set-aside database",
       [](SwapIn& t) { t.exec("CREATE DATABASE " + db::ident(t.target_)); }, false},
      {"a target with tables of the same name moves them aside first",
       [](SwapIn& t) {
         // The explicit character set and collation let the test see that the set-aside database
         // copies the target's defaults rather than the server's.
         t.exec("CREATE DATABASE " + db::ident(t.target_) + " CHARACTER SET latin1 COLLATE latin1_swedish_ci");
         t.exec("CREATE TABLE " + db::ident(t.target_) + ".items (id INT PRIMARY KEY)");
         // One row here against three in the loaded copy tells the old items table from the new
         // one after the swap.
         t.exec("INSERT INTO " + db::ident(t.target_) + ".items VALUES (9)");
         t.exec("CREATE TABLE " + db::ident(t.target_) + ".legacy (id INT)");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share target_ and temp_, so the databases of the previous case must go before
    // loaded_copy creates them again.
    TearDown();
    loaded_copy();
    c.target(*this);
    auto out = sync(backup::swap_in(admin_, temp_, target_));
    ASSERT_TRUE(out.ok()) << out.error().text();
    EXPECT_FALSE(out->cleanup_error.has_value());
    EXPECT_EQ(count(target_, "items"), "3");
    EXPECT_EQ(count(target_, "fresh"), "0");
    EXPECT_TRUE(schemas_like(temp_).empty()) << "the emptied temporary database is dropped";
    const auto old = schemas_like(target_ + "__old_");
    if (!c.set_aside) {
      EXPECT_EQ(out->sentence, "Created `" + target_ + "`.");
      EXPECT_TRUE(old.empty());
      continue;
    }
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(out->sentence, "Replaced `" + target_ + "` atomically. The previous tables are kept in `" + old[0] +
                                 "`: drop it once you're satisfied.");
    EXPECT_EQ(count(old[0], "items"), "1");
    // The loaded copy has no table named legacy, so this shows that the whole target is moved
    // aside, not just the tables with a namesake.
    EXPECT_EQ(count(old[0], "legacy"), "0");
    EXPECT_EQ(column("SELECT CONCAT(DEFAULT_CHARACTER_SET_NAME, ' ', DEFAULT_COLLATION_NAME) FROM "
                     "information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                     conn_->literal(old[0])),
              std::vector<std::string>{"latin1 latin1_swedish_ci"});
    EXPECT_EQ(column("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                     conn_->literal(target_) + " ORDER BY TABLE_NAME"),
              (std::vector<std::string>{"fresh", "items"}))
        << "the old tables are no longer in the target";
  }
}

TEST_F(SwapIn, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(SwapIn&)> setup;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a trigger on the loaded copy",
       [](SwapIn& t) {
         // MySQL and MariaDB refuse to rename a table with triggers into another database. The
         // trigger below changes nothing; its presence alone must cause the refusal.
         t.loaded_copy();
         t.exec("CREATE TRIGGER " + db::ident(t.temp_) + ".trg BEFORE INSERT ON " + db::ident(t.temp_) +
                ".items FOR EACH ROW SET NEW.id = NEW.id");
       },
       "Tables with triggers can't be moved between databases. The verified copy is in `{temp}`; `{target}` was "
       "not touched."},
      {"an empty temporary database", [](SwapIn& t) { t.exec("CREATE DATABASE " + db::ident(t.temp_)); },
       "`{temp}` has no tables; nothing was swapped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    // The target gets one row before each setup, so a refusal that had already moved or replaced
    // something would show in the count or as an __old_ database.
    exec("CREATE DATABASE " + db::ident(target_));
    exec("CREATE TABLE " + db::ident(target_) + ".items (id INT)");
    exec("INSERT INTO " + db::ident(target_) + ".items VALUES (7)");
    c.setup(*this);
    auto out = sync(backup::swap_in(admin_, temp_, target_));
    ASSERT_FALSE(out.ok());
    std::string want = c.error;
    // The names exist only at run time, so the expected text carries placeholders of 6 and 8
    // characters. Each case has {temp}, but the second has no {target}, hence the check against
    // npos.
    want.replace(want.find("{temp}"), 6, temp_);
    if (auto at = want.find("{target}"); at != std::string::npos) want.replace(at, 8, target_);
    EXPECT_EQ(out.error().text(), want);
    EXPECT_EQ(count(target_, "items"), "1");
    EXPECT_TRUE(schemas_like(target_ + "__old_").empty());
  }
}

TEST_F(SwapIn, DropTempOnlyDropsTemporaryNames) {
  Credentials nowhere = admin_;
  nowhere.profile.host = "127.0.0.1";
  nowhere.profile.port = 1;  // nothing listens: connecting would fail
  // Success with an unreachable server proves that a name without the temporary form is turned
  // away before any connection is tried.
  EXPECT_TRUE(sync(backup::drop_temp(target_, nowhere)).ok()) << "never connects";
  EXPECT_FALSE(sync(backup::drop_temp(temp_, nowhere)).ok()) << "a temporary name does connect";
  loaded_copy();
  ASSERT_TRUE(sync(backup::drop_temp(temp_, admin_)).ok());
  EXPECT_TRUE(schemas_like(temp_).empty());
  EXPECT_TRUE(sync(backup::drop_temp(temp_, admin_)).ok()) << "already gone";
}

TEST_F(SwapIn, CleanupFailureAfterTheRenameStillReplaces) {
  loaded_copy();
  const std::string user = target_ + "_u";
  users_.push_back(user);
  const std::string account = conn_->literal(user) + "@'%'";
  exec("CREATE USER " + account + " IDENTIFIED BY 'sw-Secret1'");
  exec("GRANT ALL PRIVILEGES ON " + db::ident(target_) + ".* TO " + account);
  // Moving a table needs ALTER and DROP on the old one, so DROP is granted per table and not on
  // the database: the RENAME passes, the DROP DATABASE after it is denied. The tables must exist
  // before a grant can name them, which is why loaded_copy runs first.
  exec("GRANT SELECT, ALTER ON " + db::ident(temp_) + ".* TO " + account);
  for (const char* t : {"items", "fresh"})
    exec("GRANT DROP ON " + db::ident(temp_) + "." + db::ident(t) + " TO " + account);
  Credentials limited = admin_;
  limited.profile.user = user;
  limited.password = "sw-Secret1";

  auto out = sync(backup::swap_in(limited, temp_, target_));
  // The tables are already in place when the clean-up fails, so the call still succeeds and
  // reports the failure in cleanup_error and in the sentence.
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_EQ(out->sentence,
            "Created `" + target_ + "`. The temporary database `" + temp_ + "` is left: drop it yourself.");
  ASSERT_TRUE(out->cleanup_error.has_value());
  EXPECT_NE(out->cleanup_error->find("denied"), std::string::npos) << *out->cleanup_error;
  EXPECT_EQ(count(target_, "items"), "3");
  EXPECT_EQ(schemas_like(temp_), std::vector<std::string>{temp_});
}

}  // namespace
